#include "Platform/Preferences/Preferences.h"

#include "Core/AppIdentity.h"

#include <QDir>
#include <QStandardPaths>

#include <mutex>

namespace {

std::mutex pathMutex;
QString overridePath;

QString defaultPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString folder = QString::fromLatin1(AppIdentity::applicationName);
    return base + QLatin1Char('/') + folder + QLatin1Char('/') + folder + QStringLiteral(".conf");
}

} // namespace

namespace Preferences {

QString filePath() {
    std::lock_guard lock(pathMutex);
    return overridePath.isEmpty() ? defaultPath() : overridePath;
}

void setFilePath(const QString& path) {
    std::lock_guard lock(pathMutex);
    overridePath = path;
}

std::unique_ptr<QSettings> open() {
    return std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
}

bool contains(const QString& key) {
    return open()->contains(key);
}

std::optional<QString> string(const QString& key) {
    const auto settings = open();
    if (!settings->contains(key)) {
        return std::nullopt;
    }
    return settings->value(key).toString();
}

qint64 integer(const QString& key) {
    const QVariant value = open()->value(key);
    if (!value.isValid()) {
        return 0;
    }
    bool ok = false;
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    return ok ? number : 0;
}

bool boolean(const QString& key) {
    const QVariant value = open()->value(key);
    if (!value.isValid()) {
        return false;
    }
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes")) {
        return true;
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok && number != 0;
}

void setValue(const QString& key, const QVariant& value) {
    const auto settings = open();
    settings->setValue(key, value);
    settings->sync();
}

void remove(const QString& key) {
    const auto settings = open();
    settings->remove(key);
    settings->sync();
}

} // namespace Preferences
