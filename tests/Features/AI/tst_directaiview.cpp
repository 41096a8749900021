#include "Features/AI/DirectAIView.h"

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Composer.h"
#include "Core/Theme/SelectableText.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "Features/AI/DirectAIViewModel.h"
#include "Features/History/HistoryStore.h"
#include "Features/Result/ResultPanelMotion.h"
#include "Services/DeepSeekError.h"
#include "support/FakeModelClient.h"
#include "support/FakeSystemAppearance.h"
#include "support/FrameCounter.h"
#include "support/TestEnvironment.h"
#include "support/WidgetRendering.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using Theme::ColorToken;

namespace {

constexpr int timeout = 10000;

// The chat's view in a window of the expanded panel's size, over a fake
// model client and a history of its own.
struct Chat {
    ScopedFakeAppearance appearance;
    TestEnvironment environment;
    std::shared_ptr<FakeModelClient> client = std::make_shared<FakeModelClient>();
    std::unique_ptr<HistoryStore> history;
    std::shared_ptr<DirectAIViewModel> model;
    QWidget window;
    QLineEdit* elsewhere = nullptr;
    DirectAIView* view = nullptr;
    int closed = 0;

    explicit Chat(bool reduceMotion = false) {
        appearance->setReduceMotion(reduceMotion);
        environment.setVariable(QStringLiteral("XDG_STATE_HOME"),
                                environment.path(QStringLiteral("state")));
        history = std::make_unique<HistoryStore>(environment.path(QStringLiteral("history.json")));
        model = std::make_shared<DirectAIViewModel>(AIService(client), QStringLiteral("zh-Hans"),
                                                    history.get());
        // A field outside the view, to take the focus away from it.
        elsewhere = new QLineEdit(&window);
        elsewhere->setGeometry(0, 0, 10, 10);
        view = new DirectAIView(
            model, [this] { ++closed; }, &window);
        view->setGeometry(0, 0, 580, 560);
        window.resize(580, 560);
    }
    ~Chat() {
        model->newConversation();
        delete view;
    }

    bool show() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    void ask(const QString& question) {
        model->setDraft(question);
        model->send();
    }

    bool settled() const { return ResultPanelMotion::isSettled(view); }

    // How far the end of the conversation lies below the visible area.
    int distanceFromEnd() const {
        QScrollArea* area = view->conversationContent();
        const auto* anchor =
            area->widget()->findChild<QWidget*>(QStringLiteral("direct-ai-bottom"));
        const int end = std::clamp(anchor->geometry().bottom() + 1 - area->viewport()->height(), 0,
                                   area->verticalScrollBar()->maximum());
        return end - area->verticalScrollBar()->value();
    }
};

QString lines(int count, const QString& line) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += line + QLatin1Char('\n');
    }
    return text;
}

} // namespace

class TestDirectAIView : public QObject {
    Q_OBJECT

private slots:
    // The send button lights up once the draft holds a question and stays
    // dim, with the loader, while an answer streams; Return sends only what
    // the button would.
    void sendButtonFollowsDraftAndStreaming_data() {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<double>("fill");
        QTest::addColumn<double>("label");
        // The floating composer: white on the dark pill.
        QTest::newRow("empty") << "compact"
                               << "" << false << false << 0.82 << 0.48;
        QTest::newRow("blank") << "compact"
                               << "   " << false << false << 0.82 << 0.48;
        QTest::newRow("a question") << "compact"
                                    << " hello " << true << false << 0.98 << 0.9;
        // The docked composer: accent.
        QTest::newRow("typed while streaming") << "streaming"
                                               << "more" << false << true << 0.3 << 1.0;
        QTest::newRow("nothing typed while streaming") << "streaming"
                                                       << "" << false << true << 0.3 << 1.0;
        QTest::newRow("answered, a question typed") << "answered"
                                                    << "more" << true << false << 1.0 << 1.0;
        QTest::newRow("answered, blank") << "answered"
                                         << "  " << false << false << 0.3 << 1.0;
    }
    void sendButtonFollowsDraftAndStreaming() {
        QFETCH(QString, phase);
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        QFETCH(bool, loading);
        QFETCH(double, fill);
        QFETCH(double, label);
        Chat chat;
        QVERIFY(chat.show());
        if (phase != QStringLiteral("compact")) {
            chat.client->enqueue(phase == QStringLiteral("streaming")
                                     ? FakeModelClient::held({"一"})
                                     : FakeModelClient::answer({"答案"}));
            chat.ask(QStringLiteral("问题"));
            QTRY_VERIFY_WITH_TIMEOUT(chat.view->showsConversation(), timeout);
            if (phase == QStringLiteral("streaming")) {
                QTRY_COMPARE_WITH_TIMEOUT(chat.model->turns().first().answer, QStringLiteral("一"),
                                          timeout);
                QVERIFY(chat.model->isStreaming());
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(!chat.model->isStreaming(), timeout);
            }
        }
        const int calls = chat.client->calls().size();
        QLineEdit* field = chat.view->composer();
        field->setFocus();
        QTest::keyClicks(field, typed);
        QCOMPARE(chat.model->draft(), typed);

        ComposerSendButton* send = chat.view->sendButton();
        QCOMPARE(send, phase == QStringLiteral("compact") ? chat.view->floatingSendButton()
                                                          : chat.view->dockedSendButton());
        QCOMPARE(send->isEnabled(), enabled);
        QCOMPARE(send->isLoading(), loading);
        QCOMPARE(send->loader()->isVisible(), loading);
        QCOMPARE(send->size(), QSize(36, 36));
        QCOMPARE(send->backgroundOpacity(), fill);
        QCOMPARE(send->labelOpacity(), label);
        if (phase == QStringLiteral("compact")) {
            QCOMPARE(send->loader()->tint(), QColor(Qt::black));
        } else {
            QCOMPARE(send->loader()->tint(), Theme::color(ColorToken::accentForeground, send));
        }

        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(chat.client->calls().size(), calls + (enabled ? 1 : 0));
        QCOMPARE(chat.model->draft().isEmpty(), enabled || typed.isEmpty());
    }

    // The thinking row stands for an answer until its first fragment; a
    // failure shows the red line below the turns until the next question,
    // and a turn that failed before its first fragment shows no answer.
    void thinkingRowAndErrorLineComeAndGo() {
        Chat chat;
        QVERIFY(chat.show());
        chat.client->enqueue(FakeModelClient::held());
        chat.ask(QStringLiteral("第一个问题"));
        QTRY_COMPARE_WITH_TIMEOUT(chat.view->turnViews().size(), 1, timeout);
        DirectAITurnView* first = chat.view->turnViews().first();
        QCOMPARE(first->question()->text(), QStringLiteral("第一个问题"));
        QVERIFY(first->showsThinkingRow());
        QVERIFY(!first->showsAnswer());
        QTRY_VERIFY_WITH_TIMEOUT(first->thinkingRow()->isVisible(), timeout);
        QVERIFY(!chat.view->showsErrorLine());

        chat.client->openStream(0).send(QStringLiteral("部分"));
        QTRY_VERIFY_WITH_TIMEOUT(first->showsAnswer(), timeout);
        QVERIFY(!first->showsThinkingRow());
        QCOMPARE(first->answer()->text(), QStringLiteral("部分"));
        QTRY_VERIFY_WITH_TIMEOUT(!first->thinkingRow()->isVisible(), timeout);

        chat.client->openStream(0).fail(DeepSeekError::emptyResponse());
        QTRY_VERIFY_WITH_TIMEOUT(chat.view->showsErrorLine(), timeout);
        QCOMPARE(chat.view->errorText()->text(), DeepSeekError::emptyResponse().description());
        QTRY_VERIFY_WITH_TIMEOUT(chat.view->errorLine()->isVisible(), timeout);
        // The partial answer stays above the line.
        QVERIFY(first->showsAnswer());
        QCOMPARE(first->answer()->text(), QStringLiteral("部分"));

        chat.client->enqueue(FakeModelClient::held());
        chat.ask(QStringLiteral("第二个问题"));
        QVERIFY(!chat.view->showsErrorLine());
        QTRY_VERIFY_WITH_TIMEOUT(!chat.view->errorLine()->isVisible(), timeout);
        QTRY_COMPARE_WITH_TIMEOUT(chat.view->turnViews().size(), 2, timeout);
        DirectAITurnView* second = chat.view->turnViews().last();
        QVERIFY(second->showsThinkingRow());

        chat.client->openStream(1).fail(DeepSeekError::transport(QStringLiteral("连接被重置")));
        QTRY_VERIFY_WITH_TIMEOUT(chat.view->showsErrorLine(), timeout);
        QVERIFY(!second->showsThinkingRow());
        QVERIFY(!second->showsAnswer());
        QTRY_VERIFY_WITH_TIMEOUT(chat.settled(), timeout);
        QVERIFY(!second->thinkingRow()->isVisible());
        QVERIFY(!second->answer()->isVisible());
        // The line lies below the last turn.
        const QWidget* line = chat.view->errorLine()->parentWidget();
        QVERIFY(line->geometry().top() > second->parentWidget()->geometry().bottom());
    }

    // A streaming answer is followed once per hundred characters, at once;
    // not while the reader has scrolled up; a new question always comes
    // into view.
    void scrollFollowsTheAnswerInSteps() {
        Chat chat;
        QVERIFY(chat.show());
        // Ten characters a line: the counts below fall on known hundreds.
        const QString line = QStringLiteral("一二三四五六七八九");
        chat.client->enqueue(FakeModelClient::answer({lines(30, line)}));
        chat.ask(QStringLiteral("长一点"));
        QTRY_VERIFY_WITH_TIMEOUT(!chat.model->isStreaming(), timeout);
        QCOMPARE(chat.model->streamedCharacterCount(), 300);

        chat.client->enqueue(FakeModelClient::held());
        chat.ask(QStringLiteral("再来"));
        QTRY_VERIFY_WITH_TIMEOUT(chat.settled(), timeout);
        QTRY_COMPARE_WITH_TIMEOUT(chat.distanceFromEnd(), 0, timeout);
        QVERIFY(chat.view->conversationContent()->verticalScrollBar()->value() > 0);
        // The scroller keeps following while pieces move; let it rest.
        QTest::qWait(100);

        Async::StreamWriter<QString> writer = chat.client->openStream(0);
        const QString fragment = line + QLatin1Char('\n');
        // 310 ... 390: the same hundred, the end moves away.
        for (int i = 0; i < 9; ++i) {
            writer.send(fragment);
        }
        QTRY_COMPARE_WITH_TIMEOUT(chat.model->streamedCharacterCount(), 390, timeout);
        QTRY_VERIFY_WITH_TIMEOUT(chat.settled(), timeout);
        QTest::qWait(50);
        QVERIFY2(chat.distanceFromEnd() > 100, qPrintable(QString::number(chat.distanceFromEnd())));

        // 400: a new hundred, followed at once (without an animation).
        writer.send(fragment);
        QTRY_COMPARE_WITH_TIMEOUT(chat.model->streamedCharacterCount(), 400, timeout);
        QTRY_COMPARE_WITH_TIMEOUT(chat.distanceFromEnd(), 0, 150);

        // The reader scrolls up: the next hundreds leave the view alone.
        QScrollBar* bar = chat.view->conversationContent()->verticalScrollBar();
        bar->setValue(0);
        for (int i = 0; i < 12; ++i) {
            writer.send(fragment);
        }
        QTRY_COMPARE_WITH_TIMEOUT(chat.model->streamedCharacterCount(), 520, timeout);
        QTRY_VERIFY_WITH_TIMEOUT(chat.settled(), timeout);
        QTest::qWait(50);
        QCOMPARE(bar->value(), 0);

        // Back at the end, it follows again.
        bar->setValue(bar->maximum());
        for (int i = 0; i < 10; ++i) {
            writer.send(fragment);
        }
        QTRY_COMPARE_WITH_TIMEOUT(chat.model->streamedCharacterCount(), 620, timeout);
        QTRY_VERIFY_WITH_TIMEOUT(chat.settled(), timeout);
        QTRY_COMPARE_WITH_TIMEOUT(chat.distanceFromEnd(), 0, timeout);

        // Scrolled up again, a new question still comes into view.
        writer.finish();
        QTRY_VERIFY_WITH_TIMEOUT(!chat.model->isStreaming(), timeout);
        bar->setValue(0);
        chat.client->enqueue(FakeModelClient::held());
        chat.ask(QStringLiteral("第三个"));
        QTRY_VERIFY_WITH_TIMEOUT(chat.settled(), timeout);
        QTRY_COMPARE_WITH_TIMEOUT(chat.distanceFromEnd(), 0, timeout);
    }

    // The field takes the focus when the view is shown, again a moment
    // later, and after the switch to the conversation in the docked field.
    void composerTakesTheFocusBackAfterShowingAndSwitching() {
        Chat chat;
        QVERIFY(chat.show());
        QLineEdit* floating = chat.view->floatingComposer()->field();
        QTRY_VERIFY_WITH_TIMEOUT(floating->hasFocus(), timeout);
        // Taken away at once, it comes back after the short delay.
        chat.elsewhere->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(floating->hasFocus(), timeout);

        chat.client->enqueue(FakeModelClient::held());
        chat.ask(QStringLiteral("问题"));
        QTRY_VERIFY_WITH_TIMEOUT(chat.view->showsConversation(), timeout);
        QLineEdit* docked = chat.view->dockedComposer()->field();
        QCOMPARE(chat.view->composer(), docked);
        chat.elsewhere->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(docked->hasFocus(), timeout);
        QTRY_COMPARE_WITH_TIMEOUT(chat.view->dockedComposer()->focusAmount(), 1.0, timeout);
        QCOMPARE(chat.view->dockedComposer()->strokeOpacity(), 0.4);
        QCOMPARE(chat.view->dockedComposer()->fillOpacity(), 0.96);

        // Back to the empty conversation: the floating field again.
        QTest::mouseClick(chat.view->newConversationButton(), Qt::LeftButton);
        QVERIFY(chat.model->turns().isEmpty());
        QVERIFY(!chat.view->showsConversation());
        chat.elsewhere->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(floating->hasFocus(), timeout);
        QTRY_COMPARE_WITH_TIMEOUT(chat.view->floatingComposer()->strokeOpacity(), 0.28, timeout);
        QCOMPARE(chat.view->floatingComposer()->fillOpacity(), 0.66);
    }

    // The layouts give way to each other in place: the compact one fades
    // out and shrinks a little, the conversation comes in faded, scaled and
    // a little low; with Reduce Motion they only fade, on the short
    // ease-out. A new turn comes up from below, or only fades.
    void layoutsAndTurnsComeInWithTheirTransitions_data() {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("shift");
        QTest::addColumn<double>("turnScale");
        QTest::newRow("motion") << false << 0.985 << 8.0 << 0.985;
        QTest::newRow("reduced") << true << 1.0 << 0.0 << 1.0;
    }
    void layoutsAndTurnsComeInWithTheirTransitions() {
        QFETCH(bool, reduceMotion);
        QFETCH(double, scale);
        QFETCH(double, shift);
        QFETCH(double, turnScale);
        Chat chat(reduceMotion);
        QVERIFY(chat.show());
        chat.client->enqueue(FakeModelClient::held());
        chat.ask(QStringLiteral("问题"));

        QVERIFY(chat.view->showsConversation());
        QVERIFY(chat.view->compactLayout()->isVisible());
        QVERIFY(!ResultPanelMotion::isPresent(chat.view->compactLayout()));
        auto* leaving = dynamic_cast<ResultPanelMotion::TransitionEffect*>(
            chat.view->compactLayout()->graphicsEffect());
        QVERIFY(leaving != nullptr);
        QCOMPARE(leaving->shift(), 0.0);
        auto* effect = dynamic_cast<ResultPanelMotion::TransitionEffect*>(
            chat.view->conversationLayout()->graphicsEffect());
        QVERIFY(effect != nullptr);
        QCOMPARE(effect->opacity(), 0.0);
        QCOMPARE(effect->scale(), scale);
        QCOMPARE(effect->shift(), shift);
        const ResultPanelMotion::Presence* presence =
            ResultPanelMotion::presenceOf(chat.view->conversationLayout());
        QCOMPARE(presence->animation().timing, reduceMotion
                                                   ? ResultPanelRules::Timing::shortEaseOut
                                                   : ResultPanelRules::Timing::contentSpring);

        QCOMPARE(chat.view->turnViews().size(), 1);
        DirectAITurnView* turn = chat.view->turnViews().first();
        auto* turnEffect =
            dynamic_cast<ResultPanelMotion::TransitionEffect*>(turn->graphicsEffect());
        QVERIFY(turnEffect != nullptr);
        QCOMPARE(turnEffect->scale(), turnScale);

        // On the way the compact layout fades and shrinks as the
        // conversation comes in.
        const QPointer<ResultPanelMotion::TransitionEffect> entering(effect);
        const QPointer<ResultPanelMotion::TransitionEffect> going(leaving);
        bool sampled = false;
        while (entering && going && !sampled) {
            if (entering->opacity() > 0.3 && entering->opacity() < 0.9) {
                sampled = true;
                QVERIFY(going->opacity() < 0.7);
                QCOMPARE(going->scale() < 1.0, !reduceMotion);
                QVERIFY(going->scale() > 0.985 || reduceMotion);
            }
            QTest::qWait(5);
        }
        QVERIFY(sampled || reduceMotion);
        QTRY_VERIFY_WITH_TIMEOUT(chat.settled(), timeout);
        QVERIFY(chat.view->conversationLayout()->graphicsEffect() == nullptr);
        QVERIFY(chat.view->compactLayout()->isHidden());
        QVERIFY(chat.view->conversationLayout()->isVisible());
    }

    // The floating composer is a dark pill in both appearances; the
    // conversation window follows the appearance.
    void compactPillIsDarkInBothAppearances_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void compactPillIsDarkInBothAppearances() {
        QFETCH(bool, dark);
        Chat chat;
        AppearanceManager::apply(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
        const Theme::Appearance appearance =
            dark ? Theme::Appearance::dark : Theme::Appearance::light;
        const QColor desktop(90, 140, 200);
        const QImage compact = renderWidget(*chat.view, desktop);
        const QRect pill = DirectAIView::compactComposerRect(chat.view->size());
        const QColor material = Theme::darkValue(ColorToken::hover);
        // Inside the pill, above the text; the field is not focused.
        VERIFY_COLOR(compact.pixelColor(pill.center().x(), pill.top() + 4),
                     composedOver(faded(Qt::black, 0.58), material), 4);
        // Around the pill the panel is clear.
        VERIFY_COLOR(compact.pixelColor(pill.center().x(), pill.top() - 10), desktop, 2);

        chat.client->enqueue(FakeModelClient::failure(DeepSeekError::emptyResponse()));
        chat.ask(QStringLiteral("问题"));
        QTRY_VERIFY_WITH_TIMEOUT(chat.model->errorMessage().has_value(), timeout);
        const QImage conversation = renderWidget(*chat.view, desktop);
        const QColor page = Theme::color(ColorToken::page, appearance);
        VERIFY_COLOR(conversation.pixelColor(10, 300), page, 2);
        // A corner of the rounded window shows what lies behind it.
        VERIFY_COLOR(conversation.pixelColor(1, 1), desktop, 2);
        const QWidget* docked = chat.view->dockedComposer();
        const QPoint inDock = docked->mapTo(chat.view, QPoint(docked->width() / 2, 4));
        VERIFY_COLOR(conversation.pixelColor(inDock),
                     composedOver(faded(Theme::color(ColorToken::inset, appearance), 0.8), page),
                     4);
    }

    // A short question sits in a narrow bubble on the right; a long one
    // wraps and leaves 60 px free on the left.
    void questionBubbles() {
        Chat chat;
        QVERIFY(chat.show());
        chat.client->enqueue(FakeModelClient::answer({"好"}));
        chat.ask(QStringLiteral("短问题"));
        QTRY_VERIFY_WITH_TIMEOUT(!chat.model->isStreaming(), timeout);
        chat.client->enqueue(FakeModelClient::answer({"好"}));
        chat.ask(QString(QStringLiteral("这是一个非常长的问题，")).repeated(12));
        QTRY_VERIFY_WITH_TIMEOUT(!chat.model->isStreaming(), timeout);
        QTRY_VERIFY_WITH_TIMEOUT(chat.settled(), timeout);

        const QList<DirectAITurnView*> turns = chat.view->turnViews();
        QCOMPARE(turns.size(), 2);
        const QRect shortBubble = turns.at(0)->bubbleRect();
        QCOMPARE(shortBubble.right(), turns.at(0)->width() - 1);
        QVERIFY(shortBubble.width() < 160);
        QCOMPARE(shortBubble.height(), turns.at(0)->question()->height() + 20);

        const QRect longBubble = turns.at(1)->bubbleRect();
        QCOMPARE(longBubble.left(), DirectAITurnView::bubbleLeadingSpace);
        QCOMPARE(longBubble.right(), turns.at(1)->width() - 1);
        QVERIFY(turns.at(1)->question()->height() > 3 * shortBubble.height() / 2);
    }

    void headerButtons() {
        Chat chat;
        QVERIFY(chat.show());
        chat.client->enqueue(FakeModelClient::held({"一"}));
        chat.ask(QStringLiteral("问题"));
        QTRY_VERIFY_WITH_TIMEOUT(chat.view->header()->isVisible(), timeout);
        QCOMPARE(chat.view->newConversationButton()->accessibleName(), QStringLiteral("新对话"));
        QCOMPARE(chat.view->closeButton()->accessibleName(), QStringLiteral("关闭"));
        QTest::mouseClick(chat.view->closeButton(), Qt::LeftButton);
        QCOMPARE(chat.closed, 1);
    }
    // A thousand fragments at once reach the answer as one update per frame
    // at most; the record holds the whole answer and the end is in view.
    void burstReachesTheViewOncePerFrame() {
        Chat chat;
        QVERIFY(chat.show());
        chat.client->enqueue(FakeModelClient::held({QStringLiteral("开始：")}));
        chat.ask(QStringLiteral("讲一个很长的故事"));
        QTRY_COMPARE_WITH_TIMEOUT(chat.view->turnViews().size(), 1, timeout);
        SelectableText* answer = chat.view->turnViews().first()->answer();
        QString whole = QStringLiteral("开始：");
        QTRY_VERIFY_WITH_TIMEOUT(answer->toPlainText() == whole && !answer->isPending(), timeout);
        UpdatesPerFrame counted(answer->document());
        Async::StreamWriter<QString> writer = chat.client->openStream(0);
        whole += sendBurst(writer, 1000);
        writer.finish();
        QTRY_VERIFY_WITH_TIMEOUT(!chat.model->isStreaming(), timeout);
        QTRY_COMPARE_WITH_TIMEOUT(answer->toPlainText(), whole, timeout);
        counted.stop();

        QVERIFY2(counted.atMostOncePerFrame(), qPrintable(counted.summary()));
        QCOMPARE(chat.history->records().size(), 1);
        QCOMPARE(chat.history->records().first().resultText, std::optional<QString>(whole));
        QTRY_VERIFY_WITH_TIMEOUT(
            chat.view->conversationContent()->verticalScrollBar()->maximum() > 0, timeout);
        QTRY_COMPARE_WITH_TIMEOUT(chat.distanceFromEnd(), 0, timeout);
    }

    // Far more than a frame lays out, in one fragment: the view follows the
    // answer while the rest comes in, to its end.
    void longBacklogEndsInView() {
        Chat chat;
        QVERIFY(chat.show());
        chat.client->enqueue(FakeModelClient::held());
        chat.ask(QStringLiteral("讲一个很长的故事"));
        QTRY_COMPARE_WITH_TIMEOUT(chat.client->heldStreamCount(), 1, timeout);
        QString whole;
        for (int i = 0; i < 20000; ++i) {
            whole += QStringLiteral("很长的回答里的一个片段，第%1个。").arg(i) +
                     (i % 20 == 19 ? QStringLiteral("\n") : QString());
        }
        Async::StreamWriter<QString> writer = chat.client->openStream(0);
        writer.send(whole);
        writer.finish();
        QTRY_VERIFY_WITH_TIMEOUT(!chat.model->isStreaming(), timeout);
        QTRY_COMPARE_WITH_TIMEOUT(chat.view->turnViews().size(), 1, timeout);
        SelectableText* answer = chat.view->turnViews().first()->answer();
        QTRY_VERIFY_WITH_TIMEOUT(answer->toPlainText() == whole && !answer->isCatchingUp(),
                                 timeout);
        QTRY_VERIFY_WITH_TIMEOUT(
            chat.view->conversationContent()->verticalScrollBar()->maximum() > 0, timeout);
        QTRY_COMPARE_WITH_TIMEOUT(chat.distanceFromEnd(), 0, timeout);
        QCOMPARE(chat.history->records().first().resultText, std::optional<QString>(whole));
    }
    // The next fragment of an answer comes in softly as one range, or at
    // once under Reduce Motion.
    void streamedTextFadesInUnlessReduceMotion_data() {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduce motion") << true;
    }
    void streamedTextFadesInUnlessReduceMotion() {
        QFETCH(bool, reduceMotion);
        Chat chat(reduceMotion);
        QVERIFY(chat.show());
        chat.client->enqueue(FakeModelClient::held({QStringLiteral("第一段。")}));
        chat.ask(QStringLiteral("问题"));
        QTRY_COMPARE_WITH_TIMEOUT(chat.view->turnViews().size(), 1, timeout);
        SelectableText* answer = chat.view->turnViews().first()->answer();
        QTRY_COMPARE_WITH_TIMEOUT(answer->toPlainText(), QStringLiteral("第一段。"), timeout);
        QTRY_VERIFY_WITH_TIMEOUT(chat.settled(), timeout);

        chat.client->openStream(0).send(QStringLiteral("第二段。"));
        QTRY_COMPARE_WITH_TIMEOUT(answer->toPlainText(), QStringLiteral("第一段。第二段。"),
                                  timeout);
        QCOMPARE(answer->isFading(), !reduceMotion);
        QCOMPARE(answer->fadingRangeCount(), reduceMotion ? 0 : 1);
        chat.client->openStream(0).finish();
    }
};

QTEST_MAIN(TestDirectAIView)
#include "tst_directaiview.moc"
