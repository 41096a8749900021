#pragma once

#include <QString>

namespace TextUtilities {

// Trimmed of white space and line breaks at both ends (Unicode spaces too).
QString trimmed(const QString& text);
// True when the text holds nothing but white space and line breaks.
bool isBlank(const QString& text);
// The number of characters a person sees (grapheme clusters).
qsizetype characterCount(const QString& text);

} // namespace TextUtilities
