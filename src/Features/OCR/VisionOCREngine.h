#pragma once

#include "Features/OCR/OCREngine.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class TextRecognizer;

// The on-device recogniser (Tesseract here). Its models are loaded on a
// worker thread of its own as soon as the engine is built; recognitions run
// on that thread one after the other, also when several are asked for at
// once. What the recogniser can load again (the second copies a dense image
// reads with, the models of the languages read least) goes after a rest.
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

    // How long the engine waits after a recognition before it lets go of
    // what the recogniser can load again.
    static constexpr std::chrono::milliseconds defaultIdleRelease = std::chrono::minutes(1);

    // detector: empty for no detection; factory: empty for Tesseract. Build
    // it, and ask it to recognise, on a thread with an event loop.
    explicit VisionOCREngine(QStringList recognitionLanguages = defaultRecognitionLanguages(),
                             LanguageDetector detector = {}, RecognizerFactory factory = {},
                             std::chrono::milliseconds idleRelease = defaultIdleRelease);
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
    // Restarted when a recognition ends.
    std::unique_ptr<QTimer> m_idle;
};
