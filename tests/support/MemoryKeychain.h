#pragma once

#include "Platform/Keychain/KeychainBackend.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

// An in-memory secret store that counts its queries and can be told to fail.
class MemoryKeychain final : public KeychainBackend {
public:
    std::optional<QByteArray> find(const QString& service, const QString& account) override;
    void store(const QString& service, const QString& account, const QByteArray& data) override;
    void remove(const QString& service, const QString& account) override;

    // Puts an item in place without going through the store's cache.
    void seed(const QString& account, const QByteArray& data);
    std::optional<QByteArray> item(const QString& account) const;
    // The next find / store / remove of any account fails with this status.
    void failFinds(std::optional<Failure> failure);
    void failWrites(std::optional<Failure> failure);
    // Reads of this account alone fail with this status.
    void failFindsFor(const QString& account, std::optional<Failure> failure);
    // Writes and deletes of this account alone fail with this status.
    void failWritesFor(const QString& account, std::optional<Failure> failure);

    // From now on every call waits, as a keyring does while it shows its
    // unlock prompt, until release() or at the latest `patience` later.
    void hold(std::chrono::milliseconds patience);
    void release();
    // True while a call is waiting to be let through.
    bool isHolding() const { return m_waiting.load() > 0; }

    int findCount(const QString& account) const;
    int writeCount() const;
    QString lastService() const;

private:
    void waitAtGate();

    std::mutex m_gateMutex;
    std::condition_variable m_gateOpened;
    bool m_gateClosed = false;
    std::chrono::milliseconds m_patience{0};
    std::atomic<int> m_waiting{0};

    mutable std::mutex m_mutex;
    QHash<QString, QByteArray> m_items;
    QHash<QString, int> m_finds;
    int m_writes = 0;
    QString m_lastService;
    std::optional<Failure> m_findFailure;
    std::optional<Failure> m_writeFailure;
    QHash<QString, Failure> m_accountWriteFailures;
    QHash<QString, Failure> m_accountFindFailures;
};
