#pragma once

#include <coroutine>

namespace Async {

// Resumes the coroutine on a later turn of the main thread's event loop, so
// whoever wakes a waiter never runs the waiter's code inside its own call.
// Once the application object has gone (objects released at exit), it is
// resumed at once: no later turn will come.
void resumeLater(std::coroutine_handle<> coroutine);

} // namespace Async
