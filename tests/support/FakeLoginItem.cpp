#include "support/FakeLoginItem.h"

#include "Core/Error.h"

FakeLoginItem::FakeLoginItem(Status status)
    : m_status(status) {
}

void FakeLoginItem::registerItem() {
    ++m_registers;
    if (m_failure) {
        throw SystemError(*m_failure);
    }
    m_status = Status::enabled;
}

void FakeLoginItem::unregisterItem() {
    ++m_unregisters;
    if (m_failure) {
        throw SystemError(*m_failure);
    }
    m_status = Status::notRegistered;
}
