#include "Features/History/HistoryStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdlib>

#include <sys/stat.h>

namespace {

unsigned unixMode(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 0777u;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// count records, newest first, one minute apart, source texts "record 0"
// (newest) to "record count-1".
QByteArray recordsFile(int count) {
    const QDateTime newest(QDate(2025, 1, 31), QTime(8, 30), Qt::UTC);
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        QJsonObject object;
        object.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        object.insert(QStringLiteral("createdAt"), newest.addSecs(-60 * i).toString(Qt::ISODate));
        object.insert(QStringLiteral("sourceText"), QStringLiteral("record %1").arg(i));
        object.insert(QStringLiteral("recordType"), QStringLiteral("capture-ocr"));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QStringList sourceTexts(const QList<HistoryRecord>& records) {
    QStringList texts;
    for (const HistoryRecord& record : records) {
        texts.append(record.sourceText);
    }
    return texts;
}

QJsonArray fileArray(const QString& path) {
    return QJsonDocument::fromJson(readFile(path)).array();
}

QStringList fileIds(const QString& path) {
    QStringList ids;
    for (const QJsonValue& value : fileArray(path)) {
        ids.append(value.toObject().value(QStringLiteral("id")).toString());
    }
    return ids;
}

QStringList recordIds(const QList<HistoryRecord>& records) {
    QStringList ids;
    for (const HistoryRecord& record : records) {
        ids.append(record.id.toString(QUuid::WithoutBraces).toUpper());
    }
    return ids;
}

// A file name so long that the name of its kept copy is longer than a
// file system allows: keeping the unreadable file aside fails, whoever
// runs the test.
QString longFileName() {
    return QString(245, QLatin1Char('h')) + QStringLiteral(".json");
}

// The names in a folder besides the history file itself.
QStringList otherFiles(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("history.json"));
    return names;
}

// Records the child of saveRightBeforeQuitIsOnDisk saves.
constexpr int savedBeforeQuit = 40;

// A pretty-printed file: any rewrite by the store makes it compact, so the
// bytes tell whether the store wrote.
const QByteArray twoRecordsPretty = R"([
  { "id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "createdAt": "2025-01-31T08:30:00Z",
    "sourceText": "ab", "recordType": "capture-ocr" },
  { "id": "7C9E6679-7425-40DE-944B-E07FC1F90AE7", "createdAt": "2025-01-30T08:30:00Z",
    "sourceText": "caf\u00e9", "resultText": "xABy", "recordType": "selection-replace" }
])";

// Newest first: "dup", "café" (precomposed), "dup" with a result, "Case".
const QByteArray fourRecords = R"([
    {"id":"00000000-0000-0000-0000-000000000001","createdAt":"2025-01-04T00:00:00Z",
     "sourceText":"dup","recordType":"capture-translation"},
    {"id":"00000000-0000-0000-0000-000000000002","createdAt":"2025-01-03T00:00:00Z",
     "sourceText":"caf\u00e9","recordType":"capture-translation"},
    {"id":"00000000-0000-0000-0000-000000000003","createdAt":"2025-01-02T00:00:00Z",
     "sourceText":"dup","resultText":"earlier","recordType":"capture-translation"},
    {"id":"00000000-0000-0000-0000-000000000004","createdAt":"2025-01-01T00:00:00Z",
     "sourceText":"Case","recordType":"capture-translation"}])";

} // namespace

class TestHistoryStore : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;

    QString stateFolder() const { return m_env->path(QStringLiteral("state/Zelto")); }
    QString historyPath() const { return stateFolder() + QStringLiteral("/history.json"); }

private slots:
    void init() {
        m_env = std::make_unique<TestEnvironment>();
        m_env->setVariable(QStringLiteral("XDG_STATE_HOME"), m_env->path(QStringLiteral("state")));
    }
    void cleanup() { m_env.reset(); }

    void defaultLocation_data() {
        QTest::addColumn<QString>("stateHome");
        QTest::addColumn<QString>("expected");
        QTest::newRow("XDG_STATE_HOME set") << QStringLiteral("/custom/state")
                                            << QStringLiteral("/custom/state/Zelto/history.json");
        QTest::newRow("unset: under HOME")
            << QString() << QStringLiteral("/home/someone/.local/state/Zelto/history.json");
        QTest::newRow("relative: ignored")
            << QStringLiteral("relative/state")
            << QStringLiteral("/home/someone/.local/state/Zelto/history.json");
    }
    void defaultLocation() {
        QFETCH(QString, stateHome);
        QFETCH(QString, expected);
        m_env->setVariable(QStringLiteral("HOME"), QStringLiteral("/home/someone"));
        if (stateHome.isNull()) {
            m_env->unsetVariable(QStringLiteral("XDG_STATE_HOME"));
        } else {
            m_env->setVariable(QStringLiteral("XDG_STATE_HOME"), stateHome);
        }
        QCOMPARE(HistoryStore::defaultFilePath(), expected);
    }

    void firstUseCreatesPrivateFolderAndWritesNothing() {
        HistoryStore store;
        QCOMPARE(store.filePath(), historyPath());
        QVERIFY(QFileInfo(stateFolder()).isDir());
        QCOMPARE(unixMode(stateFolder()), 0700u);
        QVERIFY(store.records().isEmpty());
        QVERIFY(!QFile::exists(historyPath()));

        store.save(QStringLiteral("text"), std::nullopt, QStringLiteral("capture-ocr"));
        store.flush();
        QVERIFY(QFile::exists(historyPath()));
        QCOMPARE(unixMode(historyPath()), 0600u);
    }

    void givenFileStillCreatesDefaultFolder() {
        const QString elsewhere = m_env->path(QStringLiteral("elsewhere.json"));
        HistoryStore store(elsewhere);
        QVERIFY(QFileInfo(stateFolder()).isDir());
        store.save(QStringLiteral("x"), std::nullopt, QStringLiteral("capture-ocr"));
        store.flush();
        QVERIFY(QFile::exists(elsewhere));
        QVERIFY(!QFile::exists(historyPath()));
    }

    void savedRecordFormat() {
        HistoryStore store;
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1000);
        store.save(QStringLiteral("source"), std::nullopt, QStringLiteral("capture-translation"));
        store.save(QStringLiteral("source 2"), QStringLiteral("result"),
                   QStringLiteral("input-translation"));
        const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1000);
        store.flush();

        const QJsonArray array = fileArray(historyPath());
        QCOMPARE(array.size(), 2);
        const QJsonObject newest = array.at(0).toObject();
        const QJsonObject oldest = array.at(1).toObject();
        QCOMPARE(newest.value(QStringLiteral("sourceText")).toString(), QStringLiteral("source 2"));
        QCOMPARE(newest.value(QStringLiteral("resultText")).toString(), QStringLiteral("result"));
        QVERIFY(!oldest.contains(QStringLiteral("resultText")));
        QCOMPARE(oldest.value(QStringLiteral("recordType")).toString(),
                 QStringLiteral("capture-translation"));

        const QString id = oldest.value(QStringLiteral("id")).toString();
        QVERIFY2(
            QRegularExpression(QStringLiteral("\\A[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\z"))
                .match(id)
                .hasMatch(),
            qPrintable(id));
        QCOMPARE(QUuid::fromString(id), store.records().at(1).id);

        const QString date = oldest.value(QStringLiteral("createdAt")).toString();
        QVERIFY2(
            QRegularExpression(QStringLiteral("\\A\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\z"))
                .match(date)
                .hasMatch(),
            qPrintable(date));
        const QDateTime written = QDateTime::fromString(date, Qt::ISODate);
        QVERIFY(written >= before && written <= after);

        // Compact: one line, no indentation.
        QVERIFY(!readFile(historyPath()).contains('\n'));
    }

    void exactFileBytes() {
        // Lower-case id, a time-zone offset, a null result, any member order
        // and white space on the way in; the canonical form on the way out.
        writeFile(historyPath(), QByteArrayLiteral(R"( [
            {"sourceText": "第一", "id": "0f8fad5b-d9cb-469f-a165-70867728950e",
             "createdAt": "2025-01-31T16:30:00+08:00", "recordType": "capture-ocr",
             "resultText": null},
            {"id": "7C9E6679-7425-40DE-944B-E07FC1F90AE7", "createdAt": "2025-01-31T08:31:05Z",
             "sourceText": "a \u0022quoted\u0022 / line\nbreak", "resultText": "译文",
             "recordType": "selection-replace", "ignored": 1}
        ] )"));
        HistoryStore store;
        QCOMPARE(store.records().size(), 2);
        QVERIFY(!store.records().at(1).resultText.has_value());

        store.deleteRecord(QUuid::createUuid()); // no such record: still rewrites
        store.flush();
        const QByteArray expected =
            QByteArrayLiteral("[{\"createdAt\":\"2025-01-31T08:31:05Z\",\"id\":\"7C9E6679-7425-"
                              "40DE-944B-E07FC1F90AE7\","
                              "\"recordType\":\"selection-replace\",\"resultText\":\"译文\","
                              "\"sourceText\":\"a \\\"quoted\\\" / line\\nbreak\"},"
                              "{\"createdAt\":\"2025-01-31T08:30:00Z\",\"id\":\"0F8FAD5B-D9CB-469F-"
                              "A165-70867728950E\","
                              "\"recordType\":\"capture-ocr\",\"sourceText\":\"第一\"}]");
        QCOMPARE(readFile(historyPath()), expected);
    }

    void decoding_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readable");
        // One record with the members given, completed by the defaults below
        // unless a member is named with a null value, which leaves it out.
        const auto record = [](const QJsonObject& changes) {
            QJsonObject object{
                {QStringLiteral("id"), QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7")},
                {QStringLiteral("createdAt"), QStringLiteral("2025-01-31T08:30:00Z")},
                {QStringLiteral("sourceText"), QStringLiteral("s")},
                {QStringLiteral("recordType"), QStringLiteral("capture-ocr")}};
            for (auto it = changes.begin(); it != changes.end(); ++it) {
                if (it.value().isNull() && it.key() != QStringLiteral("resultText")) {
                    object.remove(it.key());
                } else {
                    object.insert(it.key(), it.value());
                }
            }
            return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Indented);
        };
        const auto member = [](const char* key, const QJsonValue& value) {
            return QJsonObject{{QString::fromLatin1(key), value}};
        };
        QTest::newRow("complete") << record({}) << true;
        QTest::newRow("result text null") << record(member("resultText", QJsonValue::Null)) << true;
        QTest::newRow("lower-case id")
            << record(member("id", QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"))) << true;
        QTest::newRow("time-zone offset")
            << record(member("createdAt", QStringLiteral("2025-01-31T16:30:00+08:00"))) << true;
        QTest::newRow("first second of year 1")
            << record(member("createdAt", QStringLiteral("0001-01-01T00:00:00Z"))) << true;
        QTest::newRow("last second of year 9999")
            << record(member("createdAt", QStringLiteral("9999-12-31T23:59:59Z"))) << true;
        QTest::newRow("offset that stays in year 1")
            << record(member("createdAt", QStringLiteral("0001-01-01T01:00:00+01:00"))) << true;
        QTest::newRow("offset that stays in year 9999")
            << record(member("createdAt", QStringLiteral("9999-12-31T22:59:59-01:00"))) << true;
        QTest::newRow("unknown record type")
            << record(member("recordType", QStringLiteral("from-the-future"))) << true;
        QTest::newRow("unknown member") << record(member("pinned", true)) << true;
        QTest::newRow("empty array") << QByteArrayLiteral(" [ ] ") << true;
        QTest::newRow("fraction of a second")
            << record(member("createdAt", QStringLiteral("2025-01-31T08:30:00.5Z"))) << false;
        QTest::newRow("date without zone")
            << record(member("createdAt", QStringLiteral("2025-01-31T08:30:00"))) << false;
        QTest::newRow("impossible date")
            << record(member("createdAt", QStringLiteral("2025-02-31T08:30:00Z"))) << false;
        QTest::newRow("date as a number") << record(member("createdAt", 1738312200)) << false;
        // In UTC these fall outside the years 0001-9999, which the file cannot hold.
        QTest::newRow("offset that moves the date before year 1")
            << record(member("createdAt", QStringLiteral("0001-01-01T00:30:00+01:00"))) << false;
        QTest::newRow("offset that moves the date past year 9999")
            << record(member("createdAt", QStringLiteral("9999-12-31T23:30:00-01:00"))) << false;
        QTest::newRow("year 0") << record(
                                       member("createdAt", QStringLiteral("0000-06-01T00:00:00Z")))
                                << false;
        QTest::newRow("id in braces")
            << record(member("id", QStringLiteral("{7C9E6679-7425-40DE-944B-E07FC1F90AE7}")))
            << false;
        QTest::newRow("id not a uuid")
            << record(member("id", QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AEX")))
            << false;
        QTest::newRow("id missing") << record(member("id", QJsonValue::Null)) << false;
        QTest::newRow("source text missing")
            << record(member("sourceText", QJsonValue::Null)) << false;
        QTest::newRow("record type missing")
            << record(member("recordType", QJsonValue::Null)) << false;
        QTest::newRow("result text a number") << record(member("resultText", 3)) << false;
        QTest::newRow("not an array") << QByteArrayLiteral("{\"records\":[]}") << false;
        QTest::newRow("truncated") << QByteArrayLiteral("[{\"id\":\"7C9E6679-7425") << false;
        QTest::newRow("empty file") << QByteArray() << false;
    }
    void decoding() {
        QFETCH(QByteArray, file);
        QFETCH(bool, readable);
        writeFile(historyPath(), file);
        HistoryStore store;
        if (readable) {
            QCOMPARE(store.records().size(), file.count("\"id\""));
            QVERIFY(!QFile::exists(historyPath() + QStringLiteral(".corrupt")));
            QCOMPARE(store.loadError(), std::optional<QString>());
            // What loads is written back in a form that loads again, unchanged.
            store.deleteRecord(QUuid());
            store.flush();
            HistoryStore restarted;
            QCOMPARE(restarted.records(), store.records());
            QCOMPARE(restarted.loadError(), std::optional<QString>());
            QVERIFY(!QFile::exists(historyPath() + QStringLiteral(".corrupt")));
            return;
        }
        // Unreadable: an empty history, the file left as it was, and a
        // reason to show.
        QVERIFY(store.records().isEmpty());
        QVERIFY(store.loadError().has_value());
        QCOMPARE(readFile(historyPath()), file);
        QVERIFY(!QFile::exists(historyPath() + QStringLiteral(".corrupt")));
    }

    void unknownRecordTypeSurvivesRewrite() {
        writeFile(historyPath(), QByteArrayLiteral(R"([{"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7",
            "createdAt":"2025-01-31T08:30:00Z","sourceText":"s","recordType":"from-the-future"}])"));
        HistoryStore store;
        store.save(QStringLiteral("new"), std::nullopt, QStringLiteral("capture-ocr"));
        store.flush();
        const QJsonArray array = fileArray(historyPath());
        QCOMPARE(array.size(), 2);
        QCOMPARE(array.at(1).toObject().value(QStringLiteral("recordType")).toString(),
                 QStringLiteral("from-the-future"));
    }

    void everyUnreadableFileIsKeptUnderANameOfItsOwn() {
        // One record with a fraction of a second spoils a file that also
        // holds a good one.
        const QByteArray first = QByteArrayLiteral(R"([
            {"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","createdAt":"2025-01-31T08:30:00Z",
             "sourceText":"keep me","recordType":"capture-ocr"},
            {"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","createdAt":"2025-01-31T08:30:00.250Z",
             "sourceText":"bad","recordType":"capture-ocr"}])");
        const QByteArray second = QByteArrayLiteral("[{\"id\": \"spoilt again\"}]");
        const QString firstCopy = historyPath() + QStringLiteral(".corrupt");
        const QString secondCopy = historyPath() + QStringLiteral(".corrupt-2");
        writeFile(historyPath(), first);
        {
            HistoryStore store;
            QVERIFY(store.records().isEmpty());
            QVERIFY2(store.loadError()->endsWith(
                         QStringLiteral("原文件会另存为 history.json.corrupt，不会被覆盖。")),
                     qPrintable(*store.loadError()));
            // Kept only once something would be written over it.
            store.flush();
            QCOMPARE(readFile(historyPath()), first);
            store.save(QStringLiteral("new"), std::nullopt, QStringLiteral("capture-ocr"));
            store.flush();
            QCOMPARE(store.writeError(), std::optional<QString>());
        }
        QCOMPARE(readFile(firstCopy), first);
        QCOMPARE(sourceTexts(HistoryStore().records()), QStringList{QStringLiteral("new")});

        // The next unreadable file goes beside the first copy, and the
        // notice names where.
        writeFile(historyPath(), second);
        {
            HistoryStore store;
            QVERIFY2(store.loadError()->endsWith(
                         QStringLiteral("原文件会另存为 history.json.corrupt-2，不会被覆盖。")),
                     qPrintable(*store.loadError()));
            store.save(QStringLiteral("newer"), std::nullopt, QStringLiteral("capture-ocr"));
        }
        QCOMPARE(readFile(firstCopy), first);
        QCOMPARE(readFile(secondCopy), second);

        // A sound file again: nothing more is kept, and the copies stay.
        HistoryStore restarted;
        QCOMPARE(restarted.loadError(), std::optional<QString>());
        QCOMPARE(sourceTexts(restarted.records()), QStringList{QStringLiteral("newer")});
        restarted.clear();
        restarted.flush();
        QCOMPARE(readFile(historyPath()), QByteArrayLiteral("[]"));
        QCOMPARE(readFile(firstCopy), first);
        QCOMPARE(readFile(secondCopy), second);
        QCOMPARE(otherFiles(stateFolder()),
                 (QStringList{QStringLiteral("history.json.corrupt"),
                              QStringLiteral("history.json.corrupt-2")}));
    }

    void copyTakenMeanwhileIsNotReplaced() {
        // Something appears under the announced name before the first
        // write: the copy takes the next name, and the notice follows.
        writeFile(historyPath(), "not json");
        HistoryStore store;
        writeFile(historyPath() + QStringLiteral(".corrupt"), "someone else's");
        store.save(QStringLiteral("new"), std::nullopt, QStringLiteral("capture-ocr"));
        store.flush();
        QCOMPARE(readFile(historyPath() + QStringLiteral(".corrupt")),
                 QByteArrayLiteral("someone else's"));
        QCOMPARE(readFile(historyPath() + QStringLiteral(".corrupt-2")),
                 QByteArrayLiteral("not json"));
        QVERIFY2(store.loadError()->contains(QStringLiteral("history.json.corrupt-2")),
                 qPrintable(*store.loadError()));
    }

    void capIsAppliedOnSaveNotOnLoad_data() {
        QTest::addColumn<int>("inFile");
        QTest::newRow("500 + 1") << 500;
        QTest::newRow("600 + 1") << 600;
    }
    void capIsAppliedOnSaveNotOnLoad() {
        QFETCH(int, inFile);
        writeFile(historyPath(), recordsFile(inFile));
        HistoryStore store;
        QCOMPARE(store.records().size(), inFile);

        store.save(QStringLiteral("newest"), std::nullopt, QStringLiteral("capture-ocr"));
        QCOMPARE(store.records().size(), 500);
        QCOMPARE(store.records().first().sourceText, QStringLiteral("newest"));
        QCOMPARE(store.records().last().sourceText, QStringLiteral("record 498"));

        store.flush();
        const QJsonArray array = fileArray(historyPath());
        QCOMPARE(array.size(), 500);
        QCOMPARE(array.first().toObject().value(QStringLiteral("sourceText")).toString(),
                 QStringLiteral("newest"));
        QCOMPARE(array.last().toObject().value(QStringLiteral("sourceText")).toString(),
                 QStringLiteral("record 498"));
    }

    void loadIsStableSortNewestFirst() {
        writeFile(historyPath(), QByteArrayLiteral(R"([
            {"id":"00000000-0000-0000-0000-000000000001","createdAt":"2025-01-01T00:00:00Z",
             "sourceText":"old","recordType":"capture-ocr"},
            {"id":"00000000-0000-0000-0000-000000000002","createdAt":"2025-03-01T00:00:00Z",
             "sourceText":"tie 1","recordType":"capture-ocr"},
            {"id":"00000000-0000-0000-0000-000000000003","createdAt":"2025-02-01T00:00:00Z",
             "sourceText":"middle","recordType":"capture-ocr"},
            {"id":"00000000-0000-0000-0000-000000000004","createdAt":"2025-03-01T08:00:00+08:00",
             "sourceText":"tie 2","recordType":"capture-ocr"},
            {"id":"00000000-0000-0000-0000-000000000005","createdAt":"2025-03-01T00:00:00Z",
             "sourceText":"tie 3","recordType":"capture-ocr"}])"));
        HistoryStore store;
        QCOMPARE(
            sourceTexts(store.records()),
            (QStringList{QStringLiteral("tie 1"), QStringLiteral("tie 2"), QStringLiteral("tie 3"),
                         QStringLiteral("middle"), QStringLiteral("old")}));
    }

    void recordsOfOneSecondKeepTheirOrderAfterRestart() {
        {
            HistoryStore store;
            for (int i = 0; i < 5; ++i) {
                store.save(QStringLiteral("r%1").arg(i), std::nullopt,
                           QStringLiteral("capture-ocr"));
            }
        }
        HistoryStore restarted;
        QCOMPARE(sourceTexts(restarted.records()),
                 (QStringList{QStringLiteral("r4"), QStringLiteral("r3"), QStringLiteral("r2"),
                              QStringLiteral("r1"), QStringLiteral("r0")}));
    }

    void updateLatestResult_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("updatedIndex"); // -1: nothing written

        // Records, newest first: "dup", "café" (precomposed), "dup", "Case".
        QTest::newRow("only the newest of two") << QStringLiteral("dup") << 0;
        QTest::newRow("canonically equivalent") << QStringLiteral("cafe\u0301") << 1;
        QTest::newRow("case matters") << QStringLiteral("case") << -1;
        QTest::newRow("no trimming") << QStringLiteral(" dup") << -1;
        QTest::newRow("no such source") << QStringLiteral("missing") << -1;
    }
    void updateLatestResult() {
        QFETCH(QString, source);
        QFETCH(int, updatedIndex);
        writeFile(historyPath(), fourRecords);
        HistoryStore store;
        checkResultWritten(store, updatedIndex,
                           [&] { store.updateLatestResult(source, QStringLiteral("translated")); });
    }

    void updateResult_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("updatedIndex"); // -1: nothing written
        // The older of the two records with the same source.
        QTest::newRow("by id, not by source") << "00000000-0000-0000-0000-000000000003" << 2;
        QTest::newRow("no such id") << "00000000-0000-0000-0000-000000000009" << -1;
    }
    void updateResult() {
        QFETCH(QString, id);
        QFETCH(int, updatedIndex);
        writeFile(historyPath(), fourRecords);
        HistoryStore store;
        checkResultWritten(store, updatedIndex, [&] {
            store.updateResult(QUuid::fromString(id), QStringLiteral("translated"));
        });
    }

    void loadErrorNamesTheProblem_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArrayLiteral("\n") << "文件是空的";
        QTest::newRow("not JSON") << QByteArrayLiteral("[1,") << "不是有效的 JSON（第 4 个字符处）";
        QTest::newRow("not a list") << QByteArrayLiteral("{}") << "内容不是记录列表";
        QTest::newRow("the second record")
            << QByteArray(fourRecords).replace("2025-01-03T00:00:00Z", "2025-01-03T00:00:00.5Z")
            << "第 2 条记录无法识别";
    }
    void loadErrorNamesTheProblem() {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        writeFile(historyPath(), file);
        HistoryStore store;
        QCOMPARE(store.loadError(),
                 std::optional(QStringLiteral("历史记录文件无法读取：%1。原文件会另存为 "
                                              "history.json.corrupt，不会被覆盖。")
                                   .arg(reason)));
    }

    void unopenableFileIsALoadError() {
        // A folder where the file should be cannot be opened for reading.
        QVERIFY(QDir().mkpath(historyPath()));
        HistoryStore store;
        QVERIFY(store.records().isEmpty());
        QVERIFY(store.loadError()->contains(QStringLiteral("文件无法打开")));
    }

    void failedRewriteIsReported_data() {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("error");
        QTest::newRow("folder gone") << "folder gone"
                                     << "历史记录未保存：文件夹不存在";
        QTest::newRow("a folder in the file's place") << "folder in place"
                                                      << "历史记录未保存：路径是文件夹";
        QTest::newRow("the unreadable file cannot be kept aside")
            << "aside blocked"
            << "历史记录未保存：旧文件无法另存";
    }
    void failedRewriteIsReported() {
        QFETCH(QString, breakage);
        QFETCH(QString, error);
        const bool asideBlocked = breakage == QStringLiteral("aside blocked");
        const QString path =
            asideBlocked ? QDir(stateFolder()).filePath(longFileName()) : historyPath();
        writeFile(path, asideBlocked ? QByteArrayLiteral("not json") : fourRecords);
        HistoryStore store(path);
        const QByteArray before = readFile(path);
        if (breakage == QStringLiteral("folder gone")) {
            QVERIFY(QDir(stateFolder()).removeRecursively());
            writeFile(stateFolder(), "a file, not a folder");
        } else if (breakage == QStringLiteral("folder in place")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkpath(path));
        }
        QSignalSpy changed(&store, &HistoryStore::recordsChanged);
        QSignalSpy failed(&store, &HistoryStore::writeFailed);

        // Told on the main thread, without anyone waiting for the writer.
        bool toldOnMainThread = false;
        connect(&store, &HistoryStore::writeFailed, this,
                [&] { toldOnMainThread = QThread::currentThread() == thread(); });
        store.save(QStringLiteral("kept in memory"), std::nullopt, QStringLiteral("capture-ocr"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        QVERIFY(toldOnMainThread);
        QCOMPARE(failed.first().first().toString(), error);
        QCOMPARE(store.writeError(), std::optional(error));

        // Once per run of failures: more records that cannot be written say
        // nothing more...
        store.save(QStringLiteral("also in memory"), std::nullopt, QStringLiteral("capture-ocr"));
        store.updateLatestResult(QStringLiteral("also in memory"), QStringLiteral("result"));
        store.flush();
        QCOMPARE(failed.count(), 1);
        // ...but records the user removed and that stay in the file do.
        store.deleteRecord(store.records().first().id);
        store.flush();
        QCOMPARE(failed.count(), 2);
        store.clear();
        store.flush();
        QCOMPARE(failed.count(), 3);
        QCOMPARE(store.writeError(), std::optional(error));
        // Memory holds every change either way.
        QVERIFY(store.records().isEmpty());
        QCOMPARE(changed.count(), 5);
        if (asideBlocked) {
            // Nothing was written over the file that could not be kept.
            QCOMPARE(readFile(path), before);
            return;
        }

        // Once the place is sound again, the next write succeeds and clears
        // the report; the next failure starts a new run and is told again.
        if (breakage == QStringLiteral("folder gone")) {
            QVERIFY(QFile::remove(stateFolder()));
            QVERIFY(QDir().mkpath(stateFolder()));
        } else {
            QVERIFY(QDir(path).removeRecursively());
        }
        store.save(QStringLiteral("written"), std::nullopt, QStringLiteral("capture-ocr"));
        store.flush();
        QCOMPARE(store.writeError(), std::optional<QString>());
        QCOMPARE(fileArray(path).size(), 1);
        QVERIFY(QDir(stateFolder()).removeRecursively());
        writeFile(stateFolder(), "a file, not a folder");
        store.save(QStringLiteral("lost again"), std::nullopt, QStringLiteral("capture-ocr"));
        store.flush();
        QCOMPARE(failed.count(), 4);
        QCOMPARE(store.writeError(), std::optional(QStringLiteral("历史记录未保存：文件夹不存在")));
    }

    // Saves that come faster than the disk: the file ends with the last
    // list, whole, and nothing of the writer is left beside it.
    void burstOfSavesEndsWithTheLastList() {
        writeFile(historyPath(), recordsFile(480));
        {
            HistoryStore store;
            for (int i = 0; i < 100; ++i) {
                store.save(QStringLiteral("burst %1").arg(i), std::nullopt,
                           QStringLiteral("capture-ocr"));
                if (i % 10 == 0) {
                    store.updateLatestResult(QStringLiteral("burst %1").arg(i),
                                             QStringLiteral("result %1").arg(i));
                }
            }
            const QStringList expected = recordIds(store.records());
            QCOMPARE(expected.size(), HistoryStore::maximumRecords);
            // Written without anyone asking.
            QTRY_COMPARE_WITH_TIMEOUT(fileIds(historyPath()), expected, 10000);
            QCOMPARE(fileArray(historyPath()).at(9).toObject().value("resultText").toString(),
                     QStringLiteral("result 90"));
            QCOMPARE(otherFiles(stateFolder()), QStringList());

            // The last change before the store goes is written too.
            store.save(QStringLiteral("the very last"), std::nullopt,
                       QStringLiteral("capture-ocr"));
        }
        const QJsonArray array = fileArray(historyPath());
        QCOMPARE(array.size(), HistoryStore::maximumRecords);
        QCOMPARE(array.first().toObject().value("sourceText").toString(),
                 QStringLiteral("the very last"));
        QCOMPARE(otherFiles(stateFolder()), QStringList());
    }

    // A process that saves and then quits its event loop at once, and ends
    // without running a destructor: the records are on disk.
    void saveRightBeforeQuitIsOnDisk() {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), m_env->path(QStringLiteral("state")));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--save-then-quit"), historyPath()});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QJsonArray array = fileArray(historyPath());
        QCOMPARE(array.size(), savedBeforeQuit);
        QCOMPARE(array.first().toObject().value("sourceText").toString(),
                 QStringLiteral("saved %1").arg(savedBeforeQuit - 1));
    }

    // What a writer killed mid-write leaves is removed at the next start;
    // nothing else is.
    void leftoversOfKilledWritersAreRemovedAtStart_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("removed");
        // A process number above any the system gives out: a writer that no
        // longer runs.
        const QString gone = QStringLiteral("999999999");
        const QString live = QString::number(QCoreApplication::applicationPid());
        QTest::newRow("ours, writer gone") << "history.json." + gone + ".0a1b2c3d.tmp" << true;
        QTest::newRow("ours, writer still running")
            << "history.json." + live + ".0a1b2c3d.tmp" << false;
        QTest::newRow("upper-case digits") << "history.json." + gone + ".0A1B2C3D.tmp" << false;
        QTest::newRow("seven digits") << "history.json." + gone + ".0a1b2c3.tmp" << false;
        QTest::newRow("something after") << "history.json." + gone + ".0a1b2c3d.tmp.bak" << false;
        QTest::newRow("another file's") << "notes.json." + gone + ".0a1b2c3d.tmp" << false;
        QTest::newRow("a user's copy") << "history.json.backup" << false;
        QTest::newRow("a kept unreadable file") << "history.json.corrupt" << false;
    }
    void leftoversOfKilledWritersAreRemovedAtStart() {
        QFETCH(QString, name);
        QFETCH(bool, removed);
        writeFile(historyPath(), recordsFile(3));
        const QString leftover = QDir(stateFolder()).filePath(name);
        writeFile(leftover, recordsFile(2));
        // A folder under our name is nobody's temporary file.
        const QString folder =
            QDir(stateFolder()).filePath(QStringLiteral("history.json.999999999.ffffffff.tmp"));
        QVERIFY(QDir().mkpath(folder));

        HistoryStore store;
        store.flush();
        QCOMPARE(QFile::exists(leftover), !removed);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(store.records().size(), 3);
        QCOMPARE(fileArray(historyPath()).size(), 3);
    }

private:
    // Runs the change and checks that only the record at updatedIndex (none
    // for -1) got the result "translated", in memory and in the file.
    template <typename Change>
    void checkResultWritten(HistoryStore& store, int updatedIndex, Change change) {
        const QByteArray before = readFile(historyPath());
        const QList<HistoryRecord> original = store.records();
        QSignalSpy changed(&store, &HistoryStore::recordsChanged);

        change();
        store.flush();

        for (int i = 0; i < original.size(); ++i) {
            HistoryRecord expected = original.at(i);
            if (i == updatedIndex) {
                expected.resultText = QStringLiteral("translated");
            }
            QCOMPARE(store.records().at(i), expected);
        }
        if (updatedIndex < 0) {
            QCOMPARE(readFile(historyPath()), before);
            QCOMPARE(changed.count(), 0);
        } else {
            QCOMPARE(fileArray(historyPath())
                         .at(updatedIndex)
                         .toObject()
                         .value(QStringLiteral("resultText"))
                         .toString(),
                     QStringLiteral("translated"));
            QCOMPARE(changed.count(), 1);
        }
    }

private slots:
    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // Records: "ab" (no result), "café" with the result "xABy".
        QTest::newRow("blank query: everything")
            << QStringLiteral(" \n\t ")
            << QStringList{QStringLiteral("ab"), QStringLiteral("café")};
        QTest::newRow("empty query: everything")
            << QString() << QStringList{QStringLiteral("ab"), QStringLiteral("café")};
        QTest::newRow("result text, other case")
            << QStringLiteral("ab") << QStringList{QStringLiteral("ab"), QStringLiteral("café")};
        QTest::newRow("query as typed, not trimmed") << QStringLiteral(" ab") << QStringList{};
        QTest::newRow("source text, other case")
            << QStringLiteral("CAF") << QStringList{QStringLiteral("café")};
        QTest::newRow("no match") << QStringLiteral("zzz") << QStringList{};
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        writeFile(historyPath(), twoRecordsPretty);
        HistoryStore store;
        QCOMPARE(sourceTexts(store.search(query)), expected);
        QCOMPARE(readFile(historyPath()), twoRecordsPretty);
    }

    void deleteAndClear() {
        writeFile(historyPath(), QByteArrayLiteral(R"([
            {"id":"00000000-0000-0000-0000-000000000001","createdAt":"2025-01-03T00:00:00Z",
             "sourceText":"a","recordType":"capture-ocr"},
            {"id":"00000000-0000-0000-0000-000000000002","createdAt":"2025-01-02T00:00:00Z",
             "sourceText":"b","recordType":"capture-ocr"},
            {"id":"00000000-0000-0000-0000-000000000001","createdAt":"2025-01-01T00:00:00Z",
             "sourceText":"c","recordType":"capture-ocr"}])"));
        HistoryStore store;
        QSignalSpy changed(&store, &HistoryStore::recordsChanged);

        store.deleteRecord(QUuid::fromString(u"00000000-0000-0000-0000-000000000001"));
        QCOMPARE(sourceTexts(store.records()), QStringList{QStringLiteral("b")});
        store.flush();
        QCOMPARE(fileArray(historyPath()).size(), 1);

        store.clear();
        QVERIFY(store.records().isEmpty());
        store.flush();
        QCOMPARE(readFile(historyPath()), QByteArrayLiteral("[]"));
        QCOMPARE(changed.count(), 2);
    }

    void unwritableLocationIsIgnored() {
        // A regular file where the folders should be: nothing can be
        // created or written below it (whoever runs the test).
        const QString blocker = m_env->path(QStringLiteral("blocker"));
        writeFile(blocker, "not a folder");
        m_env->setVariable(QStringLiteral("XDG_STATE_HOME"), blocker);

        HistoryStore store;
        QCOMPARE(store.filePath(), blocker + QStringLiteral("/Zelto/history.json"));
        QSignalSpy changed(&store, &HistoryStore::recordsChanged);
        store.save(QStringLiteral("kept in memory"), std::nullopt, QStringLiteral("capture-ocr"));
        store.updateLatestResult(QStringLiteral("kept in memory"), QStringLiteral("result"));
        QCOMPARE(store.records().size(), 1);
        QCOMPARE(store.records().first().resultText,
                 std::optional<QString>(QStringLiteral("result")));
        QCOMPARE(store.search(QStringLiteral("memory")).size(), 1);
        QCOMPARE(changed.count(), 2);
        store.flush();
        QVERIFY(store.writeError().has_value());
        QCOMPARE(readFile(blocker), QByteArrayLiteral("not a folder"));
    }
};

// The child of saveRightBeforeQuitIsOnDisk.
int saveThenQuit(const QString& path) {
    // Never destroyed: only the end of the event loop writes.
    auto* store = new HistoryStore(path);
    QTimer::singleShot(0, [store] {
        for (int i = 0; i < savedBeforeQuit; ++i) {
            store->save(QStringLiteral("saved %1").arg(i), std::nullopt,
                        QStringLiteral("capture-ocr"));
        }
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    std::_Exit(0);
}

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QStringLiteral("--save-then-quit")) {
        return saveThenQuit(arguments.at(2));
    }
    TestHistoryStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_historystore.moc"
