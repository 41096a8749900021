#pragma once

#include "Core/Theme/ZEIcon.h"

#include <QString>

#include <optional>

// Reads the transient notice on screen. Built at the start of a test, it
// first takes away any notice an earlier test left.
class ToastProbe {
public:
    ToastProbe();

    // The message of the notice on screen; nullopt when none is shown.
    std::optional<QString> message() const;
    std::optional<ZEIcon> icon() const;
    // The whole message shows on the notice's face (a notice has a fixed
    // width and cuts off what does not fit).
    bool messageFits() const;
};
