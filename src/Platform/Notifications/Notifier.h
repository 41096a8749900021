#pragma once

#include <QString>

#include <memory>

// Posts desktop notifications.
class Notifier {
public:
    virtual ~Notifier() = default;

    // Asking for permission is a no-op on the Linux desktop; kept so the
    // start-up sequence reads the same everywhere.
    virtual void requestAuthorization() {}
    // Shows a notification at once with a title and a body and no sound;
    // failures are ignored.
    virtual void post(const QString& title, const QString& body) = 0;
};

// org.freedesktop.Notifications on the session bus.
std::unique_ptr<Notifier> makeDesktopNotifier();
