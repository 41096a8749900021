#pragma once

#include "Platform/Autostart/LoginItem.h"

#include <QString>

#include <optional>

// A login item in memory: its status follows register and unregister, it
// counts them, and it can be told to fail them with a system text.
class FakeLoginItem final : public LoginItem {
public:
    explicit FakeLoginItem(Status status = Status::notRegistered);

    Status status() const override { return m_status; }
    void registerItem() override;
    void unregisterItem() override;

    void setStatus(Status status) { m_status = status; }
    void failWith(std::optional<QString> systemText) { m_failure = std::move(systemText); }

    int registerCount() const { return m_registers; }
    int unregisterCount() const { return m_unregisters; }

private:
    Status m_status;
    std::optional<QString> m_failure;
    int m_registers = 0;
    int m_unregisters = 0;
};
