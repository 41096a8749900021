#pragma once

#include <QObject>

// One running Zelto per user session: the first process claims the
// application id on the session bus; a later launch asks it to reopen and
// then ends.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zelto.Zelto.Application")

public:
    explicit SingleInstance(QObject* parent = nullptr);

    // Claims the name. Returns true for the first instance (also when no
    // session bus is reachable: then nothing can be enforced). Returns false
    // after asking the running instance to reopen.
    bool claim();

    static QString busName();
    static QString objectPath();

public slots:
    // Called over the bus by a second launch.
    Q_SCRIPTABLE void Reopen();

signals:
    void reopenRequested();
};
