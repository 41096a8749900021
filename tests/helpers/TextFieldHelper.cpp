// A second process with a real Qt text field, driven by the selection test
// through one JSON command per line on stdin; it answers with one JSON
// event per line on stdout.
//
//   {"cmd":"show","text":"…","selectionStart":3,"selectionLength":5}  → {"event":"ready"}
//      (the selection is published as the primary selection, as a mouse
//      selection is)
//   {"cmd":"setPrimary","text":"…","repeat":N} → {"event":"primarySet"}
//      (the text N times as the primary selection, the field untouched)
//   {"cmd":"setClipboard","formats":{"text/plain":"<base64>",…}}       → {"event":"clipboardSet"}
//      (no formats: clears the clipboard)
//   {"cmd":"setClipboardImage"} → {"event":"clipboardSet"} (a small test pattern)
//   {"cmd":"readClipboard"} → {"event":"clipboard","formats":{…}} (as this process sees it)
//   {"cmd":"state"}         → {"event":"state","text":"…","selectedText":"…","keys":N}
//      (keys: the presses of other keys than modifiers the field has
//      received; a held shortcut's modifiers reach it as they would any
//      window)
//   {"cmd":"quit"}
//
// With --terminal it behaves like a terminal emulator: Ctrl+C and Ctrl+V do
// nothing (they would interrupt the program there), Ctrl+Shift+C and
// Ctrl+Shift+V copy and paste. Start it with "-name <instance>" to choose
// its WM_CLASS instance name.
#include "Platform/Clipboard/Pasteboard.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <unistd.h>

#include <cstdio>

namespace {

void emitEvent(const QJsonObject& event) {
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

class TerminalKeys : public QObject {
public:
    explicit TerminalKeys(QLineEdit* field)
        : QObject(field)
        , m_field(field) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) &&
            (key->key() == Qt::Key_C || key->key() == Qt::Key_V)) {
            if (event->type() == QEvent::KeyPress) {
                key->key() == Qt::Key_C ? m_field->copy() : m_field->paste();
            }
            event->accept();
            return true;
        }
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste)) {
            event->accept();
            return true; // a terminal sends these to the program instead
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit* m_field;
};

class KeyCounter : public QObject {
public:
    using QObject::QObject;
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Shift:
            case Qt::Key_Control:
            case Qt::Key_Meta:
            case Qt::Key_Alt:
            case Qt::Key_Super_L:
            case Qt::Key_Super_R:
                break;
            default:
                ++presses;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

class Helper : public QObject {
public:
    explicit Helper(bool terminal)
        : m_stdin(STDIN_FILENO, QSocketNotifier::Read) {
        m_window.setWindowTitle(QStringLiteral("Zelto test text field"));
        auto* layout = new QVBoxLayout(&m_window);
        m_field = new QLineEdit(&m_window);
        layout->addWidget(m_field);
        m_window.resize(420, 80);
        if (terminal) {
            m_field->installEventFilter(new TerminalKeys(m_field));
        }
        // Installed last, so it sees every key first.
        m_keys = new KeyCounter(m_field);
        m_field->installEventFilter(m_keys);
        m_pasteboard = makeQtPasteboard();
        connect(&m_stdin, &QSocketNotifier::activated, this, &Helper::readInput);
        connect(&m_readyPoll, &QTimer::timeout, this, &Helper::checkReady);
        m_readyPoll.setInterval(20);
    }

private:
    void readInput() {
        char chunk[4096];
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count <= 0) {
            QCoreApplication::quit(); // the test went away
            return;
        }
        m_buffer.append(chunk, count);
        qsizetype end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            handle(QJsonDocument::fromJson(line).object());
        }
    }

    void handle(const QJsonObject& command) {
        const QString name = command.value(QStringLiteral("cmd")).toString();
        if (name == QStringLiteral("show")) {
            m_field->setText(command.value(QStringLiteral("text")).toString());
            const int start = command.value(QStringLiteral("selectionStart")).toInt(-1);
            const int length = command.value(QStringLiteral("selectionLength")).toInt();
            if (start >= 0 && length > 0) {
                m_field->setSelection(start, length);
                QGuiApplication::clipboard()->setText(m_field->selectedText(),
                                                      QClipboard::Selection);
            } else {
                m_field->deselect();
                m_field->end(false);
            }
            m_window.show();
            m_window.activateWindow();
            m_field->setFocus();
            m_readyPoll.start();
        } else if (name == QStringLiteral("setClipboard")) {
            const QJsonObject formats = command.value(QStringLiteral("formats")).toObject();
            if (formats.isEmpty()) {
                QGuiApplication::clipboard()->clear();
            } else {
                auto* contents = new QMimeData;
                for (auto it = formats.begin(); it != formats.end(); ++it) {
                    contents->setData(it.key(),
                                      QByteArray::fromBase64(it.value().toString().toLatin1()));
                }
                QGuiApplication::clipboard()->setMimeData(contents);
            }
            emitEvent({{QStringLiteral("event"), QStringLiteral("clipboardSet")}});
        } else if (name == QStringLiteral("setPrimary")) {
            QGuiApplication::clipboard()->setText(
                command.value(QStringLiteral("text"))
                    .toString()
                    .repeated(command.value(QStringLiteral("repeat")).toInt(1)),
                QClipboard::Selection);
            emitEvent({{QStringLiteral("event"), QStringLiteral("primarySet")}});
        } else if (name == QStringLiteral("setClipboardImage")) {
            QImage image(48, 32, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    image.setPixel(x, y, qRgb(x * 5, y * 7, (x + y) * 3));
                }
            }
            QGuiApplication::clipboard()->setImage(image);
            emitEvent({{QStringLiteral("event"), QStringLiteral("clipboardSet")}});
        } else if (name == QStringLiteral("readClipboard")) {
            QJsonObject formats;
            const QStringList offered = m_pasteboard->formats();
            for (const QString& format : offered) {
                if (const std::optional<QByteArray> data = m_pasteboard->data(format)) {
                    formats.insert(format, QString::fromLatin1(data->toBase64()));
                }
            }
            emitEvent({{QStringLiteral("event"), QStringLiteral("clipboard")},
                       {QStringLiteral("formats"), formats}});
        } else if (name == QStringLiteral("state")) {
            emitEvent({{QStringLiteral("event"), QStringLiteral("state")},
                       {QStringLiteral("text"), m_field->text()},
                       {QStringLiteral("selectedText"), m_field->selectedText()},
                       {QStringLiteral("keys"), m_keys->presses}});
        } else if (name == QStringLiteral("quit")) {
            QCoreApplication::quit();
        }
    }

    void checkReady() {
        if (!m_window.isActiveWindow() || !m_field->hasFocus()) {
            // Without a window manager the focus is given by hand.
            m_window.activateWindow();
            m_field->setFocus();
            return;
        }
        m_readyPoll.stop();
        emitEvent({{QStringLiteral("event"), QStringLiteral("ready")}});
    }

    QWidget m_window;
    QLineEdit* m_field = nullptr;
    KeyCounter* m_keys = nullptr;
    std::shared_ptr<Pasteboard> m_pasteboard;
    QSocketNotifier m_stdin;
    QByteArray m_buffer;
    QTimer m_readyPoll;
};

} // namespace

int main(int argc, char* argv[]) {
    bool terminal = false;
    for (int i = 1; i < argc; ++i) {
        terminal = terminal || QByteArray(argv[i]) == "--terminal";
    }
    QApplication app(argc, argv);
    if (terminal) {
        QApplication::setApplicationName(QStringLiteral("Gnome-terminal"));
    }
    Helper helper(terminal);
    return app.exec();
}
