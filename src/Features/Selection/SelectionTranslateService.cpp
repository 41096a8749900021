#include "Features/Selection/SelectionTranslateService.h"

#include "Core/Accessibility/AccessibilityTrust.h"
#include "Core/Accessibility/SimulateKeyboard.h"
#include "Core/Async/Mutex.h"
#include "Core/Clipboard/PasteboardSnapshot.h"
#include "Core/TextUtilities.h"
#include "Features/Selection/SelectionError.h"
#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/PlatformLayers.h"
#include "Platform/Windows/ActiveWindow.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

namespace {

constexpr std::chrono::milliseconds servedPollInterval{10};

Async::Mutex& exchangeLock() {
    static Async::Mutex lock;
    return lock;
}

void ensureTrusted() {
    if (!AccessibilityTrust::isProcessTrusted()) {
        throw SelectionError::accessibilityPermissionRequired();
    }
}

} // namespace

QCoro::Task<QString> SelectionTranslateService::selectedText() {
    ensureTrusted();
    const Async::Mutex::Guard exchange = co_await exchangeLock().lock();
    co_await SimulateKeyboard::waitForShortcutRelease();

    const std::shared_ptr<Pasteboard> pasteboard = PlatformLayers::pasteboard();
    const PasteboardSnapshot snapshot(*pasteboard);
    const qint64 before = pasteboard->changeCount();
    // Contents this process writes meanwhile (a recognition, a copy button)
    // are not the copy, unless the copy goes to a window of our own.
    const bool copyIsOurs = PlatformLayers::activeWindow()->isThisProcess();
    const auto isTheCopy = [&] {
        return pasteboard->changeCount() != before &&
               (copyIsOurs || !pasteboard->heldByThisProcess());
    };
    SimulateKeyboard::copy();

    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        co_await QCoro::sleepFor(readAttemptInterval);
        if (!isTheCopy()) {
            continue;
        }
        const std::optional<QString> copied = pasteboard->text();
        if (!copied) {
            continue;
        }
        const QString text = TextUtilities::trimmed(*copied);
        if (text.isEmpty()) {
            continue;
        }
        snapshot.restore(*pasteboard);
        co_return text;
    }
    // Unchanged contents are still the user's own, and newer ones of this
    // process must stay: only the copy is undone.
    if (isTheCopy()) {
        snapshot.restore(*pasteboard);
    }
    throw SelectionError::noSelection();
}

QCoro::Task<> SelectionTranslateService::replaceSelection(QString text) {
    ensureTrusted();
    const Async::Mutex::Guard exchange = co_await exchangeLock().lock();
    co_await SimulateKeyboard::waitForShortcutRelease();

    const std::shared_ptr<Pasteboard> pasteboard = PlatformLayers::pasteboard();
    const PasteboardSnapshot snapshot(*pasteboard);
    pasteboard->writeText(text);
    const qint64 written = pasteboard->changeCount();

    co_await QCoro::sleepFor(beforePaste);
    const qint64 servedBefore = pasteboard->servedRequestCount();
    SimulateKeyboard::paste();
    QElapsedTimer sincePaste;
    sincePaste.start();
    co_await QCoro::sleepFor(afterPaste);
    while (pasteboard->changeCount() == written &&
           pasteboard->servedRequestCount() == servedBefore &&
           sincePaste.elapsed() < pasteServedTimeout.count()) {
        co_await QCoro::sleepFor(servedPollInterval);
    }
    // Written back only while the clipboard still holds the translation:
    // whatever replaced it since is newer than the user's old contents.
    if (pasteboard->changeCount() == written) {
        snapshot.restore(*pasteboard);
    }
}
