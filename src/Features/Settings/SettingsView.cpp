#include "Features/Settings/SettingsView.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEBrandMark.h"
#include "Core/Theme/ZEButton.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEStatusPill.h"
#include "Features/Settings/SettingsStore.h"
#include "Services/AppConfig.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int fieldHeight = 34;

QString anthropicDefaultURL() {
    return QStringLiteral("https://api.anthropic.com/v1");
}

TokenLabel* fieldLabel(const QString& title, QWidget* parent) {
    auto* label = new TokenLabel(title, Theme::ColorToken::ink, parent);
    label->setFont(Theme::font(Theme::TypeStyle::caption, QFont::DemiBold));
    return label;
}

QLineEdit* textField(QWidget* parent, const QFont& font) {
    auto* field = new QLineEdit(parent);
    field->setFont(font);
    field->setFixedHeight(fieldHeight);
    zeTextField(field);
    return field;
}

// A titled card on the surface colour.
QWidget* card(const QString& title, QWidget* content, QWidget* parent) {
    auto* frame = new QWidget(parent);
    zeSurface(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    auto* heading = new TokenLabel(title, Theme::ColorToken::ink, frame);
    heading->setFont(Theme::headline());
    layout->addWidget(heading);
    layout->addWidget(content);
    return frame;
}

} // namespace

SettingsView::SettingsView(QWidget* parent)
    : QWidget(parent)
    , m_store(new SettingsStore(this)) {
    setMinimumSize(760, 620);

    auto* page = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(28, 24, 28, 24);
    pageLayout->setSpacing(12);

    auto* brandRow = new QHBoxLayout();
    brandRow->setSpacing(10);
    brandRow->addWidget(new ZEBrandMark(30, page));
    auto* heading = new QVBoxLayout();
    heading->setSpacing(2);
    auto* title = new TokenLabel(QStringLiteral("服务"), Theme::ColorToken::ink, page);
    title->setFont(Theme::title());
    heading->addWidget(title);
    auto* subtitle = new TokenLabel(QStringLiteral("连接 OpenAI 兼容或 Anthropic 模型"),
                                    Theme::ColorToken::ink2, page);
    subtitle->setFont(Theme::body());
    heading->addWidget(subtitle);
    brandRow->addLayout(heading);
    brandRow->addStretch();
    pageLayout->addLayout(brandRow);

    pageLayout->addWidget(buildConnectionCard());
    pageLayout->addWidget(buildHeaderCard());
    pageLayout->addStretch();

    auto* scroll = new QScrollArea(this);
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window backdrop shows through the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(scroll, 1);
    root->addWidget(buildBottomBar());

    connect(m_store, &SettingsStore::apiStandardChanged, this, &SettingsView::syncStandard);
    connect(m_store, &SettingsStore::customHeadersChanged, this, &SettingsView::syncHeaderRows);
    connect(m_store, &SettingsStore::connectionStateChanged, this, &SettingsView::syncStatus);
    connect(m_store, &SettingsStore::connectionURLChanged, this, [this] {
        if (m_url->text() != m_store->connectionURL()) {
            m_url->setText(m_store->connectionURL());
        }
    });
    connect(m_store, &SettingsStore::modelChanged, this, [this] {
        if (m_model->text() != m_store->model()) {
            m_model->setText(m_store->model());
        }
    });
    connect(m_store, &SettingsStore::apiKeyChanged, this, [this] {
        if (m_key->text() != m_store->apiKey()) {
            m_key->setText(m_store->apiKey());
        }
    });
    connect(m_store, &SettingsStore::maxOutputTokensChanged, this,
            [this] { m_tokens->setValue(static_cast<int>(m_store->maxOutputTokens())); });
    syncStandard();
    syncHeaderRows();
    syncStatus();
}

QWidget* SettingsView::buildConnectionCard() {
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);

    auto* standardRow = new QHBoxLayout();
    auto* standardTitle =
        new TokenLabel(QStringLiteral("API 规范"), Theme::ColorToken::ink, content);
    standardTitle->setFont(Theme::bodyMedium());
    standardRow->addWidget(standardTitle);
    standardRow->addStretch();
    m_standard = new QComboBox(content);
    for (ModelAPIStandard standard : ModelAPIStandards::allCases()) {
        m_standard->addItem(ModelAPIStandards::title(standard), static_cast<int>(standard));
    }
    m_standard->setFixedWidth(270);
    standardRow->addWidget(m_standard);
    layout->addLayout(standardRow);
    connect(m_standard, &QComboBox::activated, this, [this](int index) {
        m_store->updateAPIStandard(static_cast<ModelAPIStandard>(m_standard->itemData(index).toInt()));
    });

    layout->addWidget(fieldLabel(QStringLiteral("连接 URL"), content));
    m_url = textField(content, Theme::mono());
    m_url->setText(m_store->connectionURL());
    layout->addWidget(m_url);
    connect(m_url, &QLineEdit::textEdited, m_store, &SettingsStore::setConnectionURL);

    auto* modelRow = new QHBoxLayout();
    modelRow->setSpacing(10);
    auto* modelColumn = new QVBoxLayout();
    modelColumn->setSpacing(7);
    modelColumn->addWidget(fieldLabel(QStringLiteral("模型"), content));
    m_model = textField(content, Theme::mono());
    m_model->setText(m_store->model());
    modelColumn->addWidget(m_model);
    modelRow->addLayout(modelColumn, 1);
    connect(m_model, &QLineEdit::textEdited, m_store, &SettingsStore::setModel);

    m_tokenColumn = new QWidget(content);
    auto* tokenColumn = new QVBoxLayout(m_tokenColumn);
    tokenColumn->setContentsMargins(0, 0, 0, 0);
    tokenColumn->setSpacing(7);
    tokenColumn->addWidget(fieldLabel(QStringLiteral("最大输出 Token"), m_tokenColumn));
    m_tokens = new QSpinBox(m_tokenColumn);
    // The form may hold 0 or less (then saving fails with the store's text).
    m_tokens->setRange(-999999999, 999999999);
    m_tokens->setFont(Theme::mono());
    m_tokens->setFixedSize(130, fieldHeight);
    m_tokens->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_tokens->setValue(static_cast<int>(m_store->maxOutputTokens()));
    tokenColumn->addWidget(m_tokens);
    modelRow->addWidget(m_tokenColumn);
    connect(m_tokens, &QSpinBox::valueChanged, m_store,
            [this](int value) { m_store->setMaxOutputTokens(value); });
    layout->addLayout(modelRow);

    layout->addWidget(fieldLabel(QStringLiteral("API Key"), content));
    m_key = textField(content, Theme::body());
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(QStringLiteral("sk-…"));
    m_key->setText(m_store->apiKey());
    layout->addWidget(m_key);
    connect(m_key, &QLineEdit::textEdited, m_store, &SettingsStore::setAPIKey);

    return card(QStringLiteral("模型连接"), content, this);
}

QWidget* SettingsView::buildHeaderCard() {
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);

    auto* hintRow = new QHBoxLayout();
    m_headerHint = new TokenLabel(QString(), Theme::ColorToken::ink3, content);
    m_headerHint->setFont(Theme::caption());
    hintRow->addWidget(m_headerHint);
    hintRow->addStretch();
    auto* add = new ZEButton(QStringLiteral("添加"), {ZEButtonStyle::Kind::ghost, true}, content);
    add->setIcon(ZEIcon::plus);
    hintRow->addWidget(add);
    connect(add, &QAbstractButton::clicked, m_store, &SettingsStore::addHeader);
    layout->addLayout(hintRow);

    m_headerRows = new QVBoxLayout();
    m_headerRows->setSpacing(7);
    layout->addLayout(m_headerRows);

    return card(QStringLiteral("自定义 Header"), content, this);
}

QWidget* SettingsView::buildBottomBar() {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(28, 10, 28, 16);
    layout->setSpacing(10);
    m_idlePill = new ZEStatusPill(QStringLiteral("尚未测试"), ZEStatusPill::Kind::neutral, bar);
    layout->addWidget(m_idlePill);
    m_failure = new TokenLabel(QString(), Theme::ColorToken::red, bar);
    m_failure->setFont(Theme::caption());
    m_failure->setWordWrap(true);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_failure, 1);
    layout->addStretch();

    auto* reset = new ZEButton(QStringLiteral("恢复默认"), {ZEButtonStyle::Kind::ghost}, bar);
    connect(reset, &QAbstractButton::clicked, m_store, &SettingsStore::resetService);
    layout->addWidget(reset);
    auto* save = new ZEButton(QStringLiteral("保存配置"), {ZEButtonStyle::Kind::primary}, bar);
    connect(save, &QAbstractButton::clicked, m_store, [this] { m_store->saveService(true); });
    layout->addWidget(save);
    return bar;
}

void SettingsView::syncStandard() {
    const ModelAPIStandard standard = m_store->apiStandard();
    const bool anthropic = standard == ModelAPIStandard::anthropic;
    m_standard->setCurrentIndex(m_standard->findData(static_cast<int>(standard)));
    m_url->setPlaceholderText(anthropic ? anthropicDefaultURL() : AppConfig::defaultConnectionURL);
    m_model->setPlaceholderText(anthropic ? QStringLiteral("claude-sonnet-4-6")
                                          : QStringLiteral("gpt-5.2"));
    // The limit is sent to the Anthropic protocol only.
    m_tokenColumn->setVisible(anthropic);
    m_headerHint->setText(
        anthropic ? QStringLiteral("自动添加 x-api-key、anthropic-version 与 Content-Type")
                  : QStringLiteral("自动添加 Authorization 与 Content-Type"));
    const QString namePlaceholder =
        anthropic ? QStringLiteral("如 anthropic-beta") : QStringLiteral("如 OpenAI-Project");
    for (QWidget* row : std::as_const(m_rowWidgets)) {
        if (auto* name = row->findChild<QLineEdit*>(QStringLiteral("headerName"))) {
            name->setPlaceholderText(namePlaceholder);
        }
    }
}

void SettingsView::syncHeaderRows() {
    // Rows are rebuilt only when rows come or go, so typing keeps its focus.
    QList<QUuid> ids;
    for (const SettingsStore::HeaderEntry& entry : m_store->customHeaders()) {
        ids.append(entry.id);
    }
    for (auto it = m_rowWidgets.begin(); it != m_rowWidgets.end();) {
        if (!ids.contains(it.key())) {
            delete it.value();
            it = m_rowWidgets.erase(it);
        } else {
            ++it;
        }
    }
    const bool anthropic = m_store->apiStandard() == ModelAPIStandard::anthropic;
    for (qsizetype index = 0; index < m_store->customHeaders().size(); ++index) {
        const SettingsStore::HeaderEntry entry = m_store->customHeaders().at(index);
        QWidget* row = m_rowWidgets.value(entry.id);
        if (row == nullptr) {
            row = new QWidget(this);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(7);
            auto* name = textField(row, Theme::mono());
            name->setObjectName(QStringLiteral("headerName"));
            name->setMaximumWidth(190);
            name->setPlaceholderText(anthropic ? QStringLiteral("如 anthropic-beta")
                                               : QStringLiteral("如 OpenAI-Project"));
            name->setText(entry.name);
            auto* value = textField(row, Theme::mono());
            value->setObjectName(QStringLiteral("headerValue"));
            value->setPlaceholderText(QStringLiteral("值"));
            value->setText(entry.value);
            auto* remove = new ZEIconButton(ZEIcon::close, row, 13);
            remove->setToolTip(QStringLiteral("删除 Header"));
            remove->setAccessibleName(QStringLiteral("删除 Header"));
            layout->addWidget(name);
            layout->addWidget(value, 1);
            layout->addWidget(remove);
            const QUuid id = entry.id;
            const auto edited = [this, id, name, value] {
                m_store->setHeader(id, name->text(), value->text());
            };
            connect(name, &QLineEdit::textEdited, this, edited);
            connect(value, &QLineEdit::textEdited, this, edited);
            connect(remove, &QAbstractButton::clicked, this,
                    [this, id] { m_store->removeHeader(id); });
            m_rowWidgets.insert(entry.id, row);
        }
        m_headerRows->insertWidget(static_cast<int>(index), row);
    }
}

void SettingsView::syncStatus() {
    const SettingsStore::ConnectionState& state = m_store->connectionState();
    const bool failed = state.kind == SettingsStore::ConnectionState::Kind::failed;
    m_idlePill->setVisible(!failed);
    m_failure->setVisible(failed);
    m_failure->setText(failed ? state.message : QString());
}
