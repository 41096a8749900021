#include "Core/Error.h"
#include "Platform/Autostart/LoginItem.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// The Exec value read back the way a desktop reads it: first the escapes of
// every string value, then the quoting of arguments, then "%%" as "%".
QStringList execArguments(const QByteArray& entry) {
    QString exec;
    for (const QByteArray& line : entry.split('\n')) {
        if (line.startsWith("Exec=")) {
            exec = QString::fromUtf8(line.mid(5));
        }
    }
    QString unescaped;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec.at(i) == QLatin1Char('\\') && i + 1 < exec.size()) {
            const QChar next = exec.at(++i);
            unescaped += next == QLatin1Char('s')   ? QChar(' ')
                         : next == QLatin1Char('n') ? QChar('\n')
                         : next == QLatin1Char('t') ? QChar('\t')
                         : next == QLatin1Char('r') ? QChar('\r')
                                                    : next;
        } else {
            unescaped += exec.at(i);
        }
    }
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < unescaped.size()) {
                current += unescaped.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ')) {
            if (inArgument) {
                arguments.append(current);
                current.clear();
                inArgument = false;
            }
        } else {
            inArgument = true;
            if (c == QLatin1Char('"')) {
                quoted = true;
            } else {
                current += c;
            }
        }
    }
    if (inArgument) {
        arguments.append(current);
    }
    for (QString& argument : arguments) {
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return arguments;
}

} // namespace

class TestXdgAutostartLoginItem : public QObject {
    Q_OBJECT

private:
    // A private XDG_CONFIG_HOME and one system-wide folder.
    struct Folders {
        TestEnvironment environment;
        QString configHome = environment.path(QStringLiteral("config"));
        QString systemDir = environment.path(QStringLiteral("etc-xdg"));

        Folders() {
            environment.setVariable(QStringLiteral("XDG_CONFIG_HOME"), configHome);
            environment.setVariable(QStringLiteral("XDG_CONFIG_DIRS"),
                                    environment.path(QStringLiteral("none")) + QLatin1Char(':') +
                                        systemDir);
        }
        QString userEntry() const { return configHome + "/autostart/org.zelto.Zelto.desktop"; }
        QString systemEntry() const { return systemDir + "/autostart/org.zelto.Zelto.desktop"; }
    };

private slots:
    void registerWritesTheEntry() {
        Folders folders;
        const QString program = QStringLiteral("/opt/My \"Apps\"/100% $zelto\\bin/zelto`x`");
        auto item = makeXdgAutostartLoginItem(program);
        QCOMPARE(item->status(), LoginItem::Status::notRegistered);

        item->registerItem();
        QCOMPARE(readAll(folders.userEntry()),
                 QByteArray("[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Zelto\n"
                            "Exec=\"/opt/My \\\\\"Apps\\\\\"/100%% \\\\$zelto\\\\\\\\bin/"
                            "zelto\\\\`x\\\\`\"\n"
                            "Icon=org.zelto.Zelto\n"
                            "Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n"));
        QCOMPARE(item->status(), LoginItem::Status::enabled);
    }

    // Whatever the path holds, the desktop gets it back as one argument.
    void execReadsBackAsTheSamePath_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/usr/bin/zelto";
        QTest::newRow("spaces") << "/home/a b/My Apps/zelto";
        QTest::newRow("quotes") << "/home/x/\"q\"/it's/zelto";
        QTest::newRow("percent") << "/srv/100%/%f/%%u/zelto";
        QTest::newRow("backslashes") << "/srv/a\\b\\\\c/zelto\\";
        QTest::newRow("shell characters") << "/srv/$HOME/`id`/a;b|c&d*?#()<>~/zelto";
        QTest::newRow("tab and new line") << "/srv/a\tb/c\nd/zelto";
        QTest::newRow("non-ASCII") << "/home/用户/应用/zelto";
    }

    void execReadsBackAsTheSamePath() {
        QFETCH(QString, program);
        Folders folders;
        makeXdgAutostartLoginItem(program)->registerItem();
        QCOMPARE(execArguments(readAll(folders.userEntry())), QStringList{program});
    }

    void status_data() {
        QTest::addColumn<QByteArray>("user");   // "-" for none
        QTest::addColumn<QByteArray>("system"); // "-" for none
        QTest::addColumn<bool>("enabled");

        const QByteArray entry = "[Desktop Entry]\nType=Application\nExec=zelto\n";
        QTest::newRow("none") << QByteArray("-") << QByteArray("-") << false;
        QTest::newRow("ours") << entry << QByteArray("-") << true;
        QTest::newRow("comments first") << "# mine\n\n" + entry << QByteArray("-") << true;
        QTest::newRow("hidden") << entry + "Hidden=true\n" << QByteArray("-") << false;
        QTest::newRow("hidden false") << entry + "Hidden=false\n" << QByteArray("-") << true;
        QTest::newRow("GNOME switch off") << entry + "X-GNOME-Autostart-enabled=false\n"
                                          << QByteArray("-") << false;
        QTest::newRow("keys of another group do not count")
            << entry + "[Desktop Action x]\nHidden=true\n"
            << QByteArray("-") << true;
        QTest::newRow("not a desktop entry")
            << QByteArray("Exec=zelto\n") << QByteArray("-") << false;
        QTest::newRow("another group first")
            << QByteArray("[Other]\n") + entry << QByteArray("-") << false;
        QTest::newRow("system-wide") << QByteArray("-") << entry << true;
        QTest::newRow("system-wide, hidden by ours") << entry + "Hidden=true\n" << entry << false;
        QTest::newRow("system-wide, hidden itself") << QByteArray("-") << entry + "Hidden=true\n"
                                                    << false;
    }

    void status() {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, system);
        QFETCH(bool, enabled);
        Folders folders;
        if (user != "-") {
            writeFile(folders.userEntry(), user);
        }
        if (system != "-") {
            writeFile(folders.systemEntry(), system);
        }
        QCOMPARE(makeXdgAutostartLoginItem(QStringLiteral("/usr/bin/zelto"))->status(),
                 enabled ? LoginItem::Status::enabled : LoginItem::Status::notRegistered);
    }

    void unregisterDeletesOurEntry() {
        Folders folders;
        auto item = makeXdgAutostartLoginItem(QStringLiteral("/usr/bin/zelto"));
        item->registerItem();
        item->unregisterItem();
        QVERIFY(!QFile::exists(folders.userEntry()));
        QCOMPARE(item->status(), LoginItem::Status::notRegistered);
        item->unregisterItem(); // nothing there: still fine
    }

    void unregisterHidesASystemWideEntry() {
        Folders folders;
        const QByteArray system = "[Desktop Entry]\nType=Application\nExec=/usr/bin/zelto\n";
        writeFile(folders.systemEntry(), system);
        auto item = makeXdgAutostartLoginItem(QStringLiteral("/usr/bin/zelto"));
        QCOMPARE(item->status(), LoginItem::Status::enabled);

        item->unregisterItem();
        QCOMPARE(readAll(folders.userEntry()), QByteArray("[Desktop Entry]\n"
                                                          "Type=Application\n"
                                                          "Name=Zelto\n"
                                                          "Hidden=true\n"));
        QCOMPARE(readAll(folders.systemEntry()), system);
        QCOMPARE(item->status(), LoginItem::Status::notRegistered);
        // Registering again overrides the hiding entry with a real one.
        item->registerItem();
        QCOMPARE(item->status(), LoginItem::Status::enabled);
    }

    void defaultFolderIsUnderHome() {
        TestEnvironment environment;
        const QString home = environment.path(QStringLiteral("home"));
        environment.setVariable(QStringLiteral("HOME"), home);
        environment.setVariable(QStringLiteral("XDG_CONFIG_DIRS"),
                                environment.path(QStringLiteral("etc")));
        // A relative XDG_CONFIG_HOME is not valid and is passed over.
        environment.setVariable(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("relative"));
        makeXdgAutostartLoginItem(QStringLiteral("/usr/bin/zelto"))->registerItem();
        QVERIFY(QFile::exists(home + "/.config/autostart/org.zelto.Zelto.desktop"));
    }

    // Root may write anywhere, so the folder is made impossible: a file
    // stands where it should be.
    void failuresCarryTheSystemsText() {
        Folders folders;
        writeFile(folders.configHome + "/autostart", "not a folder");
        auto item = makeXdgAutostartLoginItem(QStringLiteral("/usr/bin/zelto"));
        try {
            item->registerItem();
            QFAIL("writing into a file must fail");
        } catch (const SystemError& error) {
            QFile probe(folders.userEntry());
            QVERIFY(!probe.open(QIODevice::WriteOnly));
            QVERIFY2(error.description().startsWith(QStringLiteral("无法设置登录时启动：")),
                     qPrintable(error.description()));
            QCOMPARE(error.description(),
                     QStringLiteral("无法设置登录时启动：") + probe.errorString());
        }

        // An entry that cannot be deleted (a folder with something in it).
        Folders other;
        writeFile(other.userEntry() + "/inside", "x");
        auto second = makeXdgAutostartLoginItem(QStringLiteral("/usr/bin/zelto"));
        try {
            second->unregisterItem();
            QFAIL("deleting a folder with content must fail");
        } catch (const SystemError& error) {
            QVERIFY2(error.description().startsWith(QStringLiteral("无法取消登录时启动：")),
                     qPrintable(error.description()));
        }
    }
};

QTEST_GUILESS_MAIN(TestXdgAutostartLoginItem)
#include "tst_xdgautostartloginitem.moc"
