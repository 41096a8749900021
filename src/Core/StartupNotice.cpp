#include "Core/StartupNotice.h"

#include "Features/Toast/ToastWindow.h"
#include "Platform/Notifications/Notifier.h"

#include <QDBusConnectionInterface>
#include <QStringList>

namespace {

const QString notificationService = QStringLiteral("org.freedesktop.Notifications");

const QString portalPackages = QStringLiteral(
    "GNOME 与 KDE Plasma 自带截图所需的门户（xdg-desktop-portal-gnome、xdg-desktop-portal-kde）；"
    "wlroots 桌面（如 sway）需要安装 xdg-desktop-portal-wlr、xdg-desktop-portal-gtk 和 grim，"
    "并运行 PipeWire。");

bool notificationServerRuns(const QDBusConnection& bus) {
    QDBusConnectionInterface* daemon = bus.interface();
    if (daemon == nullptr) {
        return false;
    }
    if (daemon->isServiceRegistered(notificationService).value()) {
        return true;
    }
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(notificationService);
}

} // namespace

namespace StartupNotice {

std::optional<Problem> platformProblem(const PlatformLayers::Session& session,
                                       bool waylandPluginInstalled) {
    if (!session.wayland || session.qtPlatform != QLatin1String("xcb")) {
        return std::nullopt;
    }
    Problem problem;
    problem.title = QStringLiteral("Zelto 正通过 XWayland 运行");
    if (waylandPluginInstalled) {
        problem.body = QStringLiteral("Qt 被设为使用 xcb 平台（QT_QPA_PLATFORM），Zelto 没有作为 "
                                      "Wayland 程序运行。去掉这个设置（或设为 wayland）后重新启动 "
                                      "Zelto。");
    } else {
        problem.body = QStringLiteral("没有安装 Qt 的 Wayland 支持（qt6-wayland），Zelto 没有作为 "
                                      "Wayland 程序运行。安装 qt6-wayland 后重新启动 Zelto。");
    }
    return problem;
}

std::optional<Problem> portalProblem(PlatformLayers::PortalScreenshots answer) {
    using PlatformLayers::PortalScreenshots;
    const QString title = QStringLiteral("Zelto 无法截图识别");
    switch (answer) {
    case PortalScreenshots::noPortal:
        return Problem{title,
                       QStringLiteral("没有找到桌面门户（xdg-desktop-portal）。") + portalPackages};
    case PortalScreenshots::notOffered:
        return Problem{title, QStringLiteral("桌面门户没有提供截图功能。") + portalPackages};
    case PortalScreenshots::offered:
    case PortalScreenshots::unknown:
        break;
    }
    return std::nullopt;
}

QCoro::Task<QList<Problem>> report(PlatformLayers::Session session, bool waylandPluginInstalled,
                                   std::shared_ptr<Notifier> notifier, QDBusConnection bus,
                                   std::chrono::milliseconds timeout) {
    QList<Problem> problems;
    if (std::optional<Problem> problem = platformProblem(session, waylandPluginInstalled)) {
        problems.append(*problem);
    }
    if (session.wayland) {
        const PlatformLayers::PortalScreenshots answer =
            co_await PlatformLayers::portalScreenshots(bus, timeout);
        if (std::optional<Problem> problem = portalProblem(answer)) {
            problems.append(*problem);
        }
    }
    if (problems.isEmpty()) {
        co_return problems;
    }
    if (notifier && notificationServerRuns(bus)) {
        for (const Problem& problem : problems) {
            notifier->post(problem.title, problem.body);
        }
    } else {
        // One notice: a second toast would replace the first at once.
        QStringList lines;
        for (const Problem& problem : problems) {
            lines.append(problem.title + QStringLiteral("：") + problem.body);
        }
        ToastWindow::show(lines.join(QLatin1Char('\n')),
                          QStringLiteral("exclamationmark.triangle"));
    }
    co_return problems;
}

} // namespace StartupNotice
