#include "Core/AppIdentity.h"
#include "Core/Error.h"
#include "Platform/Autostart/LoginItem.h"
#include "Platform/Environment/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <optional>

namespace {

QString entryFileName() {
    return QString::fromLatin1(AppIdentity::applicationId) + QStringLiteral(".desktop");
}

// The XDG base directories accept absolute paths only.
std::optional<QString> absoluteVariable(const QString& name) {
    const auto value = Environment::value(name);
    if (value && QDir::isAbsolutePath(*value)) {
        return value;
    }
    return std::nullopt;
}

QString userEntryPath() {
    QString configHome;
    if (auto set = absoluteVariable(QStringLiteral("XDG_CONFIG_HOME"))) {
        configHome = *set;
    } else {
        const QString home = Environment::value(QStringLiteral("HOME")).value_or(QDir::homePath());
        configHome = QDir(home).filePath(QStringLiteral(".config"));
    }
    return QDir(configHome).filePath(QStringLiteral("autostart/") + entryFileName());
}

QStringList systemEntryPaths() {
    QStringList dirs;
    for (const QString& dir : Environment::value(QStringLiteral("XDG_CONFIG_DIRS"))
                                  .value_or(QString())
                                  .split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir)) {
            dirs.append(dir);
        }
    }
    if (dirs.isEmpty()) {
        dirs.append(QStringLiteral("/etc/xdg"));
    }
    QStringList paths;
    for (const QString& dir : dirs) {
        paths.append(QDir(dir).filePath(QStringLiteral("autostart/") + entryFileName()));
    }
    return paths;
}

// Whether an existing entry file makes the desktop start the program.
bool startsAtLogin(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    bool inEntry = false;
    bool sawGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            // The first group must be the entry itself.
            if (!sawGroup && line != QLatin1String("[Desktop Entry]")) {
                return false;
            }
            sawGroup = true;
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if ((key == QLatin1String("Hidden") && value == QLatin1String("true")) ||
            (key == QLatin1String("X-GNOME-Autostart-enabled") &&
             value == QLatin1String("false"))) {
            return false;
        }
    }
    return sawGroup;
}

// The program as one argument of an Exec key: quoted, with the characters
// that stay special inside quotes escaped, "%" doubled, and then the
// escapes every string value gets (which turn each backslash into two).
QString execArgument(const QString& program) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        if (c == QLatin1Char('%')) {
            quoted += QLatin1Char('%');
        }
        quoted += c;
    }
    quoted += QLatin1Char('"');

    QString value;
    for (const QChar c : std::as_const(quoted)) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

void writeEntry(const QString& path, const QByteArray& contents, const QString& failurePrefix) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() ||
        !file.commit()) {
        throw SystemError(failurePrefix + file.errorString());
    }
}

class XdgAutostartLoginItem final : public LoginItem {
public:
    explicit XdgAutostartLoginItem(QString programPath)
        : m_programPath(std::move(programPath)) {}

    Status status() const override {
        // The user's entry overrides every system-wide one of the same name.
        QStringList candidates{userEntryPath()};
        candidates += systemEntryPaths();
        for (const QString& path : std::as_const(candidates)) {
            if (QFileInfo::exists(path)) {
                return startsAtLogin(path) ? Status::enabled : Status::notRegistered;
            }
        }
        return Status::notRegistered;
    }

    void registerItem() override {
        const QString program =
            m_programPath.isEmpty() ? QCoreApplication::applicationFilePath() : m_programPath;
        const QString entry = QStringLiteral("[Desktop Entry]\n"
                                             "Type=Application\n"
                                             "Name=Zelto\n"
                                             "Exec=") +
                              execArgument(program) +
                              QStringLiteral("\n"
                                             "Icon=") +
                              QString::fromLatin1(AppIdentity::applicationId) +
                              QStringLiteral("\n"
                                             "Terminal=false\n"
                                             "X-GNOME-Autostart-enabled=true\n");
        writeEntry(userEntryPath(), entry.toUtf8(), failedToRegister());
    }

    void unregisterItem() override {
        const QString path = userEntryPath();
        for (const QString& system : systemEntryPaths()) {
            if (QFileInfo::exists(system)) {
                // Deleting ours would bring the system-wide entry back.
                writeEntry(path,
                           "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Zelto\n"
                           "Hidden=true\n",
                           failedToUnregister());
                return;
            }
        }
        QFile file(path);
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
            if (!file.remove()) {
                throw SystemError(failedToUnregister() + file.errorString());
            }
        }
    }

private:
    static QString failedToRegister() { return QStringLiteral("无法设置登录时启动："); }
    static QString failedToUnregister() { return QStringLiteral("无法取消登录时启动："); }

    QString m_programPath;
};

} // namespace

std::shared_ptr<LoginItem> makeXdgAutostartLoginItem(const QString& programPath) {
    return std::make_shared<XdgAutostartLoginItem>(programPath);
}
