#include "Features/Selection/SelectionError.h"
#include "Features/Selection/SelectionTranslateService.h"
#include "support/FakeDesktop.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <QTimer>

Q_DECLARE_METATYPE(QList<Pasteboard::Entry>)

namespace {

using Entry = Pasteboard::Entry;
using Key = KeyboardInjector::Key;

struct Outcome {
    bool done = false;
    QString text;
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
        co_await service.replaceSelection(text);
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

    // The application in front answers a copy stroke after delayMs with
    // this text on the clipboard; a null text ignores the stroke.
    void frontAppCopies(const QString& text, int delayMs = 0) {
        keyboard().onStroke = [this, text, delayMs](Key key, Qt::KeyboardModifiers) {
            if (key != Key::C || text.isNull()) {
                return;
            }
            if (delayMs == 0) {
                pasteboard().setForeignText(text);
            } else {
                QTimer::singleShot(delayMs, m_desktop.get() ? &pasteboard() : nullptr,
                                   [this, text] { pasteboard().setForeignText(text); });
            }
        };
    }

private slots:
    void init() {
        m_desktop = std::make_unique<FakeDesktop>();
        pasteboard().setForeignContents(userClipboard());
    }
    void cleanup() { m_desktop.reset(); }

    void untrustedTouchesNothing_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("read") << false;
        QTest::newRow("replace") << true;
    }
    void untrustedTouchesNothing() {
        QFETCH(bool, replace);
        keyboard().available = false;
        const qint64 before = pasteboard().changeCount();
        auto outcome =
            replace ? startReplace(m_service, QStringLiteral("x")) : startRead(m_service);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, exchangeTimeout);
        QCOMPARE(outcome->error, SelectionError::Kind::accessibilityPermissionRequired);
        QVERIFY(keyboard().log.isEmpty());
        QCOMPARE(pasteboard().changeCount(), before);
        QCOMPARE(pasteboard().contents(), userClipboard());
    }

    void errorDescriptions() {
        QCOMPARE(SelectionError::accessibilityPermissionRequired().description(),
                 QStringLiteral("需要辅助功能权限才能读取或替换其他应用中的选中文字。"));
        QCOMPARE(SelectionError::noSelection().description(),
                 QStringLiteral("没有读取到选中的文字，请先选中文字后再试。"));
        QVERIFY(SelectionError::noSelection() == SelectionError::noSelection());
        QVERIFY(
            !(SelectionError::noSelection() == SelectionError::accessibilityPermissionRequired()));
    }

    void readsSelectionAndRestoresClipboard_data() {
        QTest::addColumn<QString>("copied");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("at the first attempt")
            << QStringLiteral("hello") << 0 << QStringLiteral("hello");
        QTest::newRow("at a later attempt")
            << QStringLiteral("later") << 150 << QStringLiteral("later");
        QTest::newRow("trimmed") << QStringLiteral("  \t selected words \n") << 0
                                 << QStringLiteral("selected words");
        QTest::newRow("unicode spaces trimmed")
            << QStringLiteral("\u3000选中的文字\u00a0\n") << 0 << QStringLiteral("选中的文字");
    }
    void readsSelectionAndRestoresClipboard() {
        QFETCH(QString, copied);
        QFETCH(int, delayMs);
        QFETCH(QString, expected);
        frontAppCopies(copied, delayMs);
        const qint64 before = pasteboard().changeCount();

        auto outcome = startRead(m_service);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, exchangeTimeout);
        QCOMPARE(outcome->error, std::nullopt);
        QCOMPARE(outcome->text, expected);
        QCOMPARE(keyboard().log.filter(QStringLiteral("+")), QStringList{QStringLiteral("Ctrl+C")});
        // The same formats with the same bytes; only the count moved on.
        QCOMPARE(pasteboard().contents(), userClipboard());
        QVERIFY(pasteboard().changeCount() > before);
    }

    void noSelection_data() {
        QTest::addColumn<QList<Entry>>("copy"); // empty: the stroke is ignored
        QTest::addColumn<bool>("restores");
        QTest::newRow("copy ignored") << QList<Entry>{} << false;
        QTest::newRow("blank selection")
            << QList<Entry>{{QStringLiteral("text/plain"), QByteArrayLiteral(" \n\t \n")}} << true;
        QTest::newRow("no text, only an image")
            << QList<Entry>{{QStringLiteral("image/png"), QByteArrayLiteral("\x89PNG...")}} << true;
    }
    void noSelection() {
        QFETCH(QList<Entry>, copy);
        QFETCH(bool, restores);
        keyboard().onStroke = [this, copy](Key, Qt::KeyboardModifiers) {
            if (!copy.isEmpty()) {
                pasteboard().setForeignContents(copy);
            }
        };
        auto outcome = startRead(m_service);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, exchangeTimeout);
        QCOMPARE(outcome->error, SelectionError::Kind::noSelection);
        QCOMPARE(pasteboard().contents(), userClipboard());
        // Untouched contents are left with their owner.
        QCOMPARE(pasteboard().ownWrites(), restores ? 1 : 0);
    }

    void emptyClipboardStaysEmpty() {
        pasteboard().setForeignContents({});
        frontAppCopies(QStringLiteral("selection"));
        auto read = startRead(m_service);
        QTRY_VERIFY_WITH_TIMEOUT(read->done, exchangeTimeout);
        QCOMPARE(read->text, QStringLiteral("selection"));
        QVERIFY(pasteboard().contents().isEmpty());
        QCOMPARE(pasteboard().holder(), FakePasteboard::Holder::nobody);

        keyboard().onStroke = [this](Key, Qt::KeyboardModifiers) {
            pasteboard().serveRequest();
        };
        auto replace = startReplace(m_service, QStringLiteral("translation"));
        QTRY_VERIFY_WITH_TIMEOUT(replace->done, exchangeTimeout);
        QVERIFY(pasteboard().contents().isEmpty());
        QCOMPARE(pasteboard().holder(), FakePasteboard::Holder::nobody);
    }

    void unreadableFormatIsMissingAfterwards() {
        pasteboard().setForeignContents(userClipboard(), {QStringLiteral("application/x-lazy")});
        frontAppCopies(QStringLiteral("selection"));
        auto outcome = startRead(m_service);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, exchangeTimeout);
        QCOMPARE(pasteboard().contents(), userClipboard());
        QVERIFY(!pasteboard().formats().contains(QStringLiteral("application/x-lazy")));
    }

    void contentsWrittenMeanwhileStay_data() {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("byThisProcess");
        QTest::newRow("replace, another application copies") << true << false;
        QTest::newRow("replace, this process copies") << true << true;
        QTest::newRow("failed read, this process copies") << false << true;
    }
    void contentsWrittenMeanwhileStay() {
        QFETCH(bool, replace);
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
        auto outcome =
            replace ? startReplace(m_service, QStringLiteral("translation")) : startRead(m_service);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, exchangeTimeout);
        QCOMPARE(pasteboard().text(), std::optional<QString>(QStringLiteral("newer")));
    }

    void copyInOwnWindowCounts() {
        // The selection is in one of our own windows: the copy is ours too.
        m_desktop->activeWindow().ours = true;
        keyboard().onStroke = [this](Key, Qt::KeyboardModifiers) {
            pasteboard().writeText(QStringLiteral("our own text"));
        };
        auto outcome = startRead(m_service);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, exchangeTimeout);
        QCOMPARE(outcome->text, QStringLiteral("our own text"));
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
        keyboard().onStroke = [&, serveAfterMs](Key key, Qt::KeyboardModifiers) {
            if (key != Key::V || serveAfterMs < 0) {
                return;
            }
            // The other application pulls the text when it handles the
            // stroke, which may be well after the stroke was sent.
            QTimer::singleShot(serveAfterMs, &pasteboard(), [&] {
                pasted = pasteboard().text();
                pasteboard().serveRequest();
            });
        };
        auto outcome = startReplace(m_service, QStringLiteral("译文"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, exchangeTimeout);
        QCOMPARE(outcome->error, std::nullopt);
        QCOMPARE(keyboard().log.filter(QStringLiteral("+")), QStringList{QStringLiteral("Ctrl+V")});
        if (serveAfterMs >= 0) {
            QCOMPARE(pasted, std::optional<QString>(QStringLiteral("译文")));
        }
        QCOMPARE(pasteboard().contents(), userClipboard());
    }

    void terminalsGetShiftedStrokes_data() {
        QTest::addColumn<QString>("instanceName");
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("text editor") << QStringLiteral("gedit") << QStringLiteral("Gedit") << false;
        QTest::newRow("browser") << QStringLiteral("Navigator") << QStringLiteral("firefox")
                                 << false;
        QTest::newRow("unknown window") << QString() << QString() << false;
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
    }
    void terminalsGetShiftedStrokes() {
        QFETCH(QString, instanceName);
        QFETCH(QString, className);
        QFETCH(bool, terminal);
        m_desktop->activeWindow().current = {instanceName, className};
        keyboard().onStroke = [this](Key key, Qt::KeyboardModifiers) {
            if (key == Key::C) {
                pasteboard().setForeignText(QStringLiteral("sel"));
            } else {
                pasteboard().serveRequest();
            }
        };
        auto read = startRead(m_service);
        QTRY_VERIFY_WITH_TIMEOUT(read->done, exchangeTimeout);
        auto replace = startReplace(m_service, QStringLiteral("t"));
        QTRY_VERIFY_WITH_TIMEOUT(replace->done, exchangeTimeout);
        const QStringList expected =
            terminal ? QStringList{QStringLiteral("Ctrl+Shift+C"), QStringLiteral("Ctrl+Shift+V")}
                     : QStringList{QStringLiteral("Ctrl+C"), QStringLiteral("Ctrl+V")};
        QCOMPARE(keyboard().log.filter(QStringLiteral("+")), expected);
    }

    void strokesWaitForTheShortcutKeys_data() {
        QTest::addColumn<int>("keyUpAfterMs");
        QTest::addColumn<int>("modifiersUpAfterMs"); // -1: held until forced
        QTest::newRow("user lets go of everything") << 150 << 250;
        QTest::newRow("user keeps holding the modifiers") << 150 << -1;
    }
    void strokesWaitForTheShortcutKeys() {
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
            pasteboard().setForeignText(QStringLiteral("sel"));
        };
        auto outcome = startRead(m_service);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, exchangeTimeout);
        QCOMPARE(outcome->text, QStringLiteral("sel"));
        QVERIFY(!heldAtStroke.others);
        QVERIFY(!heldAtStroke.modifiers);
        QCOMPARE(keyboard().log,
                 (QStringList{QStringLiteral("end grab"), QStringLiteral("release modifiers"),
                              QStringLiteral("Ctrl+C")}));
    }

    void exchangesRunOneAfterAnother_data() {
        QTest::addColumn<bool>("firstReplaces");
        QTest::newRow("read while a read runs") << false;
        QTest::newRow("read while a replace runs") << true;
    }
    void exchangesRunOneAfterAnother() {
        QFETCH(bool, firstReplaces);
        // The second exchange starts right after the first one's stroke,
        // while the first one's borrowed contents are on the clipboard.
        std::shared_ptr<Outcome> second;
        keyboard().onStroke = [&](Key key, Qt::KeyboardModifiers) {
            if (key == Key::C) {
                pasteboard().setForeignText(QStringLiteral("selection"));
            } else {
                pasteboard().serveRequest();
            }
            if (!second) {
                second = startRead(m_service);
            }
        };
        auto first = firstReplaces ? startReplace(m_service, QStringLiteral("translation"))
                                   : startRead(m_service);
        QTRY_VERIFY_WITH_TIMEOUT(first->done && second && second->done, exchangeTimeout);
        QCOMPARE(second->text, QStringLiteral("selection"));
        QCOMPARE(pasteboard().contents(), userClipboard());
    }
};

QTEST_GUILESS_MAIN(TestSelectionTranslateService)
#include "tst_selectiontranslateservice.moc"
