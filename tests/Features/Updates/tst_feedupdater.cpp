#include "Core/Error.h"
#include "Features/Updates/FeedUpdater.h"
#include "Features/Updates/UpdateFeed.h"
#include "support/FakeHTTPClient.h"

#include "Features/Toast/ToastPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

Q_DECLARE_METATYPE(UpdateCheckResult::Kind)

namespace {

using Kind = UpdateCheckResult::Kind;

const QUrl feedAddress(QStringLiteral("https://updates.example.org/zelto.json"));

QByteArray feedOf(const QByteArray& releases) {
    return QByteArrayLiteral("{\"releases\": [") + releases + QByteArrayLiteral("]}");
}

const QByteArray newerFeed =
    feedOf("{\"version\": \"1.2.9\", \"url\": \"https://example.org/1.2.9\"},"
           "{\"version\": \"1.3.0\", \"build\": \"50\", \"url\": \"https://example.org/1.3.0\"},"
           "{\"version\": \"1.10.0\", \"build\": 7, \"url\": \"https://example.org/1.10.0\"}");

} // namespace

class TestFeedUpdater : public QObject {
    Q_OBJECT

private slots:
    void comparesTheNewestRelease_data() {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("build");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QString>("newest");

        QTest::newRow("newest is numeric, not textual")
            << newerFeed << QStringLiteral("1.9.0") << QStringLiteral("1") << true << true
            << QStringLiteral("1.10.0");
        QTest::newRow("up to date") << newerFeed << QStringLiteral("1.10.0") << QStringLiteral("7")
                                    << true << false << QStringLiteral("1.10.0");
        QTest::newRow("running a later version")
            << newerFeed << QStringLiteral("2.0") << QStringLiteral("1") << true << false
            << QStringLiteral("1.10.0");
        QTest::newRow("same version, later build")
            << feedOf("{\"version\": \"1.2.0\", \"build\": \"46\"}") << QStringLiteral("1.2.0")
            << QStringLiteral("45") << true << true << QStringLiteral("1.2.0");
        QTest::newRow("same version, no build in the feed")
            << feedOf("{\"version\": \"1.2.0\"}") << QStringLiteral("1.2.0") << QStringLiteral("45")
            << true << false << QStringLiteral("1.2.0");
        QTest::newRow("1.2 equals 1.2.0")
            << feedOf("{\"version\": \"1.2\"}") << QStringLiteral("1.2.0") << QString() << true
            << false << QStringLiteral("1.2");
        QTest::newRow("not json") << QByteArrayLiteral("<rss/>") << QStringLiteral("1.0")
                                  << QString() << false << false << QString();
        QTest::newRow("no releases") << QByteArrayLiteral("{}") << QStringLiteral("1.0")
                                     << QString() << false << false << QString();
        QTest::newRow("empty list")
            << feedOf("") << QStringLiteral("1.0") << QString() << false << false << QString();
        QTest::newRow("a release without a version")
            << feedOf("{\"version\": \"1.3\"}, {\"url\": \"https://example.org\"}")
            << QStringLiteral("1.0") << QString() << false << false << QString();
        QTest::newRow("a version that is not dotted numbers")
            << feedOf("{\"version\": \"1.3-beta\"}") << QStringLiteral("1.0") << QString() << false
            << false << QString();
        QTest::newRow("a negative build")
            << feedOf("{\"version\": \"1.3\", \"build\": -2}") << QStringLiteral("1.0") << QString()
            << false << false << QString();
    }
    void comparesTheNewestRelease() {
        QFETCH(QByteArray, feed);
        QFETCH(QString, current);
        QFETCH(QString, build);
        QFETCH(bool, readable);
        QFETCH(bool, newer);
        QFETCH(QString, newest);
        const std::optional<UpdateFeed::Release> release = UpdateFeed::newestRelease(feed);
        QCOMPARE(release.has_value(), readable);
        if (!release) {
            return;
        }
        QCOMPARE(release->versionText, newest);
        QCOMPARE(UpdateFeed::isNewer(*release, current,
                                     build.isNull() ? std::nullopt : std::optional<QString>(build)),
                 newer);
    }

    void onlySecureDownloadPagesAreOffered_data() {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<bool>("offered");
        QTest::newRow("https") << QByteArrayLiteral("\"https://example.org/get\"") << true;
        QTest::newRow("http") << QByteArrayLiteral("\"http://example.org/get\"") << false;
        QTest::newRow("script") << QByteArrayLiteral("\"javascript:alert(1)\"") << false;
        QTest::newRow("file") << QByteArrayLiteral("\"file:///etc/passwd\"") << false;
    }
    void onlySecureDownloadPagesAreOffered() {
        QFETCH(QByteArray, url);
        QFETCH(bool, offered);
        const auto release =
            UpdateFeed::newestRelease(feedOf("{\"version\": \"9.0\", \"url\": " + url + "}"));
        QVERIFY(release.has_value());
        QCOMPARE(release->url.has_value(), offered);
    }

    void checkTellsTheUser_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text"); // the version, or the failure
        QTest::newRow("newer version")
            << 200 << newerFeed << Kind::updateAvailable << QStringLiteral("1.10.0");
        QTest::newRow("up to date")
            << 200 << feedOf("{\"version\": \"1.2.0\"}") << Kind::upToDate << QString();
        QTest::newRow("not found") << 404 << QByteArrayLiteral("missing") << Kind::failed
                                   << QStringLiteral("检查更新失败（HTTP 404）。");
        QTest::newRow("broken feed")
            << 200 << QByteArrayLiteral("{\"releases\": 3}") << Kind::failed
            << QStringLiteral("检查更新失败：更新信息无法解析。");
    }
    void checkTellsTheUser() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        FakeHTTPClient http;
        http.enqueue(FakeHTTPClient::answer(status, {body}));
        std::optional<UpdateCheckResult> told;
        FeedUpdater updater(feedAddress, QStringLiteral("1.2.0"), QStringLiteral("45"), http,
                            [&](const UpdateCheckResult& result) { told = result; });
        updater.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), 5000);
        QCOMPARE(told->kind, kind);
        if (kind == Kind::updateAvailable) {
            QCOMPARE(told->version, text);
            QCOMPARE(told->url,
                     std::optional<QUrl>(QUrl(QStringLiteral("https://example.org/1.10.0"))));
        } else if (kind == Kind::failed) {
            QCOMPARE(told->failure, text);
        }
        const QList<HTTPRequest> requests = http.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArrayLiteral("GET"));
        QCOMPARE(requests.first().url, feedAddress);
    }

    void transportFailureIsTold() {
        FakeHTTPClient http;
        FakeHTTPClient::Reply reply;
        reply.failureBeforeHead =
            std::make_exception_ptr(SystemError(QStringLiteral("Connection refused")));
        http.enqueue(reply);
        std::optional<UpdateCheckResult> told;
        FeedUpdater updater(feedAddress, QStringLiteral("1.2.0"), std::nullopt, http,
                            [&](const UpdateCheckResult& result) { told = result; });
        updater.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), 5000);
        QCOMPARE(told->kind, Kind::failed);
        QCOMPARE(told->failure, QStringLiteral("检查更新失败：Connection refused"));
    }

    void feedOverPlainHttpIsNeverFetched() {
        FakeHTTPClient http;
        std::optional<UpdateCheckResult> told;
        FeedUpdater updater(QUrl(QStringLiteral("http://updates.example.org/zelto.json")),
                            QStringLiteral("1.2.0"), std::nullopt, http,
                            [&](const UpdateCheckResult& result) { told = result; });
        updater.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), 5000);
        QCOMPARE(told->kind, Kind::failed);
        QVERIFY(http.requests().isEmpty());
    }

    void presentToUser_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("withLink");
        QTest::addColumn<QString>("shown");
        QTest::newRow("newer, with its page")
            << Kind::updateAvailable << true << QStringLiteral("发现新版本 1.3.0。");
        QTest::newRow("newer, no page")
            << Kind::updateAvailable << false << QStringLiteral("发现新版本 1.3.0。");
        QTest::newRow("up to date")
            << Kind::upToDate << false << QStringLiteral("当前已是最新版本");
        QTest::newRow("failed") << Kind::failed << false
                                << QStringLiteral("检查更新失败（HTTP 500）。");
    }
    void presentToUser() {
        QFETCH(Kind, kind);
        QFETCH(bool, withLink);
        QFETCH(QString, shown);
        UpdateCheckResult result;
        result.kind = kind;
        result.version = QStringLiteral("1.3.0");
        if (withLink) {
            result.url = QUrl(QStringLiteral("https://example.org/1.3.0"));
        }
        result.failure = QStringLiteral("检查更新失败（HTTP 500）。");
        FeedUpdater::presentToUser(result);

        QStringList texts;
        QStringList buttons;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (!window->isVisible()) {
                continue;
            }
            if (auto* toast = qobject_cast<ToastPanel*>(window)) {
                texts.append(toast->messageLabel()->text());
            } else if (auto* box = qobject_cast<QMessageBox*>(window)) {
                texts.append(box->text());
                for (QAbstractButton* button : box->buttons()) {
                    buttons.append(button->text());
                }
                box->close();
            }
        }
        QCOMPARE(texts, QStringList{shown});
        if (kind == Kind::updateAvailable) {
            QCOMPARE(buttons.contains(QStringLiteral("前往下载")), withLink);
        }
    }

    void oneCheckAtATime() {
        FakeHTTPClient http;
        http.enqueue(FakeHTTPClient::answer(200, {newerFeed}));
        http.enqueue(FakeHTTPClient::answer(200, {newerFeed}));
        int told = 0;
        FeedUpdater updater(feedAddress, QStringLiteral("1.2.0"), std::nullopt, http,
                            [&](const UpdateCheckResult&) { ++told; });
        updater.checkForUpdates();
        updater.checkForUpdates();
        QVERIFY(updater.isChecking());
        QTRY_COMPARE_WITH_TIMEOUT(told, 1, 5000);
        QCOMPARE(http.requests().size(), 1);
        updater.checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(told, 2, 5000);
        QCOMPARE(http.requests().size(), 2);
    }
};

QTEST_MAIN(TestFeedUpdater)
#include "tst_feedupdater.moc"
