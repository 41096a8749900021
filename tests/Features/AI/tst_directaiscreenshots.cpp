// Renders the chat panel compact and expanded, with a two-turn
// conversation and with an error, in light and in dark, into PNGs under
// the test output folder for a person to look at.

#include "Core/Theme/FloatingPanel.h"
#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIViewModel.h"
#include "Features/AI/DirectAIWindowPresenter.h"
#include "Features/History/HistoryStore.h"
#include "Features/Result/ResultPanelMotion.h"
#include "support/FakeModelServer.h"
#include "support/FakeSystemAppearance.h"
#include "support/TestEnvironment.h"
#include "support/WidgetRendering.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int timeout = 15000;

// What the desktop behind the panel looks like in the pictures.
const QColor desktop(86, 104, 126);

QByteArray chunk(const QString& text) {
    QJsonObject delta{{QStringLiteral("content"), text}};
    QJsonObject choice{{QStringLiteral("delta"), delta}};
    QJsonObject event{{QStringLiteral("choices"), QJsonArray{choice}}};
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

FakeModelServer::Response answer(const QStringList& fragments) {
    QList<QByteArray> payloads;
    for (const QString& fragment : fragments) {
        payloads.append(chunk(fragment));
    }
    payloads.append("[DONE]");
    return FakeModelServer::dataEvents(payloads);
}

} // namespace

class TestDirectAIScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        TestEnvironment environment;
        environment.setVariable(QStringLiteral("XDG_STATE_HOME"), m_state.path());
        QVERIFY(HistoryStore::shared().filePath().startsWith(m_state.path()));
    }

    void render_data() { addScreenshotRows({"compact", "conversation", "error"}); }

    void render() {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        TestEnvironment environment;
        FakeModelServer server;
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"), server.baseUrl());
        environment.setVariable(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-test"));
        ScopedFakeAppearance appearance;
        // A compositor: the corners are clear and the dark panel casts its
        // shadow, as on a desktop that composites.
        appearance->setCompositor(true, false);
        applyScreenshotAppearance(dark);

        DirectAIWindowPresenter& presenter = DirectAIWindowPresenter::shared();
        presenter.show();
        DirectAIPanel* panel = presenter.panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        auto* view = panel->findChild<DirectAIView*>();
        DirectAIViewModel* model = presenter.viewModel();

        if (state == QStringLiteral("compact")) {
            model->setDraft(QStringLiteral("帮我写一封请假邮件"));
        } else if (state == QStringLiteral("conversation")) {
            server.enqueue(answer({QStringLiteral("“鸟瞰”指从高处往下看，"),
                                   QStringLiteral("比喻对事物作全面、概括的观察。"),
                                   QStringLiteral("例如：这篇文章鸟瞰了二十世纪的科技发展。")}));
            server.enqueue(answer({QStringLiteral("可以。常见的近义词有“俯瞰”“纵览”和“概览”：\n"),
                                   QStringLiteral("“俯瞰”偏重从高处看的动作，“纵览”强调放眼全局，"),
                                   QStringLiteral("“概览”多用于书名或报告，指大致的介绍。")}));
            model->setDraft(QStringLiteral("“鸟瞰”是什么意思？"));
            model->send();
            QTRY_VERIFY_WITH_TIMEOUT(!model->isStreaming(), timeout);
            model->setDraft(
                QStringLiteral("有哪些近义词？能不能分别说说它们的区别，用在什么场合更合适？"));
            model->send();
            QTRY_VERIFY_WITH_TIMEOUT(!model->isStreaming(), timeout);
            model->setDraft(QStringLiteral("再举个例子"));
        } else {
            server.enqueue(FakeModelServer::json(
                503,
                R"({"error":{"message":"模型服务暂时繁忙，请稍后再试","type":"server_error","code":"overloaded"}})"));
            model->setDraft(QStringLiteral("今天的会议纪要帮我整理一下"));
            model->send();
            QTRY_VERIFY_WITH_TIMEOUT(model->errorMessage().has_value(), timeout);
        }
        // The pictures show finished layouts: the frame has arrived and the
        // transitions have ended.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isAnimatingFrame(), timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ResultPanelMotion::isSettled(panel), timeout);
        QTest::qWait(300);
        QCOMPARE(view->showsConversation(), state != QStringLiteral("compact"));

        const QImage shot = renderWidget(*panel, desktop, 2.0);
        const QString name =
            QStringLiteral("chat-panel-%1-%2.png")
                .arg(state, dark ? QStringLiteral("dark") : QStringLiteral("light"));
        const QString path = QDir(testOutputDirectory()).filePath(name);
        QVERIFY2(shot.save(path), qPrintable(path));
        presenter.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    QTemporaryDir m_state;
};

QTEST_MAIN(TestDirectAIScreenshots)
#include "tst_directaiscreenshots.moc"
