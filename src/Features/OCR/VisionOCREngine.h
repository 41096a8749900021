#pragma once

#include "Features/OCR/OCREngine.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TextRecognizer;

// The on-device recogniser (Tesseract here). Its models are loaded once, on
// a worker thread of its own, as soon as the engine is built, and kept for
// its life; recognitions run on that thread one after the other, also when
// several are asked for at once.
class VisionOCREngine : public OCREngine {
public:
    // The dominant language of a text as a tag, nullopt when none is found.
    // Called on the worker thread.
    using LanguageDetector = std::function<std::optional<QString>(const QString& text)>;
    // Builds the recogniser for the languages; called once, on the worker
    // thread. Throws TextRecognizer::Failure.
    using RecognizerFactory =
        std::function<std::unique_ptr<TextRecognizer>(const QStringList& languages)>;

    // "zh-Hans", "zh-Hant", "en-US", "ja-JP", "ko-KR".
    static QStringList defaultRecognitionLanguages();

    // detector: empty for no detection; factory: empty for Tesseract.
    explicit VisionOCREngine(QStringList recognitionLanguages = defaultRecognitionLanguages(),
                             LanguageDetector detector = {}, RecognizerFactory factory = {});
    // Waits for the recognition in progress.
    ~VisionOCREngine() override;
    VisionOCREngine(const VisionOCREngine&) = delete;
    VisionOCREngine& operator=(const VisionOCREngine&) = delete;

    const QStringList& recognitionLanguages() const { return m_recognitionLanguages; }

    QCoro::Task<OCRResult> recognize(QImage image) override;

private:
    class Worker;

    QStringList m_recognitionLanguages;
    std::unique_ptr<Worker> m_worker;
};
