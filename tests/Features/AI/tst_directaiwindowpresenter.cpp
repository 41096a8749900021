#include "Features/AI/DirectAIWindowPresenter.h"

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Composer.h"
#include "Core/Theme/FloatingPanel.h"
#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIViewModel.h"
#include "Features/History/HistoryStore.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "support/FakeModelServer.h"
#include "support/FakeSystemAppearance.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>

#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

struct PanelCloser {
    ~PanelCloser() { DirectAIWindowPresenter::shared().close(); }
};

DirectAIView* view() {
    return DirectAIWindowPresenter::shared().panel()->findChild<DirectAIView*>();
}

// Sends a question the service is not configured for: the turn stays (with
// its error), so the panel expands without a server.
void expand() {
    DirectAIViewModel* model = DirectAIWindowPresenter::shared().viewModel();
    model->setDraft(QStringLiteral("问题"));
    model->send();
}

bool settled() {
    const DirectAIPanel* panel = DirectAIWindowPresenter::shared().panel();
    return panel != nullptr && !panel->isAnimatingFrame();
}

QRect around(const QPoint& centre, const QSize& size) {
    return {centre - QPoint(size.width() / 2, size.height() / 2), size};
}

} // namespace

class TestDirectAIWindowPresenter : public QObject {
    Q_OBJECT

private slots:
    // The windows record into the shared history: it is built here, in a
    // folder of the test's own, and keeps that file for the whole run.
    void initTestCase() {
        TestEnvironment environment;
        environment.setVariable(QStringLiteral("XDG_STATE_HOME"), m_state.path());
        QCOMPARE(HistoryStore::shared().filePath(),
                 m_state.filePath(QStringLiteral("Zelto/history.json")));
    }

    void showTwiceKeepsOnePanel() {
        TestEnvironment environment;
        PanelCloser closer;
        DirectAIWindowPresenter::shared().show();
        QPointer<DirectAIPanel> panel = DirectAIWindowPresenter::shared().panel();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->size(), DirectAIWindowPresenter::compactSize);
        QVERIFY(panel->closesWhenResigningKey);
        QVERIFY(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        panel->move(panel->pos() + QPoint(30, 20));
        const QRect moved = panel->geometry();
        DirectAIViewModel* model = DirectAIWindowPresenter::shared().viewModel();

        DirectAIWindowPresenter::shared().show();
        QCOMPARE(DirectAIWindowPresenter::shared().panel(), panel.data());
        QCOMPARE(DirectAIWindowPresenter::shared().viewModel(), model);
        QCOMPARE(panel->geometry(), moved);
    }

    // The reply language is read when the panel is built, not later.
    void replyLanguageIsReadWhenBuilt() {
        TestEnvironment environment;
        PanelCloser closer;
        Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("ja-JP"));
        DirectAIWindowPresenter::shared().show();
        QCOMPARE(DirectAIWindowPresenter::shared().viewModel()->replyLanguage(),
                 QStringLiteral("ja"));
        Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("fr"));
        DirectAIWindowPresenter::shared().show();
        QCOMPARE(DirectAIWindowPresenter::shared().viewModel()->replyLanguage(),
                 QStringLiteral("ja"));
        DirectAIWindowPresenter::shared().close();
        DirectAIWindowPresenter::shared().show();
        QCOMPARE(DirectAIWindowPresenter::shared().viewModel()->replyLanguage(),
                 QStringLiteral("fr"));
    }

    // The first question grows the panel around its centre; a new
    // conversation shrinks it back.
    void conversationExpandsAndShrinksThePanel() {
        TestEnvironment environment;
        FakeModelServer server;
        PanelCloser closer;
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"), server.baseUrl());
        environment.setVariable(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-test"));
        server.enqueue(FakeModelServer::dataEvents(
            {R"({"choices":[{"delta":{"content":"答案"}}]})", "[DONE]"}));

        DirectAIWindowPresenter::shared().show();
        DirectAIPanel* panel = DirectAIWindowPresenter::shared().panel();
        const QPoint centre = panel->geometry().center();
        QLineEdit* composer = view()->composer();
        QTest::keyClicks(composer, QStringLiteral("  hello  "));
        QVERIFY(view()->sendButton()->isEnabled());
        QTest::keyClick(composer, Qt::Key_Return);

        DirectAIViewModel* model = DirectAIWindowPresenter::shared().viewModel();
        QCOMPARE(model->turns().size(), 1);
        QCOMPARE(model->turns().first().question, QStringLiteral("hello"));
        QCOMPARE(composer->text(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(panel->size(), DirectAIWindowPresenter::expandedSize, 5000);
        QVERIFY((panel->geometry().center() - centre).manhattanLength() <= 2);
        QVERIFY(!panel->closesWhenResigningKey);
        QTRY_COMPARE_WITH_TIMEOUT(model->turns().first().answer, QStringLiteral("答案"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!model->isStreaming(), 15000);
        const HistoryRecord record = HistoryStore::shared().records().first();
        QCOMPARE(record.sourceText, QStringLiteral("hello"));
        QCOMPARE(record.resultText, std::optional(QStringLiteral("答案")));
        QCOMPARE(record.recordType, QStringLiteral("direct-ai"));

        model->newConversation();
        QTRY_COMPARE_WITH_TIMEOUT(panel->size(), DirectAIWindowPresenter::compactSize, 5000);
        QVERIFY(panel->closesWhenResigningKey);
    }

    void keysThatClose_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("closes");

        for (bool expanded : {false, true}) {
            const char* state = expanded ? "expanded" : "compact";
            QTest::addRow("Esc, %s", state)
                << int(Qt::Key_Escape) << int(Qt::NoModifier) << expanded << true;
            QTest::addRow("Ctrl+W, %s", state)
                << int(Qt::Key_W) << int(Qt::ControlModifier) << expanded << true;
            QTest::addRow("Ctrl+Shift+W, %s", state)
                << int(Qt::Key_W) << int(Qt::ControlModifier | Qt::ShiftModifier) << expanded
                << false;
            QTest::addRow("Ctrl+Alt+W, %s", state)
                << int(Qt::Key_W) << int(Qt::ControlModifier | Qt::AltModifier) << expanded
                << false;
            QTest::addRow("W alone, %s", state)
                << int(Qt::Key_W) << int(Qt::NoModifier) << expanded << false;
        }
    }

    void keysThatClose() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, expanded);
        QFETCH(bool, closes);
        TestEnvironment environment;
        PanelCloser closer;
        DirectAIWindowPresenter::shared().show();
        if (expanded) {
            expand();
            QTRY_VERIFY_WITH_TIMEOUT(view()->showsConversation(), 5000);
        }
        QTest::keyClick(view()->composer(), static_cast<Qt::Key>(key),
                        static_cast<Qt::KeyboardModifiers>(modifiers));
        QCOMPARE(DirectAIWindowPresenter::shared().panel() == nullptr, closes);
    }

    void closingWhileStreamingStopsTheAnswer() {
        TestEnvironment environment;
        FakeModelServer server;
        PanelCloser closer;
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"), server.baseUrl());
        environment.setVariable(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-test"));
        auto slow = FakeModelServer::dataEvents({R"({"choices":[{"delta":{"content":"一"}}]})"});
        slow.holdAfterPieces = 20s;
        server.enqueue(slow);

        DirectAIWindowPresenter::shared().show();
        const std::shared_ptr<DirectAIViewModel> model =
            DirectAIWindowPresenter::shared().viewModel()->shared_from_this();
        model->setDraft(QStringLiteral("问题"));
        model->send();
        QTRY_COMPARE_WITH_TIMEOUT(model->turns().first().answer, QStringLiteral("一"), 15000);

        QVERIFY(DirectAIWindowPresenter::shared().isExpanded());
        DirectAIWindowPresenter::shared().close();
        QVERIFY(!model->isStreaming());
        QVERIFY(server.waitForAbandonedStreams(1, 15s));
        // The stopped answer still ends: what had arrived is recorded.
        QTRY_VERIFY_WITH_TIMEOUT(!HistoryStore::shared().records().isEmpty() &&
                                     HistoryStore::shared().records().first().sourceText ==
                                         QStringLiteral("问题"),
                                 10000);
        QCOMPARE(HistoryStore::shared().records().first().resultText,
                 std::optional<QString>(QStringLiteral("一")));
        QCOMPARE(HistoryStore::shared().records().first().recordType, HistoryRecordType::directAI);
        DirectAIWindowPresenter::shared().show();
        QVERIFY(DirectAIWindowPresenter::shared().viewModel() != model.get());
        QVERIFY(DirectAIWindowPresenter::shared().viewModel()->turns().isEmpty());
        DirectAIPanel* panel = DirectAIWindowPresenter::shared().panel();
        QCOMPARE(panel->size(), DirectAIWindowPresenter::compactSize);
        QVERIFY(!DirectAIWindowPresenter::shared().isExpanded());
        QVERIFY(panel->closesWhenResigningKey);
        QVERIFY(!view()->showsConversation());
        QVERIFY(view()->composer()->text().isEmpty());
    }

    void frameStaysOnTheScreen_data() {
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("frame");
        const QSize compact = DirectAIWindowPresenter::compactSize;
        const QSize expanded = DirectAIWindowPresenter::expandedSize;
        const QRect screen(0, 0, 1280, 800);
        QTest::newRow("compact around the centre")
            << QPointF(640, 400) << compact << screen << QRect(370, 325, 540, 150);
        QTest::newRow("expanded around the centre")
            << QPointF(640, 400) << expanded << screen << QRect(350, 120, 580, 560);
        QTest::newRow("expanded around a moved centre")
            << QPointF(420, 330) << expanded << screen << QRect(130, 50, 580, 560);
        QTest::newRow("left edge")
            << QPointF(100, 400) << expanded << screen << QRect(0, 120, 580, 560);
        QTest::newRow("right edge")
            << QPointF(1250, 400) << expanded << screen << QRect(700, 120, 580, 560);
        QTest::newRow("top edge") << QPointF(640, 60) << expanded << screen
                                  << QRect(350, 0, 580, 560);
        QTest::newRow("bottom edge")
            << QPointF(640, 790) << expanded << screen << QRect(350, 240, 580, 560);
        QTest::newRow("corner") << QPointF(1279, 799) << expanded << screen
                                << QRect(700, 240, 580, 560);
        QTest::newRow("shorter than the panel")
            << QPointF(640, 300) << expanded << QRect(0, 0, 1280, 500) << QRect(350, 0, 580, 500);
        QTest::newRow("narrower than the panel")
            << QPointF(300, 400) << expanded << QRect(0, 0, 500, 800) << QRect(0, 120, 500, 560);
        QTest::newRow("a screen right of the first, with a panel below its top")
            << QPointF(1300, 600) << expanded << QRect(1280, -100, 1024, 768)
            << QRect(1280, 108, 580, 560);
        QTest::newRow("no screen")
            << QPointF(100, 100) << expanded << QRect() << QRect(-190, -180, 580, 560);
    }
    void frameStaysOnTheScreen() {
        QFETCH(QPointF, centre);
        QFETCH(QSize, size);
        QFETCH(QRect, available);
        QFETCH(QRect, frame);
        QCOMPARE(DirectAIPanelGeometry::frame(centre, size, available), frame);
    }

    // The frame moves over 0.38 s and ends on its target; a new target on
    // the way turns back from where the frame is.
    void frameAnimatesAndTurnsBack() {
        TestEnvironment environment;
        PanelCloser closer;
        DirectAIWindowPresenter& presenter = DirectAIWindowPresenter::shared();
        presenter.show();
        DirectAIPanel* panel = presenter.panel();
        const QRect compact = panel->frame();
        QCOMPARE(compact.size(), DirectAIWindowPresenter::compactSize);
        const QPoint centre = compact.center();

        expand();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isAnimatingFrame(), 5000);
        const QRect expanded = around(centre + QPoint(1, 1), DirectAIWindowPresenter::expandedSize);
        QCOMPARE(panel->targetFrame(), expanded);
        QTRY_VERIFY_WITH_TIMEOUT(panel->frame().height() > 250, 5000);
        QVERIFY(panel->isAnimatingFrame());
        const QRect halfway = panel->frame();
        QVERIFY(halfway.height() < DirectAIWindowPresenter::expandedSize.height());
        QVERIFY((halfway.center() - centre).manhattanLength() <= 2);

        presenter.viewModel()->newConversation();
        QTRY_COMPARE_WITH_TIMEOUT(panel->targetFrame(), compact, 5000);
        // From here on it only shrinks, starting where it was.
        int previous = panel->frame().height();
        QVERIFY2(std::abs(previous - halfway.height()) < 120,
                 qPrintable(QStringLiteral("%1 then %2").arg(halfway.height()).arg(previous)));
        while (panel->isAnimatingFrame()) {
            QTest::qWait(10);
            QVERIFY(panel->frame().height() <= previous);
            QVERIFY(panel->frame().height() >= DirectAIWindowPresenter::compactSize.height());
            previous = panel->frame().height();
        }
        QCOMPARE(panel->frame(), compact);
        QVERIFY(panel->closesWhenResigningKey);

        // Uninterrupted, it arrives at the expanded frame, and may then be
        // resized.
        expand();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isAnimatingFrame(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
        QCOMPARE(panel->frame(), expanded);
        QCOMPARE(panel->minimumFrameSize(), DirectAIWindowPresenter::expandedMinimumSize);
        QVERIFY(panel->isResizable());
        QVERIFY(!panel->closesWhenResigningKey);
    }

    // Near the screen's edge the grown panel is shifted inward, so its
    // composer stays reachable.
    void grownPanelStaysOnItsScreen() {
        TestEnvironment environment;
        PanelCloser closer;
        DirectAIWindowPresenter::shared().show();
        DirectAIPanel* panel = DirectAIWindowPresenter::shared().panel();
        const QRect available = panel->screen()->availableGeometry();
        panel->setFrame(around(available.bottomRight() - QPoint(200, 60),
                               DirectAIWindowPresenter::compactSize));
        expand();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isAnimatingFrame(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
        QCOMPARE(panel->frame().size(),
                 DirectAIWindowPresenter::expandedSize.boundedTo(available.size()));
        QVERIFY2(available.contains(panel->frame()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(panel->frame().x())
                                                                    .arg(panel->frame().y())
                                                                    .arg(panel->frame().width())
                                                                    .arg(panel->frame().height())));
    }

    void losingTheFocusClosesOnlyTheCompactPanel_data() {
        QTest::addColumn<bool>("expanded");
        QTest::newRow("compact") << false;
        QTest::newRow("expanded") << true;
    }
    void losingTheFocusClosesOnlyTheCompactPanel() {
        QFETCH(bool, expanded);
        TestEnvironment environment;
        PanelCloser closer;
        DirectAIWindowPresenter::shared().show();
        QPointer<DirectAIPanel> panel = DirectAIWindowPresenter::shared().panel();
        QVERIFY(QTest::qWaitForWindowActive(panel));
        if (expanded) {
            expand();
            QTRY_VERIFY_WITH_TIMEOUT(!panel->closesWhenResigningKey, 5000);
        }
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        if (!expanded) {
            QTRY_VERIFY_WITH_TIMEOUT(DirectAIWindowPresenter::shared().panel() == nullptr, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(panel.isNull(), 5000);
            return;
        }
        QTest::qWait(100);
        QCOMPARE(DirectAIWindowPresenter::shared().panel(), panel.data());
        QVERIFY(panel->isVisible());
    }

    // Where a compositor runs the panel is translucent and, expanded in the
    // dark appearance only, casts a shadow; where none runs it is cut to
    // what shows: the floating composer, or the rounded window.
    void shapeAndShadow_data() {
        QTest::addColumn<bool>("compositor");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<QRect>("cut");
        const QRect none;
        QTest::newRow("compositor, dark, compact") << true << true << false << false << none;
        QTest::newRow("compositor, dark, expanded") << true << true << true << true << none;
        QTest::newRow("compositor, light, expanded") << true << false << true << false << none;
        QTest::newRow("no compositor, compact")
            << false << true << false << false << QRect(24, 51, 492, 48);
        QTest::newRow("no compositor, expanded")
            << false << true << true << false << QRect(0, 0, 580, 560);
    }
    void shapeAndShadow() {
        QFETCH(bool, compositor);
        QFETCH(bool, dark);
        QFETCH(bool, expanded);
        QFETCH(bool, shadow);
        QFETCH(QRect, cut);
        TestEnvironment environment;
        ScopedFakeAppearance appearance;
        appearance->setCompositor(compositor, false);
        AppearanceManager::apply(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
        PanelCloser closer;
        DirectAIWindowPresenter::shared().show();
        DirectAIPanel* panel = DirectAIWindowPresenter::shared().panel();
        if (expanded) {
            expand();
            QTRY_VERIFY_WITH_TIMEOUT(panel->isAnimatingFrame(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
        }
        QCOMPARE(panel->testAttribute(Qt::WA_TranslucentBackground), compositor);
        QCOMPARE(panel->shape()->showsShadow(), shadow);
        const int room = shadow ? FloatingPanel::shadowMargin : 0;
        QCOMPARE(panel->geometry(), panel->frame().adjusted(-room, -room, room, room));
        QCOMPARE(panel->mask().boundingRect(), cut);
        if (!cut.isEmpty()) {
            QVERIFY(panel->mask().contains(cut.center()));
            QVERIFY(!panel->mask().contains(cut.topLeft()));
        }
    }

private:
    QTemporaryDir m_state;
};

QTEST_MAIN(TestDirectAIWindowPresenter)
#include "tst_directaiwindowpresenter.moc"
