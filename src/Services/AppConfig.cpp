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

const QString standardVariable = QStringLiteral("ZELTO_API_STANDARD");
const QString appearanceVariable = QStringLiteral("ZELTO_APPEARANCE");

// A variable counts when it has at least one character.
std::optional<std::pair<QString, QString>>
firstNonEmptyVariable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const QString variable = QString::fromLatin1(name);
        auto value = Environment::value(variable);
        if (value && !value->isEmpty()) {
            return std::pair{variable, *value};
        }
    }
    return std::nullopt;
}

std::optional<ModelAPIStandard> environmentStandard() {
    if (auto env = Environment::value(standardVariable)) {
        return ModelAPIStandards::fromRawValue(*env);
    }
    return std::nullopt;
}

ModelAPIStandard storedStandard() {
    if (auto stored = Preferences::string(PreferenceKeys::apiStandard)) {
        return *stored == QLatin1String("anthropic") ? ModelAPIStandard::anthropic
                                                     : ModelAPIStandard::openAICompatible;
    }
    return ModelAPIStandard::openAICompatible;
}

// The variable and value that supply the address or the key, the protocol
// picking the group.
std::optional<std::pair<QString, QString>> serviceVariable(EnvironmentSetting setting,
                                                           ModelAPIStandard standard) {
    const bool anthropic = standard == ModelAPIStandard::anthropic;
    if (setting == EnvironmentSetting::connectionURL) {
        return anthropic ? firstNonEmptyVariable({"ZELTO_BASE_URL", "ANTHROPIC_BASE_URL"})
                         : firstNonEmptyVariable(
                               {"ZELTO_BASE_URL", "OPENAI_BASE_URL", "DEEPSEEK_BASE_URL"});
    }
    return anthropic
               ? firstNonEmptyVariable({"ZELTO_API_KEY", "ANTHROPIC_API_KEY"})
               : firstNonEmptyVariable({"ZELTO_API_KEY", "OPENAI_API_KEY", "DEEPSEEK_API_KEY"});
}

} // namespace

ModelAPIStandard apiStandard() {
    return environmentStandard().value_or(storedStandard());
}

QString connectionURL() {
    if (auto supplied = serviceVariable(EnvironmentSetting::connectionURL, apiStandard())) {
        return supplied->second;
    }
    if (auto stored = Preferences::string(PreferenceKeys::connectionURL)) {
        return *stored;
    }
    return defaultConnectionURL;
}

namespace {

// The item as the cache knows it, or as the keyring answers.
std::optional<QString> keychainString(const QString& account, KeychainReads reads) {
    if (reads == KeychainReads::cachedOnly) {
        return KeychainStore::cachedString(account).value_or(std::nullopt);
    }
    return KeychainStore::readString(account);
}

} // namespace

Resolved<std::optional<QString>> resolveAPIKey(KeychainReads reads) {
    if (auto supplied = serviceVariable(EnvironmentSetting::apiKey, apiStandard())) {
        return {supplied->second, std::nullopt};
    }
    std::optional<KeychainProblem> problem;
    try {
        const auto stored = keychainString(KeychainStore::apiKeyAccount, reads);
        if (stored && !stored->isEmpty()) {
            return {stored, std::nullopt};
        }
    } catch (const KeychainStore::KeychainError& error) {
        // Passed over like a missing item; the caller learns why.
        problem = KeychainProblem{KeychainProblem::Kind::unreadable, error.description()};
    }
    if (auto legacy = Preferences::string(PreferenceKeys::apiKey)) {
        return {legacy, problem};
    }
    // The start-up move may have put the legacy key into the keyring (and
    // removed the preference) since the keyring was asked.
    if (const auto moved = KeychainStore::cachedString(KeychainStore::apiKeyAccount);
        moved && *moved && !(*moved)->isEmpty()) {
        return {*moved, std::nullopt};
    }
    return {std::nullopt, problem};
}

std::optional<QString> apiKey() {
    return resolveAPIKey().value;
}

Resolved<HeaderMap> resolveCustomHeaders(KeychainReads reads) {
    std::optional<QString> stored;
    try {
        stored = keychainString(KeychainStore::customHeadersAccount, reads);
    } catch (const KeychainStore::KeychainError& error) {
        return {{}, KeychainProblem{KeychainProblem::Kind::unreadable, error.description()}};
    }
    if (!stored || stored->isEmpty()) {
        return {{}, std::nullopt};
    }
    const KeychainProblem undecodable{KeychainProblem::Kind::undecodable, QString()};
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isObject()) {
        return {{}, undecodable};
    }
    HeaderMap headers;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            return {{}, undecodable};
        }
        headers.insert(it.key(), it.value().toString());
    }
    return {headers, std::nullopt};
}

HeaderMap customHeaders() {
    return resolveCustomHeaders().value;
}

std::optional<QString> environmentVariable(EnvironmentSetting setting,
                                           std::optional<ModelAPIStandard> standard) {
    switch (setting) {
    case EnvironmentSetting::apiStandard:
        return environmentStandard() ? std::optional(standardVariable) : std::nullopt;
    case EnvironmentSetting::appearanceMode: {
        const auto env = Environment::value(appearanceVariable);
        return env && AppAppearanceModes::fromRawValue(*env) ? std::optional(appearanceVariable)
                                                             : std::nullopt;
    }
    case EnvironmentSetting::connectionURL:
    case EnvironmentSetting::apiKey: {
        const ModelAPIStandard picking =
            environmentStandard().value_or(standard.value_or(storedStandard()));
        if (auto supplied = serviceVariable(setting, picking)) {
            return supplied->first;
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

namespace {

ModelAPIConfiguration assembleConfiguration(const std::optional<QString>& key,
                                            const HeaderMap& headers) {
    ModelAPIConfiguration configuration;
    configuration.standard = apiStandard();
    configuration.connectionURL = connectionURL();
    configuration.apiKey = key.value_or(QString());
    configuration.model = Preferences::string(PreferenceKeys::model).value_or(defaultModel);
    configuration.customHeaders = headers;
    const qint64 limit = Preferences::integer(PreferenceKeys::maxOutputTokens);
    configuration.maxOutputTokens = limit >= 1 ? limit : defaultMaxOutputTokens;
    return configuration;
}

} // namespace

ModelAPIConfiguration modelAPIConfiguration() {
    return assembleConfiguration(apiKey(), customHeaders());
}

ModelAPIConfiguration modelAPIConfiguration(KeychainReads reads) {
    return assembleConfiguration(resolveAPIKey(reads).value, resolveCustomHeaders(reads).value);
}

QString unreadableItemMessage(const QString& account, const KeychainProblem& problem) {
    const QString item = account == KeychainStore::customHeadersAccount
                             ? QStringLiteral("自定义 Header")
                             : QStringLiteral(" API Key");
    return QStringLiteral("无法读取密钥环中的%1：%2").arg(item, problem.systemMessage);
}

ModelAPIConfiguration modelAPIConfigurationForRequest() {
    const auto key = resolveAPIKey();
    const auto headers = resolveCustomHeaders();
    const ModelAPIConfiguration configuration = assembleConfiguration(key.value, headers.value);
    if (configuration.hasAuthentication()) {
        return configuration;
    }
    if (key.problem && key.problem->kind == KeychainProblem::Kind::unreadable) {
        throw ZeltoError(unreadableItemMessage(KeychainStore::apiKeyAccount, *key.problem));
    }
    if (headers.problem && headers.problem->kind == KeychainProblem::Kind::unreadable) {
        throw ZeltoError(
            unreadableItemMessage(KeychainStore::customHeadersAccount, *headers.problem));
    }
    return configuration;
}

AppAppearanceMode appearanceMode() {
    if (auto env = Environment::value(appearanceVariable)) {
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

bool setAppearanceMode(AppAppearanceMode mode) {
    return Preferences::setValue(PreferenceKeys::appearanceMode,
                                 AppAppearanceModes::rawValue(mode));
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

bool resetModelConfiguration() {
    KeychainStore::deleteItem(KeychainStore::apiKeyAccount);
    KeychainStore::deleteItem(KeychainStore::customHeadersAccount);
    bool removed = true;
    for (const QString& key :
         {PreferenceKeys::apiStandard, PreferenceKeys::connectionURL, PreferenceKeys::model,
          PreferenceKeys::maxOutputTokens, PreferenceKeys::apiKey}) {
        removed = Preferences::remove(key) && removed;
    }
    return removed;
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
