#include "Services/AppConfig.h"

#include "Core/TextUtilities.h"
#include "Platform/Environment/Environment.h"
#include "Platform/Locale/SystemLanguages.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/KeychainStore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace AppAppearanceModes {

QList<AppAppearanceMode> allCases() {
    return {AppAppearanceMode::system, AppAppearanceMode::light, AppAppearanceMode::dark};
}

QString rawValue(AppAppearanceMode mode) {
    switch (mode) {
    case AppAppearanceMode::system:
        return QStringLiteral("system");
    case AppAppearanceMode::light:
        return QStringLiteral("light");
    case AppAppearanceMode::dark:
        return QStringLiteral("dark");
    }
    return {};
}

std::optional<AppAppearanceMode> fromRawValue(const QString& raw) {
    for (AppAppearanceMode mode : allCases()) {
        if (rawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

QString title(AppAppearanceMode mode) {
    switch (mode) {
    case AppAppearanceMode::system:
        return QStringLiteral("跟随系统");
    case AppAppearanceMode::light:
        return QStringLiteral("浅色");
    case AppAppearanceMode::dark:
        return QStringLiteral("深色");
    }
    return {};
}

} // namespace AppAppearanceModes

namespace EntranceIconStyles {

QList<EntranceIconStyle> allCases() {
    return {EntranceIconStyle::light, EntranceIconStyle::dark};
}

QString rawValue(EntranceIconStyle style) {
    return style == EntranceIconStyle::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

std::optional<EntranceIconStyle> fromRawValue(const QString& raw) {
    for (EntranceIconStyle style : allCases()) {
        if (rawValue(style) == raw) {
            return style;
        }
    }
    return std::nullopt;
}

QString title(EntranceIconStyle style) {
    return style == EntranceIconStyle::dark ? QStringLiteral("深色图标")
                                            : QStringLiteral("明亮图标");
}

} // namespace EntranceIconStyles

namespace AppConfig {

namespace {

// An environment value counts when it has at least one character.
std::optional<QString> nonEmptyEnvironment(const char* name) {
    auto value = Environment::value(QString::fromLatin1(name));
    if (value && !value->isEmpty()) {
        return value;
    }
    return std::nullopt;
}

std::optional<QString> firstNonEmptyEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (auto value = nonEmptyEnvironment(name)) {
            return value;
        }
    }
    return std::nullopt;
}

// A keychain read that fails is passed over like a missing item.
std::optional<QString> keychainValue(const QString& account) {
    try {
        return KeychainStore::readString(account);
    } catch (const KeychainStore::KeychainError&) {
        return std::nullopt;
    }
}

} // namespace

ModelAPIStandard apiStandard() {
    if (auto env = Environment::value(QStringLiteral("ZELTO_API_STANDARD"))) {
        if (auto standard = ModelAPIStandards::fromRawValue(*env)) {
            return *standard;
        }
    }
    if (auto stored = Preferences::string(PreferenceKeys::apiStandard)) {
        return *stored == QLatin1String("anthropic") ? ModelAPIStandard::anthropic
                                                     : ModelAPIStandard::openAICompatible;
    }
    return ModelAPIStandard::openAICompatible;
}

QString connectionURL() {
    if (auto value = nonEmptyEnvironment("ZELTO_BASE_URL")) {
        return *value;
    }
    const auto byProtocol =
        apiStandard() == ModelAPIStandard::anthropic
            ? firstNonEmptyEnvironment({"ANTHROPIC_BASE_URL"})
            : firstNonEmptyEnvironment({"OPENAI_BASE_URL", "DEEPSEEK_BASE_URL"});
    if (byProtocol) {
        return *byProtocol;
    }
    if (auto stored = Preferences::string(PreferenceKeys::connectionURL)) {
        return *stored;
    }
    return defaultConnectionURL;
}

std::optional<QString> apiKey() {
    if (auto value = nonEmptyEnvironment("ZELTO_API_KEY")) {
        return value;
    }
    const auto byProtocol = apiStandard() == ModelAPIStandard::anthropic
                                ? firstNonEmptyEnvironment({"ANTHROPIC_API_KEY"})
                                : firstNonEmptyEnvironment({"OPENAI_API_KEY", "DEEPSEEK_API_KEY"});
    if (byProtocol) {
        return byProtocol;
    }
    const auto stored = keychainValue(KeychainStore::apiKeyAccount);
    if (stored && !stored->isEmpty()) {
        return stored;
    }
    return Preferences::string(PreferenceKeys::apiKey);
}

HeaderMap customHeaders() {
    const auto stored = keychainValue(KeychainStore::customHeadersAccount);
    if (!stored || stored->isEmpty()) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isObject()) {
        return {};
    }
    HeaderMap headers;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            return {};
        }
        headers.insert(it.key(), it.value().toString());
    }
    return headers;
}

ModelAPIConfiguration modelAPIConfiguration() {
    ModelAPIConfiguration configuration;
    configuration.standard = apiStandard();
    configuration.connectionURL = connectionURL();
    configuration.apiKey = apiKey().value_or(QString());
    configuration.model = Preferences::string(PreferenceKeys::model).value_or(defaultModel);
    configuration.customHeaders = customHeaders();
    const qint64 limit = Preferences::integer(PreferenceKeys::maxOutputTokens);
    configuration.maxOutputTokens = limit >= 1 ? limit : defaultMaxOutputTokens;
    return configuration;
}

AppAppearanceMode appearanceMode() {
    if (auto env = Environment::value(QStringLiteral("ZELTO_APPEARANCE"))) {
        if (auto mode = AppAppearanceModes::fromRawValue(*env)) {
            return *mode;
        }
    }
    const auto stored = Preferences::string(PreferenceKeys::appearanceMode);
    if (stored == QLatin1String("light")) {
        return AppAppearanceMode::light;
    }
    if (stored == QLatin1String("dark")) {
        return AppAppearanceMode::dark;
    }
    return AppAppearanceMode::system;
}

void setAppearanceMode(AppAppearanceMode mode) {
    Preferences::setValue(PreferenceKeys::appearanceMode, AppAppearanceModes::rawValue(mode));
}

EntranceIconStyle entranceIconStyle() {
    const auto stored = Preferences::string(PreferenceKeys::entranceIconStyle);
    return stored == QLatin1String("dark") ? EntranceIconStyle::dark : EntranceIconStyle::light;
}

const QList<LanguageOption>& languageOptions() {
    static const QList<LanguageOption> options = {
        {QStringLiteral("zh-Hans"), QStringLiteral("简体中文")},
        {QStringLiteral("zh-Hant"), QStringLiteral("繁體中文")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("ko"), QStringLiteral("한국어")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
    };
    return options;
}

std::optional<QString> nativeLanguageName(const QString& tag) {
    const QString normalized = normalizeLanguageTag(tag);
    for (const LanguageOption& option : languageOptions()) {
        if (option.tag == normalized) {
            return option.name;
        }
    }
    return std::nullopt;
}

QString normalizeLanguageTag(const QString& tag) {
    if (tag.isEmpty()) {
        return QString();
    }
    const QStringList pieces = tag.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        return tag;
    }
    const QString language = pieces.first().toLower();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        if (piece.size() == 4) {
            return language + QLatin1Char('-') + piece.left(1).toUpper() + piece.mid(1).toLower();
        }
    }
    return language;
}

QString systemPreferredLanguage() {
    const QStringList preferred = SystemLanguages::preferredLanguages();
    if (!preferred.isEmpty()) {
        const QString normalized = normalizeLanguageTag(preferred.first());
        if (!normalized.isEmpty()) {
            return normalized;
        }
    }
    return fallbackLanguage;
}

QString targetLanguage() {
    if (auto stored = Preferences::string(PreferenceKeys::targetLanguage)) {
        return *stored;
    }
    return systemPreferredLanguage();
}

void migrateLegacyAPIKeyIfNeeded() {
    const auto legacy = Preferences::string(PreferenceKeys::apiKey);
    if (!legacy) {
        return;
    }
    const QString key = TextUtilities::trimmed(*legacy);
    if (key.isEmpty()) {
        return;
    }
    std::optional<QString> stored;
    try {
        stored = KeychainStore::readString(KeychainStore::apiKeyAccount);
    } catch (const KeychainStore::KeychainError&) {
        return;
    }
    if (stored && !stored->isEmpty()) {
        Preferences::remove(PreferenceKeys::apiKey);
        return;
    }
    try {
        KeychainStore::writeString(key, KeychainStore::apiKeyAccount);
    } catch (const KeychainStore::KeychainError&) {
        return;
    }
    Preferences::remove(PreferenceKeys::apiKey);
}

void resetModelConfiguration() {
    KeychainStore::deleteItem(KeychainStore::apiKeyAccount);
    KeychainStore::deleteItem(KeychainStore::customHeadersAccount);
    for (const QString& key :
         {PreferenceKeys::apiStandard, PreferenceKeys::connectionURL, PreferenceKeys::model,
          PreferenceKeys::maxOutputTokens, PreferenceKeys::apiKey}) {
        Preferences::remove(key);
    }
}

void saveCustomHeaders(const HeaderMap& headers) {
    if (headers.isEmpty()) {
        KeychainStore::deleteItem(KeychainStore::customHeadersAccount);
        return;
    }
    QJsonObject object;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        object.insert(it.key(), it.value());
    }
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    KeychainStore::writeString(QString::fromUtf8(json), KeychainStore::customHeadersAccount);
}

} // namespace AppConfig
