#include "Features/Selection/SelectionError.h"
#include "Features/Selection/SelectionTranslateService.h"
#include "support/FakeDesktop.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <QTimer>

Q_DECLARE_METATYPE(QList<Pasteboard::Entry>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(SelectionError::Kind)

namespace {

using Entry = Pasteboard::Entry;
using Key = KeyboardInjector::Key;

using ReplaceOutcome = SelectionTranslateService::ReplaceOutcome;

struct Outcome {
    bool done = false;
    QString text;
    std::optional<ReplaceOutcome> replaced;
    std::optional<SelectionError::Kind> error;
};

QCoro::Task<> readInto(SelectionTranslateService& service, std::shared_ptr<Outcome> outcome) {
    try {
        outcome->text = co_await service.selectedText();
    } catch (const SelectionError& error) {
        outcome->error = error.kind();
    }
    outcome->done = true;
}

QCoro::Task<> replaceInto(SelectionTranslateService& service, QString text,
                          std::shared_ptr<Outcome> outcome) {
    try {
        outcome->replaced = co_await service.replaceSelection(text);
    } catch (const SelectionError& error) {
        outcome->error = error.kind();
    }
    outcome->done = true;
}

std::shared_ptr<Outcome> startRead(SelectionTranslateService& service) {
    auto outcome = std::make_shared<Outcome>();
    readInto(service, outcome);
    return outcome;
}

std::shared_ptr<Outcome> startReplace(SelectionTranslateService& service, const QString& text) {
    auto outcome = std::make_shared<Outcome>();
    replaceInto(service, text, outcome);
    return outcome;
}

// What the user had copied before the exchange: several formats, one of
// them binary.
QList<Entry> userClipboard() {
    QByteArray binary;
    for (int i = 0; i < 256; ++i) {
        binary.append(char(i));
    }
    return {{QStringLiteral("text/plain"), QByteArrayLiteral("the user's text")},
            {QStringLiteral("text/html"), QByteArrayLiteral("<b>the user's text</b>")},
            {QStringLiteral("application/x-zelto-test"), binary}};
}

constexpr int exchangeTimeout = 10000;

} // namespace

class TestSelectionTranslateService : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeDesktop> m_desktop;
    SelectionTranslateService m_service;

    FakePasteboard& pasteboard() { return m_desktop->pasteboard(); }
    FakeKeyboard& keyboard() { return m_desktop->keyboard(); }
    FakePrimarySelection& selection() { return m_desktop->primarySelection(); }

    // The application in front takes the paste: it pulls the text
    // serveAfterMs after the stroke (never when negative).
    void frontAppTakesPaste(int serveAfterMs, std::optional<QString>* pasted = nullptr) {
        keyboard().onStroke = [this, serveAfterMs, pasted](Key key, Qt::KeyboardModifiers) {
            if (key != Key::V || serveAfterMs < 0) {
                return;
            }
            QTimer::singleShot(serveAfterMs, &pasteboard(), [this, pasted] {
                if (pasted != nullptr) {
                    *pasted = pasteboard().text();
                }
                pasteboard().serveRequest();
            });
        };
    }

private slots:
    void init() {
        m_desktop = std::make_unique<FakeDesktop>();
        pasteboard().setForeignContents(userClipboard());
    }
    void cleanup() { m_desktop.reset(); }

    void errorDescriptions() {
        QCOMPARE(SelectionError::accessibilityPermissionRequired().description(),
                 QStringLiteral("需要辅助功能权限才能读取或替换其他应用中的选中文字。"));
        QCOMPARE(SelectionError::noSelection().description(),
                 QStringLiteral("没有读取到选中的文字，请先选中文字后再试。"));
        QCOMPARE(SelectionError::replaceUnsupported().description(),
                 QStringLiteral("当前桌面不支持“替换为译文”：它不允许应用向其他窗口发送按键。"));
        QVERIFY(SelectionError::noSelection() == SelectionError::noSelection());
        QVERIFY(
            !(SelectionError::noSelection() == SelectionError::accessibilityPermissionRequired()));
    }

    // The selection comes from the primary selection: whatever is in front
    // (a terminal, where a copy key would interrupt the running program)
    // and whatever the keyboard allows, no key is sent and the clipboard is
    // not touched.
    void readsThePrimarySelection_data() {
        QTest::addColumn<std::optional<QString>>("selected");
        QTest::addColumn<int>("answerAfterMs");
        QTest::addColumn<QString>("frontWindow");
        QTest::addColumn<bool>("keyboardAvailable");
        QTest::addColumn<QString>("expected"); // null: noSelection
        const auto some = [](const char* text) {
            return std::optional<QString>(text);
        };
        const int never = 60000;

        QTest::newRow("text") << some("hello") << 0 << "gedit" << true << "hello";
        QTest::newRow("trimmed") << some("  \t selected words \n") << 0 << "gedit" << true
                                 << "selected words";
        QTest::newRow("unicode spaces trimmed")
            << std::optional<QString>(QStringLiteral("\u3000选中的文字\u00a0\n")) << 0 << "gedit"
            << true << QStringLiteral("选中的文字");
        QTest::newRow("answered late, in time")
            << some("later") << 300 << "gedit" << true << "later";
        QTest::newRow("in a terminal") << some("make -j8") << 0 << "xterm" << true << "make -j8";
        QTest::newRow("keyboard unavailable")
            << some("no keys needed") << 0 << "gedit" << false << "no keys needed";
        QTest::newRow("nothing selected")
            << std::optional<QString>() << 0 << "gedit" << true << QString();
        QTest::newRow("blank selection") << some(" \n\t \n") << 0 << "gedit" << true << QString();
        QTest::newRow("owner never answers")
            << some("too late") << never << "xterm" << true << QString();
    }
    void readsThePrimarySelection() {
        QFETCH(std::optional<QString>, selected);
        QFETCH(int, answerAfterMs);
        QFETCH(QString, frontWindow);
        QFETCH(bool, keyboardAvailable);
        QFETCH(QString, expected);
        selection().selected = selected;
        selection().answerAfter = std::chrono::milliseconds(answerAfterMs);
        m_desktop->activeWindow().current = {frontWindow, frontWindow};
        keyboard().available = keyboardAvailable;
        const qint64 before = pasteboard().changeCount();

        auto outcome = startRead(m_service);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, exchangeTimeout);
        if (expected.isNull()) {
            QCOMPARE(outcome->error, SelectionError::Kind::noSelection);
        } else {
            QCOMPARE(outcome->error, std::nullopt);
            QCOMPARE(outcome->text, expected);
        }
        QCOMPARE(selection().reads, 1);
        // The owner's answer is waited for only so long.
        QCOMPARE(selection().lastTimeout, SelectionTranslateService::readTimeout);
        QCOMPARE(keyboard().log, QStringList());
        QCOMPARE(pasteboard().changeCount(), before);
        QCOMPARE(pasteboard().ownWrites(), 0);
        QCOMPARE(pasteboard().contents(), userClipboard());
    }

    // Where nothing can be pasted, the replace fails before it borrows the
    // clipboard or sends a key.
    void replaceUnavailableTouchesNothing_data() {
        QTest::addColumn<bool>("desktopAllowsKeys");
        QTest::addColumn<SelectionError::Kind>("error");
        QTest::newRow("X server without XTest")
            << true << SelectionError::Kind::accessibilityPermissionRequired;
        QTest::newRow("desktop without synthetic keys")
            << false << SelectionError::Kind::replaceUnsupported;
    }
    void replaceUnavailableTouchesNothing() {
        QFETCH(bool, desktopAllowsKeys);
        QFETCH(SelectionError::Kind, error);
        keyboard().available = false;
        keyboard().desktopAllowsKeys = desktopAllowsKeys;
        const qint64 before = pasteboard().changeCount();
        bool thrown = false;
        try {
            m_service.ensureCanPaste();
        } catch (const SelectionError& failure) {
            thrown = true;
            QCOMPARE(failure.kind(), error);
        }
        QVERIFY(thrown);
        auto outcome = startReplace(m_service, QStringLiteral("x"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, exchangeTimeout);
        QCOMPARE(outcome->error, error);
        QVERIFY(keyboard().log.isEmpty());
        QCOMPARE(pasteboard().changeCount(), before);
        QCOMPARE(pasteboard().contents(), userClipboard());
    }

    void replacePastesAndRestores_data() {
        QTest::addColumn<int>("serveAfterMs"); // -1: the paste never comes
        QTest::newRow("pulled at once") << 0;
        QTest::newRow("pulled after the fixed wait") << 500;
        QTest::newRow("never pulled") << -1;
    }
    void replacePastesAndRestores() {
        QFETCH(int, serveAfterMs);
        std::optional<QString> pasted;
        // The other application pulls the text when it handles the stroke,
        // which may be well after the stroke was sent.
        frontAppTakesPaste(serveAfterMs, &pasted);
        auto outcome = startReplace(m_service, QStringLiteral("译文"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, exchangeTimeout);
        QCOMPARE(outcome->error, std::nullopt);
        QCOMPARE(outcome->replaced, ReplaceOutcome::pasted);
        QCOMPARE(keyboard().log.filter(QStringLiteral("+")), QStringList{QStringLiteral("Ctrl+V")});
        if (serveAfterMs >= 0) {
            QCOMPARE(pasted, std::optional<QString>(QStringLiteral("译文")));
        }
        QCOMPARE(pasteboard().contents(), userClipboard());
    }

    void clipboardKindsComeBack_data() {
        QTest::addColumn<QList<Entry>>("clipboard");
        QTest::addColumn<QStringList>("unreadable");
        QTest::newRow("empty") << QList<Entry>{} << QStringList();
        QTest::newRow("a format without data")
            << userClipboard() << QStringList{QStringLiteral("application/x-lazy")};
    }
    void clipboardKindsComeBack() {
        QFETCH(QList<Entry>, clipboard);
        QFETCH(QStringList, unreadable);
        pasteboard().setForeignContents(clipboard, unreadable);
        frontAppTakesPaste(0);
        auto replace = startReplace(m_service, QStringLiteral("translation"));
        QTRY_VERIFY_WITH_TIMEOUT(replace->done, exchangeTimeout);
        QCOMPARE(pasteboard().contents(), clipboard);
        // A format whose data could not be read is missing afterwards.
        for (const QString& format : unreadable) {
            QVERIFY(!pasteboard().formats().contains(format));
        }
        if (clipboard.isEmpty()) {
            QCOMPARE(pasteboard().holder(), FakePasteboard::Holder::nobody);
        }
    }

    void contentsWrittenMeanwhileStay_data() {
        QTest::addColumn<bool>("byThisProcess");
        QTest::newRow("another application copies") << false;
        QTest::newRow("this process copies") << true;
    }
    void contentsWrittenMeanwhileStay() {
        QFETCH(bool, byThisProcess);
        // 100 ms after the stroke, while the exchange still waits, something
        // else writes the clipboard (a recognition, a copy button, the user).
        keyboard().onStroke = [this, byThisProcess](Key, Qt::KeyboardModifiers) {
            QTimer::singleShot(100, &pasteboard(), [this, byThisProcess] {
                if (byThisProcess) {
                    pasteboard().writeText(QStringLiteral("newer"));
                } else {
                    pasteboard().setForeignText(QStringLiteral("newer"));
                }
            });
        };
        auto outcome = startReplace(m_service, QStringLiteral("translation"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, exchangeTimeout);
        QCOMPARE(pasteboard().text(), std::optional<QString>(QStringLiteral("newer")));
    }

    // A terminal is never pasted into: a translated line ending in a
    // newline would run as a command. The translation stays on the
    // clipboard for the user instead.
    void replaceNeverPastesIntoATerminal_data() {
        QTest::addColumn<QString>("instanceName");
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("text editor")
            << QStringLiteral("mousepad") << QStringLiteral("Mousepad") << false;
        QTest::newRow("browser") << QStringLiteral("Navigator") << QStringLiteral("firefox")
                                 << false;
        QTest::newRow("unknown window") << QString() << QString() << false;
        QTest::newRow("xterm") << QStringLiteral("xterm") << QStringLiteral("XTerm") << true;
        QTest::newRow("gnome terminal")
            << QStringLiteral("gnome-terminal-server") << QStringLiteral("Gnome-terminal") << true;
        QTest::newRow("konsole") << QStringLiteral("konsole") << QStringLiteral("konsole") << true;
        QTest::newRow("xfce terminal")
            << QStringLiteral("xfce4-terminal") << QStringLiteral("Xfce4-terminal") << true;
        QTest::newRow("kitty") << QStringLiteral("kitty") << QStringLiteral("kitty") << true;
        QTest::newRow("alacritty")
            << QStringLiteral("Alacritty") << QStringLiteral("Alacritty") << true;
        QTest::newRow("urxvt") << QStringLiteral("urxvt") << QStringLiteral("URxvt") << true;
        QTest::newRow("wezterm") << QStringLiteral("org.wezfurlong.wezterm")
                                 << QStringLiteral("org.wezfurlong.wezterm") << true;
        QTest::newRow("ghostty") << QStringLiteral("ghostty")
                                 << QStringLiteral("com.mitchellh.ghostty") << true;
        QTest::newRow("rio") << QStringLiteral("rio") << QStringLiteral("Rio") << true;
        QTest::newRow("warp") << QStringLiteral("dev.warp.Warp") << QStringLiteral("dev.warp.Warp")
                              << true;
        QTest::newRow("putty") << QStringLiteral("putty") << QStringLiteral("Putty") << true;
        QTest::newRow("zutty") << QStringLiteral("zutty") << QStringLiteral("Zutty") << true;
    }
    void replaceNeverPastesIntoATerminal() {
        QFETCH(QString, instanceName);
        QFETCH(QString, className);
        QFETCH(bool, terminal);
        m_desktop->activeWindow().current = {instanceName, className};
        frontAppTakesPaste(0);
        const QString translation = QStringLiteral("rm -rf build\n");
        auto replace = startReplace(m_service, translation);
        QTRY_VERIFY_WITH_TIMEOUT(replace->done, exchangeTimeout);
        QCOMPARE(replace->error, std::nullopt);
        if (terminal) {
            QCOMPARE(replace->replaced, ReplaceOutcome::copiedForTerminal);
            QCOMPARE(keyboard().log.filter(QStringLiteral("+")), QStringList());
            QCOMPARE(pasteboard().text(), std::optional<QString>(translation));
            QCOMPARE(pasteboard().holder(), FakePasteboard::Holder::thisProcess);
        } else {
            QCOMPARE(replace->replaced, ReplaceOutcome::pasted);
            QCOMPARE(keyboard().log.filter(QStringLiteral("+")),
                     QStringList{QStringLiteral("Ctrl+V")});
            QCOMPARE(pasteboard().contents(), userClipboard());
        }
    }

    void pasteWaitsForTheShortcutKeys_data() {
        QTest::addColumn<int>("keyUpAfterMs");
        QTest::addColumn<int>("modifiersUpAfterMs"); // -1: held until forced
        QTest::newRow("user lets go of everything") << 150 << 250;
        QTest::newRow("user keeps holding the modifiers") << 150 << -1;
    }
    void pasteWaitsForTheShortcutKeys() {
        QFETCH(int, keyUpAfterMs);
        QFETCH(int, modifiersUpAfterMs);
        // The shortcut that started the exchange is still down.
        keyboard().held = {true, true};
        QTimer::singleShot(keyUpAfterMs, &pasteboard(), [this] { keyboard().held.others = false; });
        if (modifiersUpAfterMs >= 0) {
            QTimer::singleShot(modifiersUpAfterMs, &pasteboard(),
                               [this] { keyboard().held.modifiers = false; });
        }
        KeyboardInjector::HeldKeys heldAtStroke{true, true};
        keyboard().onStroke = [&](Key, Qt::KeyboardModifiers) {
            heldAtStroke = keyboard().held;
            pasteboard().serveRequest();
        };
        auto outcome = startReplace(m_service, QStringLiteral("t"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, exchangeTimeout);
        QCOMPARE(outcome->replaced, ReplaceOutcome::pasted);
        QVERIFY(!heldAtStroke.others);
        QVERIFY(!heldAtStroke.modifiers);
        QCOMPARE(keyboard().log,
                 (QStringList{QStringLiteral("end grab"), QStringLiteral("release modifiers"),
                              QStringLiteral("Ctrl+V")}));
    }

    void replacesRunOneAfterAnother() {
        // The second replace starts right after the first one's stroke,
        // while the first one's borrowed contents are on the clipboard.
        std::shared_ptr<Outcome> second;
        keyboard().onStroke = [&](Key, Qt::KeyboardModifiers) {
            pasteboard().serveRequest();
            if (!second) {
                second = startReplace(m_service, QStringLiteral("second"));
            }
        };
        auto first = startReplace(m_service, QStringLiteral("first"));
        QTRY_VERIFY_WITH_TIMEOUT(first->done && second && second->done, exchangeTimeout);
        QCOMPARE(keyboard().log.filter(QStringLiteral("+")).size(), 2);
        QCOMPARE(pasteboard().contents(), userClipboard());
    }
};

QTEST_GUILESS_MAIN(TestSelectionTranslateService)
#include "tst_selectiontranslateservice.moc"
