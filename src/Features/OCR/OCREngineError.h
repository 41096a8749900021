#pragma once

#include "Core/Error.h"

#include <QString>

// The failures of text recognition; the screen capture service raises
// invalidImage for a rectangle it cannot use.
class OCREngineError : public ZeltoError {
public:
    enum class Kind {
        recognitionFailed,
        invalidImage,
        noTextFound,
    };

    // text: the recogniser's own description of what went wrong.
    static OCREngineError recognitionFailed(const QString& text);
    static OCREngineError invalidImage();
    static OCREngineError noTextFound();

    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }

    bool operator==(const OCREngineError& other) const {
        return m_kind == other.m_kind && m_text == other.m_text;
    }

private:
    OCREngineError(Kind kind, QString text);

    Kind m_kind;
    QString m_text;
};
