#pragma once

#include "Platform/TextRecognition/TextRecognizer.h"

#include <QString>

#include <optional>

// Helpers of the Tesseract recogniser, exposed for tests.
namespace TesseractText {

// The Tesseract model of a recognition language ("zh-Hans" → "chi_sim",
// "en-US" → "eng"), nullopt for a language without one.
std::optional<QString> modelName(const QString& language);

// Tesseract puts spaces between characters of scripts that are written
// without them: removes every run of spaces between two Han, kana or CJK
// punctuation characters. Spaces in Latin and in Korean text (which is
// written with spaces between words) stay.
QString joinCJK(const QString& text);

} // namespace TesseractText
