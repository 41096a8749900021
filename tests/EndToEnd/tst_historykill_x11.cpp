// The real zelto binary killed with SIGKILL again and again while it
// writes its history: after every kill history.json parses, every record it
// ever held on disk is still there, and the next start removes what the
// killed writer left beside it.
#include "Core/AppIdentity.h"
#include "Features/History/HistoryRecord.h"
#include "support/FakeModelServer.h"
#include "support/XTestClient.h"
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
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

constexpr uint32_t keyC = 'c';

// How many kills the loop makes; a longer run is asked for with
// ZELTO_KILL_ROUNDS.
int killRounds() {
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("ZELTO_KILL_ROUNDS", &ok);
    return ok && asked > 0 ? asked : 30;
}

// A history near the cap, about 1 MB: every rewrite takes a while.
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

bool instanceNameFree() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus == nullptr ||
           !bus->isServiceRegistered(QString::fromLatin1(AppIdentity::applicationId)).value();
}

} // namespace

class TestHistoryKill : public QObject {
    Q_OBJECT

private slots:
    void killedMidWriteLosesNothing() {
        XTestClient keys;
        QVERIFY(keys.isOpen());
        FakeModelServer server;
        // Every translation streams back at once: a second rewrite per
        // request.
        server.setHandler([](const FakeModelServer::Request&) {
            return FakeModelServer::dataEvents(
                {R"({"choices":[{"delta":{"content":"译文"}}]})", "[DONE]"});
        });
        ZeltoProcess zelto(server.baseUrl());
        zelto.setPreference(QStringLiteral("GlobalShortcuts/zelto.clipboardTranslate"),
                            QStringLiteral("Meta+Shift+C"));
        const QString path = zelto.historyPath();
        const QString folder = QFileInfo(path).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(largeHistory(420));
        }
        std::optional<QSet<QString>> onDisk = readIds(path);
        QVERIFY(onDisk);
        // Every id the file has held: none may go missing.
        QSet<QString> confirmed = *onDisk;

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int killedMidWrite = 0;
        for (int round = 0; round < killRounds(); ++round) {
            const QString context = QStringLiteral("round %1, seed %2").arg(round).arg(seed);
            QTRY_VERIFY_WITH_TIMEOUT(instanceNameFree(), 10000);
            QVERIFY2(zelto.start(keys), qPrintable(context));
            // What the killed writer left is gone once the store is up.
            QTRY_VERIFY2_WITH_TIMEOUT(leftovers(folder).isEmpty(), qPrintable(context), 10000);

            const int presses = 1 + int(random.bounded(3));
            for (int press = 0; press < presses; ++press) {
                QGuiApplication::clipboard()->setText(
                    QStringLiteral("kill loop %1.%2").arg(round).arg(press));
                QTest::qWait(30);
                keys.tap({XTestClient::superL, XTestClient::shiftL, keyC});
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
        // The run is only worth something when the kills met the writer.
        QVERIFY2(confirmed.size() > 420, "no record was ever written");
        qInfo("%d of %d kills left a temporary file behind; %lld records written", killedMidWrite,
              killRounds(), qlonglong(confirmed.size() - 420));
    }
};

QTEST_MAIN(TestHistoryKill)
#include "tst_historykill_x11.moc"
