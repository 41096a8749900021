#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// The text the user has selected in any application, as the desktop
// publishes it without a copy (X11's PRIMARY selection, Wayland's primary
// selection). Reading it sends no key and leaves the clipboard alone.
// Called on the main thread.
class PrimarySelection {
public:
    virtual ~PrimarySelection();

    // The selection's text; nullopt when nothing is selected, when the
    // selection holds no text, or when its owner has not answered within
    // the timeout. The wait never stalls the main thread's event loop, so
    // a selection this process owns is answered too.
    virtual QCoro::Task<std::optional<QString>> text(std::chrono::milliseconds timeout) = 0;
};

// PRIMARY over an X connection of its own, read off the main thread, on
// the display of the running QGuiApplication.
std::shared_ptr<PrimarySelection> makeX11PrimarySelection();
// Qt's selection clipboard (the primary-selection protocol under Wayland)
// while one of our surfaces has the keyboard focus, the only time the
// compositor keeps it current; else wl-paste's reading of it, when
// wl-clipboard is installed.
std::shared_ptr<PrimarySelection> makeQtPrimarySelection();
// Never holds a selection.
std::shared_ptr<PrimarySelection> makeNullPrimarySelection();
