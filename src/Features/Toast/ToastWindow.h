#pragma once

#include <QString>

#include <chrono>

// The application's one transient notice: an icon and a line of text in a
// small panel at the top centre of the screen the user works on, shown
// without taking the focus, gone after 1.8 s. A newer notice replaces the
// one on screen at once. Main thread only; never instantiated.
class ToastWindow {
public:
    // The smallest notice; a longer message widens it, up to the screen's
    // width less screenMargin on each side, and wraps beyond that.
    static constexpr int panelWidth = 260;
    static constexpr int panelHeight = 40;
    static constexpr int screenMargin = 24;
    // Between the top of the screen's available area and the panel.
    static constexpr int topInset = 28;
    static constexpr std::chrono::milliseconds displayDuration{1800};

    ToastWindow() = delete;

    // symbol: "checkmark" for confirmations, "exclamationmark.triangle" for
    // failures, "clock" when there is nothing to show yet; any other name
    // shows the fallback icon. The message is shown as plain text.
    static void show(const QString& message, const QString& symbol);
    // Orders the notice on screen out at once (a screen capture pictures
    // the screens without it); says whether there was one.
    static bool hide();
};
