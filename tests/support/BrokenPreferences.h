#pragma once

#include <QByteArray>
#include <QString>

class TestEnvironment;

// Puts the preferences of a test out of reach of writes, as a user meets it:
// the file is a directory, its folder cannot be made, or the file or its
// folder is read-only. The permissions are given back when it goes out of
// scope, so the test's folder can be removed.
class BrokenPreferences {
public:
    enum class Fault { fileIsADirectory, folderCannotBeMade, readOnlyFile, readOnlyFolder };

    // Where the fault leaves a file (a read-only one), it holds `contents`.
    BrokenPreferences(TestEnvironment& environment, Fault fault, const QByteArray& contents = {});
    ~BrokenPreferences();
    BrokenPreferences(const BrokenPreferences&) = delete;
    BrokenPreferences& operator=(const BrokenPreferences&) = delete;

    // False where this user writes whatever the permissions say (root):
    // the read-only faults then do not hold, and the test should skip.
    bool holds() const { return m_holds; }
    QString path() const { return m_path; }

private:
    QString m_path;
    QString m_lockedFolder;
    QString m_lockedFile;
    bool m_holds = true;
};
