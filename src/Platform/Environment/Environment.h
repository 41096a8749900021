#pragma once

#include <QString>

#include <functional>
#include <optional>

// The process environment, read through one function so tests can replace
// it. Safe to call from any thread.
namespace Environment {

// The variable's value, or nullopt when it is not set. A variable set to
// the empty string yields an empty QString.
std::optional<QString> value(const QString& name);

using Provider = std::function<std::optional<QString>(const QString& name)>;

// Replaces the source of every later value() call; an empty provider
// restores the real process environment.
void setProvider(Provider provider);

} // namespace Environment
