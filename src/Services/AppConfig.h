#pragma once

#include "Services/ModelAPIConfiguration.h"

#include <QList>
#include <QString>

#include <optional>

enum class AppAppearanceMode {
    system,
    light,
    dark,
};

namespace AppAppearanceModes {
QList<AppAppearanceMode> allCases();
QString rawValue(AppAppearanceMode mode);
std::optional<AppAppearanceMode> fromRawValue(const QString& raw);
QString title(AppAppearanceMode mode);
} // namespace AppAppearanceModes

// The application icon's variant.
enum class EntranceIconStyle {
    light,
    dark,
};

namespace EntranceIconStyles {
QList<EntranceIconStyle> allCases();
QString rawValue(EntranceIconStyle style);
std::optional<EntranceIconStyle> fromRawValue(const QString& raw);
QString title(EntranceIconStyle style);
} // namespace EntranceIconStyles

// Every preferences key the application reads or writes.
namespace PreferenceKeys {
inline const QString apiStandard = QStringLiteral("zelto.apiStandard");
inline const QString connectionURL = QStringLiteral("zelto.connectionURL");
inline const QString model = QStringLiteral("zelto.model");
inline const QString maxOutputTokens = QStringLiteral("zelto.maxOutputTokens");
inline const QString apiKey = QStringLiteral("zelto.apiKey");
inline const QString appearanceMode = QStringLiteral("zelto.appearanceMode");
inline const QString entranceIconStyle = QStringLiteral("zelto.entranceIconStyle");
inline const QString targetLanguage = QStringLiteral("zelto.targetLanguage");
inline const QString translationPrompt = QStringLiteral("zelto.translationPrompt");
inline const QString explanationPrompt = QStringLiteral("zelto.explanationPrompt");
inline const QString resultWindowAlwaysOnTop = QStringLiteral("zelto.resultWindowAlwaysOnTop");
inline const QString launchAtLogin = QStringLiteral("zelto.launchAtLogin");
inline const QString didDismissWelcome = QStringLiteral("zelto.didDismissWelcome");
inline const QString didMigrateRetiredDefaultShortcuts =
    QStringLiteral("zelto.didMigrateRetiredDefaultShortcuts.v1");
inline const QString didMigratePrimaryDefaultShortcuts =
    QStringLiteral("zelto.didMigratePrimaryDefaultShortcuts.v2");
} // namespace PreferenceKeys

// Resolves the persistent settings afresh at every access from the
// environment, the keyring, the preferences and the defaults. Every member
// may be called from any thread; those that read the keyring (the key, the
// headers, the whole configuration, the legacy move, the reset, saving the
// headers) may block while it answers, and the main thread calls them only
// through KeychainStore::runOffMainThread() or with cachedOnly.
namespace AppConfig {

struct LanguageOption {
    QString tag;
    QString name;
};

inline const QString defaultConnectionURL = QStringLiteral("https://api.openai.com/v1");
inline const QString defaultModel = QStringLiteral("gpt-5.2");
inline constexpr qint64 defaultMaxOutputTokens = 4096;
inline const QString fallbackLanguage = QStringLiteral("zh-Hans");

ModelAPIStandard apiStandard();
QString connectionURL();
std::optional<QString> apiKey();
HeaderMap customHeaders();
ModelAPIConfiguration modelAPIConfiguration();

// How a getter may reach the keyring: `ask` may block (never on the main
// thread, see KeychainStore); `cachedOnly` takes what the cache already
// knows and passes over an item it does not.
enum class KeychainReads {
    ask,
    cachedOnly,
};
ModelAPIConfiguration modelAPIConfiguration(KeychainReads reads);

// The settings an environment variable can supply.
enum class EnvironmentSetting {
    apiStandard,
    connectionURL,
    apiKey,
    appearanceMode,
};
// The variable that supplies the setting when it is resolved, if any. For
// the address and the key the protocol that picks their variables is the
// environment's own, else `storedStandard` (the stored one when absent).
std::optional<QString>
environmentVariable(EnvironmentSetting setting,
                    std::optional<ModelAPIStandard> storedStandard = std::nullopt);

// Why the keyring gave nothing usable for an item.
struct KeychainProblem {
    enum class Kind {
        unreadable,  // the keyring could not be read (locked, unavailable)
        undecodable, // the item is not what it should hold
    };
    Kind kind = Kind::unreadable;
    QString systemMessage; // the keyring's description, for unreadable
};
// A value as the getters resolve it, with the keyring's problem on the way.
template <typename T> struct Resolved {
    T value;
    std::optional<KeychainProblem> problem;
};
// apiKey() and customHeaders(), telling a keyring failure (or an
// undecodable headers item) apart from an item that is not there.
Resolved<std::optional<QString>> resolveAPIKey(KeychainReads reads = KeychainReads::ask);
Resolved<HeaderMap> resolveCustomHeaders(KeychainReads reads = KeychainReads::ask);

// What a model request resolves: modelAPIConfiguration(), except that a
// configuration left without authentication because the keyring could not
// be read (locked, no Secret Service) fails with that, rather than letting
// validation say that no key is configured. Throws ZeltoError.
ModelAPIConfiguration modelAPIConfigurationForRequest();
// "无法读取密钥环中的 API Key：" and the keyring's description.
QString unreadableItemMessage(const QString& account, const KeychainProblem& problem);

AppAppearanceMode appearanceMode();
// False when the preferences could not be written.
bool setAppearanceMode(AppAppearanceMode mode);
EntranceIconStyle entranceIconStyle();

const QList<LanguageOption>& languageOptions();
// The native name of a listed tag (compared normalised), else nullopt.
std::optional<QString> nativeLanguageName(const QString& tag);
QString normalizeLanguageTag(const QString& tag);

// The system's first preferred language normalised, else "zh-Hans".
QString systemPreferredLanguage();
// "zelto.targetLanguage" as stored, else systemPreferredLanguage().
QString targetLanguage();

void migrateLegacyAPIKeyIfNeeded();
// Throws KeychainStore::KeychainError; a failure touches no preference.
// False when the preferences could not be written (the keyring items are
// gone all the same).
bool resetModelConfiguration();
// Throws KeychainStore::KeychainError.
void saveCustomHeaders(const HeaderMap& headers);

} // namespace AppConfig
