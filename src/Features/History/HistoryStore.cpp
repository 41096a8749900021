#include "Features/History/HistoryStore.h"

#include "Core/TextUtilities.h"
#include "Platform/Environment/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds everything recognised on screen: only the user may read it.
constexpr QFileDevice::Permissions folderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr mode_t fileMode = S_IRUSR | S_IWUSR;

// Copies of unreadable files are numbered from here on; the first one has
// no number.
constexpr int asideNumbersTried = 1000;

std::optional<QString> absoluteDirectory(const QString& variable) {
    const std::optional<QString> value = Environment::value(variable);
    // The base-directory rules ignore relative paths.
    if (!value || value->isEmpty() || !QDir::isAbsolutePath(*value)) {
        return std::nullopt;
    }
    return QDir::cleanPath(*value);
}

QString defaultFolder() {
    QString base;
    if (const auto state = absoluteDirectory(QStringLiteral("XDG_STATE_HOME"))) {
        base = *state;
    } else if (const auto home = absoluteDirectory(QStringLiteral("HOME"))) {
        base = QDir(home.value()).filePath(QStringLiteral(".local/state"));
    } else {
        base = QDir::tempPath();
    }
    return QDir(base).filePath(QStringLiteral("Zelto"));
}

void createFolder(const QString& folder) {
    QDir().mkpath(folder);
    QFile::setPermissions(folder, folderPermissions);
}

bool sameText(const QString& a, const QString& b) {
    if (a == b) {
        return true;
    }
    // Canonically equivalent spellings (a precomposed é and e + U+0301)
    // are the same text.
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

// Anything at all under that name, a dangling link included.
bool occupied(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

// history.json.corrupt, then history.json.corrupt-2, -3…
QString asideName(const QString& filePath, int number) {
    return number <= 1 ? filePath + QStringLiteral(".corrupt")
                       : filePath + QStringLiteral(".corrupt-%1").arg(number);
}

int firstFreeAsideNumber(const QString& filePath) {
    for (int number = 1; number < asideNumbersTried; ++number) {
        if (!occupied(asideName(filePath, number))) {
            return number;
        }
    }
    return asideNumbersTried;
}

QString unreadableFile(const QString& reason, const QString& keptAs) {
    return QStringLiteral("历史记录文件无法读取：%1。原文件会另存为 %2，不会被覆盖。")
        .arg(reason, QFileInfo(keptAs).fileName());
}

// Where the bytes go: the file a link points to, as a plain write would.
QString writtenPath(const QString& filePath) {
    const QFileInfo info(filePath);
    return info.isSymLink() ? info.symLinkTarget() : filePath;
}

// The writer's temporary files: the file's name, the writing process and a
// random part, "history.json.4711.0a1b2c3d.tmp". Nothing else is ever named
// so.
QString temporaryName(const QString& fileName) {
    return QStringLiteral("%1.%2.%3.tmp")
        .arg(fileName)
        .arg(::getpid())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

QRegularExpression temporaryPattern(const QString& fileName) {
    return QRegularExpression(QStringLiteral("\\A%1\\.([0-9]+)\\.[0-9a-f]{8}\\.tmp\\z")
                                  .arg(QRegularExpression::escape(fileName)));
}

bool processRuns(qint64 pid) {
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() &&
           (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Short enough for a notice. Qt's and the system's texts are English; where
// the error number does not name the cause, it is worked out from what the
// folder and its disk look like now.
QString writeFailure(const QString& filePath, qint64 bytes, int error) {
    const QFileInfo file(filePath);
    const QString folder = file.absolutePath();
    QString reason;
    if (error == ENOSPC || error == EDQUOT) {
        reason = QStringLiteral("磁盘空间不足");
    } else if (error == EROFS) {
        reason = QStringLiteral("磁盘为只读");
    } else if (!QFileInfo(folder).isDir()) {
        reason = QStringLiteral("文件夹不存在");
    } else if (file.isDir()) {
        reason = QStringLiteral("路径是文件夹");
    } else if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
        reason = QStringLiteral("没有写入权限");
    } else if (const QStorageInfo disk(folder); disk.isValid() && disk.isReadOnly()) {
        reason = QStringLiteral("磁盘为只读");
    } else if (disk.isValid() && disk.bytesAvailable() < bytes) {
        reason = QStringLiteral("磁盘空间不足");
    } else {
        reason = QStringLiteral("文件写入失败");
    }
    return QStringLiteral("历史记录未保存：") + reason;
}

const QString keptAsideFailure = QStringLiteral("历史记录未保存：旧文件无法另存");

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Into a temporary file beside the file, flushed to the disk, then renamed
// over it: the file holds either the old list or the new one, whenever the
// process dies. nullopt when written, else the reason.
std::optional<QString> writeAtomically(const QString& filePath, const QByteArray& bytes) {
    const QString target = writtenPath(filePath);
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = folder.filePath(temporaryName(info.fileName()));
        fd = ::open(QFile::encodeName(temporary).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fileMode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return writeFailure(target, bytes.size(), errno);
    }
    const QByteArray encodedTemporary = QFile::encodeName(temporary);
    // The umask may not take away what the user needs.
    ::fchmod(fd, fileMode);
    bool written = writeAll(fd, bytes);
    // Some file systems report a full disk only here (EINVAL: one that
    // cannot sync at all).
    written = written && (::fdatasync(fd) == 0 || errno == EINVAL);
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written &&
        ::rename(encodedTemporary.constData(), QFile::encodeName(target).constData()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(encodedTemporary.constData());
        return writeFailure(target, bytes.size(), error);
    }
    return std::nullopt;
}

QByteArray encode(const QList<HistoryRecord>& records) {
    QJsonArray array;
    for (const HistoryRecord& record : records) {
        array.append(record.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

// Writes the lists the store hands it, on a thread of its own, the newest
// one first: a list handed over while one is written replaces any list
// still waiting. The store reads the outcome on its own thread.
class HistoryStore::Writer {
public:
    struct Outcome {
        std::optional<QString> error;
        // A failed rewrite should have removed records (a delete or a
        // clear, perhaps written together with later changes).
        bool removesRecords = false;
        // Where the unreadable file was kept, once it was.
        std::optional<QString> keptAside;
    };

    // keepAside: the unreadable file's copy is made under this number's name
    // (or the next free one) before the first write. outcomeReady runs on the
    // writer's thread when an outcome waits to be taken.
    Writer(QString filePath, std::optional<int> keepAside, std::function<void()> outcomeReady)
        : m_filePath(std::move(filePath))
        , m_keepAside(keepAside)
        , m_outcomeReady(std::move(outcomeReady))
        , m_thread([this] { run(); }) {}

    ~Writer() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_outcomeReady = nullptr;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void write(QList<HistoryRecord> records, bool removesRecords) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_pending) {
                m_pending->records = std::move(records);
                m_pending->removesRecords = m_pending->removesRecords || removesRecords;
            } else {
                m_pending = Job{std::move(records), removesRecords};
            }
        }
        m_wake.notify_one();
    }

    void flush() {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_pending && !m_busy; });
    }

    std::optional<Outcome> takeOutcome() {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_outcome, std::nullopt);
    }

private:
    struct Job {
        QList<HistoryRecord> records;
        bool removesRecords = false;
    };

    void run() {
        removeLeftovers();
        std::unique_lock lock(m_mutex);
        m_busy = false;
        m_idle.notify_all();
        while (true) {
            m_wake.wait(lock, [this] { return m_pending || m_stopping; });
            if (!m_pending) {
                return;
            }
            const Job job = std::move(*m_pending);
            m_pending.reset();
            m_busy = true;
            lock.unlock();

            Outcome outcome = perform(job);

            lock.lock();
            const bool waiting = m_outcome.has_value();
            merge(std::move(outcome));
            m_busy = false;
            const std::function<void()> ready = waiting ? nullptr : m_outcomeReady;
            m_idle.notify_all();
            if (ready) {
                lock.unlock();
                ready();
                lock.lock();
            }
        }
    }

    // A success makes the earlier failures moot (the file holds everything
    // now); failures one after the other add up.
    void merge(Outcome outcome) {
        if (m_outcome) {
            if (!outcome.keptAside) {
                outcome.keptAside = m_outcome->keptAside;
            }
            if (outcome.error && m_outcome->error) {
                outcome.removesRecords = outcome.removesRecords || m_outcome->removesRecords;
            }
        }
        m_outcome = std::move(outcome);
    }

    Outcome perform(const Job& job) {
        Outcome outcome;
        outcome.removesRecords = job.removesRecords;
        if (m_keepAside) {
            const std::optional<std::optional<QString>> kept = keepUnreadableFile(*m_keepAside);
            if (!kept) {
                outcome.error = keptAsideFailure;
                return outcome;
            }
            outcome.keptAside = *kept;
            m_keepAside.reset();
        }
        outcome.error = writeAtomically(m_filePath, encode(job.records));
        return outcome;
    }

    // The file that could not be read may still hold the user's whole
    // history (one bad record spoils the lot): it is renamed, never over
    // an earlier copy. The copy's name, nullopt when the file has gone
    // meanwhile; outer nullopt when it could not be kept.
    std::optional<std::optional<QString>> keepUnreadableFile(int firstNumber) const {
        const QByteArray original = QFile::encodeName(m_filePath);
        for (int number = firstNumber; number < firstNumber + asideNumbersTried; ++number) {
            const QString aside = asideName(m_filePath, number);
            if (occupied(aside)) {
                continue;
            }
            // Qt's rename never replaces what it finds under the new name.
            if (QFile::rename(m_filePath, aside)) {
                return std::optional<QString>(aside);
            }
            if (!occupied(m_filePath)) {
                return std::optional<QString>();
            }
            if (!occupied(aside)) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Temporary files of writers that were killed mid-write. A file of a
    // process that still runs may be in use (another store of that process).
    void removeLeftovers() const {
        const QFileInfo target(writtenPath(m_filePath));
        const QRegularExpression pattern = temporaryPattern(target.fileName());
        const QDir folder = target.absoluteDir();
        const QStringList names =
            folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QString& name : names) {
            const QRegularExpressionMatch match = pattern.match(name);
            if (!match.hasMatch()) {
                continue;
            }
            bool valid = false;
            const qint64 pid = match.captured(1).toLongLong(&valid);
            if (valid && processRuns(pid)) {
                continue;
            }
            QFile::remove(folder.filePath(name));
        }
    }

    const QString m_filePath;
    std::optional<int> m_keepAside; // the writer's thread only

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<Job> m_pending;
    // Until the leftovers are gone, and while a job is written.
    bool m_busy = true;
    bool m_stopping = false;
    std::optional<Outcome> m_outcome;
    std::function<void()> m_outcomeReady;
    std::thread m_thread;
};

HistoryStore& HistoryStore::shared() {
    static HistoryStore store;
    return store;
}

QString HistoryStore::defaultFilePath() {
    return QDir(defaultFolder()).filePath(QStringLiteral("history.json"));
}

HistoryStore::HistoryStore(std::optional<QString> filePath, QObject* parent)
    : QObject(parent) {
    const QString folder = defaultFolder();
    createFolder(folder);
    m_filePath = filePath ? *filePath : QDir(folder).filePath(QStringLiteral("history.json"));
    load();
    std::optional<int> keepAside;
    if (m_keptAside) {
        keepAside = firstFreeAsideNumber(m_filePath);
    }
    m_writer = std::make_unique<Writer>(m_filePath, keepAside, [this] {
        QMetaObject::invokeMethod(
            this, [this] { takeOutcome(); }, Qt::QueuedConnection);
    });
    // Nothing handed to the writer is lost when the application ends.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &HistoryStore::flush);
    }
}

HistoryStore::~HistoryStore() = default;

void HistoryStore::setUnreadable(const QString& reason) {
    m_unreadableReason = reason;
    m_keptAside = asideName(m_filePath, firstFreeAsideNumber(m_filePath));
    m_loadError = unreadableFile(reason, *m_keptAside);
}

void HistoryStore::load() {
    QFile file(m_filePath);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setUnreadable(QStringLiteral("文件无法打开"));
        return;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty()) {
        setUnreadable(QStringLiteral("文件是空的"));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        setUnreadable(QStringLiteral("不是有效的 JSON（第 %1 个字符处）").arg(error.offset + 1));
        return;
    }
    if (!document.isArray()) {
        setUnreadable(QStringLiteral("内容不是记录列表"));
        return;
    }
    QList<HistoryRecord> loaded;
    const QJsonArray array = document.array();
    loaded.reserve(array.size());
    for (const QJsonValue& value : array) {
        std::optional<HistoryRecord> record = HistoryRecord::fromJson(value);
        if (!record) {
            setUnreadable(QStringLiteral("第 %1 条记录无法识别").arg(loaded.size() + 1));
            return;
        }
        loaded.append(std::move(*record));
    }
    std::stable_sort(
        loaded.begin(), loaded.end(),
        [](const HistoryRecord& a, const HistoryRecord& b) { return a.createdAt > b.createdAt; });
    m_records = std::move(loaded);
}

void HistoryStore::save(const QString& sourceText, const std::optional<QString>& resultText,
                        const QString& recordType) {
    HistoryRecord record;
    record.id = QUuid::createUuid();
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.sourceText = sourceText;
    record.resultText = resultText;
    record.recordType = recordType;
    m_records.prepend(std::move(record));
    if (m_records.size() > maximumRecords) {
        m_records.resize(maximumRecords);
    }
    persist();
    emit recordsChanged();
}

void HistoryStore::updateLatestResult(const QString& sourceText, const QString& resultText) {
    const auto found =
        std::find_if(m_records.begin(), m_records.end(), [&](const HistoryRecord& record) {
            return sameText(record.sourceText, sourceText);
        });
    if (found == m_records.end()) {
        return;
    }
    found->resultText = resultText;
    persist();
    emit recordsChanged();
}

void HistoryStore::updateResult(const QUuid& id, const QString& resultText) {
    const auto found = std::find_if(m_records.begin(), m_records.end(),
                                    [&](const HistoryRecord& record) { return record.id == id; });
    if (found == m_records.end()) {
        return;
    }
    found->resultText = resultText;
    persist();
    emit recordsChanged();
}

QList<HistoryRecord> HistoryStore::search(const QString& query) const {
    if (TextUtilities::isBlank(query)) {
        return m_records;
    }
    QList<HistoryRecord> found;
    for (const HistoryRecord& record : m_records) {
        if (record.sourceText.contains(query, Qt::CaseInsensitive) ||
            (record.resultText && record.resultText->contains(query, Qt::CaseInsensitive))) {
            found.append(record);
        }
    }
    return found;
}

void HistoryStore::clear() {
    m_records.clear();
    persist(true);
    emit recordsChanged();
}

void HistoryStore::deleteRecord(const QUuid& id) {
    m_records.removeIf([&](const HistoryRecord& record) { return record.id == id; });
    persist(true);
    emit recordsChanged();
}

void HistoryStore::persist(bool removesRecords) {
    // The writer gets a shallow copy: the records are shared until the next
    // change here.
    m_writer->write(m_records, removesRecords);
}

void HistoryStore::flush() {
    m_writer->flush();
    takeOutcome();
}

void HistoryStore::takeOutcome() {
    std::optional<Writer::Outcome> outcome = m_writer->takeOutcome();
    if (!outcome) {
        return;
    }
    if (outcome->keptAside && outcome->keptAside != m_keptAside) {
        // A copy appeared under the announced name meanwhile.
        m_keptAside = outcome->keptAside;
        m_loadError = unreadableFile(m_unreadableReason, *m_keptAside);
    }
    if (!outcome->error) {
        m_writeError.reset();
        m_failureReported = false;
        return;
    }
    m_writeError = outcome->error;
    if (!m_failureReported || outcome->removesRecords) {
        m_failureReported = true;
        emit writeFailed(*m_writeError);
    }
}
