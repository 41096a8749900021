#pragma once

#include "Features/OCR/OCRResult.h"

#include <QCoroTask>
#include <QImage>

// The on-device recogniser: an image in, its text out.
class OCREngine {
public:
    virtual ~OCREngine() = default;

    // Runs off the main thread while the caller's task waits; fails with
    // OCREngineError (recognitionFailed, noTextFound).
    virtual QCoro::Task<OCRResult> recognize(QImage image) = 0;
};
