#pragma once

#include "Core/Error.h"

// A failure of the exchange with the application in front.
class SelectionError : public ZeltoError {
public:
    enum class Kind { accessibilityPermissionRequired, noSelection };

    explicit SelectionError(Kind kind);

    static SelectionError accessibilityPermissionRequired() {
        return SelectionError(Kind::accessibilityPermissionRequired);
    }
    static SelectionError noSelection() { return SelectionError(Kind::noSelection); }

    Kind kind() const { return m_kind; }
    bool operator==(const SelectionError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};
