#include "Features/Selection/MiniPopoverPresenter.h"

#include "Features/Selection/MiniPopoverViewModel.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "support/FakeModelServer.h"
#include "support/TestEnvironment.h"

#include <QTest>
#include <QWidget>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A visible frame like a 1440 x 900 screen under a 25 px top bar.
const QRect frame(0, 25, 1440, 875);

FakeModelServer::Response slowStream(const QByteArray& fragment) {
    auto response = FakeModelServer::dataEvents(
        {QByteArray(R"({"choices":[{"delta":{"content":")") + fragment + R"("}}]})"});
    response.holdAfterPieces = 20s;
    return response;
}

// Closes the card before the server it streams from goes away.
struct CardCloser {
    ~CardCloser() { MiniPopoverPresenter::shared().close(); }
};

void pointAt(TestEnvironment& environment, FakeModelServer& server) {
    environment.setVariable(QStringLiteral("ZELTO_BASE_URL"), server.baseUrl());
    environment.setVariable(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-test"));
}

} // namespace

class TestMiniPopoverPresenter : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { MiniPopoverPresenter::shared().close(); }

    void cardOrigin_data() {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("origin");

        QTest::newRow("beside and below the pointer") << QPoint(500, 300) << QPoint(512, 337);
        QTest::newRow("near the right edge") << QPoint(1100, 300) << QPoint(1440 - 388, 337);
        QTest::newRow("near the bottom edge") << QPoint(500, 700) << QPoint(512, 900 - 233);
        QTest::newRow("left of the visible frame") << QPoint(-40, 300) << QPoint(8, 337);
        QTest::newRow("over the top bar") << QPoint(500, 10) << QPoint(512, 25 + 33);
        QTest::newRow("just inside the top") << QPoint(500, 22) << QPoint(512, 59);
    }

    void cardOrigin() {
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, origin);
        QCOMPARE(MiniPopoverPresenter::cardOrigin(pointer, frame), origin);
    }

    // When both limits of an axis cannot hold, the right and top ones win.
    void rightAndTopLimitsWin() {
        const QRect tiny(100, 100, 200, 150);
        QCOMPARE(MiniPopoverPresenter::cardOrigin(QPoint(150, 150), tiny),
                 QPoint(100 + 200 - 388, 100 + 33));
    }

    void visibleFrameFollowsThePointer() {
        const QList<QRect> screens = {QRect(0, 0, 1440, 900), QRect(1440, 0, 1920, 1080)};
        const QList<QRect> available = {QRect(0, 25, 1440, 875), QRect(1440, 0, 1920, 1040)};
        QCOMPARE(MiniPopoverPresenter::visibleFrame(QPoint(2000, 500), screens, available, 0),
                 available.at(1));
        QCOMPARE(MiniPopoverPresenter::visibleFrame(QPoint(100, 100), screens, available, 1),
                 available.at(0));
        // On no screen: the primary one.
        QCOMPARE(MiniPopoverPresenter::visibleFrame(QPoint(-500, -500), screens, available, 1),
                 available.at(1));
        QCOMPARE(MiniPopoverPresenter::visibleFrame(QPoint(-500, -500), {}, {}, -1), QRect());
    }

    void showsANonActivatingCardThatStreams() {
        TestEnvironment environment;
        FakeModelServer server;
        CardCloser closer;
        pointAt(environment, server);
        Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("ja"));
        server.enqueue(FakeModelServer::dataEvents(
            {R"({"choices":[{"delta":{"content":"おはよう"}}]})", "[DONE]"}));

        MiniPopoverPresenter::shared().show(QStringLiteral("Good morning"));
        QWidget* panel = MiniPopoverPresenter::shared().panel();
        QVERIFY(panel != nullptr);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->size(), MiniPopoverPresenter::cardSize);
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        MiniPopoverViewModel* model = MiniPopoverPresenter::shared().viewModel();
        QCOMPARE(model->targetLanguage(), QStringLiteral("ja"));

        QTRY_VERIFY_WITH_TIMEOUT(!model->isStreaming(), 15000);
        QCOMPARE(model->translation(), QStringLiteral("おはよう"));
        QVERIFY2(!model->errorMessage().has_value(),
                 qPrintable(model->errorMessage().value_or("")));
    }

    void nextShowingReplacesTheCard() {
        TestEnvironment environment;
        FakeModelServer server;
        CardCloser closer;
        pointAt(environment, server);
        server.enqueue(slowStream("第一"));
        server.enqueue(slowStream("第二"));

        MiniPopoverPresenter::shared().show(QStringLiteral("first"));
        QPointer<QWidget> firstPanel = MiniPopoverPresenter::shared().panel();
        const std::shared_ptr<MiniPopoverViewModel> first =
            MiniPopoverPresenter::shared().viewModel()->shared_from_this();
        QTRY_COMPARE_WITH_TIMEOUT(first->translation(), QStringLiteral("第一"), 15000);

        MiniPopoverPresenter::shared().show(QStringLiteral("second"));
        QVERIFY(MiniPopoverPresenter::shared().panel() != firstPanel);
        QVERIFY(MiniPopoverPresenter::shared().viewModel() != first.get());
        QVERIFY(!first->isStreaming());
        QVERIFY(!first->errorMessage().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(firstPanel.isNull() || !firstPanel->isVisible(), 5000);
        QVERIFY(server.waitForAbandonedStreams(1, 15s));
        QTRY_COMPARE_WITH_TIMEOUT(MiniPopoverPresenter::shared().viewModel()->translation(),
                                  QStringLiteral("第二"), 15000);
    }

    void closeTakesTheCardAway() {
        TestEnvironment environment;
        FakeModelServer server;
        CardCloser closer;
        pointAt(environment, server);
        server.enqueue(slowStream("片段"));
        MiniPopoverPresenter::shared().show(QStringLiteral("text"));
        QPointer<QWidget> panel = MiniPopoverPresenter::shared().panel();
        MiniPopoverPresenter::shared().close();
        QVERIFY(MiniPopoverPresenter::shared().panel() == nullptr);
        QVERIFY(MiniPopoverPresenter::shared().viewModel() == nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(panel.isNull(), 5000);
    }
};

QTEST_MAIN(TestMiniPopoverPresenter)
#include "tst_minipopoverpresenter.moc"
