#include "Platform/Windows/WorkspacePlacement.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace {

const QSize ownMinimum(420, 400);
const QSize panelSize(460, 460);
const QSize unlimited(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

std::unique_ptr<QWidget> makePanel() {
    auto panel = std::make_unique<QWidget>();
    panel->setMinimumSize(ownMinimum);
    panel->resize(panelSize);
    WorkspacePlacement::keepFloating(panel.get());
    return panel;
}

// What the window asks of the window system when it appears.
struct Limits {
    QSize minimum;
    QSize maximum;
};

Limits limitsAtShowing(QWidget& panel) {
    Limits seen;
    panel.show();
    seen.minimum = panel.windowHandle()->minimumSize();
    seen.maximum = panel.windowHandle()->maximumSize();
    return seen;
}

} // namespace

class TestFloatingPanels : public QObject {
    Q_OBJECT

private slots:
    // A tiling compositor decides when the window appears: in a Wayland
    // session it asks for its own size as a fixed one then, and gets its
    // own limits back once it is on screen; elsewhere nothing changes.
    void fixedOnlyUntilOnScreen_data() {
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<bool>("pinned");

        QTest::newRow("X11 session") << ""
                                     << "x11" << false;
        QTest::newRow("Wayland display") << "wayland-1"
                                         << "" << true;
        QTest::newRow("Wayland session type") << ""
                                              << "wayland" << true;
    }

    void fixedOnlyUntilOnScreen() {
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, sessionType);
        QFETCH(bool, pinned);

        TestEnvironment environment;
        environment.setVariable(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
        environment.setVariable(QStringLiteral("XDG_SESSION_TYPE"), sessionType);

        const std::unique_ptr<QWidget> panel = makePanel();
        // Twice: a hidden panel appears anew at its next showing.
        for (int showing = 0; showing < 2; ++showing) {
            const Limits seen = limitsAtShowing(*panel);
            QCOMPARE(seen.minimum, pinned ? panelSize : ownMinimum);
            QCOMPARE(seen.maximum, pinned ? panelSize : unlimited);

            QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
            QTRY_COMPARE(panel->minimumSize(), ownMinimum);
            QCOMPARE(panel->maximumSize(), unlimited);
            QCOMPARE(panel->size(), panelSize);
            panel->hide();
        }
    }

    // A panel that sets its own limits while it is pinned (the chat panel
    // resizing for its conversation) keeps them.
    void limitsSetMeanwhileStay() {
        TestEnvironment environment;
        environment.setVariable(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-1"));

        const std::unique_ptr<QWidget> panel = makePanel();
        panel->show();
        QCOMPARE(panel->minimumSize(), panelSize);
        panel->setMinimumSize(QSize(480, 420));
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        QTest::qWait(50);
        QCOMPARE(panel->minimumSize(), QSize(480, 420));
    }

    // Hidden before it was ever on screen: its limits come back all the same.
    void hiddenAtOnce() {
        TestEnvironment environment;
        environment.setVariable(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));

        const std::unique_ptr<QWidget> panel = makePanel();
        panel->show();
        panel->hide();
        QCOMPARE(panel->minimumSize(), ownMinimum);
        QCOMPARE(panel->maximumSize(), unlimited);
    }
};

QTEST_MAIN(TestFloatingPanels)

#include "tst_floatingpanels.moc"
