#include "Features/Selection/SelectionTranslateService.h"

#include "Core/Accessibility/SimulateKeyboard.h"
#include "Core/Async/Mutex.h"
#include "Core/Clipboard/PasteboardSnapshot.h"
#include "Core/TextUtilities.h"
#include "Features/Selection/SelectionError.h"
#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/Clipboard/PrimarySelection.h"
#include "Platform/Input/KeyboardInjector.h"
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

} // namespace

QCoro::Task<QString> SelectionTranslateService::selectedText() {
    const std::optional<QString> selected =
        co_await PlatformLayers::primarySelection()->text(readTimeout);
    const QString text = selected ? TextUtilities::trimmed(*selected) : QString();
    if (text.isEmpty()) {
        throw SelectionError::noSelection();
    }
    co_return text;
}

void SelectionTranslateService::ensureCanPaste() const {
    switch (PlatformLayers::keyboard()->availability()) {
    case KeyboardInjector::Availability::available:
        return;
    case KeyboardInjector::Availability::refused:
        throw SelectionError::accessibilityPermissionRequired();
    case KeyboardInjector::Availability::unsupported:
        throw SelectionError::replaceUnsupported();
    }
}

QCoro::Task<SelectionTranslateService::ReplaceOutcome>
SelectionTranslateService::replaceSelection(QString text) {
    ensureCanPaste();
    const Async::Mutex::Guard exchange = co_await exchangeLock().lock();
    co_await SimulateKeyboard::waitForShortcutRelease();

    const std::shared_ptr<Pasteboard> pasteboard = PlatformLayers::pasteboard();
    // Decided once the keys are let go, for the window that would take the
    // stroke.
    if (SimulateKeyboard::isTerminal(PlatformLayers::activeWindow()->windowClass())) {
        pasteboard->writeText(text);
        co_return ReplaceOutcome::copiedForTerminal;
    }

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
    co_return ReplaceOutcome::pasted;
}
