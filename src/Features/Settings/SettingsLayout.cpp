#include "Features/Settings/SettingsLayout.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

SettingsPage::SettingsPage(const QString& title, const QString& subtitle, bool scrollable,
                           QWidget* parent)
    : QWidget(parent)
    , m_column(new QWidget()) {
    m_column->setMaximumWidth(maximumColumnWidth);
    auto* columnLayout = new QVBoxLayout(m_column);
    columnLayout->setContentsMargins(padding, padding, padding, padding);
    columnLayout->setSpacing(spacing);

    auto* header = new QVBoxLayout();
    header->setSpacing(headerSpacing);
    auto* titleLabel = new TokenLabel(title, Theme::ColorToken::ink, m_column);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    titleLabel->setFont(Theme::title());
    titleLabel->setTextFormat(Qt::PlainText);
    header->addWidget(titleLabel);
    auto* subtitleLabel = new TokenLabel(subtitle, Theme::ColorToken::ink2, m_column);
    subtitleLabel->setFont(Theme::body());
    subtitleLabel->setTextFormat(Qt::PlainText);
    header->addWidget(subtitleLabel);
    columnLayout->addLayout(header);

    m_content = new QVBoxLayout();
    m_content->setSpacing(spacing);
    columnLayout->addLayout(m_content);
    columnLayout->addStretch(1);

    // The column keeps to the left of a wide page area.
    auto* holder = new QWidget();
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    holderLayout->addWidget(m_column, 1);
    holderLayout->addStretch(0);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    if (scrollable) {
        m_scroll = new QScrollArea(this);
        m_scroll->setWidget(holder);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Like the result panel: the page scrolls without a bar.
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        holder->setAutoFillBackground(false);
        root->addWidget(m_scroll);
    } else {
        holder->setParent(this);
        root->addWidget(holder);
    }
}

void SettingsPage::addWidget(QWidget* widget) {
    m_content->addWidget(widget);
}

SettingsCard::SettingsCard(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent) {
    zeSurface(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    auto* heading = new TokenLabel(title, Theme::ColorToken::ink2, this);
    heading->setFont(Theme::font(Theme::TypeStyle::caption, QFont::DemiBold));
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);
    content->setParent(this);
    layout->addWidget(content);
}

SettingsRow::SettingsRow(const QString& title, const std::optional<QString>& detail,
                         QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
    setMinimumHeight(minimumRowHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    auto* label = new QVBoxLayout();
    label->setSpacing(3);
    auto* titleLabel = new TokenLabel(title, Theme::ColorToken::ink, this);
    titleLabel->setFont(Theme::bodyMedium());
    titleLabel->setTextFormat(Qt::PlainText);
    label->addWidget(titleLabel);
    if (detail) {
        auto* detailLabel = new TokenLabel(*detail, Theme::ColorToken::ink3, this);
        detailLabel->setFont(Theme::caption());
        detailLabel->setTextFormat(Qt::PlainText);
        label->addWidget(detailLabel);
        m_detail = detailLabel;
    }
    layout->addLayout(label);
    layout->addStretch(1);
    if (trailing) {
        trailing->setParent(this);
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

QWidget* settingsStack(const QList<QWidget*>& widgets, int spacing) {
    auto* stack = new QWidget();
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget);
    }
    return stack;
}
