#pragma once

#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/Clipboard/PrimarySelection.h"
#include "Platform/Input/KeyboardInjector.h"
#include "Platform/Windows/ActiveWindow.h"

#include <QStringList>

#include <functional>
#include <memory>

// A clipboard in memory that tells apart contents this process wrote from
// contents "another application" (the test) put there.
class FakePasteboard : public Pasteboard {
    Q_OBJECT

public:
    enum class Holder { nobody, thisProcess, otherApplication };

    qint64 changeCount() const override { return m_changeCount; }
    QStringList formats() const override;
    std::optional<QByteArray> data(const QString& format) const override;
    std::optional<QString> text() const override;
    QImage image() const override;
    void write(const QList<Entry>& entries) override;
    void writeText(const QString& text) override;
    void clear() override;
    bool heldByThisProcess() const override { return m_holder == Holder::thisProcess; }
    qint64 servedRequestCount() const override { return m_served; }

    // Another application takes the clipboard. unreadable: formats it
    // lists but gives no data for.
    void setForeignContents(const QList<Entry>& entries, const QStringList& unreadable = {});
    void setForeignText(const QString& text);
    // Another application pulls what this process holds (a paste).
    void serveRequest();

    const QList<Entry>& contents() const { return m_entries; }
    Holder holder() const { return m_holder; }
    // Writes and clears by this process.
    int ownWrites() const { return m_ownWrites; }

private:
    void changedBy(Holder holder);

    QList<Entry> m_entries;
    QStringList m_unreadable;
    Holder m_holder = Holder::nobody;
    qint64 m_changeCount = 0;
    qint64 m_served = 0;
    int m_ownWrites = 0;
};

// Records strokes instead of posting them; onStroke plays the application
// in front.
class FakeKeyboard : public KeyboardInjector {
public:
    Availability availability() const override;
    HeldKeys heldKeys() const override { return held; }
    void endKeyboardGrab() override { log.append(QStringLiteral("end grab")); }
    void releaseModifiers() override;
    void postKeyStroke(Key key, Qt::KeyboardModifiers modifiers) override;

    // false: the X server lacks XTest.
    bool available = true;
    // false: a desktop where no application may send keys (Wayland).
    bool desktopAllowsKeys = true;
    HeldKeys held;
    // "end grab", "release modifiers", and strokes as "Ctrl+C",
    // "Ctrl+Shift+V".
    QStringList log;
    std::function<void(Key key, Qt::KeyboardModifiers modifiers)> onStroke;
};

// The selection "another application" (the test) holds, and how its owner
// answers.
class FakePrimarySelection : public PrimarySelection {
public:
    QCoro::Task<std::optional<QString>> text(std::chrono::milliseconds timeout) override;

    // nullopt: nothing is selected.
    std::optional<QString> selected;
    // The owner answers after this long; past the reader's timeout it is
    // too late.
    std::chrono::milliseconds answerAfter{0};
    int reads = 0;
    std::chrono::milliseconds lastTimeout{0};
    // Runs when a read starts.
    std::function<void()> onRead;
};

class FakeActiveWindow : public ActiveWindow {
public:
    WindowClass windowClass() const override { return current; }
    WindowClass current;
};

// Puts the four fakes in place of the desktop's layers for one test and
// takes them out again.
class FakeDesktop {
public:
    FakeDesktop();
    ~FakeDesktop();
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    FakePasteboard& pasteboard() { return *m_pasteboard; }
    FakeKeyboard& keyboard() { return *m_keyboard; }
    FakePrimarySelection& primarySelection() { return *m_primarySelection; }
    FakeActiveWindow& activeWindow() { return *m_activeWindow; }

private:
    std::shared_ptr<FakePasteboard> m_pasteboard;
    std::shared_ptr<FakeKeyboard> m_keyboard;
    std::shared_ptr<FakePrimarySelection> m_primarySelection;
    std::shared_ptr<FakeActiveWindow> m_activeWindow;
};
