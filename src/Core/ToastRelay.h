#pragma once

#include <QString>

#include <functional>

// The one road from a window to the transient notice. The application
// points it at its notice panel at start-up; tests point it at a recorder.
// Without a handler a notice goes nowhere. Main thread only.
namespace ToastRelay {

using Handler = std::function<void(const QString& message, const QString& symbol)>;

// symbol: "checkmark" for confirmations, "clock" when there is nothing to
// show yet, "exclamationmark.triangle" for failures.
void show(const QString& message, const QString& symbol);
// An empty handler drops every notice.
void setHandler(Handler handler);

} // namespace ToastRelay
