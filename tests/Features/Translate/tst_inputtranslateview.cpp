#include "Features/Translate/InputTranslateView.h"

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/ClampedText.h"
#include "Core/Theme/FormControls.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/ZEButton.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "Core/Theme/ZEStatusPill.h"
#include "Features/History/HistoryStore.h"
#include "Features/Translate/InputTranslateViewModel.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/DeepSeekError.h"
#include "support/FakeModelClient.h"
#include "support/FakeSystemAppearance.h"
#include "support/FrameCounter.h"
#include "support/TestEnvironment.h"
#include "support/WidgetRendering.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(FakeModelClient::Reply)

namespace {

constexpr int timeout = 10000;

const QString japanese = QStringLiteral("今日はとても良い天気なので、公園を散歩しました。");

// The window's content over a scripted model client and a history of its
// own, shown at the window's size.
struct Window {
    TestEnvironment environment;
    std::shared_ptr<FakeModelClient> client = std::make_shared<FakeModelClient>();
    std::unique_ptr<HistoryStore> history;
    std::shared_ptr<InputTranslateViewModel> model;
    std::unique_ptr<InputTranslateView> view;

    Window() {
        environment.setVariable(QStringLiteral("XDG_STATE_HOME"),
                                environment.path(QStringLiteral("state")));
        Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("zh-Hans"));
        history = std::make_unique<HistoryStore>(environment.path(QStringLiteral("history.json")));
        model = std::make_shared<InputTranslateViewModel>(QString(), TranslationService(client),
                                                          history.get());
        view = std::make_unique<InputTranslateView>(model, [] {});
        zeWindowBackground(view.get());
        view->resize(760, 490);
        view->show();
        view->activateWindow();
        if (!QTest::qWaitForWindowActive(view.get())) {
            qWarning("the window did not become active");
        }
    }

    ~Window() {
        model->cancel();
        view.reset();
    }

    void type(const QString& text) {
        view->input()->setFocus();
        QTest::keyClicks(view->input(), text);
    }
    void translated(const QString& input, const QStringList& fragments) {
        client->enqueue(FakeModelClient::answer(fragments));
        view->input()->setPlainText(input);
        QTest::mouseClick(view->translateButton(), Qt::LeftButton);
    }
};

bool shown(QWidget* widget) {
    return widget->isVisibleTo(widget->window());
}

} // namespace

class TestInputTranslateView : public QObject {
    Q_OBJECT

private slots:
    void init() { m_appearance = std::make_unique<ScopedFakeAppearance>(); }
    void cleanup() {
        m_appearance.reset();
        AppearanceManager::apply(AppAppearanceMode::system);
    }

    // Text typed at once goes into the input pane, not into the picker.
    void typingGoesToTheInputPane() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        QCOMPARE(QApplication::focusWidget(), window.view->input());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hello"));
        QCOMPARE(window.model->inputText(), QStringLiteral("hello"));
        QCOMPARE(window.view->languagePicker()->currentData().toString(),
                 QStringLiteral("zh-Hans"));
    }

    // Blank input disables the translate button; a translation disables it
    // and shows the loader with "翻译中" until it ends.
    void translateButtonFollowsTheState() {
        Window window;
        ZEButton* button = window.view->translateButton();
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("开始翻译"));
        QCOMPARE(button->zeIcon(), std::optional(ZEIcon::arrowUp));
        QVERIFY(!button->isLoading());
        window.view->input()->setPlainText(QStringLiteral(" \n\t "));
        QVERIFY(!button->isEnabled());

        window.client->enqueue(FakeModelClient::held({"你好"}));
        window.type(QStringLiteral("Hello"));
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("翻译中"));
        QVERIFY(button->isLoading());
        QVERIFY(shown(window.view->outputLoader()));
        QTRY_COMPARE_WITH_TIMEOUT(window.view->output()->toPlainText(), QStringLiteral("你好"),
                                  timeout);

        window.client->openStream().finish();
        QTRY_VERIFY_WITH_TIMEOUT(!window.model->isStreaming(), timeout);
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("开始翻译"));
        QVERIFY(!button->isLoading());
        QVERIFY(!shown(window.view->outputLoader()));
    }

    // The second of two quick Ctrl+Return presses finds the button disabled.
    void ctrlReturnTwiceStartsOneTranslation() {
        Window window;
        window.client->enqueue(FakeModelClient::held());
        window.client->enqueue(FakeModelClient::held());
        window.type(QStringLiteral("Hello"));
        QTest::keyClick(window.view->input(), Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(window.view->input(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(window.client->calls().size(), 1);
        QVERIFY(window.model->isStreaming());
        // Return alone is a line break in the input.
        QCOMPARE(window.model->inputText(), QStringLiteral("Hello"));
        QTest::keyClick(window.view->input(), Qt::Key_Return);
        QCOMPARE(window.model->inputText(), QStringLiteral("Hello\n"));
        QCOMPARE(window.client->calls().size(), 1);
    }

    // The pill and the swap button show only while a language was
    // detected; the pill names it in English.
    void detectedLanguagePill_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("pill");
        QTest::newRow("Japanese") << japanese << QStringLiteral("Japanese");
        QTest::newRow("Portuguese, outside the picker")
            << QStringLiteral("Eu gosto muito de viajar pelo mundo com a minha família.")
            << QStringLiteral("Portuguese");
        QTest::newRow("one character: no pill, no swap") << QStringLiteral("好") << QString();
    }

    void detectedLanguagePill() {
        QFETCH(QString, input);
        QFETCH(QString, pill);
        Window window;
        QVERIFY(!shown(window.view->languagePill()));
        QVERIFY(!shown(window.view->swapButton()));
        window.translated(input, {"译文"});
        QTRY_VERIFY_WITH_TIMEOUT(!window.model->isStreaming(), timeout);
        QCOMPARE(shown(window.view->languagePill()), !pill.isEmpty());
        QCOMPARE(shown(window.view->swapButton()), !pill.isEmpty());
        if (!pill.isEmpty()) {
            QCOMPARE(window.view->languagePill()->text(), pill);
            QCOMPARE(window.view->languagePill()->kind(), ZEStatusPill::Kind::neutral);
            QCOMPARE(window.view->swapButton()->accessibleName(), QStringLiteral("交换语言"));
        }
        // "清空" takes them away again.
        QTest::mouseClick(window.view->clearButton(), Qt::LeftButton);
        QVERIFY(!shown(window.view->languagePill()));
        QCOMPARE(window.view->input()->toPlainText(), QString());
        QCOMPARE(window.view->output()->toPlainText(), QString());
    }

    // Swapping a translation out of a language the picker does not list
    // leaves the picker on none of its rows, and adds none.
    void swapToALanguageOutsideThePicker() {
        Window window;
        window.translated(
            QStringLiteral("Eu gosto muito de viajar pelo mundo com a minha família."),
            {"我非常喜欢和家人一起环游世界。"});
        QTRY_VERIFY_WITH_TIMEOUT(!window.model->isStreaming(), timeout);
        window.client->enqueue(FakeModelClient::held());
        QTest::mouseClick(window.view->swapButton(), Qt::LeftButton);
        QCOMPARE(window.model->targetLanguage(), QStringLiteral("pt"));
        QCOMPARE(window.view->languagePicker()->currentIndex(), -1);
        QCOMPARE(window.view->languagePicker()->count(),
                 static_cast<int>(AppConfig::languageOptions().size()));
        QCOMPARE(window.view->input()->toPlainText(),
                 QStringLiteral("我非常喜欢和家人一起环游世界。"));
        QCOMPARE(window.view->output()->toPlainText(), QString());
        QCOMPARE(window.client->calls().size(), 2);
        // The panes fade in with their new texts, then rest.
        QVERIFY(window.view->swapFade().isRunning());
        QVERIFY(window.view->swapFade().value() < 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!window.view->swapFade().isRunning(), timeout);
        QCOMPARE(window.view->swapFade().value(), 1.0);
        QVERIFY(window.view->input()->graphicsEffect() == nullptr);

        // Picking a listed language selects its row again.
        window.view->languagePicker()->setCurrentIndex(2);
        emit window.view->languagePicker()->activated(2);
        QCOMPARE(window.model->targetLanguage(), QStringLiteral("en"));
    }

    // The error line shows the failure on one line, cut to its room.
    void failureShowsTheErrorLine_data() {
        QTest::addColumn<FakeModelClient::Reply>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("partial");
        QTest::newRow("service failure after some text")
            << FakeModelClient::failure(DeepSeekError::httpStatus(502, std::nullopt), {"部分"})
            << DeepSeekError::httpStatus(502, std::nullopt).description() << QStringLiteral("部分");
        QTest::newRow("an answer without text")
            << FakeModelClient::answer({}) << DeepSeekError::emptyResponse().description()
            << QString();
        const QString longMessage = QStringLiteral("服务返回了一条很长的错误说明，") +
                                    QString(QStringLiteral("其中包含许多细节。")).repeated(12);
        QTest::newRow("a long message") << FakeModelClient::failure(DeepSeekError::apiError(
                                               longMessage, std::nullopt, std::nullopt))
                                        << longMessage << QString();
    }

    void failureShowsTheErrorLine() {
        QFETCH(FakeModelClient::Reply, reply);
        QFETCH(QString, message);
        QFETCH(QString, partial);
        Window window;
        QVERIFY(!shown(window.view->errorLine()));
        window.client->enqueue(reply);
        window.view->input()->setPlainText(QStringLiteral("Hello"));
        QTest::mouseClick(window.view->translateButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.model->isStreaming(), timeout);
        QVERIFY(shown(window.view->errorLine()));
        QCOMPARE(window.view->errorText()->text(), message);
        QCOMPARE(window.view->output()->toPlainText(), partial);
        QVERIFY(window.history->records().isEmpty());
        // One line that never widens the window.
        QCoreApplication::processEvents();
        QCOMPARE(window.view->width(), 760);
        const QStringList shown = window.view->errorText()->shownLines();
        QCOMPARE(shown.size(), 1);
        QVERIFY(window.view->errorText()->fontMetrics().horizontalAdvance(shown.first()) <=
                window.view->errorText()->width());
        QVERIFY(window.view->errorLine()->geometry().right() <
                window.view->clearButton()->geometry().left());
    }

    // Header and prompt bar lie on the canvas colour; the panes' editors
    // have no background of their own and show their placeholders in ink3.
    void backgrounds() {
        AppearanceManager::apply(AppAppearanceMode::light);
        Window window;
        const QImage image = renderWidget(*window.view, Qt::transparent);
        const QColor page = Theme::color(Theme::ColorToken::page, Theme::Appearance::light);
        const QColor canvas =
            composedOver(Theme::color(Theme::ColorToken::canvas, Theme::Appearance::light), page);
        VERIFY_COLOR(image.pixelColor(380, 3), canvas);
        VERIFY_COLOR(image.pixelColor(200, image.height() - 3), canvas);
        // Inside the input pane, well below its placeholder: the surface.
        const QWidget* input = window.view->input();
        const QPoint inside =
            input->mapTo(window.view.get(), QPoint(input->width() / 2, input->height() - 20));
        VERIFY_COLOR(image.pixelColor(inside), canvas);
        QCOMPARE(input->palette().color(QPalette::PlaceholderText),
                 Theme::color(Theme::ColorToken::ink3, Theme::Appearance::light));
    }

    void screenshots_data() { addScreenshotRows({"idle", "streaming", "failed"}); }

    void screenshots() {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        applyScreenshotAppearance(dark);
        Window window;
        if (state == QStringLiteral("streaming")) {
            window.client->enqueue(FakeModelClient::held({"今天天气很好，", "所以我在公园里"}));
            window.view->input()->setPlainText(japanese);
            QTest::mouseClick(window.view->translateButton(), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(window.model->outputText(),
                                      QStringLiteral("今天天气很好，所以我在公园里"), timeout);
        } else if (state == QStringLiteral("failed")) {
            window.client->enqueue(FakeModelClient::failure(
                DeepSeekError::transport(QStringLiteral("连接超时")), {"今天天气很好，"}));
            window.view->input()->setPlainText(japanese);
            QTest::mouseClick(window.view->translateButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!window.model->isStreaming(), timeout);
        }
        QTest::qWait(100);
        const QImage shot = renderWidget(*window.view, Qt::transparent, 2.0);
        const QString path =
            QDir(testOutputDirectory())
                .filePath(QStringLiteral("input-translate-%1-%2.png")
                              .arg(state, dark ? QStringLiteral("dark") : QStringLiteral("light")));
        QVERIFY2(shot.save(path), qPrintable(path));
        const Theme::Appearance appearance =
            dark ? Theme::Appearance::dark : Theme::Appearance::light;
        VERIFY_COLOR(shot.pixelColor(shot.width() / 2, 4),
                     composedOver(Theme::color(Theme::ColorToken::canvas, appearance),
                                  Theme::color(Theme::ColorToken::page, appearance)));
    }

    // A thousand fragments at once reach the translation pane as one update
    // per frame at most, and the pane and the record end with all of them.
    void burstReachesThePaneOncePerFrame() {
        Window window;
        window.client->enqueue(FakeModelClient::held({QStringLiteral("开始：")}));
        window.view->input()->setPlainText(japanese);
        QTest::mouseClick(window.view->translateButton(), Qt::LeftButton);
        QString whole = QStringLiteral("开始：");
        QTRY_COMPARE_WITH_TIMEOUT(window.view->output()->toPlainText(), whole, timeout);
        UpdatesPerFrame counted(window.view->output()->document());
        Async::StreamWriter<QString> writer = window.client->openStream(0);
        whole += sendBurst(writer, 1000);
        writer.finish();
        QTRY_VERIFY_WITH_TIMEOUT(!window.model->isStreaming(), timeout);
        QTRY_COMPARE_WITH_TIMEOUT(window.view->output()->toPlainText(), whole, timeout);
        counted.stop();

        QVERIFY2(counted.atMostOncePerFrame(), qPrintable(counted.summary()));
        QCOMPARE(window.history->records().size(), 1);
        QCOMPARE(window.history->records().first().resultText, std::optional<QString>(whole));
    }

private:
    std::unique_ptr<ScopedFakeAppearance> m_appearance;
};

QTEST_MAIN(TestInputTranslateView)
#include "tst_inputtranslateview.moc"
