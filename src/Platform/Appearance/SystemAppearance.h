#pragma once

#include <QObject>

class QWidget;

// The desktop's colour-scheme preference.
enum class SystemColorScheme {
    noPreference,
    dark,
    light,
};

// What the desktop says about appearance: its colour scheme, the
// accessibility wishes to reduce motion and transparency, and whether
// windows can have the desktop blurred behind them. Values that the
// desktop does not tell read as light / off / unavailable. Main thread.
class SystemAppearance : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~SystemAppearance() override = default;

    virtual SystemColorScheme colorScheme() const = 0;
    virtual bool reduceMotion() const = 0;
    virtual bool reduceTransparency() const = 0;

    // A compositing manager runs (translucent windows and their shadows show).
    virtual bool hasCompositor() const = 0;
    // The compositor can blur the desktop behind a translucent window.
    virtual bool canBlurBehindWindows() const = 0;
    // Asks the compositor to blur the desktop behind a top-level window that
    // has a native handle; does nothing where blurring is unavailable.
    virtual void blurBehind(QWidget* window) = 0;

signals:
    // Any of the values above changed.
    void changed();
};
