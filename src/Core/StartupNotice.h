#pragma once

#include "Platform/PlatformLayers.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class Notifier;

// What cannot work in this session, said once at start-up with what to
// install or change: in a desktop notification where a notification server
// runs (it stays in the desktop's list), else in the toast.
namespace StartupNotice {

struct Problem {
    QString title;
    QString body;
};

// Qt on XWayland in a Wayland session.
std::optional<Problem> platformProblem(const PlatformLayers::Session& session,
                                       bool waylandPluginInstalled);
// The portal's answer about screenshots, in a Wayland session.
std::optional<Problem> portalProblem(PlatformLayers::PortalScreenshots answer);

// How long the portal may take to start and answer.
inline constexpr std::chrono::seconds portalTimeout{20};

// Looks at the session (the portal on the bus only in a Wayland session)
// and says what it found, once; nothing when all is well.
QCoro::Task<QList<Problem>> report(PlatformLayers::Session session, bool waylandPluginInstalled,
                                   std::shared_ptr<Notifier> notifier, QDBusConnection bus,
                                   std::chrono::milliseconds timeout = portalTimeout);

} // namespace StartupNotice
