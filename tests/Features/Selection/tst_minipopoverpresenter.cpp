#include "Features/Selection/MiniPopoverPresenter.h"

#include "Core/Theme/AppearanceManager.h"
#include "Features/History/HistoryStore.h"
#include "Features/Selection/MiniPopoverView.h"
#include "Features/Selection/MiniPopoverViewModel.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "support/FakeModelServer.h"
#include "support/FakeSystemAppearance.h"
#include "support/NestedEffects.h"
#include "support/TestEnvironment.h"

#include <QCursor>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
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
    // Whatever a card does, the shared history is built in a folder of the
    // test's own and must stay empty.
    void initTestCase() {
        TestEnvironment environment;
        environment.setVariable(QStringLiteral("XDG_STATE_HOME"), m_state.path());
        QCOMPARE(HistoryStore::shared().filePath(),
                 m_state.filePath(QStringLiteral("Zelto/history.json")));
    }

    void cleanup() {
        MiniPopoverPresenter::shared().close();
        QVERIFY(HistoryStore::shared().records().isEmpty());
        QVERIFY(!QFile::exists(HistoryStore::shared().filePath()));
    }

    // The face opens at the card's origin; the window around it is cut to
    // the rounded face without a compositor, and translucent with room for
    // the dark appearance's shadow with one.
    void cardOpensBesideThePointer_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("compositor");
        QTest::newRow("light, compositor") << false << true;
        QTest::newRow("dark, compositor") << true << true;
        QTest::newRow("light, no compositor") << false << false;
        QTest::newRow("dark, no compositor") << true << false;
    }

    void cardOpensBesideThePointer() {
        QFETCH(bool, dark);
        QFETCH(bool, compositor);
        ScopedFakeAppearance appearance;
        appearance->setCompositor(compositor, false);
        AppearanceManager::apply(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
        TestEnvironment environment;
        FakeModelServer server;
        CardCloser closer;
        pointAt(environment, server);
        server.enqueue(slowStream("片段"));

        QCursor::setPos(QPoint(400, 300));
        MiniPopoverPresenter::shared().show(QStringLiteral("text"));
        QWidget* panel = MiniPopoverPresenter::shared().panel();
        MiniPopoverView* face = MiniPopoverPresenter::shared().view();
        QVERIFY(panel != nullptr && face != nullptr);
        QVERIFY(panel->isVisible());
        QCOMPARE(face->size(), MiniPopoverPresenter::cardSize);
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(face->mapToGlobal(QPoint(0, 0)),
                 MiniPopoverPresenter::cardOrigin(QCursor::pos(), visible));

        const bool shadow =
            qobject_cast<QGraphicsDropShadowEffect*>(face->graphicsEffect()) != nullptr;
        QCOMPARE(shadow, dark && compositor);
        // "复制" is disabled until the translation comes: its faint look is
        // drawn, not an effect inside the face's shadow.
        QCOMPARE(nestedGraphicsEffects(panel), QStringList());
        QCOMPARE(panel->size() == MiniPopoverPresenter::cardSize, !shadow);
        QCOMPARE(panel->testAttribute(Qt::WA_TranslucentBackground), compositor);
        if (!compositor) {
            const QRegion shape = panel->mask();
            QVERIFY(!shape.contains(QPoint(0, 0)));
            QVERIFY(!shape.contains(QPoint(panel->width() - 1, panel->height() - 1)));
            QVERIFY(shape.contains(QPoint(panel->width() / 2, panel->height() / 2)));
            QVERIFY(shape.contains(QPoint(16, 0)));
        }
        AppearanceManager::apply(AppAppearanceMode::system);
    }

    // Where the card opens for a pointer, on a 1440 x 900 main screen under a
    // 25 px top bar and a 1920 x 1080 second screen to its right with a
    // 40 px bar at its bottom.
    void placement_data() {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("origin");

        // Main screen, visible frame (0, 25) to (1440, 900).
        QTest::newRow("beside and below the pointer") << QPoint(500, 300) << QPoint(512, 337);
        QTest::newRow("near the right edge") << QPoint(1100, 300) << QPoint(1440 - 388, 337);
        QTest::newRow("near the bottom edge") << QPoint(500, 700) << QPoint(512, 900 - 233);
        QTest::newRow("at the left edge") << QPoint(0, 300) << QPoint(12, 337);
        QTest::newRow("left of the visible frame") << QPoint(-40, 300) << QPoint(8, 337);
        QTest::newRow("over the top bar") << QPoint(500, 10) << QPoint(512, 25 + 33);
        QTest::newRow("just inside the top") << QPoint(500, 22) << QPoint(512, 59);
        QTest::newRow("bottom right corner") << QPoint(1439, 899) << QPoint(1052, 667);
        // Second screen, visible frame (1440, 0) to (3360, 1040).
        QTest::newRow("second screen") << QPoint(2000, 500) << QPoint(2012, 537);
        QTest::newRow("second screen, its left edge") << QPoint(1440, 500) << QPoint(1452, 537);
        QTest::newRow("second screen, its right edge")
            << QPoint(3300, 500) << QPoint(3360 - 388, 537);
        QTest::newRow("second screen, its top edge (no bar)")
            << QPoint(2000, 0) << QPoint(2012, 37);
        QTest::newRow("second screen, over its bottom bar")
            << QPoint(2000, 1060) << QPoint(2012, 1040 - 233);
        // On no screen (a gap below the smaller one): the main screen.
        QTest::newRow("on no screen") << QPoint(500, 1000) << QPoint(512, 900 - 233);
    }

    void placement() {
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, origin);
        const QList<QRect> screens = {QRect(0, 0, 1440, 900), QRect(1440, 0, 1920, 1080)};
        const QList<QRect> available = {QRect(0, 25, 1440, 875), QRect(1440, 0, 1920, 1040)};
        const QRect frame = MiniPopoverPresenter::visibleFrame(pointer, screens, available, 0);
        QCOMPARE(MiniPopoverPresenter::cardOrigin(pointer, frame), origin);
    }

    // Left of every visible frame (a bar at the left): pushed inside it.
    void leftOfTheVisibleFrame() {
        const QRect frame(60, 0, 1380, 900);
        QCOMPARE(MiniPopoverPresenter::cardOrigin(QPoint(10, 300), frame), QPoint(68, 337));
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
        QVERIFY(panel->windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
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

private:
    QTemporaryDir m_state;
};

QTEST_MAIN(TestMiniPopoverPresenter)
#include "tst_minipopoverpresenter.moc"
