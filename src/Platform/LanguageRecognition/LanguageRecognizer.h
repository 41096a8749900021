#pragma once

#include <QString>

#include <optional>

// On-device dominant-language detection. Answers BCP-47 tags the rest of the
// application compares ("zh-Hans", "zh-Hant", "en", "ja", "he", …), or
// nullopt when the text carries no language it can tell. Safe to call from
// any thread.
namespace LanguageRecognizer {

std::optional<QString> dominantLanguage(const QString& text);

} // namespace LanguageRecognizer
