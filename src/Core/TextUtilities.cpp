#include "Core/TextUtilities.h"

#include <QTextBoundaryFinder>

namespace TextUtilities {

QString trimmed(const QString& text) {
    return text.trimmed();
}

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

qsizetype characterCount(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

} // namespace TextUtilities
