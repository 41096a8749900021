#include "support/MemoryKeychain.h"

void MemoryKeychain::hold(std::chrono::milliseconds patience) {
    std::lock_guard lock(m_gateMutex);
    m_gateClosed = true;
    m_patience = patience;
}

void MemoryKeychain::release() {
    {
        std::lock_guard lock(m_gateMutex);
        m_gateClosed = false;
    }
    m_gateOpened.notify_all();
}

void MemoryKeychain::waitAtGate() {
    std::unique_lock lock(m_gateMutex);
    if (!m_gateClosed) {
        return;
    }
    m_waiting += 1;
    m_gateOpened.wait_for(lock, m_patience, [this] { return !m_gateClosed; });
    m_waiting -= 1;
}

std::optional<QByteArray> MemoryKeychain::find(const QString& service, const QString& account) {
    waitAtGate();
    std::lock_guard lock(m_mutex);
    m_lastService = service;
    m_finds[account] += 1;
    if (m_findFailure) {
        throw *m_findFailure;
    }
    if (m_accountFindFailures.contains(account)) {
        throw m_accountFindFailures.value(account);
    }
    const auto it = m_items.constFind(account);
    if (it == m_items.cend()) {
        return std::nullopt;
    }
    return it.value();
}

void MemoryKeychain::store(const QString& service, const QString& account, const QByteArray& data) {
    waitAtGate();
    std::lock_guard lock(m_mutex);
    m_lastService = service;
    m_writes += 1;
    if (m_writeFailure) {
        throw *m_writeFailure;
    }
    if (m_accountWriteFailures.contains(account)) {
        throw m_accountWriteFailures.value(account);
    }
    m_items.insert(account, data);
}

void MemoryKeychain::remove(const QString& service, const QString& account) {
    waitAtGate();
    std::lock_guard lock(m_mutex);
    m_lastService = service;
    m_writes += 1;
    if (m_writeFailure) {
        throw *m_writeFailure;
    }
    if (m_accountWriteFailures.contains(account)) {
        throw m_accountWriteFailures.value(account);
    }
    m_items.remove(account);
}

void MemoryKeychain::seed(const QString& account, const QByteArray& data) {
    std::lock_guard lock(m_mutex);
    m_items.insert(account, data);
}

std::optional<QByteArray> MemoryKeychain::item(const QString& account) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_items.constFind(account);
    if (it == m_items.cend()) {
        return std::nullopt;
    }
    return it.value();
}

void MemoryKeychain::failFinds(std::optional<Failure> failure) {
    std::lock_guard lock(m_mutex);
    m_findFailure = std::move(failure);
}

void MemoryKeychain::failWrites(std::optional<Failure> failure) {
    std::lock_guard lock(m_mutex);
    m_writeFailure = std::move(failure);
}

void MemoryKeychain::failFindsFor(const QString& account, std::optional<Failure> failure) {
    std::lock_guard lock(m_mutex);
    if (failure) {
        m_accountFindFailures.insert(account, *failure);
    } else {
        m_accountFindFailures.remove(account);
    }
}

void MemoryKeychain::failWritesFor(const QString& account, std::optional<Failure> failure) {
    std::lock_guard lock(m_mutex);
    if (failure) {
        m_accountWriteFailures.insert(account, *failure);
    } else {
        m_accountWriteFailures.remove(account);
    }
}

int MemoryKeychain::findCount(const QString& account) const {
    std::lock_guard lock(m_mutex);
    return m_finds.value(account);
}

int MemoryKeychain::writeCount() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
}

QString MemoryKeychain::lastService() const {
    std::lock_guard lock(m_mutex);
    return m_lastService;
}
