#include "Features/History/HistoryView.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/MessageBoxes.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZEBrandMark.h"
#include "Core/Theme/ZEButton.h"
#include "Core/Theme/ZESelector.h"
#include "Features/History/HistoryCardList.h"
#include "Features/History/HistoryFilterTransition.h"
#include "Features/History/HistoryStore.h"
#include "Features/History/HistoryViewModel.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int sidePadding = 14;
constexpr int headerHeight = 56;
constexpr int filterBarHeight = 42;
constexpr int chipHeight = 26;

ZESelectorStyle filterChips() {
    ZESelectorStyle style;
    style.spacing = 5;
    const int vertical = (filterBarHeight - chipHeight) / 2;
    style.padding = QMargins(sidePadding, vertical, sidePadding, vertical);
    style.optionThickness = chipHeight;
    style.optionPadding = 12;
    style.highlightRadius = -1;
    style.highlightToken = Theme::ColorToken::accentTint;
    style.font = Theme::font(Theme::TypeStyle::caption, QFont::Medium);
    style.selectedInk = Theme::ColorToken::accentInk;
    style.ink = Theme::ColorToken::ink2;
    return style;
}

int filterIndex(const QString& id) {
    const QList<HistoryViewModel::Filter>& filters = HistoryViewModel::filters();
    for (qsizetype i = 0; i < filters.size(); ++i) {
        if (filters.at(i).id == id) {
            return int(i);
        }
    }
    return 0;
}

// Lays out now what the change of content asked for (the list or the empty
// state), so the new content can be pictured before the next frame.
void settleLayouts() {
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

} // namespace

HistoryView::HistoryView(HistoryStore& store, QWidget* parent)
    : HistoryView(store, ResultWindowPresenter::shared(), parent) {
}

HistoryView::HistoryView(HistoryStore& store, ResultWindowPresenter& presenter, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(new HistoryViewModel(store, presenter, this)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildHeader());
    buildFilterBar();
    root->addWidget(m_filterBar);

    m_loadError = new TokenLabel(QString(), Theme::ColorToken::red, this);
    m_loadError->setFont(Theme::caption());
    m_loadError->setWordWrap(true);
    m_loadError->setTextFormat(Qt::PlainText);
    m_loadError->setContentsMargins(sidePadding, 0, sidePadding, 6);
    const std::optional<QString> loadError = m_viewModel->loadError();
    m_loadError->setText(loadError.value_or(QString()));
    m_loadError->setVisible(loadError.has_value());
    root->addWidget(m_loadError);

    // The content and, over it while a filter change moves, the transition;
    // the stage clips both to its rectangle.
    m_stage = new QWidget(this);
    auto* stage = new QGridLayout(m_stage);
    stage->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(m_stage);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    m_scroll = new QScrollArea(m_content);
    m_list = new HistoryCardList(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // No scroll indicators, as in the result panel: the wheel and the keys
    // still scroll.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    content->addWidget(m_scroll);
    content->addWidget(buildEmptyState());
    stage->addWidget(m_content, 0, 0);
    m_transition = new HistoryFilterTransition(m_stage);
    stage->addWidget(m_transition, 0, 0);
    root->addWidget(m_stage, 1);

    connect(m_search, &QLineEdit::textEdited, m_viewModel, &HistoryViewModel::setSearchText);
    connect(m_viewModel, &HistoryViewModel::recordsChanged, this,
            [this] { m_list->forgetAllBut(m_viewModel->store().records()); });
    connect(m_list, &HistoryCardList::openRequested, m_viewModel, &HistoryViewModel::open);
    connect(m_list, &HistoryCardList::copyRequested, m_viewModel, &HistoryViewModel::copy);
    connect(m_list, &HistoryCardList::deleteRequested, m_viewModel, &HistoryViewModel::remove);
    connect(m_viewModel, &HistoryViewModel::filteredChanged, this, &HistoryView::applyFilter);
    connect(m_viewModel, &HistoryViewModel::canClearAllChanged, this,
            [this] { m_clearAll->setEnabled(m_viewModel->canClearAll()); });
    connect(m_clearAll, &QAbstractButton::clicked, m_viewModel, &HistoryViewModel::requestClearAll);
    connect(m_viewModel, &HistoryViewModel::confirmsDeleteAllChanged, this,
            &HistoryView::presentConfirmation);
    connect(m_filterBar, &ZESelector::selected, this, &HistoryView::chooseFilter);

    m_clearAll->setEnabled(m_viewModel->canClearAll());
    applyFilter();
}

QWidget* HistoryView::buildHeader() {
    auto* header = new TokenFill(Theme::ColorToken::canvas, this);
    header->setFixedHeight(headerHeight);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(sidePadding, 0, sidePadding, 0);
    layout->setSpacing(10);
    layout->addWidget(new ZEBrandMark(28, header));
    auto* title = new TokenLabel(QStringLiteral("历史记录"), Theme::ColorToken::ink, header);
    title->setFont(Theme::headline());
    layout->addWidget(title);
    layout->addStretch();

    auto* searchBox = new QWidget(header);
    searchBox->setFixedSize(220, 32);
    zeControlBackground(searchBox);
    auto* searchLayout = new QHBoxLayout(searchBox);
    searchLayout->setContentsMargins(10, 0, 10, 0);
    searchLayout->setSpacing(7);
    auto* searchIcon = new ZEAnimatedIcon(ZEIcon::search, 14, true, searchBox);
    searchIcon->setColorToken(Theme::ColorToken::ink3);
    searchLayout->addWidget(searchIcon);
    m_search = new QLineEdit(searchBox);
    m_search->setFont(Theme::body());
    m_search->setPlaceholderText(QStringLiteral("搜索原文或结果…"));
    m_search->setFrame(false);
    QPalette searchPalette = m_search->palette();
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(searchPalette);
    searchLayout->addWidget(m_search, 1);
    layout->addWidget(searchBox);

    m_clearAll =
        new ZEButton(QStringLiteral("清除全部"), {ZEButtonStyle::Kind::danger, true}, header);
    layout->addWidget(m_clearAll);
    return header;
}

void HistoryView::buildFilterBar() {
    m_filterBar = new ZESelector(filterChips(), this);
    m_filterBar->setFixedHeight(filterBarHeight);
    for (const HistoryViewModel::Filter& filter : HistoryViewModel::filters()) {
        m_filterBar->addOption(filter.title);
    }
    m_filterBar->setCurrentIndex(filterIndex(m_viewModel->selectedType()), false);
}

QWidget* HistoryView::buildEmptyState() {
    m_emptyState = new QWidget(m_content);
    auto* layout = new QVBoxLayout(m_emptyState);
    layout->setSpacing(7);
    layout->addStretch();
    m_emptyTitle = new TokenLabel(QString(), Theme::ColorToken::ink, m_emptyState);
    m_emptyTitle->setFont(Theme::headline());
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_emptyTitle);
    auto* hint = new TokenLabel(QStringLiteral("OCR 与翻译结果会自动保存在这里"),
                                Theme::ColorToken::ink2, m_emptyState);
    hint->setFont(Theme::body());
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    layout->addStretch();
    return m_emptyState;
}

QList<HistoryCard*> HistoryView::shownCards() const {
    return m_scroll->isHidden() ? QList<HistoryCard*>() : m_list->shownCards();
}

void HistoryView::chooseFilter(int index) {
    const QList<HistoryViewModel::Filter>& filters = HistoryViewModel::filters();
    if (index < 0 || index >= filters.size()) {
        return;
    }
    // The old content as it is on screen now (mid-way through a transition
    // when one still runs), then the new one laid out.
    const QPixmap outgoing = m_stage->grab();
    if (!m_viewModel->selectFilter(filters.at(index).id)) {
        return;
    }
    settleLayouts();
    m_transition->start(outgoing, m_content->grab(), m_viewModel->movesForward());
}

void HistoryView::applyFilter() {
    const QList<HistoryRecord> shown = m_viewModel->filtered();
    m_list->setRecords(shown);
    const bool empty = shown.isEmpty();
    m_scroll->setVisible(!empty);
    m_emptyState->setVisible(empty);
    m_emptyTitle->setText(m_viewModel->emptyStateTitle());
}

void HistoryView::presentConfirmation() {
    if (!m_viewModel->confirmsDeleteAll() || m_confirmation) {
        return;
    }
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("清除全部历史记录？"));
    box->setText(QStringLiteral("清除全部历史记录？"));
    box->setInformativeText(QStringLiteral("此操作无法撤销。"));
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    QPushButton* clear = box->addButton(QStringLiteral("清除"), QMessageBox::DestructiveRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [this, box, clear] {
        if (box->clickedButton() == clear) {
            m_viewModel->confirmClearAll();
        } else {
            m_viewModel->cancelClearAll();
        }
    });
    MessageBoxes::fitTitle(box);
    m_confirmation = box;
    box->open();
}
