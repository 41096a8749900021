#include "Features/Settings/SettingsView.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/SpringAnimation.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEBrandMark.h"
#include "Core/Theme/ZESelector.h"
#include "Features/Settings/AboutTab.h"
#include "Features/Settings/AdvancedSettingsTab.h"
#include "Features/Settings/GeneralSettingsTab.h"
#include "Features/Settings/ServiceSettingsTab.h"
#include "Features/Settings/SettingsStore.h"
#include "Features/Settings/ShortcutSettingsTab.h"
#include "Features/Updates/UpdateController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace SettingsSections {

QList<SettingsSection> allCases() {
    return {SettingsSection::general, SettingsSection::service, SettingsSection::shortcuts,
            SettingsSection::advanced, SettingsSection::about};
}

QString rawValue(SettingsSection section) {
    switch (section) {
    case SettingsSection::general:
        return QStringLiteral("通用");
    case SettingsSection::service:
        return QStringLiteral("服务");
    case SettingsSection::shortcuts:
        return QStringLiteral("快捷键");
    case SettingsSection::advanced:
        return QStringLiteral("高级");
    case SettingsSection::about:
        return QStringLiteral("关于");
    }
    return {};
}

std::optional<SettingsSection> fromRawValue(const QString& raw) {
    for (SettingsSection section : allCases()) {
        if (rawValue(section) == raw) {
            return section;
        }
    }
    return std::nullopt;
}

int order(SettingsSection section) {
    return int(allCases().indexOf(section));
}

} // namespace SettingsSections

namespace {

ZEIcon sectionIcon(SettingsSection section) {
    switch (section) {
    case SettingsSection::general:
        return ZEIcon::sliders;
    case SettingsSection::service:
        return ZEIcon::serverCog;
    case SettingsSection::shortcuts:
        return ZEIcon::command;
    case SettingsSection::advanced:
        return ZEIcon::wandSparkles;
    case SettingsSection::about:
        return ZEIcon::info;
    }
    return ZEIcon::info;
}

constexpr int reducedMotionMilliseconds = 140;

} // namespace

// The two pages of a section change as pictures: the leaving one and the
// entering one, each at its page's place and opacity.
class PageTransitionPicture : public QWidget {
public:
    explicit PageTransitionPicture(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

    void start(QPixmap leaving, QPixmap entering) {
        m_leaving = std::move(leaving);
        m_entering = std::move(entering);
        setGeometry(parentWidget()->rect());
        raise();
        show();
    }
    void finish() {
        hide();
        m_leaving = QPixmap();
        m_entering = QPixmap();
    }
    const QPixmap& entering() const { return m_entering; }

    void place(const QRect& leaving, double leavingOpacity, const QRect& entering,
               double enteringOpacity) {
        m_leavingRect = leaving;
        m_enteringRect = entering;
        m_leavingOpacity = leavingOpacity;
        m_enteringOpacity = enteringOpacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(m_leavingOpacity);
        painter.drawPixmap(m_leavingRect.topLeft(), m_leaving);
        painter.setOpacity(m_enteringOpacity);
        painter.drawPixmap(m_enteringRect.topLeft(), m_entering);
    }

private:
    QPixmap m_leaving;
    QPixmap m_entering;
    QRect m_leavingRect;
    QRect m_enteringRect;
    double m_leavingOpacity = 0.0;
    double m_enteringOpacity = 0.0;
};

SettingsView::SettingsView(QWidget* parent)
    : QWidget(parent)
    , m_store(new SettingsStore(this))
    , m_progress(new SpringAnimation(1.0, this)) {
    setMinimumSize(760, 620);

    // The sidebar's own background, under every edge.
    auto* sidebar = new TokenFill(Theme::ColorToken::canvas, this);
    sidebar->setFixedWidth(sidebarWidth);
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(0, 14, 0, 0);
    sidebarLayout->setSpacing(10);
    auto* brand = new QHBoxLayout();
    brand->setContentsMargins(14, 0, 14, 0);
    brand->setSpacing(10);
    brand->addWidget(new ZEBrandMark(30, sidebar));
    auto* name = new TokenLabel(QStringLiteral("Zelto"), Theme::ColorToken::ink, sidebar);
    name->setFont(Theme::headline());
    brand->addWidget(name);
    brand->addStretch(1);
    sidebarLayout->addLayout(brand);

    ZESelectorStyle style;
    style.orientation = Qt::Vertical;
    style.spacing = 3;
    style.padding = QMargins(4, 0, 4, 0);
    style.optionThickness = 34;
    style.leadingContent = true;
    style.highlightRadius = 7;
    style.highlightToken = Theme::ColorToken::hover;
    style.font = Theme::bodyMedium();
    m_sidebar = new ZESelector(style, sidebar);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    for (SettingsSection section : SettingsSections::allCases()) {
        ZESelectorOption option(SettingsSections::rawValue(section));
        option.icon = sectionIcon(section);
        m_sidebar->addOption(option);
    }
    m_sidebar->setCurrentIndex(0, false);
    // A click moves the focus ring along; it does not sit on the first row
    // when the window opens.
    for (int i = 0; i < m_sidebar->count(); ++i) {
        m_sidebar->button(i)->setFocusPolicy(Qt::ClickFocus);
    }
    connect(m_sidebar, &ZESelector::selected, this,
            [this](int index) { select(SettingsSections::allCases().at(index)); });
    sidebarLayout->addWidget(m_sidebar);
    sidebarLayout->addStretch(1);

    m_pageArea = new QWidget(this);
    m_pageArea->setObjectName(QStringLiteral("pageArea"));
    m_pageArea->installEventFilter(this);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(sidebar);
    root->addWidget(m_pageArea, 1);

    m_page = buildPage(m_selection);
    m_transition = new PageTransitionPicture(m_pageArea);
    connect(m_progress, &SpringAnimation::valueChanged, this, &SettingsView::layoutPages);
}

bool SettingsView::isTransitioning() const {
    return !m_transition->isHidden();
}

SettingsView::~SettingsView() = default;

QWidget* SettingsView::buildPage(SettingsSection section) {
    QWidget* page = nullptr;
    switch (section) {
    case SettingsSection::general:
        page = new GeneralSettingsTab(*m_store);
        break;
    case SettingsSection::service:
        page = new ServiceSettingsTab(*m_store);
        break;
    case SettingsSection::shortcuts:
        page = new ShortcutSettingsTab();
        break;
    case SettingsSection::advanced:
        page = new AdvancedSettingsTab(*m_store);
        break;
    case SettingsSection::about:
        page = new AboutTab(UpdateController::shared());
        break;
    }
    page->setParent(m_pageArea);
    page->setGeometry(m_pageArea->rect());
    page->show();
    return page;
}

void SettingsView::select(SettingsSection section) {
    if (section == m_selection) {
        return;
    }
    Transition transition;
    transition.movesForward =
        SettingsSections::order(m_selection) < SettingsSections::order(section);
    transition.reduceMotion = Theme::reduceMotion();
    if (!transition.reduceMotion) {
        transition.enterOffset = transition.movesForward ? 18 : -18;
        transition.leaveOffset = transition.movesForward ? -12 : 12;
    }
    m_selection = section;
    m_sidebar->setCurrentIndex(SettingsSections::order(section));

    // What shows now leaves: the page at rest, or the picture of the page
    // still coming in (a page still leaving from an earlier change goes at
    // once).
    const bool wasTransitioning = isTransitioning();
    QPixmap leaving = wasTransitioning ? m_transition->entering() : m_page->grab();
    delete m_leaving;
    m_leaving = m_page;
    m_leaving->hide();
    m_page = buildPage(section);
    QPixmap entering = m_page->grab();
    m_page->hide();
    m_transition->start(std::move(leaving), std::move(entering));

    m_progress->setValue(0.0);
    if (transition.reduceMotion) {
        transition.milliseconds = reducedMotionMilliseconds;
        m_progress->animateTo(1.0, Theme::Motion::easeOut(), reducedMotionMilliseconds);
    } else {
        transition.milliseconds = Theme::Motion::tab.durationMilliseconds();
        m_progress->animateTo(1.0, Theme::Motion::tab);
    }
    m_lastTransition = transition;
    layoutPages();
}

void SettingsView::layoutPages() {
    const double p = m_progress->value();
    const QRect area = m_pageArea->rect();
    const Transition transition = m_lastTransition.value_or(Transition{});
    if (m_page) {
        m_page->setGeometry(area.translated(0, qRound((1.0 - p) * transition.enterOffset)));
    }
    if (m_leaving) {
        m_leaving->setGeometry(area.translated(0, qRound(p * transition.leaveOffset)));
    }
    if (isTransitioning()) {
        m_transition->place(m_leaving ? m_leaving->geometry() : area, std::clamp(1.0 - p, 0.0, 1.0),
                            m_page ? m_page->geometry() : area, std::clamp(p, 0.0, 1.0));
    }
    if (!m_progress->isRunning() && m_progress->value() >= 1.0) {
        delete m_leaving;
        if (isTransitioning()) {
            m_transition->finish();
            if (m_page) {
                m_page->show();
            }
        }
    }
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pageArea && event->type() == QEvent::Resize) {
        if (isTransitioning()) {
            m_transition->setGeometry(m_pageArea->rect());
        }
        layoutPages();
    }
    return QWidget::eventFilter(watched, event);
}
