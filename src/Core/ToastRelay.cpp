#include "Core/ToastRelay.h"

namespace ToastRelay {

namespace {
Handler& currentHandler() {
    static Handler handler;
    return handler;
}
} // namespace

void show(const QString& message, const QString& symbol) {
    // A copy: the handler may replace itself while it runs.
    const Handler handler = currentHandler();
    if (handler) {
        handler(message, symbol);
    }
}

void setHandler(Handler handler) {
    currentHandler() = std::move(handler);
}

} // namespace ToastRelay
