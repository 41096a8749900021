#include "Platform/ScreenGrab/ScreenGrabber.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QRandomGenerator>
#include <QScreen>
#include <QUrl>

#include <chrono>
#include <cmath>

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

class PortalScreenGrabber final : public ScreenGrabber {
public:
    explicit PortalScreenGrabber(QDBusConnection bus)
        : m_bus(std::move(bus)) {}

    bool preflightAccess() override { return m_granted; }

    QCoro::Task<bool> requestAccess() override {
        // The portal keeps its permission to itself: a picture taken and
        // thrown away is the only way to ask.
        try {
            co_await screenshot();
            co_return true;
        } catch (const AccessDenied&) {
            co_return false;
        } catch (const Failure&) {
            co_return false;
        }
    }

    QList<Display> displays() override { return qtScreenDisplays(); }

    QCoro::Task<QImage> grab(Display display, QRectF source, QSize pixelSize) override {
        // The portal pictures the whole desktop; the part is cut out of it.
        const QList<Display> all = qtScreenDisplays();
        QRectF desktop;
        for (const Display& each : all) {
            desktop = desktop.united(each.frame);
        }
        const QImage picture = co_await screenshot();
        if (desktop.isEmpty()) {
            throw Failure{QStringLiteral("没有可截图的显示器。")};
        }
        const double factor = picture.width() / desktop.width();
        const QRectF part((display.frame.x() + source.x() - desktop.x()) * factor,
                          (display.frame.y() + source.y() - desktop.y()) * factor,
                          source.width() * factor, source.height() * factor);
        const QRect pixels = QRect(int(std::floor(part.x())), int(std::floor(part.y())),
                                   std::max(1, int(std::lround(part.width()))),
                                   std::max(1, int(std::lround(part.height()))))
                                 .intersected(picture.rect());
        if (pixels.isEmpty()) {
            throw Failure{QStringLiteral("截图不包含所选区域。")};
        }
        QImage cut = picture.copy(pixels).convertToFormat(QImage::Format_RGB32);
        if (cut.size() != pixelSize) {
            cut = cut.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        co_return cut;
    }

    bool windowsCanBeTranslucent() override { return true; }
    QImage freezeFrame(QScreen*) override { return {}; }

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
            throw Failure{QStringLiteral("桌面门户无法截图：%1").arg(reply.errorMessage())};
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
            throw AccessDenied{};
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
        m_granted = true;
        co_return picture;
    }

    QDBusConnection m_bus;
    bool m_granted = false;
    quint64 m_requests = 0;
};

} // namespace

std::shared_ptr<ScreenGrabber> makePortalScreenGrabber(QDBusConnection bus) {
    return std::make_shared<PortalScreenGrabber>(std::move(bus));
}

#include "PortalScreenGrabber.moc"
