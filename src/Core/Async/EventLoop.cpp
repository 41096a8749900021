#include "Core/Async/EventLoop.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace Async {

void resumeLater(std::coroutine_handle<> coroutine) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        // Past the application's end no later turn comes: now or never.
        coroutine.resume();
        return;
    }
    QMetaObject::invokeMethod(
        application, [coroutine]() { coroutine.resume(); }, Qt::QueuedConnection);
}

} // namespace Async
