#pragma once

#include "Features/Updates/Updater.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class HTTPClientProtocol;
struct FeedUpdaterState;

// What one check found, as the user is told it.
struct UpdateCheckResult {
    enum class Kind { updateAvailable, upToDate, failed };

    Kind kind = Kind::failed;
    QString version;         // updateAvailable: the newer version
    std::optional<QUrl> url; // updateAvailable: its download page (https)
    QString failure;         // failed: the sentence to show
};

// Our own small updater: it fetches the update feed over https, compares
// the newest release with the running version and tells the user: a newer
// version with its download page, or that this one is current. It installs
// nothing. One check runs at a time; asking again meanwhile does nothing.
class FeedUpdater : public Updater {
public:
    using Presenter = std::function<void(const UpdateCheckResult&)>;

    // http must outlive the updater's checks.
    FeedUpdater(QUrl feed, std::optional<QString> currentVersion,
                std::optional<QString> currentBuild, HTTPClientProtocol& http,
                Presenter present = &presentToUser);
    ~FeedUpdater() override;

    void checkForUpdates() override;
    bool isChecking() const;

    // A window for a newer version (with a button to its page), a toast
    // otherwise.
    static void presentToUser(const UpdateCheckResult& result);

private:
    std::shared_ptr<FeedUpdaterState> m_state;
};
