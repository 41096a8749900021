// The selection exchange against a real Qt text field in another process,
// on an X server of the test's own: the selection read from PRIMARY, the
// paste through XTest and the clipboard's X selection, and the global
// shortcut grabbed by the application's shortcut backend, still held when
// the exchange starts.
#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTest>
#include <QTimer>

#ifndef Q_MOC_RUN // moc cannot parse the standard library's concepts
#include "Core/Accessibility/AccessibilityTrust.h"
#include "Core/Accessibility/SimulateKeyboard.h"
#include "Features/Selection/SelectionError.h"
#include "Features/Selection/SelectionTranslateService.h"
#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/GlobalShortcuts/GlobalShortcutBackend.h"
#include "Platform/Input/KeyboardInjector.h"
#include "Platform/PlatformLayers.h"
#include "Platform/Windows/ActiveWindow.h"

#include "support/PrivateXServer.h"
#include "support/TextField.h"
#include "support/XTestClient.h"

#include <QCoro/QCoroTask>
#endif

#include <xcb/xcb.h>

#include <functional>

namespace {

constexpr int replyTimeout = 15000;

using Formats = TextField::Formats;

QByteArray unstableMarker() {
    return QByteArrayLiteral("\0unstable\0");
}

// The clipboard as this process reads it over X, through the same layer
// the exchange's snapshot uses.
Formats clipboardSeenHere() {
    const std::shared_ptr<Pasteboard> pasteboard = PlatformLayers::pasteboard();
    Formats formats;
    const QStringList offered = pasteboard->formats();
    for (const QString& format : offered) {
        if (const std::optional<QByteArray> data = pasteboard->data(format)) {
            formats.insert(format, *data);
        }
    }
    return formats;
}

// The clipboard as seen here, read twice: an owner may encode a format
// differently at each request (Qt's ICO writer leaves padding
// uninitialised), and such formats can only be compared by presence.
Formats stableClipboardSeenHere() {
    Formats first = clipboardSeenHere();
    const Formats second = clipboardSeenHere();
    for (auto it = first.begin(); it != first.end(); ++it) {
        if (second.value(it.key()) != it.value()) {
            it.value() = unstableMarker();
        }
    }
    return first;
}

// after holds the same formats as before, with the same bytes wherever
// the owner's encoding is stable.
bool sameClipboard(const Formats& before, const std::optional<Formats>& after) {
    if (!after || before.keys() != after->keys()) {
        qWarning() << "formats before:" << before.keys()
                   << "after:" << (after ? after->keys() : QStringList{});
        return false;
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
        const QByteArray& now = after->value(it.key());
        if (it.value() == unstableMarker() || it.value() == now) {
            continue;
        }
        // An image encoding with uninitialised padding may still have read
        // the same twice: the picture it holds must be the same.
        const QImage was = QImage::fromData(it.value());
        if (it.key().startsWith(QLatin1String("image/")) && !was.isNull() &&
            was == QImage::fromData(now)) {
            continue;
        }
        qWarning() << "bytes differ for" << it.key();
        return false;
    }
    return true;
}

// The selection shortcut bound through the application's own X11 backend,
// as Super+Shift+F9. Pressing it activates the passive grab, so until F9
// is released X11 sends every key, synthetic ones too, to this process.
class GrabbedShortcut {
public:
    explicit GrabbedShortcut(std::function<void()> onPress)
        : m_backend(makeX11ShortcutBackend()) {
        if (!m_backend) {
            return;
        }
        QObject::connect(m_backend.get(), &GlobalShortcutBackend::activated, m_backend.get(),
                         [this, onPress](const QString&) {
                             if (!m_fired) {
                                 m_fired = true;
                                 onPress();
                             }
                         });
        m_backend->bind(QStringLiteral("selectionTranslate"),
                        KeyboardShortcut(Qt::Key_F9, Qt::MetaModifier | Qt::ShiftModifier));
    }
    ~GrabbedShortcut() {
        releaseKey();
        releaseModifiers();
    }
    GrabbedShortcut(const GrabbedShortcut&) = delete;
    GrabbedShortcut& operator=(const GrabbedShortcut&) = delete;

    bool usable() {
        return m_backend && m_keyboard.isOpen() &&
               m_backend->state(QStringLiteral("selectionTranslate")) ==
                   GlobalShortcutBackend::State::bound;
    }

    void press() {
        m_keyboard.keyDown(XTestClient::superL);
        m_keyboard.keyDown(XTestClient::shiftL);
        m_keyboard.keyDown(f9);
    }
    void releaseKey() { m_keyboard.keyUp(f9); }
    void releaseModifiers() {
        m_keyboard.keyUp(XTestClient::shiftL);
        m_keyboard.keyUp(XTestClient::superL);
    }

private:
    static constexpr uint32_t f9 = 0xffc6;

    std::shared_ptr<GlobalShortcutBackend> m_backend;
    XTestClient m_keyboard; // the user's keyboard: another client
    bool m_fired = false;
};

// Another client that takes the primary selection and then never answers
// a request for it (a hung application).
class SilentSelectionOwner {
public:
    SilentSelectionOwner()
        : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection) != 0) {
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_connection, m_window, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
        auto* owner = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, XCB_ATOM_PRIMARY), nullptr);
        m_owns = owner != nullptr && owner->owner == m_window;
        std::free(owner);
    }
    ~SilentSelectionOwner() { xcb_disconnect(m_connection); }
    SilentSelectionOwner(const SilentSelectionOwner&) = delete;
    SilentSelectionOwner& operator=(const SilentSelectionOwner&) = delete;

    bool ownsSelection() const { return m_owns; }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
    bool m_owns = false;
};

using ReplaceOutcome = SelectionTranslateService::ReplaceOutcome;

struct Outcome {
    bool done = false;
    QString text;
    std::optional<ReplaceOutcome> replaced;
    std::optional<SelectionError::Kind> error;
};

QCoro::Task<> readInto(SelectionTranslateService* service, std::shared_ptr<Outcome> outcome) {
    try {
        outcome->text = co_await service->selectedText();
    } catch (const SelectionError& error) {
        outcome->error = error.kind();
    }
    outcome->done = true;
}

QCoro::Task<> replaceInto(SelectionTranslateService* service, QString text,
                          std::shared_ptr<Outcome> outcome) {
    try {
        outcome->replaced = co_await service->replaceSelection(text);
    } catch (const SelectionError& error) {
        outcome->error = error.kind();
    }
    outcome->done = true;
}

// What the user had copied: several formats, one of them binary.
Formats richClipboard() {
    QByteArray binary;
    for (int i = 0; i < 256; ++i) {
        binary.append(char(i));
    }
    return {{QStringLiteral("text/plain"), QByteArrayLiteral("the user's own text")},
            {QStringLiteral("text/html"), QByteArrayLiteral("<b>the user's</b> own text")},
            {QStringLiteral("application/x-zelto-test"), binary}};
}

const QString fieldText = QStringLiteral("before   selected words  after");
constexpr int selectionStart = 6;   // "  selected words " with its spaces
constexpr int selectionLength = 17; // (the field's last spaces stay out)

enum class Trigger { directCall, shortcutLetGo, shortcutModifiersKept };

} // namespace

Q_DECLARE_METATYPE(Trigger)

class TestSelectionX11 : public QObject {
    Q_OBJECT

    SelectionTranslateService m_service;

    // Runs the exchange as the trigger says and waits for it to end.
    std::shared_ptr<Outcome> runExchange(Trigger trigger, std::optional<QString> replacement) {
        auto outcome = std::make_shared<Outcome>();
        const auto start = [this, outcome, replacement] {
            if (replacement) {
                replaceInto(&m_service, *replacement, outcome);
            } else {
                readInto(&m_service, outcome);
            }
        };
        if (trigger == Trigger::directCall) {
            start();
            [&] {
                QTRY_VERIFY_WITH_TIMEOUT(outcome->done, replyTimeout);
            }();
            return outcome;
        }
        bool keyDownAtStart = false;
        GrabbedShortcut shortcut([&, start] {
            keyDownAtStart = PlatformLayers::keyboard()->heldKeys().others;
            start();
        });
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(shortcut.usable(), replyTimeout);
        }();
        if (!shortcut.usable()) {
            return outcome;
        }
        shortcut.press();
        // The user lets go of the key, and maybe of the modifiers, only
        // after the exchange has started.
        QTest::qWait(250);
        shortcut.releaseKey();
        if (trigger == Trigger::shortcutLetGo) {
            QTest::qWait(150);
            shortcut.releaseModifiers();
        }
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(outcome->done, replyTimeout);
        }();
        [&] {
            QVERIFY2(keyDownAtStart, "the exchange started after the shortcut was let go");
        }();
        return outcome;
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(AccessibilityTrust::isProcessTrusted(), "the X server has no XTest");
    }

    // The selection comes from PRIMARY: no key reaches the window (in a
    // terminal a copy key interrupts the running program) and the
    // clipboard is the user's throughout.
    void readsSelection_data() {
        QTest::addColumn<Trigger>("trigger");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("direct call") << Trigger::directCall << false;
        QTest::newRow("shortcut held, then let go") << Trigger::shortcutLetGo << false;
        QTest::newRow("terminal, direct call") << Trigger::directCall << true;
        QTest::newRow("terminal, shortcut held") << Trigger::shortcutLetGo << true;
    }
    void readsSelection() {
        QFETCH(Trigger, trigger);
        QFETCH(bool, terminal);
        TextField field(terminal ? QStringList{QStringLiteral("-name"), QStringLiteral("xterm"),
                                               QStringLiteral("--terminal")}
                                 : QStringList{});
        QVERIFY(field.setClipboard(richClipboard()));
        QVERIFY(field.show(fieldText, selectionStart, selectionLength));
        if (terminal) {
            QVERIFY(SimulateKeyboard::isTerminal(PlatformLayers::activeWindow()->windowClass()));
        }
        const Formats before = stableClipboardSeenHere();
        QVERIFY(before.contains(QStringLiteral("application/x-zelto-test")));
        const qint64 changesBefore = PlatformLayers::pasteboard()->changeCount();

        const auto outcome = runExchange(trigger, std::nullopt);
        QVERIFY(outcome->done);
        QCOMPARE(outcome->error, std::nullopt);
        QCOMPARE(outcome->text, QStringLiteral("selected words"));
        QCOMPARE(field.keys(), 0);
        QCOMPARE(field.text(), std::optional<QString>(fieldText));
        QCOMPARE(PlatformLayers::pasteboard()->changeCount(), changesBefore);
        QVERIFY(sameClipboard(before, field.clipboard()));
    }

    // Who holds the selection and what they answer.
    void selectionOwners_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("expected"); // null: noSelection
        QTest::newRow("nobody") << "nobody" << QString();
        QTest::newRow("only spaces") << "spaces" << QString();
        // Long enough for an owner to send it in pieces (an incremental
        // transfer).
        QTest::newRow("a long selection") << "long" << QStringLiteral("选中文字 ").repeated(200000);
        QTest::newRow("this process") << "ours" << QStringLiteral("our own words");
    }
    void selectionOwners() {
        QFETCH(QString, owner);
        QFETCH(QString, expected);
        TextField field;
        QVERIFY(field.setClipboard(richClipboard()));
        QVERIFY(field.show(fieldText, -1, 0));
        if (owner == QLatin1String("nobody")) {
            QGuiApplication::clipboard()->setText(QStringLiteral("x"), QClipboard::Selection);
            QGuiApplication::clipboard()->clear(QClipboard::Selection);
        } else if (owner == QLatin1String("spaces")) {
            QVERIFY(field.setPrimary(QStringLiteral(" \n\t ")));
        } else if (owner == QLatin1String("long")) {
            QVERIFY(field.setPrimary(QStringLiteral("选中文字 "), 200000));
            expected = expected.trimmed();
        } else {
            QGuiApplication::clipboard()->setText(QStringLiteral("  our own words\n"),
                                                  QClipboard::Selection);
        }
        const Formats before = stableClipboardSeenHere();

        const auto outcome = runExchange(Trigger::directCall, std::nullopt);
        QVERIFY(outcome->done);
        if (expected.isNull()) {
            QCOMPARE(outcome->error, SelectionError::Kind::noSelection);
        } else {
            QCOMPARE(outcome->error, std::nullopt);
            QCOMPARE(outcome->text.size(), expected.size());
            QCOMPARE(outcome->text, expected);
        }
        QVERIFY(sameClipboard(before, field.clipboard()));
    }

    // An owner that never answers costs the reader a second at most, and
    // the application goes on meanwhile.
    void silentOwnerDoesNotHangTheApplication() {
        SilentSelectionOwner silent;
        QVERIFY(silent.ownsSelection());
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(20);
        auto outcome = std::make_shared<Outcome>();
        readInto(&m_service, outcome);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, replyTimeout);
        ticker.stop();
        QCOMPARE(outcome->error, SelectionError::Kind::noSelection);
        // The reader waited for the owner; the event loop kept running.
        QVERIFY2(ticks >= 10, qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
    }

    void replacesSelection_data() {
        QTest::addColumn<Trigger>("trigger");
        QTest::newRow("direct call") << Trigger::directCall;
        QTest::newRow("shortcut held, then let go") << Trigger::shortcutLetGo;
        QTest::newRow("shortcut modifiers kept down") << Trigger::shortcutModifiersKept;
    }
    void replacesSelection() {
        QFETCH(Trigger, trigger);
        TextField field;
        QVERIFY(field.setClipboard(richClipboard()));
        QVERIFY(field.show(fieldText, selectionStart, selectionLength));
        const Formats before = stableClipboardSeenHere();

        const auto outcome = runExchange(trigger, QStringLiteral("译文 translation"));
        QVERIFY(outcome->done);
        QCOMPARE(outcome->error, std::nullopt);
        QCOMPARE(outcome->replaced, ReplaceOutcome::pasted);
        QString expected = fieldText;
        expected.replace(selectionStart, selectionLength, QStringLiteral("译文 translation"));
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), std::optional<QString>(expected), replyTimeout);
        QVERIFY(sameClipboard(before, field.clipboard()));
    }

    // A terminal in front gets no key at all: the translation waits on
    // the clipboard instead.
    void replaceInATerminalCopiesInstead() {
        TextField terminal(
            {QStringLiteral("-name"), QStringLiteral("xterm"), QStringLiteral("--terminal")});
        QVERIFY(terminal.setClipboard(richClipboard()));
        QVERIFY(terminal.show(fieldText, selectionStart, selectionLength));

        const auto outcome = runExchange(Trigger::shortcutLetGo, QStringLiteral("ls -la\n"));
        QVERIFY(outcome->done);
        QCOMPARE(outcome->error, std::nullopt);
        QCOMPARE(outcome->replaced, ReplaceOutcome::copiedForTerminal);
        QTest::qWait(300);
        QCOMPARE(terminal.keys(), 0);
        QCOMPARE(terminal.text(), std::optional<QString>(fieldText));
        const std::optional<Formats> clipboard = terminal.clipboard();
        QVERIFY(clipboard.has_value());
        QCOMPARE(clipboard->value(QStringLiteral("text/plain")), QByteArrayLiteral("ls -la\n"));
    }

    void clipboardKinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("image") << QStringLiteral("image");
        QTest::newRow("empty") << QStringLiteral("empty");
    }
    void clipboardKinds() {
        QFETCH(QString, kind);
        TextField field;
        QVERIFY(kind == QStringLiteral("image") ? field.setClipboardImage()
                                                : field.setClipboard({}));
        QVERIFY(field.show(fieldText, selectionStart, selectionLength));
        const Formats before = stableClipboardSeenHere();
        QCOMPARE(before.isEmpty(), kind == QStringLiteral("empty"));

        const auto outcome = runExchange(Trigger::directCall, QStringLiteral("x"));
        QVERIFY(outcome->done);
        QCOMPARE(outcome->error, std::nullopt);
        QVERIFY(sameClipboard(before, field.clipboard()));
    }
};

// Keys typed and grabbed here must not meet those of other tests.
ZELTO_PRIVATE_X_TEST_MAIN(TestSelectionX11)
#include "tst_selection_x11.moc"
