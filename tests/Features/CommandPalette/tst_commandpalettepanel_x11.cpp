#include "Core/Theme/Surfaces.h"
#include "Features/CommandPalette/CommandPalettePresenter.h"
#include "Features/CommandPalette/CommandPaletteView.h"
#include "Platform/Windows/WorkspacePlacement.h"
#include "support/PrivateXServer.h"
#include "support/WidgetRendering.h"
#include "support/WorkflowHarness.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

namespace {

constexpr int timeout = 10000;
const QColor behind(40, 140, 90);

// A window of one colour under the palette.
class Backdrop : public QWidget {
public:
    Backdrop()
        : QWidget(nullptr, Qt::FramelessWindowHint) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), behind); }
};

QColor onScreen(const QPoint& global) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
}

} // namespace

// An X server of the test's own (other tests' windows on the shared one
// could cover the pixels read here), with no compositor: the rounded panel
// is cut to its shape.
class TestCommandPalettePanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { WorkflowHarness::sharedHistory(); }

    void cornersShowWhatIsBehind() {
        Backdrop backdrop;
        backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));

        WorkflowHarness harness;
        CommandPalettePresenter::shared().show(*harness.state);
        CommandPalettePanel* panel = CommandPalettePresenter::shared().window();
        QVERIFY(panel != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QVERIFY(WorkspacePlacement::isOnAllWorkspaces(panel));
        const QRect frame = panel->frameGeometry();
        QCOMPARE(frame.size(), QSize(CommandPaletteView::width, CommandPaletteView::height));

        const QColor page = Surfaces::backdropColor(panel);
        // An empty spot of the search row.
        const QPoint face = frame.topLeft() + QPoint(frame.width() / 2, 6);
        QTRY_VERIFY2_WITH_TIMEOUT(colorsClose(onScreen(face), page, 3),
                                  qPrintable(colorMismatch(onScreen(face), page, 3)), timeout);
        for (const QPoint& corner :
             {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
            VERIFY_COLOR(onScreen(corner), behind, 3);
        }
        // Just inside the rounding, along the edges, the panel itself: the
        // backdrop everywhere, the list included.
        VERIFY_COLOR(onScreen(frame.topLeft() + QPoint(frame.width() / 2, 1)), page, 3);
        VERIFY_COLOR(onScreen(frame.topLeft() + QPoint(1, frame.height() / 2)), page, 3);
        VERIFY_COLOR(onScreen(frame.bottomLeft() + QPoint(frame.width() / 2, -2)), page, 3);
        CommandPalettePresenter::shared().close();
    }
};

ZELTO_PRIVATE_X_TEST_MAIN(TestCommandPalettePanel)
#include "tst_commandpalettepanel_x11.moc"
