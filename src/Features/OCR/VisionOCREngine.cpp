#include "Features/OCR/VisionOCREngine.h"

#include "Core/TextUtilities.h"
#include "Features/OCR/OCREngineError.h"
#include "Platform/TextRecognition/TextRecognizer.h"

#include <QCoroFuture>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <exception>

namespace {

struct Outcome {
    OCRResult result;
    std::exception_ptr error;
};

} // namespace

// The recogniser is made, used and let go on the pool's one thread, which
// never expires: recognitions run there one after the other (the recogniser
// reads an image's lines side by side on threads of its own, and loads a
// second copy of a model there when a dense image needs one).
class VisionOCREngine::Worker {
public:
    Worker(QStringList languages, LanguageDetector detector, RecognizerFactory factory)
        : m_languages(std::move(languages))
        , m_detector(std::move(detector))
        , m_factory(std::move(factory)) {
        m_pool.setMaxThreadCount(1);
        m_pool.setExpiryTimeout(-1);
        if (!m_factory) {
            m_factory = [](const QStringList& languages) {
                return makeTesseractRecognizer(languages);
            };
        }
        // Start loading now: the first capture then finds the models ready.
        (void)QtConcurrent::run(&m_pool, [this] {
            try {
                load();
            } catch (...) {
                // Reported by the recognition that needs the models.
            }
        });
    }

    ~Worker() {
        // The recogniser goes on the thread it was made on.
        (void)QtConcurrent::run(&m_pool, [this] { m_recognizer.reset(); });
        m_pool.waitForDone();
    }

    // Queued behind the recognitions asked for before it.
    void releaseIdleMemory() {
        (void)QtConcurrent::run(&m_pool, [this] {
            if (m_recognizer) {
                m_recognizer->releaseIdleMemory();
            }
        });
    }

    QFuture<Outcome> recognize(QImage image) {
        return QtConcurrent::run(&m_pool, [this, image = std::move(image)] {
            Outcome outcome;
            try {
                outcome.result = run(image);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            return outcome;
        });
    }

private:
    void load() {
        if (m_recognizer) {
            return;
        }
        try {
            m_recognizer = m_factory(m_languages);
        } catch (const TextRecognizer::Failure& failure) {
            throw OCREngineError::recognitionFailed(failure.message);
        }
        if (!m_recognizer) {
            throw OCREngineError::recognitionFailed(QStringLiteral("无法加载识别引擎。"));
        }
    }

    OCRResult run(const QImage& image) {
        if (image.isNull() || image.width() < 1 || image.height() < 1) {
            throw OCREngineError::recognitionFailed(QStringLiteral("图像为空。"));
        }
        // A failed load is tried again here: the data may have been
        // installed since.
        load();
        QList<RecognizedLine> lines;
        try {
            lines = m_recognizer->recognize(image);
        } catch (const TextRecognizer::Failure& failure) {
            throw OCREngineError::recognitionFailed(failure.message);
        }
        OCRResult result;
        for (const RecognizedLine& line : lines) {
            // Tesseract, unlike the system recogniser, can answer a line
            // with nothing in it; every other line stays as it was read.
            if (TextUtilities::isBlank(line.text)) {
                continue;
            }
            result.paragraphs.append(OCRParagraph{line.text, line.confidence, line.normalizedBox});
        }
        if (result.paragraphs.isEmpty()) {
            throw OCREngineError::noTextFound();
        }
        if (m_detector) {
            result.detectedLanguage = m_detector(result.fullText());
        }
        result.createdAt = QDateTime::currentDateTimeUtc();
        return result;
    }

    QThreadPool m_pool;
    const QStringList m_languages;
    const LanguageDetector m_detector;
    RecognizerFactory m_factory;
    std::unique_ptr<TextRecognizer> m_recognizer;
};

QStringList VisionOCREngine::defaultRecognitionLanguages() {
    return {QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("en-US"),
            QStringLiteral("ja-JP"), QStringLiteral("ko-KR")};
}

VisionOCREngine::VisionOCREngine(QStringList recognitionLanguages, LanguageDetector detector,
                                 RecognizerFactory factory, std::chrono::milliseconds idleRelease)
    : m_recognitionLanguages(std::move(recognitionLanguages))
    , m_worker(
          std::make_unique<Worker>(m_recognitionLanguages, std::move(detector), std::move(factory)))
    , m_idle(std::make_unique<QTimer>()) {
    m_idle->setSingleShot(true);
    m_idle->setInterval(idleRelease);
    m_idle->callOnTimeout([worker = m_worker.get()] { worker->releaseIdleMemory(); });
}

VisionOCREngine::~VisionOCREngine() = default;

QCoro::Task<OCRResult> VisionOCREngine::recognize(QImage image) {
    // The timer goes with the engine, which may go while the recognition
    // runs: the future keeps its outcome, and nothing below touches the
    // engine after the wait but through the guard.
    const QPointer<QTimer> idle = m_idle.get();
    const Outcome outcome = co_await m_worker->recognize(std::move(image));
    if (idle) {
        idle->start();
    }
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    co_return outcome.result;
}
