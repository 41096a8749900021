#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTest>

#include <sys/types.h>

// An Xvfb of the test's own, for tests that grab keys or type through XTest:
// on the display the suite shares they would catch each other's keys. Start
// it before the QApplication: it points DISPLAY at itself, and restores it
// when it stops.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool isRunning() const { return m_pid > 0 && !m_display.isEmpty(); }
    QString display() const { return m_display; }
    // Why the server did not start, for the test's message.
    QString error() const { return m_error; }

private:
    pid_t m_pid = -1;
    QString m_display;
    QString m_error;
    QByteArray m_previousDisplay;
    bool m_hadDisplay = false;
};

// The main() of a Qt Test that runs on an X server of its own: the server
// starts before the application connects to it.
#define ZELTO_PRIVATE_X_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char* argv[]) {                                                             \
        PrivateXServer server;                                                                     \
        if (!server.isRunning()) {                                                                 \
            qCritical("%s", qPrintable(server.error()));                                           \
            return 1;                                                                              \
        }                                                                                          \
        QApplication application(argc, argv);                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
