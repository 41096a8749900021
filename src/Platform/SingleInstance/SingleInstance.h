#pragma once

#include <QDBusConnection>
#include <QObject>

// One running Zelto per user session: the first process claims the
// application id on the session bus; a later launch asks it to reopen, or
// to run an action, and then ends.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zelto.Zelto.Application")

public:
    explicit SingleInstance(QObject* parent = nullptr);
    // Tests use a connection of their own to act as a second process, and a
    // name of their own so they never meet a real Zelto on the same bus.
    SingleInstance(const QDBusConnection& bus, const QString& name, QObject* parent = nullptr);

    enum class Claim {
        // This is the first instance (also when no session bus is reachable
        // or the bus refuses to answer: then nothing can be enforced, and not
        // starting at all would be worse).
        claimed,
        // Another process holds the name and was asked to reopen, or to run
        // the action.
        handedOver,
        // Another process holds the name but did not take the action (see
        // handOverError()).
        notHandedOver,
    };

    // Claims the name. A later launch hands the running instance its
    // request: reopen, or run the action when one is given.
    Claim claim(const QString& action = QString());
    // Why the running instance did not take the action.
    QString handOverError() const { return m_handOverError; }

    static QString busName();
    static QString objectPath();

public slots:
    // Called over the bus by a second launch.
    Q_SCRIPTABLE void Reopen();
    Q_SCRIPTABLE void Run(const QString& action);

signals:
    void reopenRequested();
    void runRequested(const QString& action);

private:
    QDBusConnection m_bus;
    QString m_name;
    QString m_handOverError;
};
