#include "Features/Updates/FeedUpdater.h"

#include "Core/Error.h"
#include "Core/Theme/MessageBoxes.h"
#include "Features/Toast/ToastWindow.h"
#include "Features/Updates/UpdateFeed.h"
#include "Platform/HTTP/HTTPClientProtocol.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace {

constexpr std::chrono::milliseconds feedTimeout{30000};

const QString unreadableFeed = QStringLiteral("更新信息无法解析。");

QString failurePrefix() {
    return QStringLiteral("检查更新失败：");
}

} // namespace

struct FeedUpdaterState {
    QUrl feed;
    std::optional<QString> currentVersion;
    std::optional<QString> currentBuild;
    HTTPClientProtocol* http = nullptr;
    FeedUpdater::Presenter present;
    bool checking = false;
};

namespace {

UpdateCheckResult failed(const QString& sentence) {
    UpdateCheckResult result;
    result.kind = UpdateCheckResult::Kind::failed;
    result.failure = sentence;
    return result;
}

QCoro::Task<UpdateCheckResult> fetchAndCompare(std::shared_ptr<FeedUpdaterState> state) {
    // The feed decides what the user is sent to: it must come over https.
    if (state->feed.scheme() != QStringLiteral("https")) {
        co_return failed(failurePrefix() + unreadableFeed);
    }
    HTTPRequest request;
    request.url = state->feed;
    request.setHeader("Accept", "application/json");
    request.timeout = feedTimeout;
    HTTPDataResult answer;
    const TaskHandle task;
    try {
        // (No temporaries inside co_await: GCC 12 mishandles them.)
        answer = co_await state->http->data(std::move(request), task);
    } catch (...) {
        co_return failed(failurePrefix() + describeError(std::current_exception()));
    }
    const qint64 status = answer.response.statusCode.value_or(0);
    if (status != 200) {
        co_return failed(QStringLiteral("检查更新失败（HTTP %1）。").arg(status));
    }
    const std::optional<UpdateFeed::Release> newest = UpdateFeed::newestRelease(answer.body);
    if (!newest) {
        co_return failed(failurePrefix() + unreadableFeed);
    }
    UpdateCheckResult result;
    if (!UpdateFeed::isNewer(*newest, state->currentVersion, state->currentBuild)) {
        result.kind = UpdateCheckResult::Kind::upToDate;
        co_return result;
    }
    result.kind = UpdateCheckResult::Kind::updateAvailable;
    result.version = newest->versionText;
    result.url = newest->url;
    co_return result;
}

QCoro::Task<> runCheck(std::shared_ptr<FeedUpdaterState> state) {
    const UpdateCheckResult result = co_await fetchAndCompare(state);
    state->checking = false;
    if (state->present) {
        state->present(result);
    }
}

} // namespace

FeedUpdater::FeedUpdater(QUrl feed, std::optional<QString> currentVersion,
                         std::optional<QString> currentBuild, HTTPClientProtocol& http,
                         Presenter present)
    : m_state(std::make_shared<FeedUpdaterState>()) {
    m_state->feed = std::move(feed);
    m_state->currentVersion = std::move(currentVersion);
    m_state->currentBuild = std::move(currentBuild);
    m_state->http = &http;
    m_state->present = std::move(present);
}

FeedUpdater::~FeedUpdater() {
    // A check still under way finishes without telling anyone.
    m_state->present = nullptr;
}

void FeedUpdater::checkForUpdates() {
    if (m_state->checking) {
        return;
    }
    m_state->checking = true;
    runCheck(m_state);
}

bool FeedUpdater::isChecking() const {
    return m_state->checking;
}

void FeedUpdater::presentToUser(const UpdateCheckResult& result) {
    switch (result.kind) {
    case UpdateCheckResult::Kind::upToDate:
        ToastWindow::show(QStringLiteral("当前已是最新版本"), QStringLiteral("checkmark"));
        return;
    case UpdateCheckResult::Kind::failed:
        ToastWindow::show(result.failure, QStringLiteral("exclamationmark.triangle"));
        return;
    case UpdateCheckResult::Kind::updateAvailable:
        break;
    }
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("检查更新"),
                                QStringLiteral("发现新版本 %1。").arg(result.version),
                                QMessageBox::NoButton);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (result.url) {
        QPushButton* open = box->addButton(QStringLiteral("前往下载"), QMessageBox::AcceptRole);
        const QUrl url = *result.url;
        QObject::connect(open, &QPushButton::clicked, open,
                         [url] { QDesktopServices::openUrl(url); });
    }
    box->addButton(QStringLiteral("好"), QMessageBox::RejectRole);
    MessageBoxes::fitTitle(box);
    box->show();
}
