#include "Features/Updates/UpdateFeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace UpdateFeed {

namespace {

std::optional<QVersionNumber> parseVersion(const QString& text) {
    static const QRegularExpression dotted(QStringLiteral("\\A\\d+(\\.\\d+)*\\z"));
    if (!dotted.match(text).hasMatch()) {
        return std::nullopt;
    }
    return QVersionNumber::fromString(text);
}

std::optional<qint64> parseBuild(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0) {
        return std::nullopt;
    }
    return value;
}

// nullopt: the release breaks the format.
std::optional<Release> parseRelease(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    Release release;
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!version.isString()) {
        return std::nullopt;
    }
    release.versionText = version.toString().trimmed();
    const std::optional<QVersionNumber> parsed = parseVersion(release.versionText);
    if (!parsed) {
        return std::nullopt;
    }
    release.version = *parsed;

    const QJsonValue build = object.value(QStringLiteral("build"));
    if (build.isString()) {
        release.build = parseBuild(build.toString().trimmed());
        if (!release.build) {
            return std::nullopt;
        }
    } else if (build.isDouble()) {
        const double number = build.toDouble();
        if (number < 0 || number != double(qint64(number))) {
            return std::nullopt;
        }
        release.build = qint64(number);
    } else if (!build.isUndefined() && !build.isNull()) {
        return std::nullopt;
    }

    const QJsonValue url = object.value(QStringLiteral("url"));
    if (url.isString()) {
        const QUrl link(url.toString().trimmed(), QUrl::StrictMode);
        // Only a secure page is offered to open.
        if (link.isValid() && link.scheme() == QStringLiteral("https") && !link.host().isEmpty()) {
            release.url = link;
        }
    } else if (!url.isUndefined() && !url.isNull()) {
        return std::nullopt;
    }
    return release;
}

bool isBefore(const Release& a, const Release& b) {
    const int order = QVersionNumber::compare(a.version, b.version);
    if (order != 0) {
        return order < 0;
    }
    return a.build.value_or(-1) < b.build.value_or(-1);
}

} // namespace

std::optional<Release> newestRelease(const QByteArray& feed) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(feed, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue releases = document.object().value(QStringLiteral("releases"));
    if (!releases.isArray()) {
        return std::nullopt;
    }
    std::optional<Release> newest;
    for (const QJsonValue& value : releases.toArray()) {
        std::optional<Release> release = parseRelease(value);
        if (!release) {
            return std::nullopt;
        }
        if (!newest || isBefore(*newest, *release)) {
            newest = std::move(release);
        }
    }
    return newest;
}

bool isNewer(const Release& release, const std::optional<QString>& currentVersion,
             const std::optional<QString>& currentBuild) {
    // A build that cannot tell its own version takes any release as newer.
    const std::optional<QVersionNumber> current =
        currentVersion ? parseVersion(currentVersion->trimmed()) : std::nullopt;
    if (!current) {
        return true;
    }
    const int order = QVersionNumber::compare(release.version, *current);
    if (order != 0) {
        return order > 0;
    }
    const std::optional<qint64> build =
        currentBuild ? parseBuild(currentBuild->trimmed()) : std::nullopt;
    return release.build && build && *release.build > *build;
}

} // namespace UpdateFeed
