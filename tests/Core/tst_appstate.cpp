#include "Core/AppState.h"

#include "Features/Capture/CaptureController.h"
#include "Features/Capture/CaptureOverlayWindow.h"
#include "Features/History/HistoryRecord.h"
#include "Features/History/HistoryStore.h"
#include "Features/OCR/OCREngineError.h"
#include "Features/Result/ResultPanelViewModel.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "Features/Selection/MiniPopoverPresenter.h"
#include "Features/Selection/MiniPopoverViewModel.h"
#include "Features/Selection/SelectionError.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/DeepSeekError.h"
#include "Services/LanguageNames.h"
#include "support/ImageFixtures.h"
#include "support/ToastProbe.h"
#include "support/WorkflowHarness.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(CaptureIntent)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

constexpr int timeout = 10000;
const QString failureSymbol = QStringLiteral("exclamationmark.triangle");
const QString drag = QStringLiteral("拖拽选择屏幕区域");
const QString recognising = QStringLiteral("正在识别文字");
const QString reading = QStringLiteral("正在读取选中文字");
const QString replacing = QStringLiteral("正在翻译并替换");
const QString none = QStringLiteral("-");

// What the state announced, in order: "busy", "idle", an activity text or
// "-" for none, and "record <type>" for each history record; every entry
// carries the toast on screen at that moment when there was one.
struct Timeline {
    QStringList events;
    QStringList busyEvents;
    QStringList activities;

    Timeline(AppState& state, const ToastProbe& toast) {
        auto note = [this, &toast](const QString& event) {
            const std::optional<QString> shown = toast.message();
            events.append(shown ? event + QStringLiteral(" [toast ") + *shown + QLatin1Char(']')
                                : event);
        };
        QObject::connect(&state, &AppState::isCapturingChanged, &state, [this, note](bool busy) {
            const QString event = busy ? QStringLiteral("busy") : QStringLiteral("idle");
            busyEvents.append(event);
            note(event);
        });
        QObject::connect(&state, &AppState::activityTextChanged, &state, [this, note, &state] {
            const QString text = state.currentActivity().value_or(none);
            activities.append(text);
            note(text);
        });
        HistoryStore* history = &WorkflowHarness::sharedHistory();
        QObject::connect(history, &HistoryStore::recordsChanged, &state, [note, history] {
            if (!history->records().isEmpty()) {
                note(QStringLiteral("record ") + history->records().first().recordType);
            }
        });
    }
};

QByteArray png(QColor colour) {
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString promptOf(const FakeModelClient::Call& call) {
    QString text;
    for (const DeepSeek::Message& message : call.messages) {
        text += message.content + QLatin1Char('\n');
    }
    return text;
}

std::optional<HistoryRecord> newestRecord() {
    const QList<HistoryRecord>& records = WorkflowHarness::sharedHistory().records();
    if (records.isEmpty()) {
        return std::nullopt;
    }
    return records.first();
}

} // namespace

class TestAppState : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { WorkflowHarness::sharedHistory(); }

    void cleanup() {
        MiniPopoverPresenter::shared().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A capture in each intent, from the shortcut's call to the follow-up.
    void captureIntents_data() {
        QTest::addColumn<CaptureIntent>("intent");
        QTest::addColumn<QString>("recordType");
        QTest::addColumn<bool>("opensPanel");
        QTest::addColumn<bool>("translates");
        QTest::addColumn<bool>("asksWhatItIs");

        QTest::newRow("ocr") << CaptureIntent::ocr << "capture-ocr" << true << false << false;
        QTest::newRow("translate")
            << CaptureIntent::translate << "capture-translation" << true << true << false;
        QTest::newRow("silent ocr")
            << CaptureIntent::silentOCR << "capture-ocr" << false << false << false;
        QTest::newRow("what is this")
            << CaptureIntent::whatIsThis << "capture-ai" << true << false << true;
    }
    void captureIntents() {
        QFETCH(CaptureIntent, intent);
        QFETCH(QString, recordType);
        QFETCH(bool, opensPanel);
        QFETCH(bool, translates);
        QFETCH(bool, asksWhatItIs);

        WorkflowHarness harness;
        ToastProbe toast;
        Timeline timeline(*harness.state, toast);
        harness.engine->hold = true;
        harness.engine->enqueue(
            FakeOCREngine::paragraphs({"First line", "Second line", "Third line"}));
        harness.model->enqueue(FakeModelClient::held());
        harness.desktop.pasteboard().setForeignText(QStringLiteral("what the user had"));

        harness.state->startCapture(intent);
        QVERIFY(harness.regionSelectionIsOpen());
        QVERIFY(harness.state->isCapturing());
        QCOMPARE(harness.state->activityText(), drag);

        const QRectF region(100, 80, 240, 120);
        harness.chooseRegion(region);
        // Busy through the wait and the capture, up to the recognition.
        QTRY_COMPARE_WITH_TIMEOUT(harness.engine->waiting(), 1, timeout);
        QVERIFY(harness.state->isCapturing());
        QCOMPARE(harness.state->activityText(), recognising);
        QCOMPARE(harness.grabber->grabs.size(), 1);
        QCOMPARE(harness.grabber->grabs.first().source, region);
        QCOMPARE(harness.engine->images.first().size(), QSize(240, 120));

        harness.engine->release();
        QTRY_VERIFY_WITH_TIMEOUT(!harness.state->isCapturing(), timeout);

        const QString fullText = QStringLiteral("First line\nSecond line\nThird line");
        QCOMPARE(harness.desktop.pasteboard().text(), fullText);
        QCOMPARE(harness.desktop.pasteboard().holder(), FakePasteboard::Holder::thisProcess);
        const std::optional<HistoryRecord> record = newestRecord();
        QVERIFY(record);
        QCOMPARE(record->sourceText, fullText);
        QCOMPARE(record->resultText, std::nullopt);
        QCOMPARE(record->recordType, recordType);
        QCOMPARE(WorkflowHarness::sharedHistory().records().size(), 1);
        QCOMPARE(toast.message(), QStringLiteral("识别结果已复制"));
        QCOMPARE(toast.icon(), ZEIcons::fromSystemSymbol(QStringLiteral("checkmark")));
        QCOMPARE(timeline.events,
                 QStringList({"busy", drag, recognising, "idle", none, "record " + recordType}));

        QCOMPARE(harness.resultContent() != nullptr, opensPanel);
        if (opensPanel) {
            const auto model = harness.latestResult();
            QCOMPARE(model->originalText(), fullText);
            QVERIFY(model->ocrResult());
            QCOMPARE(model->sourceImage()->size(), QSize(240, 120));
            QCOMPARE(model->isTranslating(), translates);
            QCOMPARE(model->selectedAIAction().has_value(), asksWhatItIs);
            if (asksWhatItIs) {
                QCOMPARE(*model->selectedAIAction(), AIAction::whatIsThis);
                QCOMPARE(model->initialQuestion(), QStringLiteral("这是什么？"));
            }
            QVERIFY(harness.notifier->posted.isEmpty());
        } else {
            QCOMPARE(harness.notifier->posted,
                     (QList<QPair<QString, QString>>{
                         {"截图 OCR 完成", "已识别 3 段文字并复制到剪贴板。"}}));
        }
    }

    // Where the overlays showed the screen still, the region is cut from
    // that picture; nothing is read from the screen after them.
    void captureCutFromTheStillPicture() {
        WorkflowHarness harness;
        const QScreen* primary = QGuiApplication::primaryScreen();
        QImage screen(primary->geometry().size(), QImage::Format_RGB32);
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                screen.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
            }
        }
        harness.grabber->still = [screen](const ScreenGrabber::Display&) {
            return screen;
        };
        harness.engine->enqueue(FakeOCREngine::paragraphs({"Framed words"}));

        harness.state->startCapture(CaptureIntent::ocr);
        QVERIFY(harness.regionSelectionIsOpen());
        QCOMPARE(harness.grabber->stillCalls, 1);
        harness.chooseRegion(QRectF(100, 80, 240, 120));
        QTRY_COMPARE_WITH_TIMEOUT(harness.engine->images.size(), 1, timeout);
        QCOMPARE(harness.engine->images[0].convertToFormat(QImage::Format_RGB32),
                 screen.copy(100, 80, 240, 120));
        QVERIFY(harness.grabber->grabs.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!harness.state->isCapturing(), timeout);
        QCOMPARE(harness.grabber->stillCalls, 1);
    }

    // A capture is refused while the flag is set, silently; the work under
    // way is left alone.
    void secondCaptureIsRefusedWhileBusy_data() {
        QTest::addColumn<bool>("duringClipboardImage");
        QTest::newRow("overlay open") << false;
        QTest::newRow("clipboard image recognised") << true;
    }
    void secondCaptureIsRefusedWhileBusy() {
        QFETCH(bool, duringClipboardImage);
        WorkflowHarness harness;
        ToastProbe toast;
        harness.engine->hold = true;
        QPointer<QWidget> firstOverlay;
        if (duringClipboardImage) {
            harness.desktop.pasteboard().setForeignContents({{"image/png", png(Qt::blue)}});
            harness.state->clipboardOCR();
            QTRY_COMPARE_WITH_TIMEOUT(harness.engine->waiting(), 1, timeout);
        } else {
            harness.state->startCapture(CaptureIntent::ocr);
            firstOverlay = harness.state->captureController().overlayWindows().value(0).data();
            QVERIFY(firstOverlay);
        }
        QVERIFY(harness.state->isCapturing());
        const QString activity = harness.state->activityText();

        harness.state->startCapture(CaptureIntent::translate);
        QCOMPARE(harness.regionSelectionIsOpen(), !duringClipboardImage);
        if (!duringClipboardImage) {
            QCOMPARE(harness.state->captureController().overlayWindows().value(0).data(),
                     firstOverlay.data());
        }
        QCOMPARE(harness.state->activityText(), activity);
        QCOMPARE(toast.message(), std::nullopt);
        harness.engine->release();
    }

    void escapeEndsTheCaptureQuietly() {
        WorkflowHarness harness;
        ToastProbe toast;
        Timeline timeline(*harness.state, toast);
        harness.state->startCapture(CaptureIntent::translate);
        harness.cancelRegion();
        QTRY_VERIFY_WITH_TIMEOUT(!harness.state->isCapturing(), timeout);
        QCOMPARE(harness.state->currentActivity(), std::nullopt);
        QCOMPARE(timeline.events, QStringList({"busy", drag, "idle", none}));
        QTest::qWait(200);
        QCOMPARE(toast.message(), std::nullopt);
        QVERIFY(harness.grabber->grabs.isEmpty());
        QVERIFY(WorkflowHarness::sharedHistory().records().isEmpty());
        // The next capture is accepted.
        harness.state->startCapture(CaptureIntent::ocr);
        QVERIFY(harness.regionSelectionIsOpen());
        harness.cancelRegion();
    }

    void screenPermission_data() {
        QTest::addColumn<bool>("grantedOnRequest");
        QTest::newRow("refused") << false;
        QTest::newRow("granted when asked") << true;
    }
    void screenPermission() {
        QFETCH(bool, grantedOnRequest);
        WorkflowHarness harness;
        ToastProbe toast;
        Timeline timeline(*harness.state, toast);
        harness.grabber->access = false;
        harness.grabber->accessOnRequest = grantedOnRequest;

        harness.state->startCapture(CaptureIntent::ocr);
        QTRY_COMPARE_WITH_TIMEOUT(harness.grabber->accessRequests, 1, timeout);
        if (grantedOnRequest) {
            QTRY_VERIFY_WITH_TIMEOUT(harness.regionSelectionIsOpen(), timeout);
            QVERIFY(harness.state->isCapturing());
            QCOMPARE(toast.message(), std::nullopt);
            harness.cancelRegion();
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(
            toast.message(), QStringLiteral("需要授予“屏幕截图”权限后才能截图识别。"), timeout);
        QCOMPARE(toast.icon(), ZEIcons::fromSystemSymbol(failureSymbol));
        QVERIFY(!harness.regionSelectionIsOpen());
        QVERIFY(timeline.events.isEmpty());
    }

    // A failure clears the flag, then the activity text, then shows the
    // error; nothing is recorded or copied.
    void captureFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reachesRecognition");

        QTest::newRow("no screen to select on")
            << "screens" << OCREngineError::invalidImage().description() << false;
        QTest::newRow("capture fails") << "grab" << QStringLiteral("屏幕不让截") << false;
        QTest::newRow("no text found")
            << "recognise" << OCREngineError::noTextFound().description() << true;
        QTest::newRow("recognition fails")
            << "recognise failed" << OCREngineError::recognitionFailed("模型坏了").description()
            << true;
    }
    void captureFailures() {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QFETCH(bool, reachesRecognition);

        WorkflowHarness harness;
        ToastProbe toast;
        Timeline timeline(*harness.state, toast);
        harness.desktop.pasteboard().setForeignText(QStringLiteral("kept"));
        if (failure == QLatin1String("screens")) {
            harness.state->captureController().setScreenProvider([] { return QList<QScreen*>(); });
        } else if (failure == QLatin1String("grab")) {
            harness.grabber->grabFailure = QStringLiteral("屏幕不让截");
        } else if (failure == QLatin1String("recognise failed")) {
            harness.engine->enqueueFailure(
                std::make_exception_ptr(OCREngineError::recognitionFailed("模型坏了")));
        }

        harness.state->startCapture(CaptureIntent::translate);
        if (failure != QLatin1String("screens")) {
            harness.chooseRegion(QRectF(10, 10, 200, 100));
        }
        QTRY_COMPARE_WITH_TIMEOUT(toast.message(), message, timeout);
        QCOMPARE(toast.icon(), ZEIcons::fromSystemSymbol(failureSymbol));
        QVERIFY(!harness.state->isCapturing());
        QCOMPARE(harness.state->currentActivity(), std::nullopt);
        QStringList expected{"busy", drag};
        if (reachesRecognition) {
            expected.append(recognising);
        }
        expected.append({"idle", none});
        QCOMPARE(timeline.events, expected);
        QCOMPARE(harness.engine->images.size(), reachesRecognition ? 1 : 0);
        QVERIFY(WorkflowHarness::sharedHistory().records().isEmpty());
        QCOMPARE(harness.desktop.pasteboard().text(), QStringLiteral("kept"));
        QCOMPARE(harness.resultContent(), nullptr);
    }

    void clipboardOCR_data() {
        QTest::addColumn<QString>("contents");
        QTest::addColumn<QString>("toast"); // null: recognised
        QTest::newRow("image") << "image" << QString();
        QTest::newRow("text only") << "text" << QStringLiteral("剪贴板中没有可识别的图片。");
        QTest::newRow("image too large to read")
            << "too large"
            << QStringLiteral(
                   "剪贴板中的图片太大（9000 × 9000 像素），最多可识别 6400 万像素的图片。");
    }
    void clipboardOCR() {
        QFETCH(QString, contents);
        QFETCH(QString, toast);
        WorkflowHarness harness;
        ToastProbe probe;
        Timeline timeline(*harness.state, probe);
        const QByteArray image = png(Qt::darkGreen);
        if (contents == QLatin1String("image")) {
            harness.desktop.pasteboard().setForeignContents({{"image/png", image}});
        } else if (contents == QLatin1String("too large")) {
            harness.desktop.pasteboard().setForeignContents(
                {{"image/png", pngClaimingSize(QSize(9000, 9000))}});
        } else {
            harness.desktop.pasteboard().setForeignText(QStringLiteral("words, not a picture"));
        }
        harness.engine->enqueue(FakeOCREngine::paragraphs({"Pasted picture text"}));

        harness.state->clipboardOCR();
        if (!toast.isNull()) {
            QCOMPARE(probe.message(), toast);
            QCOMPARE(probe.icon(), ZEIcons::fromSystemSymbol(failureSymbol));
            QVERIFY(timeline.events.isEmpty());
            QVERIFY(harness.engine->images.isEmpty());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(newestRecord().has_value(), timeout);
        QCOMPARE(timeline.events,
                 QStringList({"busy", recognising, "idle", none, "record capture-ocr"}));
        QCOMPARE(harness.engine->images.first(), QImage::fromData(image, "PNG"));
        QCOMPARE(harness.desktop.pasteboard().text(), QStringLiteral("Pasted picture text"));
        QCOMPARE(probe.message(), QStringLiteral("识别结果已复制"));
        QVERIFY(harness.resultContent());
        QVERIFY(!harness.latestResult()->isTranslating());
    }

    void clipboardTranslate_data() {
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("recordType");
        QTest::addColumn<QString>("source");

        QTest::newRow("image wins over text") << true << "some text"
                                              << "capture-translation"
                                              << "Picture words";
        QTest::newRow("text, trimmed") << false << "  \n Bonjour tout le monde \t\n"
                                       << "clipboard-translation"
                                       << "Bonjour tout le monde";
        QTest::newRow("blank text") << false << " \n\t  " << QString() << QString();
        QTest::newRow("nothing") << false << QString() << QString() << QString();
    }
    void clipboardTranslate() {
        QFETCH(bool, withImage);
        QFETCH(QString, text);
        QFETCH(QString, recordType);
        QFETCH(QString, source);

        WorkflowHarness harness;
        ToastProbe toast;
        Timeline timeline(*harness.state, toast);
        QList<Pasteboard::Entry> contents;
        if (!text.isNull()) {
            contents.append({"text/plain", text.toUtf8()});
        }
        if (withImage) {
            contents.append({"image/png", png(Qt::yellow)});
        }
        harness.desktop.pasteboard().setForeignContents(contents);
        harness.engine->enqueue(FakeOCREngine::paragraphs({"Picture words"}));
        harness.model->enqueue(FakeModelClient::held());

        harness.state->clipboardTranslate();
        if (recordType.isNull()) {
            QCOMPARE(toast.message(), QStringLiteral("剪贴板中没有可翻译的文本或图片。"));
            QCOMPARE(toast.icon(), ZEIcons::fromSystemSymbol(failureSymbol));
            QVERIFY(timeline.events.isEmpty());
            QVERIFY(harness.model->calls().isEmpty());
            return;
        }
        if (withImage) {
            QTRY_VERIFY_WITH_TIMEOUT(newestRecord().has_value(), timeout);
            QCOMPARE(harness.engine->images.size(), 1);
        } else {
            // The text path is done before the entry returns, without the
            // busy flag or an activity.
            QVERIFY(newestRecord().has_value());
            QVERIFY(timeline.busyEvents.isEmpty() && timeline.activities.isEmpty());
            QVERIFY(harness.engine->images.isEmpty());
        }
        QCOMPARE(newestRecord()->recordType, recordType);
        QCOMPARE(newestRecord()->sourceText, source);
        QCOMPARE(newestRecord()->resultText, std::nullopt);
        QVERIFY(harness.resultContent());
        QCOMPARE(harness.latestResult()->originalText(), source);
        QVERIFY(harness.latestResult()->isTranslating());
        QCOMPARE(harness.model->calls().size(), 1);
        QVERIFY(harness.model->lastCall().streamed);
        QVERIFY(promptOf(harness.model->lastCall()).contains(source));
    }

    // An image too large to read is named, not passed over for the text
    // beside it.
    void clipboardTranslateNamesAnImageTooLargeToRead() {
        WorkflowHarness harness;
        ToastProbe toast;
        harness.desktop.pasteboard().setForeignContents(
            {{"text/plain", "some text"}, {"image/png", pngClaimingSize(QSize(12000, 8000))}});

        harness.state->clipboardTranslate();
        QCOMPARE(toast.message(),
                 QStringLiteral(
                     "剪贴板中的图片太大（12000 × 8000 像素），最多可识别 6400 万像素的图片。"));
        QCOMPARE(toast.icon(), ZEIcons::fromSystemSymbol(failureSymbol));
        QVERIFY(harness.engine->images.isEmpty());
        QVERIFY(harness.model->calls().isEmpty());
        QVERIFY(!newestRecord().has_value());
        QVERIFY(!harness.state->isCapturing());
    }

    // The three selection workflows, their failures, and the replace
    // translation's answer checked before it goes over the selection.
    void selectionWorkflows_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("selected"); // null: nothing selected
        QTest::addColumn<QString>("keyboard"); // "xtest", "no xtest", "no synthetic keys"
        QTest::addColumn<QString>("front");    // the class of the window in front
        QTest::addColumn<bool>("pasteAllowed");
        QTest::addColumn<QString>("answer"); // null: the translation fails
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("recordType");
        QTest::addColumn<QStringList>("pasted");
        QTest::addColumn<QStringList>("activities");

        const QString words = QStringLiteral("  the words the user selected \n");
        const QString translation = QStringLiteral("用户选中的文字");
        const QString noSelection = SelectionError::noSelection().description();
        const QString untrusted = SelectionError::accessibilityPermissionRequired().description();
        const QString unsupported = SelectionError::replaceUnsupported().description();
        const QString done = QStringLiteral("checkmark");
        const QString copied = QStringLiteral("doc.on.clipboard");
        const QStringList readOnly{reading, none};
        const QStringList readAndReplace{reading, none, replacing, none};
        const QString xtest = QStringLiteral("xtest");
        const QString editor = QStringLiteral("mousepad");

        QTest::newRow("result panel")
            << false << false << words << xtest << editor << true << QString() << QString()
            << QString() << "selection-translation" << QStringList() << readOnly;
        QTest::newRow("card beside the pointer")
            << true << false << words << xtest << editor << true << QString() << QString()
            << QString() << QString() << QStringList() << readOnly;
        QTest::newRow("reading needs no key access")
            << false << false << words << "no synthetic keys" << editor << true << QString()
            << QString() << QString() << "selection-translation" << QStringList() << readOnly;
        QTest::newRow("replace") << true << true << words << xtest << editor << true << translation
                                 << "已替换为译文" << done << "selection-replace"
                                 << QStringList{translation} << readAndReplace;
        QTest::newRow("replace, not silent")
            << false << true << words << xtest << editor << true << translation << "已替换为译文"
            << done << "selection-replace" << QStringList{translation} << readAndReplace;
        QTest::newRow("replace in a terminal: copied instead")
            << true << true << words << xtest << "xterm" << true << translation
            << AppState::terminalReplaceNotice() << copied << QString() << QStringList()
            << readAndReplace;
        QTest::newRow("nothing selected")
            << false << false << QString() << xtest << editor << true << QString() << noSelection
            << failureSymbol << QString() << QStringList() << QStringList{reading, none};
        QTest::newRow("replace without XTest")
            << true << true << words << "no xtest" << editor << true << translation << untrusted
            << failureSymbol << QString() << QStringList() << QStringList();
        QTest::newRow("replace where no keys can be sent")
            << true << true << words << "no synthetic keys" << editor << true << translation
            << unsupported << failureSymbol << QString() << QStringList() << QStringList();
        QTest::newRow("translation fails")
            << true << true << words << xtest << editor << true << QString()
            << DeepSeekError::httpStatus(429, std::nullopt).description() << failureSymbol
            << QString() << QStringList() << readAndReplace;
        QTest::newRow("blank answer is not pasted")
            << true << true << words << xtest << editor << true << QStringLiteral(" \n\t ")
            << DeepSeekError::emptyResponse().description() << failureSymbol << QString()
            << QStringList() << readAndReplace;
        QTest::newRow("paste refused")
            << true << true << words << xtest << editor << false << translation << untrusted
            << failureSymbol << QString() << QStringList() << readAndReplace;
    }
    void selectionWorkflows() {
        QFETCH(bool, silent);
        QFETCH(bool, replace);
        QFETCH(QString, selected);
        QFETCH(QString, keyboard);
        QFETCH(QString, front);
        QFETCH(bool, pasteAllowed);
        QFETCH(QString, answer);
        QFETCH(QString, toast);
        QFETCH(QString, symbol);
        QFETCH(QString, recordType);
        QFETCH(QStringList, pasted);
        QFETCH(QStringList, activities);

        WorkflowHarness harness;
        ToastProbe probe;
        Timeline timeline(*harness.state, probe);
        const QString usersClipboard = QStringLiteral("the user's clipboard");
        harness.desktop.pasteboard().setForeignText(usersClipboard);
        harness.desktop.keyboard().available = keyboard == QLatin1String("xtest");
        harness.desktop.keyboard().desktopAllowsKeys =
            keyboard != QLatin1String("no synthetic keys");
        harness.desktop.activeWindow().current = {front, front};
        harness.frontAppSelects(selected);
        if (!pasteAllowed) {
            // The keyboard goes away between reading and pasting.
            harness.desktop.primarySelection().onRead = [&harness] {
                harness.desktop.keyboard().available = false;
            };
        }
        if (replace) {
            harness.model->enqueue(
                answer.isNull()
                    ? FakeModelClient::failure(DeepSeekError::httpStatus(429, std::nullopt))
                    : FakeModelClient::answer({answer}));
        } else {
            harness.model->enqueue(FakeModelClient::held());
        }

        harness.state->selectionTranslate(silent, replace);
        QTRY_COMPARE_WITH_TIMEOUT(timeline.activities, activities, timeout);
        const QString trimmed = QStringLiteral("the words the user selected");
        if (!toast.isNull()) {
            QTRY_COMPARE_WITH_TIMEOUT(probe.message(), toast, timeout);
            QCOMPARE(probe.icon(), ZEIcons::fromSystemSymbol(symbol));
        }
        QTest::qWait(50);
        QVERIFY(timeline.busyEvents.isEmpty());
        QCOMPARE(harness.pastedTexts, pasted);
        // Where nothing can be pasted the selection is not even read, and
        // the service is not asked.
        if (activities.isEmpty()) {
            QCOMPARE(harness.desktop.primarySelection().reads, 0);
            QCOMPARE(harness.model->calls().size(), 0);
        }

        const std::optional<HistoryRecord> record = newestRecord();
        QCOMPARE(record ? record->recordType : QString(), recordType);
        if (recordType == QLatin1String("selection-replace")) {
            QCOMPARE(record->sourceText, trimmed);
            QCOMPARE(record->resultText, std::optional<QString>(answer));
            // Recorded before the confirmation showed.
            QVERIFY(timeline.events.contains("record selection-replace"));
        }
        if (recordType == QLatin1String("selection-translation")) {
            QCOMPARE(record->sourceText, trimmed);
            QCOMPARE(record->resultText, std::nullopt);
            QVERIFY(harness.resultContent());
            QCOMPARE(harness.latestResult()->originalText(), trimmed);
            QVERIFY(harness.latestResult()->isTranslating());
        } else {
            QCOMPARE(harness.resultContent(), nullptr);
        }
        const bool card = silent && !replace && !selected.isNull();
        QCOMPARE(MiniPopoverPresenter::shared().viewModel() != nullptr, card);
        if (card) {
            QCOMPARE(MiniPopoverPresenter::shared().viewModel()->sourceText(), trimmed);
        }
        if (toast.isNull()) {
            QCOMPARE(probe.message(), std::nullopt);
        }
        // The terminal's translation is left on the clipboard; everything
        // else gives the user's clipboard back.
        const bool copiedInstead = symbol == QLatin1String("doc.on.clipboard");
        QCOMPARE(harness.desktop.pasteboard().text(),
                 std::optional<QString>(copiedInstead ? answer : usersClipboard));
    }

    // The replace translation's target: the stored tag exactly as stored,
    // even empty; else the first preferred language, normalised; else
    // Simplified Chinese.
    void replaceTargetLanguage_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("notNamed");

        QTest::newRow("stored") << std::optional<QString>("ja") << QStringList{"fr-FR"}
                                << LanguageNames::englishName("ja")
                                << LanguageNames::englishName("fr");
        QTest::newRow("stored empty") << std::optional<QString>("") << QStringList{"fr-FR"}
                                      << QString() << LanguageNames::englishName("fr");
        QTest::newRow("absent") << std::optional<QString>() << QStringList{"fr-FR"}
                                << LanguageNames::englishName("fr") << QString();
        QTest::newRow("absent, no system language")
            << std::optional<QString>() << QStringList() << LanguageNames::englishName("zh-Hans")
            << QString();
    }
    void replaceTargetLanguage() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QStringList, preferred);
        QFETCH(QString, named);
        QFETCH(QString, notNamed);

        WorkflowHarness harness;
        harness.environment.setPreferredLanguages(preferred);
        if (stored) {
            Preferences::setValue(PreferenceKeys::targetLanguage, *stored);
        }
        harness.frontAppSelects(QStringLiteral("Please translate this English sentence."));
        harness.model->enqueue(FakeModelClient::answer({"译文"}));
        harness.state->selectionTranslate(true, true);
        QTRY_COMPARE_WITH_TIMEOUT(harness.pastedTexts, QStringList{"译文"}, timeout);
        // The workflow runs on until the clipboard is given back; nothing of
        // it may outlive the case.
        QTRY_VERIFY_WITH_TIMEOUT(!harness.state->currentActivity().has_value(), timeout);
        QCOMPARE(newestRecord()->recordType, HistoryRecordType::selectionReplace);
        QCOMPARE(newestRecord()->resultText, std::optional<QString>(QStringLiteral("译文")));
        const QString prompt = promptOf(harness.model->lastCall());
        if (!named.isEmpty()) {
            QVERIFY2(prompt.contains(named), qPrintable(prompt));
        }
        if (!notNamed.isEmpty()) {
            QVERIFY2(!prompt.contains(notNamed), qPrintable(prompt));
        }
    }

    // Every workflow that records: when the history file cannot be
    // written, the store's error is shown once for the run of failures (not
    // the confirmation of a kept record), the records stay in memory, and
    // they reach the file once it can be written again.
    void historyThatCannotBeWrittenIsToldOncePerRun_data() {
        QTest::addColumn<QString>("workflow");
        QTest::addColumn<QString>("recordType");
        QTest::newRow("screen capture") << "capture"
                                        << "capture-translation";
        QTest::newRow("clipboard image") << "clipboard image"
                                         << "capture-ocr";
        QTest::newRow("clipboard text") << "clipboard text"
                                        << "clipboard-translation";
        QTest::newRow("selection") << "selection"
                                   << "selection-translation";
        QTest::newRow("replace") << "replace"
                                 << "selection-replace";
    }
    void historyThatCannotBeWrittenIsToldOncePerRun() {
        QFETCH(QString, workflow);
        QFETCH(QString, recordType);
        WorkflowHarness harness;
        ToastProbe toast;
        HistoryStore& history = WorkflowHarness::sharedHistory();
        history.flush();
        const QString path = history.filePath();
        // A folder in the file's place: no one can write it, root included.
        QFile::remove(path);
        QVERIFY(QDir().mkpath(path));
        QSignalSpy failed(&history, &HistoryStore::writeFailed);

        const auto run = [&](const QString& text) {
            const qsizetype before = history.records().size();
            if (workflow == QLatin1String("capture")) {
                harness.engine->enqueue(FakeOCREngine::paragraphs({text}));
                harness.model->enqueue(FakeModelClient::held());
                harness.state->startCapture(CaptureIntent::translate);
                harness.chooseRegion(QRectF(20, 20, 200, 80));
            } else if (workflow == QLatin1String("clipboard image")) {
                harness.desktop.pasteboard().setForeignContents({{"image/png", png(Qt::red)}});
                harness.engine->enqueue(FakeOCREngine::paragraphs({text}));
                harness.state->clipboardOCR();
            } else if (workflow == QLatin1String("clipboard text")) {
                harness.desktop.pasteboard().setForeignText(text);
                harness.model->enqueue(FakeModelClient::held());
                harness.state->clipboardTranslate();
            } else {
                const bool replace = workflow == QLatin1String("replace");
                harness.frontAppSelects(text);
                harness.model->enqueue(replace ? FakeModelClient::answer({"译文"})
                                               : FakeModelClient::held());
                harness.state->selectionTranslate(replace, replace);
            }
            QTRY_COMPARE_WITH_TIMEOUT(history.records().size(), before + 1, timeout);
            QCOMPARE(history.records().first().sourceText, text);
            QCOMPARE(history.records().first().recordType, recordType);
            history.flush();
        };

        run(QStringLiteral("first words"));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(toast.message(), QStringLiteral("历史记录未保存：路径是文件夹"));
        QCOMPARE(toast.icon(), ZEIcons::fromSystemSymbol(failureSymbol));

        run(QStringLiteral("second words"));
        QCOMPARE(failed.count(), 1);
        if (workflow == QLatin1String("capture") || workflow == QLatin1String("clipboard image")) {
            QCOMPARE(toast.message(), QStringLiteral("识别结果已复制"));
        } else if (workflow == QLatin1String("replace")) {
            QCOMPARE(toast.message(), QStringLiteral("已替换为译文"));
        }

        QVERIFY(QDir(path).removeRecursively());
        run(QStringLiteral("third words"));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(history.writeError(), std::optional<QString>());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList written;
        for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
            written.append(value.toObject().value(QStringLiteral("sourceText")).toString());
        }
        QCOMPARE(written, (QStringList{"third words", "second words", "first words"}));
    }
};

QTEST_MAIN(TestAppState)
#include "tst_appstate.moc"
