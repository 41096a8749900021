#pragma once

#include "Features/History/HistoryRecord.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The local history of recognitions, translations and AI answers, newest
// first, mirrored in one JSON file that is rewritten after every change.
// Main thread only. A file that cannot be read, and a rewrite that fails,
// leave the history in memory as it is; loadError() and writeError() say
// what went wrong, in the user's words.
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
    // Gives the record with this id the result; nothing happens when no
    // record has it.
    void updateResult(const QUuid& id, const QString& resultText);
    QList<HistoryRecord> search(const QString& query) const;
    // Both return false when the file could not be rewritten (writeError()
    // says why): the records are gone from memory, but the file still holds
    // them.
    bool clear();
    // Removes every record with this id; the file is rewritten even when none
    // had it.
    bool deleteRecord(const QUuid& id);

    // Why the file found at start-up could not be read; nullopt when it was
    // read or there was none.
    const std::optional<QString>& loadError() const { return m_loadError; }
    // Why the last rewrite of the file failed; nullopt after a successful
    // one.
    const std::optional<QString>& writeError() const { return m_writeError; }

signals:
    void recordsChanged();

private:
    void load();
    // Writes the whole list; false (and writeError() set) when it failed.
    bool persist();
    bool moveUnreadableFileAside();

    QList<HistoryRecord> m_records;
    QString m_filePath;
    // The file exists but could not be read or decoded: it is kept as
    // history.json.corrupt before anything is written over it.
    bool m_fileUnreadable = false;
    std::optional<QString> m_loadError;
    std::optional<QString> m_writeError;
};
