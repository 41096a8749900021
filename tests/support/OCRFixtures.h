#pragma once

#include "Features/OCR/OCRResult.h"

#include <QSizeF>
#include <QStringList>

#include <optional>

// A recognition result of the given lines, top to bottom, each in a box of
// the given normalised size (origin bottom-left, as the recogniser gives it).
OCRResult recognisedLines(const QStringList& lines, std::optional<QString> language = std::nullopt,
                          QSizeF box = QSizeF(0.5, 0.1));
