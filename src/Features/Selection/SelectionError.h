#pragma once

#include "Core/Error.h"

// A failure of the exchange with the application in front.
class SelectionError : public ZeltoError {
public:
    enum class Kind {
        accessibilityPermissionRequired,
        noSelection,
        // The desktop lets no application send the paste key (Wayland).
        replaceUnsupported,
    };

    explicit SelectionError(Kind kind);

    static SelectionError accessibilityPermissionRequired() {
        return SelectionError(Kind::accessibilityPermissionRequired);
    }
    static SelectionError noSelection() { return SelectionError(Kind::noSelection); }
    static SelectionError replaceUnsupported() { return SelectionError(Kind::replaceUnsupported); }

    Kind kind() const { return m_kind; }
    bool operator==(const SelectionError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};
