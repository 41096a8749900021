#include "Features/Settings/ServiceSettingsTab.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/SpringAnimation.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZEButton.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "Core/Theme/ZESelector.h"
#include "Core/Theme/ZEStatusPill.h"
#include "Features/Settings/SettingsLayout.h"
#include "Features/Settings/SettingsStore.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int fieldHeight = 34;
using Setting = AppConfig::EnvironmentSetting;

TokenLabel* fieldLabel(const QString& title) {
    auto* label = new TokenLabel(title, Theme::ColorToken::ink);
    label->setFont(Theme::font(Theme::TypeStyle::caption, QFont::DemiBold));
    return label;
}

constexpr int fieldPadding = 11;
// A header's name is readable to this many characters.
constexpr int headerNameCharacters = 24;

QLineEdit* textField(const QFont& font, int trailingPadding = fieldPadding) {
    auto* field = new QLineEdit();
    field->setFont(font);
    field->setFixedHeight(fieldHeight);
    zeTextField(field, fieldPadding);
    field->setTextMargins(fieldPadding, 0, trailingPadding, 0);
    return field;
}

// A part of a field that shares one control background with its
// neighbours: no background of its own.
QLineEdit* fieldPart(const QFont& font, int leadingPadding) {
    auto* part = new QLineEdit();
    part->setFont(font);
    part->setFixedHeight(fieldHeight);
    part->setFrame(false);
    part->setTextMargins(leadingPadding, 0, 0, 0);
    QPalette palette = part->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    part->setPalette(palette);
    return part;
}

// The token limit as the current locale writes integers.
std::optional<qint64> parsedInteger(const QString& text) {
    bool ok = false;
    const qint64 value = QLocale().toLongLong(text.trimmed(), &ok);
    return ok ? std::optional(value) : std::nullopt;
}

// "由环境变量 X 提供": the field's value comes from the environment at every
// request, whatever is saved.
TokenLabel* environmentCaption() {
    auto* caption = new TokenLabel(QString(), Theme::ColorToken::orange);
    caption->setFont(Theme::caption());
    caption->setObjectName(QStringLiteral("environmentCaption"));
    caption->hide();
    return caption;
}

void showEnvironment(TokenLabel* caption, const std::optional<QString>& variable) {
    caption->setVisible(variable.has_value());
    caption->setText(variable ? QStringLiteral("由环境变量 %1 提供").arg(*variable) : QString());
}

} // namespace

ServiceSettingsTab::ServiceSettingsTab(SettingsStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store) {
    auto* page = new SettingsPage(QStringLiteral("服务"),
                                  QStringLiteral("连接 OpenAI 兼容或 Anthropic 模型"), true, this);
    page->addWidget(buildConnectionCard());
    page->addWidget(buildHeaderCard());
    // The bottom bar is part of the page's column.
    page->addWidget(buildBottomBar());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(page);

    connect(&m_store, &SettingsStore::apiStandardChanged, this, &ServiceSettingsTab::syncStandard);
    connect(&m_store, &SettingsStore::customHeadersChanged, this,
            &ServiceSettingsTab::syncHeaderRows);
    connect(&m_store, &SettingsStore::connectionStateChanged, this,
            &ServiceSettingsTab::syncStatus);
    connect(&m_store, &SettingsStore::connectionURLChanged, this, [this] {
        if (m_url->text() != m_store.connectionURL()) {
            m_url->setText(m_store.connectionURL());
        }
    });
    connect(&m_store, &SettingsStore::modelChanged, this, [this] {
        if (m_model->text() != m_store.model()) {
            m_model->setText(m_store.model());
        }
    });
    connect(&m_store, &SettingsStore::apiKeyChanged, this, [this] {
        if (m_key->text() != m_store.apiKey()) {
            m_key->setText(m_store.apiKey());
        }
    });
    connect(&m_store, &SettingsStore::maxOutputTokensChanged, this, [this] {
        // The field's own typing already says this value.
        if (parsedInteger(m_tokens->text()) != m_store.maxOutputTokens()) {
            m_tokens->setText(QLocale().toString(m_store.maxOutputTokens()));
        }
    });
    syncStandard();
    syncHeaderRows();
    syncStatus();
    m_built = true;
}

bool ServiceSettingsTab::isCredentialHeader(const QString& name) {
    const QString trimmed = name.trimmed();
    return trimmed.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0 ||
           trimmed.compare(QLatin1String("x-api-key"), Qt::CaseInsensitive) == 0;
}

QWidget* ServiceSettingsTab::buildConnectionCard() {
    ZESelectorStyle style;
    style.equalLengths = true;
    style.padding = QMargins(2, 2, 2, 2);
    style.optionThickness = 24;
    style.highlightRadius = 5;
    style.highlightToken = Theme::ColorToken::accent;
    style.controlBackground = true;
    style.font = Theme::font(Theme::TypeStyle::caption, QFont::Medium);
    style.selectedInk = Theme::ColorToken::accentForeground;
    m_standard = new ZESelector(style);
    m_standard->setObjectName(QStringLiteral("protocolSelector"));
    for (ModelAPIStandard standard : ModelAPIStandards::allCases()) {
        m_standard->addOption(ZESelectorOption(ModelAPIStandards::title(standard)));
    }
    m_standard->setFixedSize(270, 28);
    connect(m_standard, &ZESelector::selected, this, [this](int index) {
        m_store.updateAPIStandard(ModelAPIStandards::allCases().at(index));
    });

    m_url = textField(Theme::mono());
    m_url->setObjectName(QStringLiteral("connectionURL"));
    m_url->setText(m_store.connectionURL());
    connect(m_url, &QLineEdit::textEdited, &m_store, &SettingsStore::setConnectionURL);
    m_urlCaption = environmentCaption();

    m_model = textField(Theme::mono());
    m_model->setObjectName(QStringLiteral("model"));
    m_model->setText(m_store.model());
    connect(m_model, &QLineEdit::textEdited, &m_store, &SettingsStore::setModel);

    // A text field like the others; the form may hold 0 or less (then
    // saving fails with the store's text). Text that is no integer leaves
    // the store's value as it was.
    m_tokens = textField(Theme::mono());
    m_tokens->setObjectName(QStringLiteral("maxOutputTokens"));
    m_tokens->setFixedWidth(130);
    m_tokens->setPlaceholderText(QStringLiteral("4096"));
    m_tokens->setText(QLocale().toString(m_store.maxOutputTokens()));
    connect(m_tokens, &QLineEdit::textEdited, &m_store, [this](const QString& text) {
        if (const auto value = parsedInteger(text)) {
            m_store.setMaxOutputTokens(*value);
        }
    });
    m_tokenColumn = settingsStack({fieldLabel(QStringLiteral("最大输出 Token")), m_tokens});
    m_tokenReveal =
        new SpringAnimation(m_store.apiStandard() == ModelAPIStandard::anthropic ? 1.0 : 0.0, this);
    connect(m_tokenReveal, &SpringAnimation::valueChanged, this,
            &ServiceSettingsTab::applyTokenReveal);

    auto* modelRow = new QWidget();
    auto* modelLayout = new QHBoxLayout(modelRow);
    modelLayout->setContentsMargins(0, 0, 0, 0);
    modelLayout->setSpacing(10);
    modelLayout->addWidget(settingsStack({fieldLabel(QStringLiteral("模型")), m_model}), 1,
                           Qt::AlignTop);
    modelLayout->addWidget(m_tokenColumn, 0, Qt::AlignTop);

    m_key = textField(Theme::body(), 40);
    m_key->setObjectName(QStringLiteral("apiKey"));
    m_key->setPlaceholderText(QStringLiteral("sk-…"));
    m_key->setText(m_store.apiKey());
    connect(m_key, &QLineEdit::textEdited, &m_store, &SettingsStore::setAPIKey);
    auto* keyLayout = new QHBoxLayout(m_key);
    keyLayout->setContentsMargins(0, 0, 3, 0);
    keyLayout->addStretch(1);
    // Two buttons in one place: the glyph says what a press does.
    m_eye = new ZEIconButton(ZEIcon::eye, m_key, 15);
    m_eyeOff = new ZEIconButton(ZEIcon::eyeOff, m_key, 15);
    for (ZEIconButton* button : {m_eye, m_eyeOff}) {
        button->setObjectName(QStringLiteral("keyVisibility"));
        const QString label =
            button == m_eye ? QStringLiteral("显示 API Key") : QStringLiteral("隐藏 API Key");
        button->setAccessibleName(label);
        button->setToolTip(label);
        keyLayout->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, [this] { setShowsKey(!m_showsKey); });
    }
    m_keyCaption = environmentCaption();
    setShowsKey(false);

    auto* content =
        settingsStack({new SettingsRow(QStringLiteral("API 规范"), std::nullopt, m_standard),
                       fieldLabel(QStringLiteral("连接 URL")), m_url, m_urlCaption, modelRow,
                       fieldLabel(QStringLiteral("API Key")), m_key, m_keyCaption});
    return new SettingsCard(QStringLiteral("模型连接"), content);
}

void ServiceSettingsTab::setShowsKey(bool shows) {
    m_showsKey = shows;
    m_key->setEchoMode(shows ? QLineEdit::Normal : QLineEdit::Password);
    m_eye->setVisible(!shows);
    m_eyeOff->setVisible(shows);
    for (QWidget* row : std::as_const(m_rowWidgets)) {
        auto* name = row->findChild<QLineEdit*>(QStringLiteral("headerName"));
        auto* value = row->findChild<QLineEdit*>(QStringLiteral("headerValue"));
        value->setEchoMode(!shows && isCredentialHeader(name->text()) ? QLineEdit::Password
                                                                      : QLineEdit::Normal);
    }
}

QWidget* ServiceSettingsTab::buildHeaderCard() {
    m_headerHint = new TokenLabel(QString(), Theme::ColorToken::ink3);
    m_headerHint->setFont(Theme::caption());
    auto* add = new ZEButton(QStringLiteral("添加"), {ZEButtonStyle::Kind::ghost, true});
    add->setIcon(ZEIcon::plus);
    connect(add, &QAbstractButton::clicked, &m_store, &SettingsStore::addHeader);
    auto* hintRow = new QWidget();
    auto* hintLayout = new QHBoxLayout(hintRow);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->addWidget(m_headerHint);
    hintLayout->addStretch(1);
    hintLayout->addWidget(add);

    auto* rows = new QWidget();
    m_headerRows = new QVBoxLayout(rows);
    m_headerRows->setContentsMargins(0, 0, 0, 0);
    m_headerRows->setSpacing(7);
    return new SettingsCard(QStringLiteral("自定义 Header"), settingsStack({hintRow, rows}));
}

QWidget* ServiceSettingsTab::buildBottomBar() {
    auto* bar = new QWidget();
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_pill = new ZEStatusPill(QString(), ZEStatusPill::Kind::neutral);
    layout->addWidget(m_pill);

    m_testing = new QWidget();
    auto* testingLayout = new QHBoxLayout(m_testing);
    testingLayout->setContentsMargins(0, 0, 0, 0);
    testingLayout->setSpacing(8);
    testingLayout->addWidget(new ZEPixelLoader(Theme::ColorToken::accentInk));
    auto* connecting = new TokenLabel(QStringLiteral("正在连接"), Theme::ColorToken::ink2);
    connecting->setFont(Theme::caption());
    testingLayout->addWidget(connecting);
    layout->addWidget(m_testing);

    m_failure = new QWidget();
    auto* failureLayout = new QHBoxLayout(m_failure);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->setSpacing(5);
    auto* alert = new ZEAnimatedIcon(ZEIcon::triangleAlert, 14, true);
    alert->setColorToken(Theme::ColorToken::red);
    failureLayout->addWidget(alert, 0, Qt::AlignVCenter);
    m_failureText = new TokenLabel(QString(), Theme::ColorToken::red);
    m_failureText->setObjectName(QStringLiteral("failureText"));
    m_failureText->setFont(Theme::caption());
    m_failureText->setWordWrap(true);
    m_failureText->setTextFormat(Qt::PlainText);
    // At most two lines.
    m_failureText->setMaximumHeight(QFontMetrics(Theme::caption()).lineSpacing() * 2);
    // Centred on the buttons' line, as the pill and the loader are.
    m_failureText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    failureLayout->addWidget(m_failureText, 1);
    layout->addWidget(m_failure, 1);
    layout->addStretch(0);

    const struct {
        QString title;
        ZEButtonStyle::Kind kind;
        std::function<void()> action;
    } buttons[] = {
        {QStringLiteral("恢复默认"), ZEButtonStyle::Kind::ghost,
         [this] {
             m_store.resetService();
         }},
        {QStringLiteral("测试连接"), ZEButtonStyle::Kind::secondary,
         [this] {
             m_store.testConnection();
         }},
        {QStringLiteral("保存配置"), ZEButtonStyle::Kind::primary,
         [this] {
             m_store.saveService(true);
         }},
    };
    for (const auto& button : buttons) {
        auto* widget = new ZEButton(button.title, {button.kind});
        connect(widget, &QAbstractButton::clicked, this, button.action);
        layout->addWidget(widget);
    }
    return bar;
}

void ServiceSettingsTab::syncStandard() {
    const ModelAPIStandard standard = m_store.apiStandard();
    const bool anthropic = standard == ModelAPIStandard::anthropic;
    m_standard->setCurrentIndex(int(ModelAPIStandards::allCases().indexOf(standard)));
    m_url->setPlaceholderText(SettingsStore::defaultConnectionURL(standard));
    m_model->setPlaceholderText(SettingsStore::defaultModel(standard));
    // The limit is sent to the Anthropic protocol only. The page's own
    // spring, whatever Reduce Motion says.
    m_tokenReveal->animateTo(anthropic ? 1.0 : 0.0, Theme::Motion::tab);
    applyTokenReveal(m_tokenReveal->value());
    m_headerHint->setText(
        anthropic ? QStringLiteral("自动添加 x-api-key、anthropic-version 与 Content-Type")
                  : QStringLiteral("自动添加 Authorization 与 Content-Type"));
    const QString namePlaceholder =
        anthropic ? QStringLiteral("如 anthropic-beta") : QStringLiteral("如 OpenAI-Project");
    for (QWidget* row : std::as_const(m_rowWidgets)) {
        row->findChild<QLineEdit*>(QStringLiteral("headerName"))
            ->setPlaceholderText(namePlaceholder);
    }
    syncEnvironmentCaptions();
}

void ServiceSettingsTab::applyTokenReveal(double amount) {
    const double shown = std::clamp(amount, 0.0, 1.0);
    m_tokenColumn->setVisible(shown > 0.0);
    // Clipped to its growing slot; its content stays at full width and
    // enters from the trailing edge.
    m_tokenColumn->setFixedWidth(qRound(130 * shown));
    // The fade's effect only while the column moves: at rest an effect
    // would redraw the column off-screen at every paint.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_tokenColumn->graphicsEffect());
    if (shown > 0.0 && shown < 1.0 && m_tokenReveal->isRunning()) {
        if (fade == nullptr) {
            fade = new QGraphicsOpacityEffect(m_tokenColumn);
            m_tokenColumn->setGraphicsEffect(fade);
        }
        fade->setOpacity(shown);
    } else if (fade != nullptr) {
        m_tokenColumn->setGraphicsEffect(nullptr);
    }
}

void ServiceSettingsTab::revealRow(QWidget* row, bool entering) {
    // One motion per row: a row deleted while it still enters turns back
    // from where it is.
    auto* amount = row->findChild<SpringAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    if (amount == nullptr) {
        auto* effect = new QGraphicsOpacityEffect(row);
        row->setGraphicsEffect(effect);
        amount = new SpringAnimation(entering ? 0.0 : 1.0, row);
        const auto apply = [row, effect](double value) {
            const double shown = std::clamp(value, 0.0, 1.0);
            row->setMaximumHeight(qRound(fieldHeight * shown));
            effect->setOpacity(shown);
        };
        connect(amount, &SpringAnimation::valueChanged, row, apply);
        apply(amount->value());
    }
    amount->animateTo(entering ? 1.0 : 0.0, Theme::Motion::tab);
    if (!entering) {
        // Gone once it has closed.
        QTimer::singleShot(Theme::Motion::tab.durationMilliseconds() + 50, row,
                           &QObject::deleteLater);
    }
}

void ServiceSettingsTab::syncEnvironmentCaptions() {
    showEnvironment(m_urlCaption, m_store.environmentVariable(Setting::connectionURL));
    showEnvironment(m_keyCaption, m_store.environmentVariable(Setting::apiKey));
}

QWidget* ServiceSettingsTab::buildHeaderRow(const QUuid& id) {
    const bool anthropic = m_store.apiStandard() == ModelAPIStandard::anthropic;
    // One field: the name and the value parts on one control background,
    // the delete button at its end.
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("headerRow"));
    zeControlBackground(row);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 3, 0);
    layout->setSpacing(7);
    auto* name = fieldPart(Theme::mono(), fieldPadding);
    name->setObjectName(QStringLiteral("headerName"));
    const int nameWidth = fieldPadding +
                          QFontMetrics(Theme::mono())
                              .horizontalAdvance(QString(headerNameCharacters, QLatin1Char('M'))) +
                          8;
    name->setFixedWidth(std::min(190, nameWidth));
    name->setPlaceholderText(anthropic ? QStringLiteral("如 anthropic-beta")
                                       : QStringLiteral("如 OpenAI-Project"));
    auto* value = fieldPart(Theme::mono(), 0);
    value->setObjectName(QStringLiteral("headerValue"));
    value->setPlaceholderText(QStringLiteral("值"));
    for (const SettingsStore::HeaderEntry& entry : m_store.customHeaders()) {
        if (entry.id == id) {
            name->setText(entry.name);
            value->setText(entry.value);
        }
    }
    const auto mask = [this, name, value] {
        value->setEchoMode(!m_showsKey && isCredentialHeader(name->text()) ? QLineEdit::Password
                                                                           : QLineEdit::Normal);
    };
    mask();
    auto* remove = new ZEIconButton(ZEIcon::close, row, 13);
    remove->setToolTip(QStringLiteral("删除 Header"));
    remove->setAccessibleName(QStringLiteral("删除 Header"));
    layout->addWidget(name);
    layout->addWidget(value, 1);
    layout->addWidget(remove);
    const auto edited = [this, id, name, value] {
        m_store.setHeader(id, name->text(), value->text());
    };
    connect(name, &QLineEdit::textEdited, this, edited);
    connect(name, &QLineEdit::textChanged, this, mask);
    connect(value, &QLineEdit::textEdited, this, edited);
    connect(remove, &QAbstractButton::clicked, this, [this, id] { m_store.removeHeader(id); });
    return row;
}

void ServiceSettingsTab::syncHeaderRows() {
    // Rows are rebuilt only when rows come or go, so typing keeps its focus.
    QList<QUuid> ids;
    for (const SettingsStore::HeaderEntry& entry : m_store.customHeaders()) {
        ids.append(entry.id);
    }
    for (auto it = m_rowWidgets.begin(); it != m_rowWidgets.end();) {
        if (!ids.contains(it.key())) {
            QWidget* leaving = it.value();
            leaving->setObjectName(QStringLiteral("leavingHeaderRow"));
            for (QLineEdit* field : leaving->findChildren<QLineEdit*>()) {
                field->setObjectName(QString());
            }
            leaving->setEnabled(false);
            revealRow(leaving, false);
            it = m_rowWidgets.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype index = 0; index < ids.size(); ++index) {
        QWidget* row = m_rowWidgets.value(ids.at(index));
        if (row == nullptr) {
            row = buildHeaderRow(ids.at(index));
            m_rowWidgets.insert(ids.at(index), row);
            // Rows of a page being built are simply there.
            if (m_built) {
                revealRow(row, true);
            }
        } else {
            // Edits made elsewhere; the row's own typing already matches.
            const SettingsStore::HeaderEntry& entry = m_store.customHeaders().at(index);
            auto* name = row->findChild<QLineEdit*>(QStringLiteral("headerName"));
            auto* value = row->findChild<QLineEdit*>(QStringLiteral("headerValue"));
            if (name->text() != entry.name) {
                name->setText(entry.name);
            }
            if (value->text() != entry.value) {
                value->setText(entry.value);
            }
        }
        m_headerRows->insertWidget(static_cast<int>(index), row);
    }
}

void ServiceSettingsTab::syncStatus() {
    using Kind = SettingsStore::ConnectionState::Kind;
    const SettingsStore::ConnectionState& state = m_store.connectionState();
    m_pill->setVisible(state.kind == Kind::idle || state.kind == Kind::success);
    if (state.kind == Kind::success) {
        m_pill->setText(QStringLiteral("连接成功"));
        m_pill->setKind(ZEStatusPill::Kind::success);
    } else {
        m_pill->setText(QStringLiteral("尚未测试"));
        m_pill->setKind(ZEStatusPill::Kind::neutral);
    }
    m_testing->setVisible(state.kind == Kind::testing);
    m_failure->setVisible(state.kind == Kind::failed);
    m_failureText->setText(state.kind == Kind::failed ? state.message : QString());
    m_failureText->setToolTip(m_failureText->text());
}
