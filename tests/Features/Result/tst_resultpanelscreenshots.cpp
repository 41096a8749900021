// Renders the result panel in its main states, in light and in dark, into
// PNGs under the test output folder for a person to look at.

#include "Core/Theme/SelectableText.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/ZEIconButton.h"
#include "Features/History/HistoryStore.h"
#include "Features/Result/ResultPanelMotion.h"
#include "Features/Result/ResultPanelParts.h"
#include "Features/Result/ResultPanelView.h"
#include "Features/Result/ResultPanelViewModel.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/DeepSeekError.h"
#include "support/FakeModelClient.h"
#include "support/FakeSpeaker.h"
#include "support/FakeSystemAppearance.h"
#include "support/RenderedText.h"
#include "support/TestEnvironment.h"
#include "support/WidgetRendering.h"

#include <QDir>
#include <QLabel>
#include <QTest>

#include <memory>

using Model = ResultPanelViewModel;

namespace {

constexpr int timeout = 10000;

const QStringList capturedLines = {
    QStringLiteral("Quarterly revenue grew 18% year over year,"),
    QStringLiteral("driven by strong demand for cloud services"),
    QStringLiteral("and the launch of two new hardware products."),
};

const QString translatedText = QStringLiteral(
    "季度收入同比增长 18%，\n主要得益于云服务的强劲需求\n以及两款新硬件产品的发布。");

// The captured region: the lines drawn like a screen, with the regions the
// recogniser would report.
std::pair<OCRResult, QImage> capture(bool dark) {
    const RenderedText::Page page =
        RenderedText::render(capturedLines, QStringLiteral("Noto Sans"), 22, dark);
    OCRResult result;
    const double width = page.image.width();
    const double height = page.image.height();
    for (qsizetype i = 0; i < capturedLines.size(); ++i) {
        const QRect rect = page.lineRects.at(i).adjusted(-4, -4, 4, 4);
        OCRParagraph paragraph;
        paragraph.text = capturedLines.at(i);
        paragraph.confidence = 0.95f;
        // Normalised, with the origin at the bottom left.
        paragraph.normalizedBoundingBox =
            QRectF(rect.x() / width, 1.0 - (rect.y() + rect.height()) / height,
                   rect.width() / width, rect.height() / height);
        result.paragraphs.append(paragraph);
    }
    result.detectedLanguage = QStringLiteral("en");
    result.createdAt = QDateTime::currentDateTimeUtc();
    return {result, page.image};
}

struct Scene {
    TestEnvironment environment;
    std::shared_ptr<FakeModelClient> translator = std::make_shared<FakeModelClient>();
    std::shared_ptr<FakeModelClient> assistant = std::make_shared<FakeModelClient>();
    std::unique_ptr<HistoryStore> history;
    std::shared_ptr<Model> model;
    std::unique_ptr<ResultPanelWindow> window;
    ResultPanelView* view = nullptr;

    Scene() {
        history = std::make_unique<HistoryStore>(environment.path("history.json"));
        Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("zh-Hans"));
    }
    ~Scene() {
        window.reset();
        if (model) {
            model->cancel();
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void build(const QString& text, std::optional<OCRResult> ocr, std::optional<QImage> image,
               QSize size) {
        Model::Services services;
        services.translationService = TranslationService(translator);
        services.aiService = AIService(assistant);
        services.speaker = std::make_unique<FakeSpeaker>(std::make_shared<FakeSpeaker::Log>());
        services.history = history.get();
        services.random = std::make_shared<QRandomGenerator>(3);
        model =
            Model::create(text, QString(), std::move(ocr), std::move(image), std::move(services));
        window = std::make_unique<ResultPanelWindow>();
        window->setWindowTitle(QStringLiteral("Zelto"));
        zeWindowBackground(window.get());
        view = new ResultPanelView(model, [] {});
        window->setContent(view);
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
};

} // namespace

class TestResultPanelScreenshots : public QObject {
    Q_OBJECT

private slots:
    void render_data();
    void render();
};

void TestResultPanelScreenshots::render_data() {
    addScreenshotRows({"waiting-for-translation", "streaming-translation", "image-overlay",
                       "conversation", "error"});
}

void TestResultPanelScreenshots::render() {
    QFETCH(QString, state);
    QFETCH(bool, dark);
    ScopedFakeAppearance appearance;
    applyScreenshotAppearance(dark);
    Scene scene;
    auto [ocr, image] = capture(dark);
    const QString fullText = capturedLines.join(QLatin1Char('\n'));

    if (state == QStringLiteral("waiting-for-translation")) {
        scene.translator->enqueue(FakeModelClient::held());
        scene.build(fullText, ocr, image, QSize(460, 460));
        scene.model->translate();
        QTRY_VERIFY_WITH_TIMEOUT(scene.view->resultContent()->skeleton()->isVisible(), timeout);
    } else if (state == QStringLiteral("streaming-translation")) {
        scene.translator->enqueue(
            FakeModelClient::held({"季度收入同比增长 18%，\n", "主要得益于云服务的强劲需求"}));
        scene.build(fullText, ocr, image, QSize(460, 460));
        scene.model->translate();
        QTRY_COMPARE_WITH_TIMEOUT(
            scene.model->translation(),
            QStringLiteral("季度收入同比增长 18%，\n主要得益于云服务的强劲需求"), timeout);
        QVERIFY(scene.model->isTranslating());
        // Unfold the recognised text below the translation.
        QTest::mouseClick(scene.view->resultContent()->originalToggle(), Qt::LeftButton);
    } else if (state == QStringLiteral("image-overlay")) {
        scene.translator->enqueue(FakeModelClient::answer({translatedText}));
        scene.build(fullText, ocr, image, QSize(620, 460));
        scene.model->translate();
        QTRY_VERIFY_WITH_TIMEOUT(!scene.model->isTranslating(), timeout);
        QTRY_VERIFY_WITH_TIMEOUT(scene.view->overlayToggle(), timeout);
        QTest::mouseClick(scene.view->overlayToggle(), Qt::LeftButton);
        QVERIFY(scene.view->showsImageOverlay());
    } else if (state == QStringLiteral("conversation")) {
        scene.translator->enqueue(FakeModelClient::answer({translatedText}));
        scene.assistant->enqueue(
            FakeModelClient::answer({"这是一份公司季度财报的摘要：收入同比增长 18%，",
                                     "增长主要来自云服务需求和两款新硬件产品。"}));
        scene.assistant->enqueue(FakeModelClient::held(
            {"从描述看，它更可能属于", "科技行业，尤其是云计算与消费电子。"}));
        scene.build(fullText, ocr, image, QSize(1000, 640));
        scene.model->translate();
        QTRY_VERIFY_WITH_TIMEOUT(!scene.model->isTranslating(), timeout);
        QTest::mouseClick(scene.view->suggestionChips().first(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!scene.model->isAIStreaming(), timeout);
        scene.model->submit(QStringLiteral("它属于哪个行业？"), AIAction::explain);
        QTRY_VERIFY_WITH_TIMEOUT(scene.model->followUps().size() == 1 &&
                                     !scene.model->followUps().first().answer.isEmpty(),
                                 timeout);
        QTRY_COMPARE_WITH_TIMEOUT(scene.view->turns().size(), 2, timeout);
    } else {
        scene.translator->enqueue(
            FakeModelClient::failure(DeepSeekError::transport(QStringLiteral("连接超时"))));
        scene.build(fullText, std::nullopt, std::nullopt, QSize(460, 460));
        scene.model->translate();
        QTRY_VERIFY_WITH_TIMEOUT(scene.model->errorMessage().has_value(), timeout);
        QTRY_VERIFY_WITH_TIMEOUT(scene.view->errorLine()->isVisible(), timeout);
    }
    // Let the transitions end and the springs settle: the pictures show
    // finished layouts.
    QTRY_VERIFY_WITH_TIMEOUT(ResultPanelMotion::isSettled(scene.window.get()), timeout);
    const auto fading = [&scene] {
        for (QWidget* widget : scene.window->findChildren<QWidget*>()) {
            if (widget->graphicsEffect() != nullptr) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!fading(), timeout);
    QTest::qWait(600);

    const QImage shot = renderWidget(*scene.window, Qt::transparent, 2.0);
    QVERIFY(!shot.isNull());
    const QString name = QStringLiteral("result-panel-%1-%2.png")
                             .arg(state, dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const QString path = QDir(testOutputDirectory()).filePath(name);
    QVERIFY2(shot.save(path), qPrintable(path));
    // The backdrop is the appearance's page colour.
    VERIFY_COLOR(shot.pixelColor(4, shot.height() - 4),
                 Theme::color(Theme::ColorToken::page,
                              dark ? Theme::Appearance::dark : Theme::Appearance::light),
                 6);
}

QTEST_MAIN(TestResultPanelScreenshots)
#include "tst_resultpanelscreenshots.moc"
