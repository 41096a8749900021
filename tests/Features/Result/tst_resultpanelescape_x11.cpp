// The result panel under a window manager (openbox), clicked and keyed
// through XTest as a person does: one Esc closes it wherever the focus is
// inside it, and a drag on an empty spot still moves it.
#include "Core/Theme/SelectableText.h"
#include "Features/History/HistoryStore.h"
#include "Features/Result/ResultPanelParts.h"
#include "Features/Result/ResultPanelView.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "support/DesktopSession.h"
#include "support/FakeModelClient.h"
#include "support/FakeSpeaker.h"
#include "support/PrivateXServer.h"
#include "support/TestEnvironment.h"
#include "support/XTestClient.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

namespace {

constexpr int timeout = 10000;
constexpr uint32_t keyEscape = 0xff1b;

const QString sourceText = QStringLiteral("Meeting moved to Friday afternoon");
const QString translation = QStringLiteral("会议改到周五下午");

// A presenter of the test's own over fake services, showing the real panel
// content.
struct Panel {
    TestEnvironment environment;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<ResultWindowPresenter> presenter;

    Panel() {
        history = std::make_unique<HistoryStore>(environment.path("history.json"));
        presenter = std::make_unique<ResultWindowPresenter>();
        presenter->setServicesFactory([this]() {
            ResultPanelViewModel::Services services;
            services.translationService = TranslationService(std::make_shared<FakeModelClient>());
            services.aiService = AIService(std::make_shared<FakeModelClient>());
            services.speaker = std::make_unique<FakeSpeaker>(std::make_shared<FakeSpeaker::Log>());
            services.history = history.get();
            return services;
        });
    }

    ResultPanelWindow* window() const { return presenter->panel(); }
    ResultPanelView* view() const {
        return window() ? qobject_cast<ResultPanelView*>(window()->content()) : nullptr;
    }
    bool isOpen() const { return window() != nullptr && window()->isVisible(); }
};

// A point of the reading flow below everything in it: no text, no control.
QPoint emptySpotOfTheTextArea(const ResultPanelView& view) {
    const QWidget* viewport = view.readingFlow()->viewport();
    return viewport->mapToGlobal(QPoint(40, viewport->height() - 30));
}

QPoint centreOf(const QWidget& widget) {
    return widget.mapToGlobal(widget.rect().center());
}

} // namespace

class TestResultPanelEscape : public QObject {
    Q_OBJECT

    XTestClient m_pointer;
    std::unique_ptr<DesktopSession> m_desktop;

    void click(const QPoint& global) {
        m_pointer.movePointer(global.x(), global.y());
        QTest::qWait(50);
        m_pointer.pressButton();
        m_pointer.releaseButton();
        QTest::qWait(200);
    }

    bool showPanel(Panel& panel) {
        panel.presenter->show(sourceText, translation);
        return panel.window() != nullptr && QTest::qWaitForWindowActive(panel.window(), timeout);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_pointer.isOpen());
        m_desktop = std::make_unique<DesktopSession>();
        QVERIFY2(m_desktop->isReady(), qPrintable(m_desktop->error()));
    }
    void cleanupTestCase() { m_desktop.reset(); }

    void oneEscapeClosesThePanel_data() {
        QTest::addColumn<QString>("clicked");
        QTest::newRow("nothing clicked") << QString();
        QTest::newRow("an empty spot of the text area") << QStringLiteral("empty");
        QTest::newRow("the translated text") << QStringLiteral("text");
        QTest::newRow("the question field") << QStringLiteral("field");
    }
    void oneEscapeClosesThePanel() {
        QFETCH(QString, clicked);
        Panel panel;
        QVERIFY(showPanel(panel));
        ResultPanelView* view = panel.view();
        QVERIFY(view != nullptr);

        if (clicked == QLatin1String("empty")) {
            const QPoint spot = emptySpotOfTheTextArea(*view);
            const QWidget* under = QApplication::widgetAt(spot);
            QVERIFY(under != nullptr && under->window() == panel.window());
            QVERIFY2(!qobject_cast<const SelectableText*>(under) &&
                         !qobject_cast<const QAbstractButton*>(under),
                     under->metaObject()->className());
            click(spot);
        } else if (clicked == QLatin1String("text")) {
            SelectableText* shown = nullptr;
            for (SelectableText* text : view->findChildren<SelectableText*>()) {
                if (text->isVisible() && text->text() == translation) {
                    shown = text;
                }
            }
            QVERIFY(shown != nullptr);
            click(centreOf(*shown));
            QTRY_VERIFY(shown->hasFocus());
        } else if (clicked == QLatin1String("field")) {
            click(centreOf(*view->promptField()));
            QTRY_VERIFY(view->promptField()->hasFocus());
        }
        QVERIFY(panel.isOpen());

        m_pointer.tap({keyEscape});
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isOpen(), 3000);
    }

    // Moving the panel by its background still works: a press on an
    // empty spot and a drag.
    void dragOnAnEmptySpotMovesThePanel() {
        Panel panel;
        QVERIFY(showPanel(panel));
        const QPoint before = panel.window()->geometry().topLeft();
        const QPoint start = emptySpotOfTheTextArea(*panel.view());
        m_pointer.drag(start, start + QPoint(60, -40));
        QTRY_VERIFY_WITH_TIMEOUT(
            (panel.window()->geometry().topLeft() - before - QPoint(60, -40)).manhattanLength() <=
                12,
            timeout);

        // And Esc closes it at once afterwards.
        QTRY_VERIFY(panel.window()->isActiveWindow());
        m_pointer.tap({keyEscape});
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isOpen(), 3000);
    }
};

ZELTO_PRIVATE_X_TEST_MAIN(TestResultPanelEscape)
#include "tst_resultpanelescape_x11.moc"
