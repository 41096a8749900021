#include "Features/AI/DirectAIWindowPresenter.h"

#include "Core/Theme/ZEIconButton.h"
#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIViewModel.h"
#include "Features/History/HistoryStore.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "support/FakeModelServer.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>

#include <QLineEdit>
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
        QTest::addColumn<bool>("closes");

        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl+Shift+W")
            << int(Qt::Key_W) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+Alt+W")
            << int(Qt::Key_W) << int(Qt::ControlModifier | Qt::AltModifier) << false;
        QTest::newRow("W alone") << int(Qt::Key_W) << int(Qt::NoModifier) << false;
    }

    void keysThatClose() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, closes);
        TestEnvironment environment;
        PanelCloser closer;
        DirectAIWindowPresenter::shared().show();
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
        QCOMPARE(DirectAIWindowPresenter::shared().panel()->size(),
                 DirectAIWindowPresenter::compactSize);
    }

private:
    QTemporaryDir m_state;
};

QTEST_MAIN(TestDirectAIWindowPresenter)
#include "tst_directaiwindowpresenter.moc"
