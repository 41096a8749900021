#include "Features/CommandPalette/CommandItem.h"

#include "Core/Hotkey/HotkeyManager.h"
#include "Core/Hotkey/ZeShortcut.h"
#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIWindowPresenter.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "Features/Selection/MiniPopoverPresenter.h"
#include "Features/Translate/InputTranslatePresenter.h"
#include "Features/Translate/InputTranslateView.h"
#include "Platform/GlobalShortcuts/ShortcutRegistry.h"
#include "support/FakeShortcutBackend.h"
#include "support/ToastProbe.h"
#include "support/WorkflowHarness.h"

#include <QBuffer>
#include <QTest>

namespace {

constexpr int timeout = 10000;

CommandItem byId(const QList<CommandItem>& items, const QString& id) {
    for (const CommandItem& item : items) {
        if (item.id == id) {
            return item;
        }
    }
    return {};
}

} // namespace

class TestCommandItem : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { WorkflowHarness::sharedHistory(); }

    void cleanup() {
        MiniPopoverPresenter::shared().close();
        DirectAIWindowPresenter::shared().close();
        InputTranslatePresenter::shared().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The twelve commands in order, with the shortcuts of a first launch.
    void defaultItems() {
        WorkflowHarness harness;
        ShortcutRegistry registry;
        registry.setBackend(std::make_shared<FakeShortcutBackend>());
        HotkeyManager::bindAll(registry, [](ZeShortcut) {});
        const QList<CommandItem> items = CommandItem::defaultItems(*harness.state, registry);

        QStringList rows;
        for (const CommandItem& item : items) {
            rows.append(QStringList{item.id, item.title, item.subtitle.value_or("<none>"),
                                    item.symbolName, item.shortcutDisplay.value_or("")}
                            .join(QLatin1Char('|')));
        }
        const QString superShift = KeyboardShortcut(Qt::Key_A, Qt::MetaModifier | Qt::ShiftModifier)
                                       .displayText()
                                       .chopped(1);
        QCOMPARE(rows, QStringList({
                           "capture-ocr|截图 OCR|框选屏幕区域并识别文字|viewfinder|",
                           "capture-translate|截图翻译|识别并立即流式翻译|rectangle.and.text."
                           "magnifyingglass|" +
                               superShift + "T",
                           "what-is-this|截图问 AI|框选屏幕内容并与 AI 对话|questionmark.bubble|" +
                               superShift + "S",
                           "direct-ai|AskFlow|直接打开 AI 对话框|sparkles|" + superShift + "W",
                           "input-translate|输入翻译|打开双栏快速翻译窗口|character.cursor.ibeam|",
                           "selection|划词翻译|翻译其他应用中选中的文字|selection.pin.in.out|",
                           "silent-selection|静默划词翻译|在鼠标旁显示轻量译文卡片|rectangle.on."
                           "rectangle|",
                           "replace-selection|替换为译文|在当前输入框中原地替换|arrow.triangle.2."
                           "circlepath|",
                           "silent-capture-ocr|静默截图 OCR|识别后直接复制并发送通知|viewfinder|",
                           "clipboard-ocr|剪贴板 OCR|识别剪贴板中的图片|doc.on.clipboard|",
                           "clipboard-translate|剪贴板翻译|翻译剪贴板文本或图片|character.book."
                           "closed|",
                           "latest|显示上次结果|重新打开最近的结果面板|clock.arrow.circlepath|",
                       }));

        // Read when the list is built: a shortcut recorded or cleared since
        // shows in the next list only.
        const KeyboardShortcut recorded(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        registry.setShortcut(recorded, ShortcutNames::commandPalette());
        registry.setShortcut(recorded, ShortcutNames::clipboardOCR());
        registry.setShortcut(std::nullopt, ShortcutNames::captureTranslate());
        QCOMPARE(byId(items, "capture-translate").shortcutDisplay, superShift + "T");
        const QList<CommandItem> next = CommandItem::defaultItems(*harness.state, registry);
        QCOMPARE(byId(next, "capture-translate").shortcutDisplay, std::nullopt);
        QCOMPARE(byId(next, "clipboard-ocr").shortcutDisplay, recorded.displayText());
    }

    // Each command reaches its workflow.
    void actions_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("outcome");

        QTest::newRow("capture-ocr") << "capture-ocr"
                                     << "capture"
                                     << "capture-ocr panel";
        QTest::newRow("capture-translate") << "capture-translate"
                                           << "capture"
                                           << "capture-translation panel translating";
        QTest::newRow("what-is-this") << "what-is-this"
                                      << "capture"
                                      << "capture-ai panel asking";
        QTest::newRow("silent-capture-ocr") << "silent-capture-ocr"
                                            << "capture"
                                            << "capture-ocr notified";
        QTest::newRow("selection") << "selection"
                                   << "selection"
                                   << "selection-translation panel translating";
        QTest::newRow("silent-selection") << "silent-selection"
                                          << "selection"
                                          << "card";
        QTest::newRow("replace-selection") << "replace-selection"
                                           << "selection"
                                           << "selection-replace pasted";
        QTest::newRow("clipboard-ocr") << "clipboard-ocr"
                                       << "clipboard"
                                       << "capture-ocr panel";
        QTest::newRow("clipboard-translate") << "clipboard-translate"
                                             << "clipboard"
                                             << "capture-translation panel translating";
        QTest::newRow("latest") << "latest"
                                << "window"
                                << "result";
        QTest::newRow("direct-ai") << "direct-ai"
                                   << "window"
                                   << "chat";
        QTest::newRow("input-translate") << "input-translate"
                                         << "window"
                                         << "input";
    }
    void actions() {
        QFETCH(QString, id);
        QFETCH(QString, kind);
        QFETCH(QString, outcome);
        WorkflowHarness harness;
        harness.frontAppSelects(QStringLiteral("Some English words to translate"));
        harness.model->enqueue(id == QLatin1String("replace-selection")
                                   ? FakeModelClient::answer({"一些要翻译的英文"})
                                   : FakeModelClient::held());
        harness.model->enqueue(FakeModelClient::held());
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        harness.desktop.pasteboard().setForeignContents({{"image/png", png}});
        harness.engine->enqueue(FakeOCREngine::paragraphs({"Pasted words"}));
        ResultWindowPresenter::shared().show(QStringLiteral("earlier"), QStringLiteral("更早"));
        ResultWindowPresenter::shared().panel()->hide();

        ShortcutRegistry registry;
        registry.setBackend(std::make_shared<FakeShortcutBackend>());
        byId(CommandItem::defaultItems(*harness.state, registry), id).action();

        if (kind == QLatin1String("capture")) {
            QVERIFY(harness.state->isCapturing());
            harness.engine->images.clear();
            harness.finishCapture();
        }
        if (kind == QLatin1String("window")) {
            const QHash<QString, QWidget*> windows{
                {"result", ResultWindowPresenter::shared().panel()},
                {"chat", DirectAIWindowPresenter::shared().panel()},
                {"input", InputTranslatePresenter::shared().window()},
            };
            QVERIFY(windows.value(outcome) && windows.value(outcome)->isVisible());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(harness.summary(), outcome, timeout);
    }
};

QTEST_MAIN(TestCommandItem)
#include "tst_commanditem.moc"
