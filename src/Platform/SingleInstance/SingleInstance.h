#pragma once

#include <QDBusConnection>
#include <QObject>

// One running Zelto per user session: the first process claims the
// application id on the session bus; a later launch asks it to reopen and
// then ends.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zelto.Zelto.Application")

public:
    explicit SingleInstance(QObject* parent = nullptr);
    // Tests use a connection of their own to act as a second process, and a
    // name of their own so they never meet a real Zelto on the same bus.
    SingleInstance(const QDBusConnection& bus, const QString& name, QObject* parent = nullptr);

    // Claims the name. Returns true for the first instance (also when no
    // session bus is reachable or the bus refuses to answer: then nothing can
    // be enforced, and not starting at all would be worse). Returns false only
    // when another process holds the name, after asking it to reopen.
    bool claim();

    static QString busName();
    static QString objectPath();

public slots:
    // Called over the bus by a second launch.
    Q_SCRIPTABLE void Reopen();

signals:
    void reopenRequested();

private:
    QDBusConnection m_bus;
    QString m_name;
};
