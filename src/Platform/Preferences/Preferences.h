#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The application's preferences domain: one INI file under
// $XDG_CONFIG_HOME/Zelto/. Every call opens its own QSettings, so the
// functions may be used from any thread (QSettings is reentrant only).
namespace Preferences {

// The file every call reads and writes.
QString filePath();
// Points the preferences at another file (tests); an empty path restores
// the default location.
void setFilePath(const QString& path);

std::unique_ptr<QSettings> open();

bool contains(const QString& key);
// The stored text, nullopt when the key is absent.
std::optional<QString> string(const QString& key);
// The stored value read as an integer: absent or not a number reads as 0.
qint64 integer(const QString& key);
// The stored value read as a Boolean: absent reads as false.
bool boolean(const QString& key);

// Both write the file at once; false when it could not be written (the
// change is then lost with this call).
bool setValue(const QString& key, const QVariant& value);
bool remove(const QString& key);

// Why the file cannot be written, as a sentence for the user that names it.
QString writeFailure();

} // namespace Preferences
