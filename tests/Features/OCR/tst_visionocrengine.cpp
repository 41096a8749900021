#include "Features/OCR/OCREngineError.h"
#include "Features/OCR/VisionOCREngine.h"
#include "Platform/TextRecognition/TextRecognizer.h"

#include "support/TaskRunner.h"

#include <QCoroTask>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>

namespace {

// What the fake recogniser answers and what it saw.
struct Script {
    std::mutex lock;
    QList<RecognizedLine> lines;
    std::optional<QString> failure;
    std::optional<QString> loadFailure;
    int sleepMilliseconds = 0;
    std::atomic<int> loads = 0;
    std::atomic<int> calls = 0;
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    std::atomic<int> releases = 0;
    // A release came while a recognition ran.
    std::atomic<bool> releasedWhileRunning = false;
    QSet<QThread*> threads;
    QStringList languages;
};

class FakeRecognizer : public TextRecognizer {
public:
    explicit FakeRecognizer(std::shared_ptr<Script> script)
        : m_script(std::move(script)) {}

    QList<RecognizedLine> recognize(const QImage&) override {
        const int now = ++m_script->running;
        m_script->mostAtOnce = std::max(m_script->mostAtOnce.load(), now);
        ++m_script->calls;
        {
            std::lock_guard guard(m_script->lock);
            m_script->threads.insert(QThread::currentThread());
        }
        QThread::msleep(m_script->sleepMilliseconds);
        --m_script->running;
        std::lock_guard guard(m_script->lock);
        if (m_script->failure) {
            throw Failure{*m_script->failure};
        }
        return m_script->lines;
    }

    void releaseIdleMemory() override {
        if (m_script->running > 0) {
            m_script->releasedWhileRunning = true;
        }
        ++m_script->releases;
        std::lock_guard guard(m_script->lock);
        m_script->threads.insert(QThread::currentThread());
    }

private:
    std::shared_ptr<Script> m_script;
};

VisionOCREngine::RecognizerFactory factoryFor(const std::shared_ptr<Script>& script) {
    return [script](const QStringList& languages) -> std::unique_ptr<TextRecognizer> {
        ++script->loads;
        std::lock_guard guard(script->lock);
        script->languages = languages;
        if (script->loadFailure) {
            throw TextRecognizer::Failure{*script->loadFailure};
        }
        return std::make_unique<FakeRecognizer>(script);
    };
}

QImage someImage() {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

RecognizedLine line(const QString& text, float confidence, QRectF box) {
    return RecognizedLine{text, confidence, box};
}

// The recognition's outcome: the result, or the error's description.
struct Outcome {
    std::optional<OCRResult> result;
    std::optional<OCREngineError> error;
};

Outcome recognize(OCREngine& engine, QImage image) {
    Outcome outcome;
    try {
        outcome.result = runTask(engine.recognize(std::move(image)));
    } catch (const OCREngineError& error) {
        outcome.error = error;
    }
    return outcome;
}

} // namespace

class TestVisionOCREngine : public QObject {
    Q_OBJECT

private slots:
    void defaultLanguagesInPreferenceOrder() {
        QCOMPARE(VisionOCREngine::defaultRecognitionLanguages(),
                 (QStringList{"zh-Hans", "zh-Hant", "en-US", "ja-JP", "ko-KR"}));
    }

    void paragraphsKeepOrderAndTextAndDropOnlyBlankLines() {
        auto script = std::make_shared<Script>();
        script->lines = {
            line(QStringLiteral(" first line "), 0.9f, QRectF(0.1, 0.7, 0.8, 0.2)),
            line(QStringLiteral("   "), 0.2f, QRectF(0.1, 0.5, 0.8, 0.1)),
            line(QString(), 0.0f, QRectF(0.1, 0.4, 0.8, 0.1)),
            line(QStringLiteral("\u3000\n"), 0.1f, QRectF(0.1, 0.3, 0.8, 0.1)),
            line(QStringLiteral("第二行"), 0.5f, QRectF(0.1, 0.1, 0.5, 0.2)),
        };
        QString detectedFrom;
        QThread* detectorThread = nullptr;
        VisionOCREngine engine(
            {QStringLiteral("en-US")},
            [&](const QString& text) -> std::optional<QString> {
                detectedFrom = text;
                detectorThread = QThread::currentThread();
                return QStringLiteral("zh-Hans");
            },
            factoryFor(script));

        const QDateTime before = QDateTime::currentDateTimeUtc();
        const Outcome outcome = recognize(engine, someImage());
        QVERIFY(outcome.result);
        const OCRResult& result = *outcome.result;
        QCOMPARE(result.paragraphs.size(), 2);
        QCOMPARE(result.paragraphs[0],
                 (OCRParagraph{QStringLiteral(" first line "), 0.9f, QRectF(0.1, 0.7, 0.8, 0.2)}));
        QCOMPARE(result.paragraphs[1],
                 (OCRParagraph{QStringLiteral("第二行"), 0.5f, QRectF(0.1, 0.1, 0.5, 0.2)}));
        QCOMPARE(result.fullText(), QStringLiteral(" first line \n第二行"));
        QCOMPARE(detectedFrom, result.fullText());
        QCOMPARE(result.detectedLanguage, QStringLiteral("zh-Hans"));
        QVERIFY(detectorThread && detectorThread != QThread::currentThread());
        QVERIFY(result.createdAt >= before && result.createdAt <= QDateTime::currentDateTimeUtc());
        QCOMPARE(script->languages, QStringList{"en-US"});
    }

    void withoutDetectorNoLanguage() {
        auto script = std::make_shared<Script>();
        script->lines = {line(QStringLiteral("hello"), 1.0f, QRectF(0, 0, 1, 1))};
        VisionOCREngine engine({QStringLiteral("en-US")}, {}, factoryFor(script));
        const Outcome outcome = recognize(engine, someImage());
        QVERIFY(outcome.result);
        QCOMPARE(outcome.result->detectedLanguage, std::nullopt);
    }

    void failures_data() {
        QTest::addColumn<QList<RecognizedLine>>("lines");
        QTest::addColumn<QString>("failure"); // empty: the recogniser answers
        QTest::addColumn<bool>("nullImage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no line") << QList<RecognizedLine>{} << QString() << false
                                 << QStringLiteral("没有在所选区域中识别到文字。");
        QTest::newRow("only blank lines")
            << QList<RecognizedLine>{line(" ", 0.3f, QRectF(0, 0, 1, 0.5)),
                                     line("\t\n", 0.1f, QRectF(0, 0.5, 1, 0.5))}
            << QString() << false << QStringLiteral("没有在所选区域中识别到文字。");
        QTest::newRow("recogniser fails") << QList<RecognizedLine>{} << QStringLiteral("内存不足")
                                          << false << QStringLiteral("文字识别失败\uFF1A内存不足");
        QTest::newRow("null image")
            << QList<RecognizedLine>{line("x", 1.0f, QRectF(0, 0, 1, 1))} << QString() << true
            << QStringLiteral("文字识别失败\uFF1A图像为空。");
    }

    void failures() {
        QFETCH(QList<RecognizedLine>, lines);
        QFETCH(QString, failure);
        QFETCH(bool, nullImage);
        QFETCH(QString, expected);
        auto script = std::make_shared<Script>();
        script->lines = lines;
        if (!failure.isEmpty()) {
            script->failure = failure;
        }
        bool detected = false;
        VisionOCREngine engine(
            {QStringLiteral("en-US")},
            [&](const QString&) -> std::optional<QString> {
                detected = true;
                return std::nullopt;
            },
            factoryFor(script));
        const Outcome outcome = recognize(engine, nullImage ? QImage() : someImage());
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->description(), expected);
        QVERIFY(!detected);
        if (nullImage) {
            QCOMPARE(script->calls.load(), 0);
        }
    }

    // Loaded once, at construction and off the main thread, then reused.
    void loadsOnceAndEarly() {
        auto script = std::make_shared<Script>();
        script->lines = {line(QStringLiteral("a"), 1.0f, QRectF(0, 0, 1, 1))};
        VisionOCREngine engine({QStringLiteral("en-US")}, {}, factoryFor(script));
        QTRY_COMPARE_WITH_TIMEOUT(script->loads.load(), 1, 10000);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(recognize(engine, someImage()).result);
        }
        QCOMPARE(script->loads.load(), 1);
        QCOMPARE(script->calls.load(), 3);
    }

    // A failed load is reported by the recognition and tried again by the
    // next one (the missing data may have been installed since).
    void failedLoadIsReportedAndRetried() {
        auto script = std::make_shared<Script>();
        script->lines = {line(QStringLiteral("a"), 1.0f, QRectF(0, 0, 1, 1))};
        script->loadFailure = QStringLiteral("无法加载识别语言数据（eng）。");
        VisionOCREngine engine({QStringLiteral("en-US")}, {}, factoryFor(script));
        const Outcome failed = recognize(engine, someImage());
        QVERIFY(failed.error);
        QCOMPARE(failed.error->description(),
                 QStringLiteral("文字识别失败\uFF1A无法加载识别语言数据（eng）。"));
        {
            std::lock_guard guard(script->lock);
            script->loadFailure.reset();
        }
        QVERIFY(recognize(engine, someImage()).result);
        const int loads = script->loads.load();
        QVERIFY(recognize(engine, someImage()).result);
        QCOMPARE(script->loads.load(), loads);
    }

    // A clipboard recognition may start while a capture's runs: they take
    // turns on the engine's one thread.
    void concurrentRecognitionsTakeTurns() {
        auto script = std::make_shared<Script>();
        script->lines = {line(QStringLiteral("a"), 1.0f, QRectF(0, 0, 1, 1))};
        script->sleepMilliseconds = 60;
        VisionOCREngine engine({QStringLiteral("en-US")}, {}, factoryFor(script));
        int finished = 0;
        auto run = [&engine, &finished]() -> QCoro::Task<> {
            co_await engine.recognize(someImage());
            ++finished;
        };
        auto first = run();
        auto second = run();
        auto third = run();
        QTRY_COMPARE_WITH_TIMEOUT(finished, 3, 20000);
        QCOMPARE(script->mostAtOnce.load(), 1);
        QCOMPARE(script->threads.size(), 1);
        QVERIFY(!script->threads.contains(QThread::currentThread()));
    }

    // After a rest the engine lets go of what the recogniser can load
    // again: once per rest, on the recognitions' thread, never while one
    // runs (a recognition longer than the rest included), and the next
    // recognition still reads.
    void releasesIdleMemoryAfterARest() {
        auto script = std::make_shared<Script>();
        script->lines = {line(QStringLiteral("a"), 1.0f, QRectF(0, 0, 1, 1))};
        script->sleepMilliseconds = 300;
        VisionOCREngine engine({QStringLiteral("en-US")}, {}, factoryFor(script),
                               std::chrono::milliseconds(50));
        QTest::qWait(200);
        QCOMPARE(script->releases.load(), 0); // nothing was read yet
        QVERIFY(recognize(engine, someImage()).result);
        QTRY_COMPARE_WITH_TIMEOUT(script->releases.load(), 1, 10000);
        QTest::qWait(300);
        QCOMPARE(script->releases.load(), 1);
        QVERIFY(recognize(engine, someImage()).result);
        QTRY_COMPARE_WITH_TIMEOUT(script->releases.load(), 2, 10000);
        QVERIFY(!script->releasedWhileRunning);
        QCOMPARE(script->threads.size(), 1);
        QCOMPARE(script->calls.load(), 2);
    }

    // The engine may go while a recognition waits: it finishes that work
    // first, and the waiting task still gets its result.
    void engineDestroyedWhileRecognising() {
        auto script = std::make_shared<Script>();
        script->lines = {line(QStringLiteral("late"), 1.0f, QRectF(0, 0, 1, 1))};
        script->sleepMilliseconds = 100;
        auto engine = std::make_unique<VisionOCREngine>(QStringList{QStringLiteral("en-US")},
                                                        VisionOCREngine::LanguageDetector{},
                                                        factoryFor(script));
        std::optional<QString> text;
        auto run = [&text](QCoro::Task<OCRResult> recognition) -> QCoro::Task<> {
            const OCRResult result = co_await std::move(recognition);
            text = result.fullText();
        };
        auto task = run(engine->recognize(someImage()));
        engine.reset();
        QTRY_COMPARE_WITH_TIMEOUT(text, QStringLiteral("late"), 10000);
    }
};

QTEST_GUILESS_MAIN(TestVisionOCREngine)
#include "tst_visionocrengine.moc"
