#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <optional>

// The update feed our updater reads: a JSON object listing the published
// releases, in any order.
//
//     {"releases": [{"version": "1.2.0", "build": "42",
//                    "url": "https://example.org/zelto/1.2.0"}]}
//
// "version" (dotted numbers) is required; "build" (a number, as text or a
// JSON number) and "url" (the download page, https only) are optional.
namespace UpdateFeed {

struct Release {
    QVersionNumber version;
    QString versionText;
    std::optional<qint64> build;
    // Absent when the feed gives none, or one that is not https.
    std::optional<QUrl> url;
};

// The newest release of the feed; nullopt when the feed breaks the format
// or lists none.
std::optional<Release> newestRelease(const QByteArray& feed);

// Whether the release is newer than the running version and build (a
// build decides between equal versions when both have one).
bool isNewer(const Release& release, const std::optional<QString>& currentVersion,
             const std::optional<QString>& currentBuild);

} // namespace UpdateFeed
