#include "Features/CommandPalette/CommandPaletteView.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/SlidingHighlight.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZEIconButton.h"
#include "Features/CommandPalette/CommandPaletteViewModel.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double rowRadius = 7;

// One command: icon, title over subtitle, shortcut text at the right. The
// list behind it draws the highlight.
class CommandRow : public QWidget {
public:
    CommandRow(const CommandItem& item, QWidget* parent)
        : QWidget(parent)
        , m_id(item.id) {
        setFixedHeight(CommandPaletteView::rowHeight);
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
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

    const QString& id() const { return m_id; }

    void setSelected(bool selected) {
        if (selected == m_selected && m_colored) {
            return;
        }
        m_selected = selected;
        m_colored = true;
        m_icon->setColorToken(selected ? Theme::ColorToken::accentInk : Theme::ColorToken::ink2);
    }
    bool isSelected() const { return m_selected; }

private:
    QString m_id;
    ZEAnimatedIcon* m_icon = nullptr;
    bool m_selected = false;
    bool m_colored = false;
};

} // namespace

// The rows, one per command for the whole opening, shown or hidden by the
// query, and the one highlight that lies behind the selected row.
class CommandList : public QWidget {
public:
    explicit CommandList(QWidget* parent)
        : QWidget(parent)
        , m_layout(new QVBoxLayout(this)) {
        m_layout->setContentsMargins(5, CommandPaletteView::listTopPadding, 5,
                                     CommandPaletteView::listBottomPadding);
        m_layout->setSpacing(CommandPaletteView::rowSpacing);
        m_layout->addStretch(1);
        connect(&m_highlight, &SlidingHighlight::changed, this, qOverload<>(&QWidget::update));
    }

    CommandRow* addRow(const CommandItem& item) {
        auto* row = new CommandRow(item, this);
        m_layout->insertWidget(m_layout->count() - 1, row);
        m_all.append(row);
        return row;
    }

    // Shows the rows of these commands, in list order.
    void show(const QList<CommandItem>& items) {
        QSet<QString> shown;
        for (const CommandItem& item : items) {
            shown.insert(item.id);
        }
        m_visible.clear();
        for (CommandRow* row : std::as_const(m_all)) {
            const bool visible = shown.contains(row->id());
            row->setVisible(visible);
            if (visible) {
                m_visible.append(row);
            }
        }
        // Laid out now, so the highlight and the scrolling see the new places.
        m_layout->activate();
    }

    const QList<CommandRow*>& visibleRows() const { return m_visible; }
    CommandRow* row(int index) const {
        return index >= 0 && index < m_visible.size() ? m_visible.at(index) : nullptr;
    }
    int indexOf(const QWidget* row) const {
        return int(m_visible.indexOf(static_cast<CommandRow*>(const_cast<QWidget*>(row))));
    }

    // index -1 highlights nothing; glide moves the highlight from where it
    // is drawn now.
    void select(int index, const std::optional<HighlightMotion>& glide) {
        const QRectF from = highlightRect();
        m_selected = row(index);
        for (CommandRow* each : std::as_const(m_all)) {
            each->setSelected(each == m_selected);
        }
        if (glide && m_selected != nullptr) {
            m_highlight.glide(from, *glide);
        } else {
            m_highlight.jump();
        }
        update();
    }
    int selectedIndex() const { return m_selected ? indexOf(m_selected) : -1; }

    QRectF highlightRect() const {
        if (m_selected == nullptr || !m_selected->isVisible()) {
            return {};
        }
        return m_highlight.rect(QRectF(m_selected->geometry()));
    }
    const SlidingHighlight& highlight() const { return m_highlight; }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRectF rect = highlightRect();
        if (rect.isEmpty()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Surfaces::roundedRect(rect, rowRadius),
                         Theme::color(Theme::ColorToken::hover, this));
    }

private:
    QVBoxLayout* m_layout;
    QList<CommandRow*> m_all;
    QList<CommandRow*> m_visible;
    CommandRow* m_selected = nullptr;
    SlidingHighlight m_highlight;
};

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
    // The arrows move the selection, not the scroll position.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new CommandList(m_scroll);
    for (const CommandItem& item : m_viewModel->items()) {
        m_list->addRow(item)->installEventFilter(this);
    }
    m_scroll->setWidget(m_list);
    // The scroll area fills the widget it is given; the backdrop shows through.
    m_list->setAutoFillBackground(false);
    // Tall enough for whole rows only, so the last one shown is never cut
    // by the bottom edge.
    const int room = height - searchRowHeight;
    const int pitch = rowHeight + rowSpacing;
    const int wholeRows =
        std::max(1, (room - listTopPadding - listBottomPadding + rowSpacing) / pitch);
    m_scroll->setFixedHeight(listTopPadding + wholeRows * pitch - rowSpacing + listBottomPadding);
    layout->addWidget(m_scroll, 0, Qt::AlignTop);

    m_empty = new TokenLabel(QStringLiteral("没有匹配的命令"), Theme::ColorToken::ink2, this);
    m_empty->setFont(Theme::font(Theme::TypeStyle::body));
    static_cast<QLabel*>(m_empty)->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_empty, 1);
    layout->addStretch(0);

    CommandPaletteViewModel* model = m_viewModel.get();
    connect(m_search, &QLineEdit::textChanged, model, &CommandPaletteViewModel::setQuery);
    connect(m_search, &QLineEdit::returnPressed, this, [model] { model->executeSelected(); });
    connect(close, &QAbstractButton::clicked, this, &CommandPaletteView::dismiss);
    connect(model, &CommandPaletteViewModel::queryChanged, this, &CommandPaletteView::applyQuery);
    connect(model, &CommandPaletteViewModel::selectedIndexChanged, this,
            &CommandPaletteView::selectionChanged);
    applyQuery();
}

QList<QWidget*> CommandPaletteView::rows() const {
    QList<QWidget*> rows;
    for (CommandRow* row : m_list->visibleRows()) {
        rows.append(row);
    }
    return rows;
}

int CommandPaletteView::highlightedRow() const {
    return m_list->selectedIndex();
}

QRectF CommandPaletteView::highlightRect() const {
    return m_list->highlightRect();
}

const SlidingHighlight& CommandPaletteView::highlight() const {
    return m_list->highlight();
}

void CommandPaletteView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(Surfaces::roundedRect(rect(), cornerRadius));
    Surfaces::paintWindowBackground(painter, rect(), this);
}

void CommandPaletteView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_pointer = QCursor::pos();
    QTimer::singleShot(0, m_search, [search = m_search] { search->setFocus(); });
}

// Every change of the query shows its rows and puts the highlight on the
// first one, without a glide.
void CommandPaletteView::applyQuery() {
    const QList<CommandItem> items = m_viewModel->filteredItems();
    // The scroll area first: rows laid out inside a hidden one keep the
    // list's stale height and are squeezed together.
    m_scroll->setVisible(!items.isEmpty());
    m_empty->setVisible(items.isEmpty());
    m_list->show(items);
    m_scroll->verticalScrollBar()->setValue(0);
    m_glideNext = false;
    if (m_viewModel->selectedIndex() == 0) {
        selectionChanged();
    } else {
        m_viewModel->setSelectedIndex(0);
    }
}

void CommandPaletteView::selectionChanged() {
    const bool glide = std::exchange(m_glideNext, false);
    const int count = int(m_list->visibleRows().size());
    const int index = count == 0 ? -1 : std::min(m_viewModel->selectedIndex(), count - 1);
    std::optional<HighlightMotion> motion;
    if (glide) {
        motion = HighlightMotion::tab(Theme::reduceMotion(), reducedGlideMilliseconds);
    }
    m_list->select(index, motion);
}

void CommandPaletteView::dismiss() {
    if (m_viewModel->onExecute()) {
        m_viewModel->onExecute()();
    }
}

bool CommandPaletteView::moveSelection(int key) {
    if (key != Qt::Key_Up && key != Qt::Key_Down) {
        return false;
    }
    m_viewModel->moveSelection(key == Qt::Key_Up ? -1 : 1);
    // The row chosen from the keyboard is brought into view, so Return
    // never runs a command the user cannot see.
    if (QWidget* row = m_list->row(m_list->selectedIndex())) {
        m_scroll->ensureWidgetVisible(row, 0, listTopPadding);
    }
    return true;
}

void CommandPaletteView::keyPressEvent(QKeyEvent* event) {
    // Keys the focused control leaves: Esc closes from anywhere in the
    // palette, the arrows move the selection.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        dismiss();
        return;
    }
    if (event->modifiers() == Qt::NoModifier && moveSelection(event->key())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CommandPaletteView::pointerMoved(QWidget* row, const QPointF& globalPosition) {
    if (m_pointer && *m_pointer == globalPosition) {
        return;
    }
    m_pointer = globalPosition;
    const int index = m_list->indexOf(row);
    if (index < 0 || index == m_viewModel->selectedIndex()) {
        return;
    }
    m_glideNext = true;
    m_viewModel->setSelectedIndex(index);
    m_glideNext = false;
}

bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && moveSelection(key->key())) {
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    auto* row = qobject_cast<QWidget*>(watched);
    if (row == nullptr || row->parentWidget() != m_list) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Enter:
        pointerMoved(row, static_cast<QEnterEvent*>(event)->globalPosition());
        break;
    case QEvent::MouseMove:
        pointerMoved(row, static_cast<QMouseEvent*>(event)->globalPosition());
        break;
    case QEvent::HoverMove:
        pointerMoved(row, static_cast<QHoverEvent*>(event)->globalPosition());
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const int index = m_list->indexOf(row);
            if (index >= 0) {
                m_viewModel->execute(index);
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
