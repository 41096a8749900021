#pragma once

#include "Features/History/HistoryRecord.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The local history of recognitions, translations and AI answers, newest
// first, mirrored in one JSON file that is rewritten after every change.
// Main thread only; no operation reports an error.
class HistoryStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<HistoryRecord> records READ records NOTIFY recordsChanged)

public:
    static constexpr int maximumRecords = 500;

    // The process's store, at the default location.
    static HistoryStore& shared();

    // $XDG_STATE_HOME/Zelto/history.json ($XDG_STATE_HOME defaults to
    // ~/.local/state).
    static QString defaultFilePath();

    // Loads the file at filePath, or at the default location when none is
    // given. The default folder is created either way.
    explicit HistoryStore(std::optional<QString> filePath = std::nullopt,
                          QObject* parent = nullptr);

    const QList<HistoryRecord>& records() const { return m_records; }
    const QString& filePath() const { return m_filePath; }

    void save(const QString& sourceText, const std::optional<QString>& resultText,
              const QString& recordType);
    // Gives the newest record with this source text the result; nothing
    // happens when no record has it.
    void updateLatestResult(const QString& sourceText, const QString& resultText);
    QList<HistoryRecord> search(const QString& query) const;
    void clear();
    // Removes every record with this id; the file is rewritten even when none
    // had it.
    void deleteRecord(const QUuid& id);

signals:
    void recordsChanged();

private:
    void load();
    void persist();
    bool moveUnreadableFileAside();

    QList<HistoryRecord> m_records;
    QString m_filePath;
    // The file exists but could not be read or decoded: it is kept as
    // history.json.corrupt before anything is written over it.
    bool m_fileUnreadable = false;
};
