#include "Platform/ScreenGrab/ScreenGrabber.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QUrl>

#include <chrono>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
// Non-interactive: the portal answers at once or after its one-time
// permission prompt, which a person may leave open for a while.
constexpr std::chrono::seconds responseTimeout{60};

// Receives the Response signal of one portal request.
class ScreenshotRequest : public QObject {
    Q_OBJECT

public:
    ScreenshotRequest(QDBusConnection bus, QString path)
        : m_bus(std::move(bus))
        , m_path(std::move(path)) {
        m_bus.connect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                      SLOT(receive(uint, QVariantMap)));
    }
    ~ScreenshotRequest() override {
        m_bus.disconnect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                         SLOT(receive(uint, QVariantMap)));
    }

    const QString& path() const { return m_path; }

signals:
    void answered(uint response, const QVariantMap& results);

private slots:
    void receive(uint response, const QVariantMap& results) { emit answered(response, results); }

private:
    QDBusConnection m_bus;
    QString m_path;
};

// What a failed Screenshot call means, by the D-Bus error it returned.
QString callFailure(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."))) {
        return QStringLiteral("没有可用的桌面门户服务（xdg-desktop-portal），无法截图。请安装 "
                              "xdg-desktop-portal 和此桌面的门户后端。");
    }
    // The portal offers Screenshot only when one of its backends does (and
    // another provides the access dialog).
    if (name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")) {
        return QStringLiteral(
            "桌面门户没有提供截图功能：没有能截图的门户后端。GNOME 和 KDE 自带截图后端；"
            "wlroots 桌面（如 sway）需要同时安装 xdg-desktop-portal-wlr 和 "
            "xdg-desktop-portal-gtk。");
    }
    if (name == QLatin1String("org.freedesktop.portal.Error.NotAllowed")) {
        return QStringLiteral("桌面没有授予截图权限：%1").arg(reply.errorMessage());
    }
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
        return QStringLiteral("桌面门户没有回应截图请求。");
    }
    return QStringLiteral("桌面门户无法截图：%1").arg(reply.errorMessage());
}

// What the portal's answer other than success means.
QString responseFailure(uint response) {
    switch (response) {
    case 1:
        return QStringLiteral("桌面拒绝了截图请求，或截图对话框被取消。");
    case 2:
        return QStringLiteral("桌面未能完成截图（门户报告失败）。在 wlroots 桌面上，"
                              "xdg-desktop-portal-wlr 需要 grim 才能截图。");
    default:
        return QStringLiteral("桌面门户以未知的结果（%1）结束了截图请求。").arg(response);
    }
}

class PortalScreenGrabber final : public ScreenGrabber {
public:
    explicit PortalScreenGrabber(QDBusConnection bus)
        : m_bus(std::move(bus)) {}

    // The portal keeps its permission to itself and asks, if it asks, when
    // the picture is taken: only its answer then says anything.
    bool preflightAccess() override { return true; }
    QCoro::Task<bool> requestAccess() override { co_return true; }

    QList<Display> displays() override { return qtScreenDisplays(); }

    QCoro::Task<QImage> grab(Display display, QRectF source, QSize pixelSize) override {
        QList<Display> one;
        one.append(display);
        const QList<QImage> pictures = co_await stillPictures(std::move(one));
        const QImage& picture = pictures.front();
        co_return picture.copy(displayPixels(picture.size(), source, pixelSize,
                                             display.scale.value_or(picture.devicePixelRatio())));
    }

    QCoro::Task<QList<QImage>> stillPictures(QList<Display> displays) override {
        // The desktop is pictured whole, in one call; each display's part is
        // cut out of it. The picture's density is the layout's largest.
        const QList<Display> layout = qtScreenDisplays();
        QRectF desktop;
        for (const Display& each : layout.isEmpty() ? displays : layout) {
            desktop = desktop.united(each.frame);
        }
        if (desktop.isEmpty()) {
            throw Failure{QStringLiteral("没有可截图的显示器。")};
        }
        const QImage picture = co_await screenshot();
        const double factor = picture.width() / desktop.width();
        QList<QImage> pictures;
        for (const Display& display : displays) {
            const double scale = display.scale.value_or(factor);
            const QRectF part((display.frame.x() - desktop.x()) * factor,
                              (display.frame.y() - desktop.y()) * factor,
                              display.frame.width() * factor, display.frame.height() * factor);
            QImage cut = picture.copy(part.toRect()).convertToFormat(QImage::Format_RGB32);
            const QSize size(qRound(display.frame.width() * scale),
                             qRound(display.frame.height() * scale));
            if (cut.size() != size) {
                // Only a display less dense than the layout's densest.
                cut = cut.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
            cut.setDevicePixelRatio(scale);
            pictures.append(std::move(cut));
        }
        co_return pictures;
    }

    bool windowsCanBeTranslucent() override { return true; }

private:
    QCoro::Task<QImage> screenshot() {
        QDBusConnection bus = m_bus;
        if (!bus.isConnected()) {
            throw Failure{QStringLiteral("无法连接到桌面会话总线。")};
        }
        const QString token = QStringLiteral("zelto%1_%2")
                                  .arg(++m_requests)
                                  .arg(QRandomGenerator::global()->generate());
        QString sender = bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        // Listen before asking, so that a quick answer is not missed.
        auto request = std::make_unique<ScreenshotRequest>(
            bus, portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);

        QDBusMessage call = QDBusMessage::createMethodCall(
            portalService, portalPath, screenshotInterface, QStringLiteral("Screenshot"));
        call << QString()
             << QVariantMap{{QStringLiteral("handle_token"), token},
                            {QStringLiteral("interactive"), false}};
        const QDBusMessage reply = co_await bus.asyncCall(call);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            throw Failure{callFailure(reply)};
        }
        const QString handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
        if (!handle.isEmpty() && handle != request->path()) {
            request = std::make_unique<ScreenshotRequest>(bus, handle);
        }
        const auto answer = co_await qCoro(request.get(), &ScreenshotRequest::answered,
                                           std::chrono::milliseconds(responseTimeout));
        if (!answer) {
            throw Failure{QStringLiteral("桌面门户没有回应截图请求。")};
        }
        const auto& [response, results] = *answer;
        if (response != 0) {
            throw Failure{responseFailure(response)};
        }
        const QUrl uri(results.value(QStringLiteral("uri")).toString());
        if (!uri.isLocalFile()) {
            throw Failure{QStringLiteral("桌面门户返回的截图无法读取。")};
        }
        QImageReader reader(uri.toLocalFile());
        QImage picture = reader.read();
        // The portal leaves the picture in a file for us; it shows the
        // screen and is not kept.
        QFile::remove(uri.toLocalFile());
        if (picture.isNull()) {
            throw Failure{
                QStringLiteral("桌面门户返回的截图无法读取：%1").arg(reader.errorString())};
        }
        co_return picture;
    }

    QDBusConnection m_bus;
    quint64 m_requests = 0;
};

} // namespace

std::shared_ptr<ScreenGrabber> makePortalScreenGrabber(QDBusConnection bus) {
    return std::make_shared<PortalScreenGrabber>(std::move(bus));
}

#include "PortalScreenGrabber.moc"
