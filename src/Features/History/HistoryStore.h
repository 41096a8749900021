#pragma once

#include "Features/History/HistoryRecord.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The local history of recognitions, translations and AI answers, newest
// first, mirrored in one JSON file that is rewritten after every change.
//
// The list lives on the main thread and changes there at once; the file is
// rewritten by a writer thread of the store's own, so no change waits for
// the disk. The writer always writes the newest list it was handed (changes
// that come faster than the disk are written together), replaces the file
// atomically, and writes what is still pending before the application ends
// and before the store goes away.
//
// A file that cannot be read, and a rewrite that fails, leave the history in
// memory as it is; loadError() and writeError() say what went wrong, in the
// user's words, and writeFailed() tells the main thread when a rewrite
// failed.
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
    // given. The default folder is created either way. Temporary files that
    // an earlier run of the writer left beside the file (it was killed
    // mid-write) are removed.
    explicit HistoryStore(std::optional<QString> filePath = std::nullopt,
                          QObject* parent = nullptr);
    // Writes what is still pending first.
    ~HistoryStore() override;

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
    // The records are gone from memory at once; should the rewrite fail,
    // the file still holds them, and writeFailed() says so even in the
    // middle of a run of failures.
    void clear();
    // Removes every record with this id; the file is rewritten even when none
    // had it.
    void deleteRecord(const QUuid& id);

    // Blocks until the writer has written every change made so far, then
    // reports its outcome (writeError(), writeFailed()) at once. The
    // application's end and the tests call it.
    void flush();

    // Why the file found at start-up could not be read, and under which name
    // it is kept; nullopt when it was read or there was none.
    const std::optional<QString>& loadError() const { return m_loadError; }
    // Why the last rewrite of the file failed; nullopt after a successful
    // one. Known on the main thread once the writer has reported.
    const std::optional<QString>& writeError() const { return m_writeError; }

signals:
    void recordsChanged();
    // On the main thread, with writeError()'s text: a rewrite failed. Said
    // once per run of failed rewrites (the records stay in memory for the
    // session), and again for a failed rewrite that should have removed
    // records.
    void writeFailed(const QString& message);

private:
    class Writer;

    void load();
    // Hands the whole list to the writer.
    void persist(bool removesRecords = false);
    // The writer's outcome, on the main thread.
    void takeOutcome();
    void setUnreadable(const QString& reason);

    QList<HistoryRecord> m_records;
    QString m_filePath;
    // The file exists but could not be read or decoded: before anything is
    // written over it, it is kept under this name (a name no earlier copy
    // has).
    std::optional<QString> m_keptAside;
    QString m_unreadableReason;
    std::optional<QString> m_loadError;
    std::optional<QString> m_writeError;
    // writeFailed() was emitted since the last successful rewrite.
    bool m_failureReported = false;
    std::unique_ptr<Writer> m_writer;
};
