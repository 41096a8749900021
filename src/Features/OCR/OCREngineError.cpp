#include "Features/OCR/OCREngineError.h"

namespace {

QString describe(OCREngineError::Kind kind, const QString& text) {
    switch (kind) {
    case OCREngineError::Kind::recognitionFailed:
        return QStringLiteral("文字识别失败：") + text;
    case OCREngineError::Kind::invalidImage:
        return QStringLiteral("无法读取截图图像。");
    case OCREngineError::Kind::noTextFound:
        return QStringLiteral("没有在所选区域中识别到文字。");
    }
    return {};
}

} // namespace

OCREngineError::OCREngineError(Kind kind, QString text)
    : ZeltoError(describe(kind, text))
    , m_kind(kind)
    , m_text(std::move(text)) {
}

OCREngineError OCREngineError::recognitionFailed(const QString& text) {
    return OCREngineError(Kind::recognitionFailed, text);
}

OCREngineError OCREngineError::invalidImage() {
    return OCREngineError(Kind::invalidImage, {});
}

OCREngineError OCREngineError::noTextFound() {
    return OCREngineError(Kind::noTextFound, {});
}
