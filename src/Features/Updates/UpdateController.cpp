#include "Features/Updates/UpdateController.h"

#include "Core/TextUtilities.h"
#include "Features/Toast/ToastWindow.h"
#include "Features/Updates/FeedUpdater.h"
#include "Platform/HTTP/URLSessionHTTPClient.h"

#include <QUrl>

namespace {

bool isUsableConfiguration(const BundleInformation& bundle) {
    const QString feed = TextUtilities::trimmed(bundle.updateFeedURL.value_or(QString()));
    const QString key = TextUtilities::trimmed(bundle.updatePublicKey.value_or(QString()));
    const QUrl url(feed, QUrl::StrictMode);
    return !feed.isEmpty() && url.isValid() && url.scheme().toLower() == QStringLiteral("https") &&
           !key.isEmpty() && !key.contains(QStringLiteral("$("));
}

std::unique_ptr<Updater> makeFeedUpdater(const BundleInformation& bundle) {
    const QUrl feed(TextUtilities::trimmed(bundle.updateFeedURL.value_or(QString())));
    return std::make_unique<FeedUpdater>(feed, bundle.shortVersion, bundle.buildNumber,
                                         URLSessionHTTPClient::shared());
}

} // namespace

UpdateController& UpdateController::shared() {
    static UpdateController controller(BundleInformation::main());
    return controller;
}

UpdateController::UpdateController(BundleInformation bundle, UpdaterFactory makeUpdater)
    : m_bundle(std::move(bundle))
    , m_isConfigured(isUsableConfiguration(m_bundle))
    , m_makeUpdater(makeUpdater ? std::move(makeUpdater) : UpdaterFactory(&makeFeedUpdater)) {
}

UpdateController::~UpdateController() = default;

void UpdateController::startIfConfigured() {
    if (m_isConfigured && !m_updater) {
        m_updater = m_makeUpdater(m_bundle);
    }
}

void UpdateController::checkForUpdates() {
    if (!m_isConfigured) {
        ToastWindow::show(QStringLiteral("自动更新尚未配置"),
                          QStringLiteral("exclamationmark.triangle"));
        return;
    }
    startIfConfigured();
    m_updater->checkForUpdates();
}

QString UpdateController::versionDisplay() {
    return versionDisplay(BundleInformation::main());
}

QString UpdateController::versionDisplay(const BundleInformation& bundle) {
    const QString missing = QStringLiteral("\u2013");
    return QStringLiteral("版本 ") + bundle.shortVersion.value_or(missing) + QStringLiteral("（") +
           bundle.buildNumber.value_or(missing) + QStringLiteral("）");
}
