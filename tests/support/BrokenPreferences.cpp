#include "support/BrokenPreferences.h"

#include "Platform/Preferences/Preferences.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Whether writes to the file really fail for this user.
bool writesFail(const QString& path) {
    QFile file(path);
    return !file.open(QIODevice::ReadWrite);
}

} // namespace

BrokenPreferences::BrokenPreferences(TestEnvironment& environment, Fault fault,
                                     const QByteArray& contents) {
    const QString config = environment.path(QStringLiteral("broken-config"));
    QDir().mkpath(config);
    switch (fault) {
    case Fault::fileIsADirectory:
        m_path = config + QStringLiteral("/Zelto/Zelto.conf");
        QDir().mkpath(m_path);
        break;
    case Fault::folderCannotBeMade:
        // A file stands where the folder would go.
        writeFile(config + QStringLiteral("/Zelto"), "not a folder");
        m_path = config + QStringLiteral("/Zelto/Zelto.conf");
        break;
    case Fault::readOnlyFile:
        QDir().mkpath(config + QStringLiteral("/Zelto"));
        m_path = config + QStringLiteral("/Zelto/Zelto.conf");
        writeFile(m_path, contents);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        m_lockedFile = m_path;
        m_holds = writesFail(m_path);
        break;
    case Fault::readOnlyFolder: {
        const QString folder = config + QStringLiteral("/Zelto");
        QDir().mkpath(folder);
        m_path = folder + QStringLiteral("/Zelto.conf");
        if (!contents.isEmpty()) {
            writeFile(m_path, contents);
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        m_lockedFolder = folder;
        m_holds = geteuid() != 0 && !writeFile(folder + QStringLiteral("/probe"), "x");
        QFile::remove(folder + QStringLiteral("/probe"));
        break;
    }
    }
    Preferences::setFilePath(m_path);
}

BrokenPreferences::~BrokenPreferences() {
    const auto writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (!m_lockedFolder.isEmpty()) {
        QFile::setPermissions(m_lockedFolder, writable);
    }
    if (!m_lockedFile.isEmpty()) {
        QFile::setPermissions(m_lockedFile, QFile::ReadOwner | QFile::WriteOwner);
    }
}
