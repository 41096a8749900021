#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDBusConnection>
#include <QString>
#include <QTest>

#include <sys/types.h>

// A message bus of the test's own, run from a configuration that names no
// service folder: nothing on it is ever activated, so a desktop portal (or
// any other service) installed on the machine can never take a name that a
// test's fake registers, nor answer in its place. Build it on the main
// thread (the daemon ends with the thread that started it, also when the
// test crashes), before or after the application object.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return m_pid > 0 && !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // Why the bus did not start, for the test's message.
    QString error() const { return m_error; }

    // A connection of its own, under a name unique to this bus and name (a
    // fake service and the code under test each take one).
    QDBusConnection connect(const QString& name) const;

    // Makes it the process's session bus (QDBusConnection::sessionBus()):
    // call before anything in the process uses the session bus. The
    // address before it is restored when the bus stops.
    void becomeSessionBus();

private:
    pid_t m_pid = -1;
    QString m_folder;
    QString m_address;
    QString m_error;
    bool m_exported = false;
    bool m_hadAddress = false;
    QByteArray m_previousAddress;
};

// The main() of a Qt Test whose session bus is a private one: the bus
// starts before the application exists, so every use of the session bus in
// the test goes to it.
#define ZELTO_PRIVATE_BUS_TEST_MAIN(TestClass)                                                     \
    int main(int argc, char* argv[]) {                                                             \
        PrivateSessionBus bus;                                                                     \
        if (!bus.isRunning()) {                                                                    \
            qCritical("%s", qPrintable(bus.error()));                                              \
            return 1;                                                                              \
        }                                                                                          \
        bus.becomeSessionBus();                                                                    \
        QApplication application(argc, argv);                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
