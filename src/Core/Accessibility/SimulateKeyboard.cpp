#include "Core/Accessibility/SimulateKeyboard.h"

#include "Platform/Input/KeyboardInjector.h"
#include "Platform/PlatformLayers.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QSet>

namespace SimulateKeyboard {

namespace {

constexpr std::chrono::milliseconds releasePollInterval{10};

} // namespace

QCoro::Task<> waitForShortcutRelease() {
    const std::shared_ptr<KeyboardInjector> keyboard = PlatformLayers::keyboard();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < shortcutReleaseTimeout.count()) {
        const KeyboardInjector::HeldKeys held = keyboard->heldKeys();
        if (!held.modifiers && !held.others) {
            break;
        }
        co_await QCoro::sleepFor(releasePollInterval);
    }
    keyboard->endKeyboardGrab();
    keyboard->releaseModifiers();
}

void paste() {
    PlatformLayers::keyboard()->postKeyStroke(KeyboardInjector::Key::V, Qt::ControlModifier);
}

bool isTerminal(const ActiveWindow::WindowClass& windowClass) {
    // WM_CLASS names of the common terminal emulators, lower-cased; most
    // others carry "term" in their name.
    static const QSet<QString> terminals{
        QStringLiteral("konsole"), QStringLiteral("kitty"), QStringLiteral("alacritty"),
        QStringLiteral("tilix"), QStringLiteral("guake"), QStringLiteral("yakuake"),
        QStringLiteral("tilda"), QStringLiteral("sakura"), QStringLiteral("urxvt"),
        QStringLiteral("rxvt"), QStringLiteral("st"), QStringLiteral("st-256color"),
        QStringLiteral("foot"), QStringLiteral("footclient"), QStringLiteral("kgx"),
        QStringLiteral("org.gnome.console"), QStringLiteral("ptyxis"),
        QStringLiteral("org.gnome.ptyxis"), QStringLiteral("com.raggesilver.blackbox"),
        QStringLiteral("contour"), QStringLiteral("hyper"), QStringLiteral("tabby"),
        QStringLiteral("ghostty"), QStringLiteral("com.mitchellh.ghostty"), QStringLiteral("rio"),
        QStringLiteral("dev.warp.warp"), QStringLiteral("mrxvt"), QStringLiteral("zutty"),
        // SSH clients type into a remote shell.
        QStringLiteral("putty")};
    for (const QString& name : {windowClass.instanceName, windowClass.className}) {
        const QString lower = name.toLower();
        if (lower.isEmpty()) {
            continue;
        }
        if (terminals.contains(lower) || lower.contains(QStringLiteral("term"))) {
            return true;
        }
    }
    return false;
}

} // namespace SimulateKeyboard
