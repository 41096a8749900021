#include "Core/Theme/SelectableText.h"
#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIViewModel.h"
#include "Features/History/HistoryStore.h"
#include "support/FakeModelClient.h"
#include "support/FrameCounter.h"
#include "support/TestEnvironment.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace {

constexpr int timeout = 10000;
const QString question = QStringLiteral("讲一个很长的故事");

// The text widget that shows this text (a question or an answer).
SelectableText* textShowing(QWidget& view, const QString& shown) {
    for (SelectableText* text : view.findChildren<SelectableText*>()) {
        if (text->text() == shown) {
            return text;
        }
    }
    return nullptr;
}

// A chat on screen whose question waits for its answer on a held stream.
struct Chat {
    TestEnvironment environment;
    HistoryStore history{environment.path(QStringLiteral("history.json"))};
    std::shared_ptr<FakeModelClient> client = std::make_shared<FakeModelClient>();
    std::shared_ptr<DirectAIViewModel> model =
        std::make_shared<DirectAIViewModel>(AIService(client), QStringLiteral("zh-Hans"), &history);
    DirectAIView view{model, [] {
                      }};

    // The writer of the answer, once the turn is on screen.
    std::optional<Async::StreamWriter<QString>> ask(const QStringList& firstFragments = {}) {
        client->enqueue(FakeModelClient::held(firstFragments));
        view.resize(580, 400);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view)) {
            return std::nullopt;
        }
        model->setDraft(question);
        model->send();
        const bool waiting = QTest::qWaitFor(
            [this] {
                SelectableText* shown = textShowing(view, question);
                return client->heldStreamCount() == 1 && shown && shown->isVisible();
            },
            timeout);
        if (!waiting) {
            return std::nullopt;
        }
        return client->openStream(0);
    }

    QScrollBar* scrollBar() const { return view.findChild<QScrollArea*>()->verticalScrollBar(); }
};

} // namespace

class TestDirectAIView : public QObject {
    Q_OBJECT

private slots:
    void burstReachesTheViewOncePerFrame();
    void longBacklogEndsInView();
};

void TestDirectAIView::burstReachesTheViewOncePerFrame() {
    Chat chat;
    const auto writer = chat.ask({QStringLiteral("开始：")});
    QVERIFY(writer);
    QString whole = QStringLiteral("开始：");
    SelectableText* answer = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((answer = textShowing(chat.view, whole)) && !answer->isPending(),
                             timeout);
    int updates = 0;
    connect(answer->document(), &QTextDocument::contentsChange, this,
            [&updates](int, int, int) { ++updates; });
    auto frames = std::make_unique<FrameCounter>();

    // A thousand fragments at once, with a paragraph now and then.
    for (int i = 0; i < 1000; ++i) {
        const QString fragment =
            i % 50 == 49 ? QStringLiteral("段落。\n") : QStringLiteral("片段%1 ").arg(i % 10);
        whole += fragment;
        writer->send(fragment);
    }
    writer->finish();
    QTRY_VERIFY_WITH_TIMEOUT(!chat.model->isStreaming(), timeout);
    QTRY_COMPARE_WITH_TIMEOUT(answer->toPlainText(), whole, timeout);
    const int frameCount = frames->frames();
    frames.reset();

    QVERIFY2(updates >= 1 && updates <= frameCount + 1,
             qPrintable(QStringLiteral("%1 updates in %2 frames").arg(updates).arg(frameCount)));
    // The record holds the whole answer, and the end is in view.
    QCOMPARE(chat.history.records().size(), 1);
    QCOMPARE(chat.history.records().first().resultText, std::optional<QString>(whole));
    QScrollBar* bar = chat.scrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, timeout);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bar->maximum(), timeout);
}

void TestDirectAIView::longBacklogEndsInView() {
    // Far more than a frame lays out: the view follows the answer while the
    // rest comes in, to its end.
    Chat chat;
    const auto writer = chat.ask();
    QVERIFY(writer);
    // One fragment, so the model has it all at once.
    QString whole;
    for (int i = 0; i < 20000; ++i) {
        whole += QStringLiteral("很长的回答里的一个片段，第%1个。").arg(i) +
                 (i % 20 == 19 ? QStringLiteral("\n") : QString());
    }
    writer->send(whole);
    writer->finish();
    QTRY_VERIFY_WITH_TIMEOUT(!chat.model->isStreaming(), timeout);
    SelectableText* answer = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((answer = textShowing(chat.view, whole)) && !answer->isPending(),
                             timeout);
    QCOMPARE(answer->toPlainText(), whole);
    QScrollBar* bar = chat.scrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, timeout);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bar->maximum(), timeout);
    QCOMPARE(chat.history.records().first().resultText, std::optional<QString>(whole));
}

QTEST_MAIN(TestDirectAIView)
#include "tst_directaiview.moc"
