#include "Features/MenuBar/StatusBarController.h"

#include "Core/Hotkey/HotkeyManager.h"
#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIWindowPresenter.h"
#include "Features/CommandPalette/CommandPalettePresenter.h"
#include "Features/History/HistoryStore.h"
#include "Features/MenuBar/HistoryWindowController.h"
#include "Features/Result/ResultPanelViewModel.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "Features/Selection/MiniPopoverPresenter.h"
#include "Features/Settings/SettingsWindowController.h"
#include "Features/Translate/InputTranslatePresenter.h"
#include "Features/Translate/InputTranslateView.h"
#include "Features/Updates/UpdateController.h"
#include "Platform/GlobalShortcuts/ShortcutRegistry.h"
#include "support/FakeShortcutBackend.h"
#include "support/FakeSystemAppearance.h"
#include "support/PaintedText.h"
#include "support/ToastProbe.h"
#include "support/WorkflowHarness.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

constexpr int timeout = 10000;

const KeyboardShortcut superShiftT(Qt::Key_T, Qt::MetaModifier | Qt::ShiftModifier);
const KeyboardShortcut superShiftS(Qt::Key_S, Qt::MetaModifier | Qt::ShiftModifier);
const KeyboardShortcut superShiftW(Qt::Key_W, Qt::MetaModifier | Qt::ShiftModifier);

// The menu as a person reads it: one line per row, "---" for a separator,
// submenu rows indented under their parent; what a row shows, read from
// what the menu paints (its title, then its shortcut after a tab);
// " (off)" for a disabled row.
QStringList describe(QMenu& menu, const QString& indent = QString()) {
    if (!menu.isVisible()) {
        menu.resize(menu.sizeHint());
    }
    const QList<PaintedTextRun> painted = paintedText(menu);
    QStringList lines;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            lines.append(indent + QStringLiteral("---"));
            continue;
        }
        const QRect rowRect = menu.actionGeometry(action);
        QList<PaintedTextRun> shown;
        for (const PaintedTextRun& run : painted) {
            // A disabled row's text may be drawn twice, etched one pixel off.
            const bool etching =
                std::any_of(shown.cbegin(), shown.cend(), [&run](const auto& kept) {
                    return kept.text == run.text &&
                           (kept.origin - run.origin).manhattanLength() <= 2;
                });
            if (rowRect.contains(run.origin.toPoint()) && !etching) {
                shown.append(run);
            }
        }
        std::sort(shown.begin(), shown.end(), [](const PaintedTextRun& a, const PaintedTextRun& b) {
            return a.origin.x() < b.origin.x();
        });
        // Runs that follow on one another are one text; a gap parts the
        // title from the shortcut.
        QStringList texts;
        qreal end = 0;
        for (const PaintedTextRun& run : std::as_const(shown)) {
            if (texts.isEmpty() || run.origin.x() > end + 1) {
                texts.append(run.text);
            } else {
                texts.last() += run.text;
            }
            end = run.origin.x() + run.width;
        }
        QString line = indent + texts.join(QLatin1Char('\t'));
        if (!action->isEnabled()) {
            line += QStringLiteral(" (off)");
        }
        lines.append(line);
        if (action->menu()) {
            lines.append(describe(*action->menu(), indent + QStringLiteral("  ")));
        }
    }
    return lines;
}

QAction* row(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == title) {
            return action;
        }
        if (action->menu()) {
            if (QAction* inner = row(*action->menu(), title)) {
                return inner;
            }
        }
    }
    return nullptr;
}

// A global shortcut as the application writes it everywhere.
QString keys(const KeyboardShortcut& shortcut) {
    return QLatin1Char('\t') + shortcut.displayText();
}

void configureService(TestEnvironment& environment) {
    environment.setVariable(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-test"));
}

// A tray controller over the harness's state, with a registry of its own
// whose handlers note the workflows the shortcuts reach.
struct Tray {
    WorkflowHarness harness;
    std::shared_ptr<FakeShortcutBackend> backend = std::make_shared<FakeShortcutBackend>();
    ShortcutRegistry registry;
    QList<ZeShortcut> dispatched;
    std::unique_ptr<StatusBarController> controller;

    // before: what the test sets up before the item is made.
    explicit Tray(const std::function<void(WorkflowHarness&)>& before = {}) {
        if (before) {
            before(harness);
        }
        registry.setBackend(backend);
        controller = std::make_unique<StatusBarController>(*harness.state, registry);
        HotkeyManager::bindAll(registry, [this](ZeShortcut shortcut) { dispatched << shortcut; });
    }
    ~Tray() {
        if (QMenu* menu = controller->menu()) {
            menu->hide();
        }
        controller.reset();
    }

    QMenu& menu() { return *controller->menu(); }
    void leftClick() { controller->handleActivation(QSystemTrayIcon::Trigger); }
    void rightClick() { controller->handleActivation(QSystemTrayIcon::Context); }
    bool shortcutsEnabled() {
        bool all = true;
        bool any = false;
        for (const auto& name : ZeShortcuts::allNames()) {
            all = all && registry.isEnabled(name);
            any = any || registry.isEnabled(name);
        }
        if (all != any) {
            qWarning("only some shortcuts are enabled");
        }
        return all;
    }
};

// WCAG's contrast ratio of two opaque colours.
double contrast(QColor a, QColor b) {
    const auto luminance = [](QColor colour) {
        const auto channel = [](double value) {
            return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The share of the icon's square, drawn on the panel at the tray's usual
// size, that stands out from the panel by at least 3:1.
double standingOut(const QIcon& icon, QColor panel) {
    const int size = 22;
    QImage shown(size, size, QImage::Format_RGB32);
    shown.fill(panel);
    QPainter painter(&shown);
    painter.drawPixmap(0, 0, icon.pixmap(QSize(size, size), 1.0));
    painter.end();
    int standing = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            standing += contrast(shown.pixelColor(x, y), panel) >= 3.0 ? 1 : 0;
        }
    }
    return double(standing) / (size * size);
}

} // namespace

Q_DECLARE_METATYPE(SystemColorScheme)

class TestStatusBarController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { WorkflowHarness::sharedHistory(); }

    void cleanup() {
        MiniPopoverPresenter::shared().close();
        CommandPalettePresenter::shared().close();
        DirectAIWindowPresenter::shared().close();
        InputTranslatePresenter::shared().close();
        SettingsWindowController::shared().hide();
        if (QWidget* history = HistoryWindowController::shared().window()) {
            history->hide();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void tooltip() {
        Tray tray;
        QCOMPARE(tray.controller->statusItem().toolTip(),
                 QStringLiteral("Zelto · 左键显示翻译结果，右键打开菜单"));
    }

    // The rows in order, with the shortcuts the registry holds at the
    // moment the menu opens.
    void menuRows() {
        Tray tray;
        configureService(tray.harness.environment);
        QVERIFY2(!UpdateController::shared().isConfigured(),
                 "this build carries an update configuration");
        tray.controller->rebuildMenu();
        const QStringList expected{
            "截图 OCR",
            "截图翻译" + keys(superShiftT),
            "截图问 AI" + keys(superShiftS),
            "AskFlow" + keys(superShiftW),
            "输入翻译",
            "命令面板",
            "---",
            "划词与静默操作",
            "  划词翻译",
            "  静默划词翻译",
            "  替换为译文",
            "  静默截图 OCR",
            "剪贴板",
            "  剪贴板 OCR",
            "  剪贴板翻译",
            "显示上次结果",
            "历史记录",
            "---",
            "检查更新… (off)",
            "设置…\tCtrl+,",
            "---",
            "退出 Zelto\tCtrl+Q",
        };
        QCOMPARE(describe(tray.menu()), expected);
        for (const QString& title :
             QStringList{"截图 OCR", "AskFlow", "命令面板", "历史记录", "设置…"}) {
            QVERIFY2(!row(tray.menu(), title)->icon().isNull(), qPrintable(title));
        }
        for (const QString& title :
             QStringList{"划词与静默操作", "剪贴板", "划词翻译", "退出 Zelto"}) {
            QVERIFY2(row(tray.menu(), title)->icon().isNull(), qPrintable(title));
        }

        // A shortcut recorded, or cleared, shows at the next opening.
        const KeyboardShortcut recorded(Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
        tray.registry.setShortcut(recorded, ShortcutNames::captureOCR());
        tray.registry.setShortcut(std::nullopt, ShortcutNames::captureTranslate());
        tray.leftClick();
        QCOMPARE(describe(tray.menu()).mid(0, 2),
                 QStringList({"截图 OCR" + keys(recorded), "截图翻译"}));
    }

    // The disabled status row above "检查更新…": the running step, else a
    // call to configure the service, else nothing.
    void statusRow_data() {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("status");

        QTest::newRow("activity wins over the configuration")
            << true << false << "拖拽选择屏幕区域";
        QTest::newRow("activity, configured") << true << true << "拖拽选择屏幕区域";
        QTest::newRow("service not configured") << false << false << "请配置模型服务";
        QTest::newRow("nothing to say") << false << true << QString();
    }
    void statusRow() {
        QFETCH(bool, busy);
        QFETCH(bool, configured);
        QFETCH(QString, status);
        Tray tray;
        if (configured) {
            configureService(tray.harness.environment);
        }
        if (busy) {
            tray.harness.state->startCapture(CaptureIntent::ocr);
        }
        tray.controller->rebuildMenu();
        const QStringList lines = describe(tray.menu());
        const qsizetype updates = lines.indexOf("检查更新… (off)");
        QVERIFY(updates > 0);
        if (status.isNull()) {
            QCOMPARE(lines.at(updates - 1), QStringLiteral("---"));
        } else {
            QCOMPARE(lines.at(updates - 1), status + QStringLiteral(" (off)"));
            QVERIFY(!row(tray.menu(), status)->icon().isNull());
        }
        if (busy) {
            tray.harness.cancelRegion();
            QTRY_VERIFY_WITH_TIMEOUT(!tray.harness.state->isCapturing(), timeout);
            // The exported menu follows the state without a new opening.
            const QStringList after = describe(tray.menu());
            QCOMPARE(after.at(after.indexOf("检查更新… (off)") - 1),
                     configured ? QStringLiteral("---") : QStringLiteral("请配置模型服务 (off)"));
        }
    }

    // Panels are light or dark whatever the desktop and its colour scheme
    // say (XFCE, LXQt and trayer are dark by default, GNOME's top bar is
    // dark in a light scheme): the icon must stand out on any of them.
    void iconStandsOutOnAnyPanel_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<SystemColorScheme>("scheme");
        QTest::addColumn<QColor>("panel");
        const QColor white(255, 255, 255);
        const QColor dark(0x20, 0x20, 0x20);
        const QColor grey(0x80, 0x80, 0x80);
        QTest::newRow("GNOME, light panel") << "GNOME" << SystemColorScheme::noPreference << white;
        QTest::newRow("GNOME, dark panel") << "GNOME" << SystemColorScheme::noPreference << dark;
        QTest::newRow("XFCE, dark panel") << "XFCE" << SystemColorScheme::light << dark;
        QTest::newRow("LXQt, light panel") << "LXQt" << SystemColorScheme::dark << white;
        QTest::newRow("nothing said, dark panel")
            << QString() << SystemColorScheme::noPreference << dark;
        QTest::newRow("nothing said, light panel")
            << QString() << SystemColorScheme::noPreference << white;
        QTest::newRow("nothing said, grey panel")
            << QString() << SystemColorScheme::noPreference << grey;
    }
    void iconStandsOutOnAnyPanel() {
        QFETCH(QString, desktop);
        QFETCH(SystemColorScheme, scheme);
        QFETCH(QColor, panel);
        ScopedFakeAppearance appearance;
        appearance->setColorScheme(scheme);
        Tray tray([&desktop](WorkflowHarness& harness) {
            harness.environment.setVariable(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
        });
        const QIcon icon = tray.controller->statusItem().icon();
        QVERIFY(!icon.isNull());
        const double share = standingOut(icon, panel);
        QVERIFY2(share >= 0.2, qPrintable(QStringLiteral("%1%").arg(share * 100, 0, 'f', 1)));
    }

    // Faded while busy; each state's icon is drawn once, so captures leave
    // no new renderings behind in the pixmap cache.
    void busyLook() {
        Tray tray;
        QCOMPARE(tray.controller->iconOpacity(), 1.0);
        const qint64 idle = tray.controller->statusItem().icon().cacheKey();
        std::optional<qint64> busy;
        for (int capture = 0; capture < 3; ++capture) {
            tray.harness.state->startCapture(CaptureIntent::ocr);
            QCOMPARE(tray.controller->iconOpacity(), 0.58);
            const qint64 shown = tray.controller->statusItem().icon().cacheKey();
            QVERIFY(shown != idle);
            QCOMPARE(shown, busy.value_or(shown));
            busy = shown;
            tray.harness.cancelRegion();
            QTRY_COMPARE_WITH_TIMEOUT(tray.controller->iconOpacity(), 1.0, timeout);
            QCOMPARE(tray.controller->statusItem().icon().cacheKey(), idle);
        }
    }

    // Left click: the latest result again when its translation is not
    // blank, else the menu. Right click: never the result.
    void clicks_data() {
        QTest::addColumn<bool>("hasResult");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<bool>("rightClick");
        QTest::addColumn<bool>("showsResult");

        QTest::newRow("no result") << false << QString() << false << false;
        QTest::newRow("empty translation") << true << "" << false << false;
        QTest::newRow("blank translation") << true << " \n\t " << false << false;
        QTest::newRow("translated") << true << "你好" << false << true;
        QTest::newRow("right click, translated") << true << "你好" << true << false;
    }
    void clicks() {
        QFETCH(bool, hasResult);
        QFETCH(QString, translation);
        QFETCH(bool, rightClick);
        QFETCH(bool, showsResult);
        Tray tray;
        ResultWindowPresenter& presenter = ResultWindowPresenter::shared();
        if (hasResult) {
            presenter.show(QStringLiteral("hello"), translation);
            presenter.panel()->hide();
        } else {
            QVERIFY2(!presenter.latestViewModel(), "an earlier test left a result behind");
        }
        QSignalSpy menus(tray.controller.get(), &StatusBarController::menuShown);
        if (rightClick) {
            tray.rightClick();
        } else {
            tray.leftClick();
        }
        const bool panelShown = presenter.panel() && presenter.panel()->isVisible();
        QCOMPARE(panelShown, showsResult);
        QCOMPARE(menus.size(), (showsResult || rightClick) ? 0 : 1);
        QCOMPARE(tray.menu().isVisible(), !showsResult && !rightClick);
    }

    // While the menu is open no global shortcut runs its workflow; they
    // come back when it closes, and when one of its rows runs.
    void shortcutsRestWhileTheMenuIsOpen_data() {
        QTest::addColumn<bool>("closeByRow");
        QTest::newRow("menu dismissed") << false;
        QTest::newRow("row chosen") << true;
    }
    void shortcutsRestWhileTheMenuIsOpen() {
        QFETCH(bool, closeByRow);
        Tray tray;
        // A result without a translation: the left click opens the menu.
        ResultWindowPresenter::shared().show(QStringLiteral("hello"), QString());
        ResultWindowPresenter::shared().panel()->hide();
        tray.leftClick();
        QVERIFY(tray.menu().isVisible());
        QVERIFY(!tray.shortcutsEnabled());

        tray.backend->press(superShiftT);
        // The key reaching the open menu itself starts nothing either.
        QTest::keyClick(&tray.menu(), Qt::Key_T, Qt::MetaModifier | Qt::ShiftModifier);
        QCoreApplication::processEvents();
        QVERIFY(tray.dispatched.isEmpty());
        QVERIFY(!tray.harness.state->isCapturing());

        if (closeByRow) {
            row(tray.menu(), QStringLiteral("剪贴板 OCR"))->trigger();
        } else {
            tray.menu().hide();
        }
        QVERIFY(tray.shortcutsEnabled());
        tray.backend->press(superShiftT);
        QTRY_COMPARE_WITH_TIMEOUT(tray.dispatched, QList<ZeShortcut>{ZeShortcut::captureTranslate},
                                  timeout);
    }

    // Each row reaches its workflow at once, on the main thread.
    void rowsRunTheirWorkflows_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("outcome");

        QTest::newRow("截图 OCR") << "截图 OCR"
                                  << "capture"
                                  << "capture-ocr panel";
        QTest::newRow("截图翻译") << "截图翻译"
                                  << "capture"
                                  << "capture-translation panel translating";
        QTest::newRow("截图问 AI") << "截图问 AI"
                                   << "capture"
                                   << "capture-ai panel asking";
        QTest::newRow("静默截图 OCR") << "静默截图 OCR"
                                      << "capture"
                                      << "capture-ocr notified";
        QTest::newRow("划词翻译") << "划词翻译"
                                  << "selection"
                                  << "selection-translation panel translating";
        QTest::newRow("静默划词翻译") << "静默划词翻译"
                                      << "selection"
                                      << "card";
        QTest::newRow("替换为译文") << "替换为译文"
                                    << "selection"
                                    << "selection-replace pasted";
        QTest::newRow("剪贴板 OCR") << "剪贴板 OCR"
                                    << "toast"
                                    << "剪贴板中没有可识别的图片。";
        QTest::newRow("剪贴板翻译") << "剪贴板翻译"
                                    << "toast"
                                    << "剪贴板中没有可翻译的文本或图片。";
        QTest::newRow("显示上次结果") << "显示上次结果"
                                      << "window"
                                      << "result";
        QTest::newRow("AskFlow") << "AskFlow"
                                 << "window"
                                 << "chat";
        QTest::newRow("输入翻译") << "输入翻译"
                                  << "window"
                                  << "input";
        QTest::newRow("命令面板") << "命令面板"
                                  << "window"
                                  << "palette";
        QTest::newRow("历史记录") << "历史记录"
                                  << "window"
                                  << "history";
        QTest::newRow("设置…") << "设置…"
                               << "window"
                               << "settings";
    }
    void rowsRunTheirWorkflows() {
        QFETCH(QString, title);
        QFETCH(QString, kind);
        QFETCH(QString, outcome);
        Tray tray;
        WorkflowHarness& harness = tray.harness;
        ToastProbe toast;
        harness.desktop.pasteboard().clear();
        harness.frontAppSelects(QStringLiteral("Some English words to translate"));
        harness.model->enqueue(title == QStringLiteral("替换为译文")
                                   ? FakeModelClient::answer({"一些要翻译的英文"})
                                   : FakeModelClient::held());
        harness.model->enqueue(FakeModelClient::held());
        // An earlier result, for "显示上次结果" to show again.
        ResultWindowPresenter::shared().show(QStringLiteral("earlier"), QStringLiteral("更早"));
        ResultWindowPresenter::shared().panel()->hide();
        harness.sharedHistory().clear();

        tray.rightClick();
        QAction* action = row(tray.menu(), title);
        QVERIFY(action);
        action->trigger();

        if (kind == QLatin1String("capture")) {
            QVERIFY(harness.state->isCapturing());
            harness.finishCapture();
            QTRY_COMPARE_WITH_TIMEOUT(harness.summary(), outcome, timeout);
        } else if (kind == QLatin1String("selection")) {
            QTRY_COMPARE_WITH_TIMEOUT(harness.summary(), outcome, timeout);
        } else if (kind == QLatin1String("toast")) {
            QCOMPARE(toast.message(), outcome);
        } else {
            const QHash<QString, QWidget*> windows{
                {"result", ResultWindowPresenter::shared().panel()},
                {"chat", DirectAIWindowPresenter::shared().panel()},
                {"input", InputTranslatePresenter::shared().window()},
                {"palette", CommandPalettePresenter::shared().window()},
                {"history", HistoryWindowController::shared().window()},
                {"settings", SettingsWindowController::shared().window()},
            };
            QVERIFY(windows.value(outcome) && windows.value(outcome)->isVisible());
        }
    }

    // The menu is rebuilt whenever the state changes; what an opening
    // replaces is gone, submenus included.
    void rebuildsLeaveNothingBehind() {
        Tray tray;
        for (int i = 0; i < 5; ++i) {
            tray.harness.state->startCapture(CaptureIntent::ocr);
            tray.harness.cancelRegion();
            tray.controller->rebuildMenu();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(tray.menu().findChildren<QMenu*>().size(), 2);
    }
};

QTEST_MAIN(TestStatusBarController)
#include "tst_statusbarcontroller.moc"
