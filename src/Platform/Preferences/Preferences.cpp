#include "Platform/Preferences/Preferences.h"

#include "Core/AppIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <functional>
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

namespace {

// A format error comes from reading a damaged file and does not stop the
// write; a failed write is an access error. QSettings keeps a change that
// could not be written pending in its cache of the file, which every
// QSettings of the process shares: later reads would see it, and the next
// sync that works (a read's included) would write it after all. So a
// failed change is taken back, and the key holds what the file holds.
bool write(const QString& key, const std::function<void(QSettings&)>& change) {
    const auto settings = open();
    const bool existed = settings->contains(key);
    const QVariant before = settings->value(key);
    change(*settings);
    settings->sync();
    if (settings->status() != QSettings::AccessError) {
        return true;
    }
    if (existed) {
        settings->setValue(key, before);
    } else {
        settings->remove(key);
    }
    return false;
}

} // namespace

bool setValue(const QString& key, const QVariant& value) {
    return write(key, [&](QSettings& settings) { settings.setValue(key, value); });
}

bool remove(const QString& key) {
    return write(key, [&](QSettings& settings) { settings.remove(key); });
}

QString writeFailure() {
    const QString path = filePath();
    const QFileInfo file(path);
    if (file.isDir()) {
        return QStringLiteral("设置文件 %1 是一个文件夹，无法写入。").arg(path);
    }
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir()) {
        return QStringLiteral("无法创建设置文件夹 %1。").arg(folder.absoluteFilePath());
    }
    return QStringLiteral("无法写入设置文件 %1。").arg(path);
}

} // namespace Preferences
