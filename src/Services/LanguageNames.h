#pragma once

#include <QString>

namespace LanguageNames {

// The English name of any language tag, as every built-in prompt names its
// language: the tag read as a locale identifier, else its normalised form's
// language, else the tag itself.
QString englishName(const QString& tag);

} // namespace LanguageNames
