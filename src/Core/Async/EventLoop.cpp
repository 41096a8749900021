#include "Core/Async/EventLoop.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace Async {

void resumeLater(std::coroutine_handle<> coroutine) {
    QCoreApplication* application = QCoreApplication::instance();
    Q_ASSERT_X(application, "Async::resumeLater", "needs the application's event loop");
    QMetaObject::invokeMethod(
        application, [coroutine]() { coroutine.resume(); }, Qt::QueuedConnection);
}

} // namespace Async
