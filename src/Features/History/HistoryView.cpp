#include "Features/History/HistoryView.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZEBrandMark.h"
#include "Core/Theme/ZEIconButton.h"
#include "Features/History/HistoryStore.h"
#include "Features/History/HistoryViewModel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString twoLines(const QString& text, const QFontMetrics& metrics, int width) {
    // Elided per line so a long first line leaves room for the second.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList shown;
    for (qsizetype index = 0; index < lines.size() && index < 2; ++index) {
        shown.append(metrics.elidedText(lines.at(index), Qt::ElideRight, width));
    }
    if (lines.size() > 2 && !shown.isEmpty()) {
        shown.last() =
            metrics.elidedText(shown.last() + QStringLiteral("…"), Qt::ElideRight, width);
    }
    return shown.join(QLatin1Char('\n'));
}

} // namespace

HistoryView::HistoryView(HistoryStore& store, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(new HistoryViewModel(store, this)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(56);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 0, 14, 0);
    headerLayout->setSpacing(10);
    headerLayout->addWidget(new ZEBrandMark(28, header));
    auto* title = new TokenLabel(QStringLiteral("历史记录"), Theme::ColorToken::ink, header);
    title->setFont(Theme::headline());
    headerLayout->addWidget(title);
    headerLayout->addStretch();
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
    headerLayout->addWidget(searchBox);
    root->addWidget(header);
    connect(m_search, &QLineEdit::textEdited, m_viewModel, &HistoryViewModel::setSearchText);

    auto* list = new QWidget();
    list->setAutoFillBackground(false);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(14, 10, 14, 10);
    listLayout->setSpacing(7);
    m_rows = new QVBoxLayout();
    m_rows->setSpacing(7);
    listLayout->addLayout(m_rows);
    listLayout->addStretch();
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    root->addWidget(m_scroll, 1);

    m_emptyState = new QWidget(this);
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setSpacing(7);
    empty->addStretch();
    m_emptyTitle = new TokenLabel(QString(), Theme::ColorToken::ink, m_emptyState);
    m_emptyTitle->setFont(Theme::headline());
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyTitle);
    auto* hint = new TokenLabel(QStringLiteral("OCR 与翻译结果会自动保存在这里"),
                                Theme::ColorToken::ink2, m_emptyState);
    hint->setFont(Theme::body());
    hint->setAlignment(Qt::AlignCenter);
    empty->addWidget(hint);
    empty->addStretch();
    root->addWidget(m_emptyState, 1);

    connect(m_viewModel, &HistoryViewModel::filteredChanged, this, &HistoryView::sync);
    sync();
}

QList<QWidget*> HistoryView::visibleRows() const {
    QList<QWidget*> rows;
    for (const QUuid& id : m_order) {
        rows.append(m_rowWidgets.value(id).frame);
    }
    return rows;
}

void HistoryView::sync() {
    const QList<HistoryRecord> records = m_viewModel->filtered();
    // Rows are kept per record, so typing in the search field only shows,
    // hides and orders them.
    QSet<QUuid> stored;
    for (const HistoryRecord& record : m_viewModel->store().records()) {
        stored.insert(record.id);
    }
    for (auto it = m_rowWidgets.begin(); it != m_rowWidgets.end();) {
        if (!stored.contains(it.key())) {
            delete it->frame;
            it = m_rowWidgets.erase(it);
        } else {
            it->frame->hide();
            ++it;
        }
    }

    m_order.clear();
    const QLocale locale;
    for (const HistoryRecord& record : records) {
        if (!m_rowWidgets.contains(record.id)) {
            buildRow(record.id);
        }
        Row& row = m_rowWidgets[record.id];
        const QString time = locale.toString(record.createdAt.toLocalTime(), QLocale::ShortFormat);
        row.meta->setText(HistoryViewModel::label(record.recordType) + QStringLiteral(" · ") +
                          time);
        row.source->setText(twoLines(record.sourceText, row.source->fontMetrics(), 620));
        const bool hasResult = record.resultText && !record.resultText->isEmpty();
        row.result->setVisible(hasResult);
        row.result->setText(hasResult ? twoLines(*record.resultText, row.result->fontMetrics(), 620)
                                      : QString());
        m_rows->insertWidget(static_cast<int>(m_order.size()), row.frame);
        row.frame->show();
        m_order.append(record.id);
    }

    m_scroll->setVisible(!records.isEmpty());
    m_emptyState->setVisible(records.isEmpty());
    m_emptyTitle->setText(m_viewModel->emptyStateTitle());
}

QWidget* HistoryView::buildRow(const QUuid& id) {
    Row row;
    row.frame = new QWidget();
    zeSurface(row.frame);
    auto* layout = new QHBoxLayout(row.frame);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    QString recordType;
    for (const HistoryRecord& record : m_viewModel->store().records()) {
        if (record.id == id) {
            recordType = record.recordType;
        }
    }
    auto* icon = new ZEAnimatedIcon(HistoryViewModel::icon(recordType), 15, true, row.frame);
    icon->setColorToken(Theme::ColorToken::accentInk);
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(7);
    row.meta = new TokenLabel(QString(), Theme::ColorToken::ink3, row.frame);
    row.meta->setFont(Theme::caption());
    texts->addWidget(row.meta);
    row.source = new TokenLabel(QString(), Theme::ColorToken::ink, row.frame);
    row.source->setFont(Theme::bodyMedium());
    row.source->setTextFormat(Qt::PlainText);
    texts->addWidget(row.source);
    row.result = new TokenLabel(QString(), Theme::ColorToken::ink2, row.frame);
    row.result->setFont(Theme::body());
    row.result->setTextFormat(Qt::PlainText);
    texts->addWidget(row.result);
    layout->addLayout(texts, 1);

    auto* copy = new ZEIconButton(ZEIcon::copy, row.frame);
    copy->setToolTip(QStringLiteral("复制"));
    copy->setAccessibleName(QStringLiteral("复制"));
    layout->addWidget(copy, 0, Qt::AlignTop);
    auto* remove = new ZEIconButton(ZEIcon::trash, row.frame);
    remove->setToolTip(QStringLiteral("删除"));
    remove->setAccessibleName(QStringLiteral("删除"));
    layout->addWidget(remove, 0, Qt::AlignTop);

    connect(copy, &QAbstractButton::clicked, this, [this, id] {
        for (const HistoryRecord& record : m_viewModel->store().records()) {
            if (record.id == id) {
                m_viewModel->copy(record);
                return;
            }
        }
    });
    connect(remove, &QAbstractButton::clicked, this, [this, id] { m_viewModel->remove(id); });
    m_rowWidgets.insert(id, row);
    return row.frame;
}
