// The real zelto binary killed with SIGKILL again and again while it
// writes its history (and ended with SIGTERM right after a record, as a
// desktop ends its session): after every kill history.json parses, every record it
// ever held on disk is still there, and the next start removes what the
// killed writer left beside it. Records come from clipboard translations
// asked for with `zelto --run`, as a desktop's own shortcut would.
#include "Core/AppIdentity.h"
#include "Features/History/HistoryRecord.h"
#include "Features/History/HistoryStore.h"
#include "support/FakeModelServer.h"
#include "support/X11Windows.h"
#include "support/ZeltoProcess.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>

namespace {

// How many kills the loop makes; a longer run is asked for with
// ZELTO_KILL_ROUNDS.
int killRounds() {
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("ZELTO_KILL_ROUNDS", &ok);
    return ok && asked > 0 ? asked : 30;
}

// A history of about 2 KB a record (1 MB at 500): every rewrite takes a
// while.
QByteArray largeHistory(int count) {
    const QDateTime newest(QDate(2025, 1, 31), QTime(8, 30), Qt::UTC);
    const QString paragraph = QStringLiteral(
        "A recognised paragraph of a screenshot full of words, line %1, kept for a while. "
        "截图中识别出的一段文字，保留一段时间。");
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        QJsonObject object;
        object.insert(QStringLiteral("id"),
                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        object.insert(QStringLiteral("createdAt"), newest.addSecs(-60 * i).toString(Qt::ISODate));
        object.insert(QStringLiteral("sourceText"), paragraph.arg(i).repeated(6));
        object.insert(QStringLiteral("resultText"), paragraph.arg(i).repeated(6).toUpper());
        object.insert(QStringLiteral("recordType"), QStringLiteral("capture-translation"));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The ids in the file; nullopt when it does not parse as a whole history,
// every record valid.
std::optional<QSet<QString>> readIds(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QSet<QString> ids;
    for (const QJsonValue& value : document.array()) {
        const std::optional<HistoryRecord> record = HistoryRecord::fromJson(value);
        if (!record) {
            return std::nullopt;
        }
        ids.insert(value.toObject().value(QStringLiteral("id")).toString());
    }
    return ids;
}

QStringList leftovers(const QString& folder) {
    static const QRegularExpression ours(
        QStringLiteral("\\Ahistory\\.json\\.[0-9]+\\.[0-9a-f]{8}\\.tmp\\z"));
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (ours.match(name).hasMatch()) {
            found.append(name);
        }
    }
    return found;
}

// The source texts of the records in the file.
QStringList sourceTexts(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList texts;
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
        texts.append(value.toObject().value(QStringLiteral("sourceText")).toString());
    }
    return texts;
}

bool instanceRegistered() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus != nullptr &&
           bus->isServiceRegistered(QString::fromLatin1(AppIdentity::applicationId)).value();
}

// `zelto --run ACTION`, waited for with the event loop running: the
// running instance reads the clipboard this test holds.
bool runAction(const ZeltoProcess& zelto, const QString& action) {
    QProcess second;
    second.setProcessEnvironment(zelto.environment());
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QStringLiteral(ZELTO_BINARY_PATH), {QStringLiteral("--run"), action});
    if (!second.waitForStarted(10000)) {
        return false;
    }
    const bool ended =
        QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000);
    return ended && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
}

} // namespace

class TestHistoryKill : public QObject {
    Q_OBJECT

private slots:
    void killedMidWriteLosesNothing() {
        FakeModelServer server;
        // Every translation streams back at once: a second rewrite per
        // request.
        server.setHandler([](const FakeModelServer::Request&) {
            return FakeModelServer::dataEvents(
                {R"({"choices":[{"delta":{"content":"译文"}}]})", "[DONE]"});
        });
        ZeltoProcess zelto(server.baseUrl());
        // Near the cap, but below it after every record the loop can add
        // (up to three a round): none drops out for its age.
        const int rounds = killRounds();
        const int prefilled = std::max(0, HistoryStore::maximumRecords - 3 * rounds - 10);
        const QString path = zelto.historyPath();
        const QString folder = QFileInfo(path).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(largeHistory(prefilled));
        }
        std::optional<QSet<QString>> onDisk = readIds(path);
        QVERIFY(onDisk);
        // Every id the file has held: none may go missing.
        QSet<QString> confirmed = *onDisk;

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int killedMidWrite = 0;
        for (int round = 0; round < rounds; ++round) {
            const QString context = QStringLiteral("round %1, seed %2").arg(round).arg(seed);
            QTRY_VERIFY2_WITH_TIMEOUT(!instanceRegistered(), qPrintable(context), 10000);
            QVERIFY2(zelto.startWith({}), qPrintable(context));
            QTRY_VERIFY2_WITH_TIMEOUT(instanceRegistered(), qPrintable(context), 30000);
            // What the killed writer left is gone once the store is up.
            QTRY_VERIFY2_WITH_TIMEOUT(leftovers(folder).isEmpty(), qPrintable(context), 10000);

            const int requests = 1 + int(random.bounded(3));
            for (int request = 0; request < requests; ++request) {
                QGuiApplication::clipboard()->setText(
                    QStringLiteral("kill loop %1.%2").arg(round).arg(request));
                QVERIFY2(runAction(zelto, QStringLiteral("clipboardTranslate")),
                         qPrintable(context));
                QTest::qWait(int(random.bounded(120)));
                // Read while it writes: never a part of a file.
                onDisk = readIds(path);
                QVERIFY2(onDisk, qPrintable(context));
                confirmed.unite(*onDisk);
            }
            QTest::qWait(int(random.bounded(60)));
            QVERIFY2(zelto.killHard(), qPrintable(context));

            onDisk = readIds(path);
            QVERIFY2(onDisk, qPrintable(context + QStringLiteral(": history.json is damaged")));
            const QSet<QString> lost = confirmed - *onDisk;
            QVERIFY2(lost.isEmpty(),
                     qPrintable(context + QStringLiteral(": %1 records lost").arg(lost.size())));
            confirmed.unite(*onDisk);
            killedMidWrite += leftovers(folder).isEmpty() ? 0 : 1;
        }
        // The loop proves something only when records were written.
        QVERIFY2(confirmed.size() > prefilled, "no record was ever written");
        qInfo("%d of %d kills left a temporary file behind; %lld records written", killedMidWrite,
              rounds, qlonglong(confirmed.size() - prefilled));
    }

    // SIGTERM ends Zelto through its event loop: a record asked for just
    // before is on disk, however long the history takes to write.
    void terminatedRightAfterARecordKeepsIt() {
        FakeModelServer server;
        server.setHandler([](const FakeModelServer::Request&) {
            return FakeModelServer::dataEvents(
                {R"({"choices":[{"delta":{"content":"译文"}}]})", "[DONE]"});
        });
        ZeltoProcess zelto(server.baseUrl());
        const QString path = zelto.historyPath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(largeHistory(HistoryStore::maximumRecords - 20));
        }
        for (int round = 0; round < 8; ++round) {
            const QString context = QStringLiteral("round %1").arg(round);
            QTRY_VERIFY2_WITH_TIMEOUT(!instanceRegistered(), qPrintable(context), 10000);
            QVERIFY2(zelto.startWith({}), qPrintable(context));
            QTRY_VERIFY2_WITH_TIMEOUT(instanceRegistered(), qPrintable(context), 30000);
            const QString text = QStringLiteral("terminated %1").arg(round);
            QGuiApplication::clipboard()->setText(text);
            QVERIFY2(runAction(zelto, QStringLiteral("clipboardTranslate")), qPrintable(context));
            // The record is made before the result panel shows; the panel
            // on screen, SIGTERM follows at once.
            QTRY_VERIFY2_WITH_TIMEOUT(
                X11Windows::processShowsWindow(long(zelto.pid()), QByteArrayLiteral("Zelto")),
                qPrintable(context), 10000);
            QVERIFY2(zelto.terminate(), qPrintable(context));
            QCOMPARE(zelto.exitStatus(), QProcess::NormalExit);
            QVERIFY2(sourceTexts(path).contains(text),
                     qPrintable(context + QStringLiteral(": the record is not on disk")));
        }
    }
};

QTEST_MAIN(TestHistoryKill)
#include "tst_historykill_x11.moc"
