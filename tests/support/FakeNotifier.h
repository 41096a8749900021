#pragma once

#include "Platform/Notifications/Notifier.h"

#include <QList>
#include <QPair>

// Keeps the notifications it is asked to post.
class FakeNotifier final : public Notifier {
public:
    void requestAuthorization() override { ++authorizationRequests; }
    void post(const QString& title, const QString& body) override { posted.append({title, body}); }

    int authorizationRequests = 0;
    // Title and body, in posting order.
    QList<QPair<QString, QString>> posted;
};
