#include "Features/Settings/GeneralSettingsTab.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/ImageAssets.h"
#include "Core/Theme/ZEButton.h"
#include "Core/Theme/ZESelector.h"
#include "Core/Theme/ZESwitch.h"
#include "Features/Settings/SettingsLayout.h"
#include "Features/Settings/SettingsStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

ZESwitch* toggle(const QString& accessibleName) {
    auto* box = new ZESwitch();
    box->setAccessibleName(accessibleName);
    return box;
}

} // namespace

GeneralSettingsTab::GeneralSettingsTab(SettingsStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store) {
    auto* page = new SettingsPage(QStringLiteral("通用"), QStringLiteral("控制默认语言与应用行为"),
                                  false, this);

    ZESelectorStyle themeStyle;
    themeStyle.equalLengths = true;
    themeStyle.padding = QMargins(2, 2, 2, 2);
    themeStyle.highlightRadius = 5;
    themeStyle.highlightToken = Theme::ColorToken::accent;
    themeStyle.controlBackground = true;
    themeStyle.font = Theme::font(Theme::TypeStyle::caption, QFont::Medium);
    themeStyle.selectedInk = Theme::ColorToken::accentForeground;
    // The page's own selections keep their spring under Reduce Motion.
    themeStyle.reducedMotionMilliseconds = 0;
    m_theme = new ZESelector(themeStyle);
    m_theme->setObjectName(QStringLiteral("themeSelector"));
    for (AppAppearanceMode mode : AppAppearanceModes::allCases()) {
        m_theme->addOption(ZESelectorOption(AppAppearanceModes::title(mode)));
    }
    m_theme->setFixedSize(270, 28);
    connect(m_theme, &ZESelector::selected, this, [this](int index) {
        m_store.updateAppearanceMode(AppAppearanceModes::allCases().at(index));
    });

    ZESelectorStyle iconStyle;
    iconStyle.spacing = 7;
    iconStyle.highlightRadius = 10;
    iconStyle.optionPadding = 5;
    iconStyle.reducedMotionMilliseconds = 0;
    m_icon = new ZESelector(iconStyle);
    m_icon->setObjectName(QStringLiteral("iconSelector"));
    for (EntranceIconStyle style : EntranceIconStyles::allCases()) {
        ZESelectorOption option;
        const QString asset = style == EntranceIconStyle::dark ? ImageAssets::entranceIconDark
                                                               : ImageAssets::entranceIconLight;
        if (const auto icon = ImageAssets::icon(asset)) {
            option.image = icon->pixmap(QSize(60, 60));
        }
        option.imageSize = QSize(30, 30);
        option.unselectedImageScale = 0.92;
        option.toolTip = EntranceIconStyles::title(style);
        option.accessibleName = EntranceIconStyles::title(style);
        m_icon->addOption(option);
    }
    m_icon->setFixedHeight(40);
    connect(m_icon, &ZESelector::selected, this, [this](int index) {
        m_store.updateEntranceIcon(EntranceIconStyles::allCases().at(index));
    });

    m_language = new QComboBox();
    m_language->setObjectName(QStringLiteral("targetLanguage"));
    for (const AppConfig::LanguageOption& option : AppConfig::languageOptions()) {
        m_language->addItem(option.name, option.tag);
    }
    m_language->setFixedWidth(150);
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        m_store.setTargetLanguage(m_language->itemData(index).toString());
    });

    m_launchAtLogin = toggle(QStringLiteral("登录时启动"));
    connect(m_launchAtLogin, &ZESwitch::toggled, &m_store, &SettingsStore::setLaunchAtLogin);
    m_onTop = toggle(QStringLiteral("结果窗口置顶"));
    connect(m_onTop, &ZESwitch::toggled, &m_store, &SettingsStore::updateResultWindowAlwaysOnTop);

    page->addWidget(new SettingsCard(
        QStringLiteral("外观"),
        settingsStack({new SettingsRow(QStringLiteral("主题"), std::nullopt, m_theme),
                       new SettingsRow(QStringLiteral("入口图标"), std::nullopt, m_icon)})));
    page->addWidget(new SettingsCard(
        QStringLiteral("翻译偏好"),
        settingsStack(
            {new SettingsRow(QStringLiteral("默认目标语言"),
                             QStringLiteral("源语言与目标相同时会自动切换中英文"), m_language)})));
    page->addWidget(new SettingsCard(
        QStringLiteral("系统集成"),
        settingsStack(
            {new SettingsRow(QStringLiteral("登录时启动"),
                             QStringLiteral("在登录桌面后自动运行 Zelto"), m_launchAtLogin),
             new SettingsRow(QStringLiteral("结果窗口置顶"),
                             QStringLiteral("让 OCR 结果与追问窗口保持在其他窗口前面"),
                             m_onTop)})));

    auto* save = new ZEButton(QStringLiteral("保存更改"), {ZEButtonStyle::Kind::primary});
    connect(save, &QAbstractButton::clicked, &m_store, &SettingsStore::saveGeneral);
    m_failure = new TokenLabel(QString(), Theme::ColorToken::red);
    m_failure->setObjectName(QStringLiteral("generalFailure"));
    m_failure->setFont(Theme::caption());
    m_failure->setWordWrap(true);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setAlignment(Qt::AlignRight);
    auto* bottom = new QWidget();
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(6);
    bottomLayout->addWidget(save, 0, Qt::AlignRight);
    bottomLayout->addWidget(m_failure);
    page->addWidget(bottom);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(page);

    for (auto signal :
         {&SettingsStore::appearanceModeChanged, &SettingsStore::entranceIconStyleChanged,
          &SettingsStore::targetLanguageChanged, &SettingsStore::launchAtLoginChanged,
          &SettingsStore::resultWindowAlwaysOnTopChanged, &SettingsStore::generalFailureChanged}) {
        connect(&m_store, signal, this, &GeneralSettingsTab::sync);
    }
    sync();
}

void GeneralSettingsTab::sync() {
    m_theme->setCurrentIndex(int(AppAppearanceModes::allCases().indexOf(m_store.appearanceMode())));
    m_icon->setCurrentIndex(
        int(EntranceIconStyles::allCases().indexOf(m_store.entranceIconStyle())));
    // An unknown stored tag marks no row.
    m_language->setCurrentIndex(m_language->findData(m_store.targetLanguage()));
    {
        const QSignalBlocker blocker(m_launchAtLogin);
        m_launchAtLogin->setChecked(m_store.launchAtLogin());
    }
    {
        const QSignalBlocker blocker(m_onTop);
        m_onTop->setChecked(m_store.resultWindowAlwaysOnTop());
    }
    m_failure->setVisible(m_store.generalFailure().has_value());
    m_failure->setText(m_store.generalFailure().value_or(QString()));
}
