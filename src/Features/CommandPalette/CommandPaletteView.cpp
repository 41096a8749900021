#include "Features/CommandPalette/CommandPaletteView.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZEIconButton.h"
#include "Features/CommandPalette/CommandPaletteViewModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr double cornerRadius = 16;
constexpr int searchRowHeight = 52;
constexpr int rowHeight = 46;
constexpr double rowRadius = 7;

// One command: icon, title over subtitle, shortcut text at the right; the
// highlight behind it when selected.
class CommandRow : public QWidget {
public:
    CommandRow(const CommandItem& item, QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(rowHeight);
        setAttribute(Qt::WA_Hover);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 0, 10, 0);
        layout->setSpacing(10);

        m_icon = new ZEAnimatedIcon(ZEIcons::fromSystemSymbol(item.symbolName), 15, true, this);
        auto* iconFrame = new QWidget(this);
        iconFrame->setFixedSize(24, 28);
        auto* iconLayout = new QHBoxLayout(iconFrame);
        iconLayout->setContentsMargins(0, 0, 0, 0);
        iconLayout->addWidget(m_icon, 0, Qt::AlignCenter);
        layout->addWidget(iconFrame);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new TokenLabel(item.title, Theme::ColorToken::ink, this);
        title->setFont(Theme::font(Theme::TypeStyle::bodyMedium));
        title->setTextFormat(Qt::PlainText);
        texts->addWidget(title);
        if (item.subtitle) {
            auto* subtitle = new TokenLabel(*item.subtitle, Theme::ColorToken::ink3, this);
            subtitle->setFont(Theme::font(Theme::TypeStyle::caption));
            subtitle->setTextFormat(Qt::PlainText);
            texts->addWidget(subtitle);
        }
        layout->addLayout(texts);
        layout->addStretch(1);
        if (item.shortcutDisplay) {
            auto* shortcut = new TokenLabel(*item.shortcutDisplay, Theme::ColorToken::ink3, this);
            shortcut->setFont(Theme::font(Theme::TypeStyle::mono));
            shortcut->setTextFormat(Qt::PlainText);
            layout->addWidget(shortcut);
        }
        setSelected(false);
    }

    void setSelected(bool selected) {
        m_selected = selected;
        m_icon->setColorToken(selected ? Theme::ColorToken::accentInk : Theme::ColorToken::ink2);
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_selected) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Surfaces::roundedRect(rect(), rowRadius),
                         Theme::color(Theme::ColorToken::hover, this));
    }

private:
    ZEAnimatedIcon* m_icon = nullptr;
    bool m_selected = false;
};

} // namespace

CommandPaletteView::CommandPaletteView(std::shared_ptr<CommandPaletteViewModel> viewModel,
                                       QWidget* parent)
    : QWidget(parent)
    , m_viewModel(std::move(viewModel)) {
    resize(width, height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* searchRow = new QWidget(this);
    searchRow->setFixedHeight(searchRowHeight);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(14, 0, 14, 0);
    searchLayout->setSpacing(10);
    auto* magnifier = new ZEAnimatedIcon(ZEIcon::search, 16, true, searchRow);
    magnifier->setColorToken(Theme::ColorToken::ink3);
    searchLayout->addWidget(magnifier);
    m_search = new QLineEdit(searchRow);
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("搜索命令…"));
    QFont searchFont = font();
    searchFont.setPixelSize(16);
    searchFont.setWeight(QFont::Medium);
    m_search->setFont(searchFont);
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_search->installEventFilter(this);
    searchLayout->addWidget(m_search, 1);
    auto* close = new ZEIconButton(ZEIcon::close, searchRow, 14, true);
    close->setAccessibleName(QStringLiteral("关闭命令面板"));
    close->setToolTip(QStringLiteral("关闭命令面板"));
    searchLayout->addWidget(close);
    layout->addWidget(searchRow);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(5, 7, 5, 7);
    m_listLayout->setSpacing(3);
    m_scroll->setWidget(m_list);
    layout->addWidget(m_scroll, 1);

    m_empty = new TokenLabel(QStringLiteral("没有匹配的命令"), Theme::ColorToken::ink2, this);
    m_empty->setFont(Theme::font(Theme::TypeStyle::body));
    static_cast<QLabel*>(m_empty)->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_empty, 1);

    CommandPaletteViewModel* model = m_viewModel.get();
    connect(m_search, &QLineEdit::textEdited, this, [model](const QString& text) {
        model->setQuery(text);
        model->setSelectedIndex(0);
    });
    connect(m_search, &QLineEdit::returnPressed, this, [model] { model->executeSelected(); });
    connect(close, &QAbstractButton::clicked, this, [model] {
        if (model->onExecute()) {
            model->onExecute()();
        }
    });
    connect(model, &CommandPaletteViewModel::queryChanged, this, &CommandPaletteView::rebuildRows);
    connect(model, &CommandPaletteViewModel::selectedIndexChanged, this,
            &CommandPaletteView::updateHighlight);
    rebuildRows();
}

void CommandPaletteView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(Surfaces::roundedRect(rect(), cornerRadius));
    Surfaces::paintWindowBackground(painter, rect(), this);
}

void CommandPaletteView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, m_search, [search = m_search] { search->setFocus(); });
}

void CommandPaletteView::rebuildRows() {
    for (QWidget* row : std::as_const(m_rows)) {
        row->deleteLater();
    }
    m_rows.clear();
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item;
    }
    const QList<CommandItem> items = m_viewModel->filteredItems();
    for (int i = 0; i < items.size(); ++i) {
        auto* row = new CommandRow(items.at(i), m_list);
        row->setProperty("commandIndex", i);
        row->installEventFilter(this);
        m_listLayout->addWidget(row);
        m_rows.append(row);
    }
    m_listLayout->addStretch(1);
    m_scroll->setVisible(!items.isEmpty());
    m_empty->setVisible(items.isEmpty());
    updateHighlight();
}

int CommandPaletteView::highlightedRow() const {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (static_cast<const CommandRow*>(m_rows.at(i))->isSelected()) {
            return i;
        }
    }
    return -1;
}

void CommandPaletteView::updateHighlight() {
    for (int i = 0; i < m_rows.size(); ++i) {
        static_cast<CommandRow*>(m_rows.at(i))->setSelected(i == m_viewModel->selectedIndex());
    }
}

bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
            m_viewModel->moveSelection(-1);
            return true;
        case Qt::Key_Down:
            m_viewModel->moveSelection(1);
            return true;
        case Qt::Key_Escape:
            if (m_viewModel->onExecute()) {
                m_viewModel->onExecute()();
            }
            return true;
        default:
            break;
        }
    }
    const QVariant index = watched->property("commandIndex");
    if (index.isValid()) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
            m_viewModel->setSelectedIndex(index.toInt());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_viewModel->execute(index.toInt());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
