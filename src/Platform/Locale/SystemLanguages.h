#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace SystemLanguages {

// The user's preferred languages as BCP-47 tags, most preferred first, in
// the form a Mac gives them: Chinese carries its script ("zh-Hans-CN",
// "zh-Hant-TW"); the C and POSIX locales count as no language.
QStringList preferredLanguages();

// Turns the locale's UI languages into those tags (exposed for tests).
QStringList fromUiLanguages(const QStringList& uiLanguages);

// Replaces the system's list (tests); nullopt restores it.
void setOverride(const std::optional<QStringList>& languages);

// The English display name of a locale identifier ("en-GB" → "English
// (United Kingdom)"); nullopt when the identifier names no known language.
std::optional<QString> englishDisplayName(const QString& identifier);

} // namespace SystemLanguages
