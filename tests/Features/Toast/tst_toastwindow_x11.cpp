#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Features/Toast/ToastPanel.h"
#include "Features/Toast/ToastWindow.h"
#include "support/FakeSystemAppearance.h"
#include "support/PrivateXServer.h"
#include "support/TestEnvironment.h"
#include "support/WidgetRendering.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

Q_DECLARE_METATYPE(ZEIcon)

namespace {

// The notices still on screen.
QList<ToastPanel*> visibleToasts() {
    QList<ToastPanel*> found;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto* toast = qobject_cast<ToastPanel*>(window);
        if (toast != nullptr && toast->isVisible()) {
            found.append(toast);
        }
    }
    return found;
}

ToastPanel* onlyToast() {
    const QList<ToastPanel*> toasts = visibleToasts();
    return toasts.size() == 1 ? toasts.first() : nullptr;
}

struct X11WindowFacts {
    bool refusesInput = false;
    std::optional<long> userTime;
    QByteArrayList types;
};

X11WindowFacts x11Facts(QWidget* window) {
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    const Window id = window->winId();
    XSync(display, False);
    X11WindowFacts facts;
    if (XWMHints* hints = XGetWMHints(display, id)) {
        facts.refusesInput = (hints->flags & InputHint) != 0 && hints->input == False;
        XFree(hints);
    }
    const auto property = [&](const char* name, Atom type) {
        QList<long> values;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, id, XInternAtom(display, name, False), 0, 32, False, type,
                               &actualType, &format, &count, &remaining, &data) == Success &&
            format == 32) {
            const auto* longs = reinterpret_cast<const long*>(data);
            values = QList<long>(longs, longs + count);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return values;
    };
    const QList<long> userTime = property("_NET_WM_USER_TIME", XA_CARDINAL);
    if (!userTime.isEmpty()) {
        facts.userTime = userTime.first();
    }
    for (long atom : property("_NET_WM_WINDOW_TYPE", XA_ATOM)) {
        if (char* name = XGetAtomName(display, Atom(atom))) {
            facts.types.append(QByteArray(name));
            XFree(name);
        }
    }
    return facts;
}

constexpr int generousTimeout = 10000;
// A notice may go at most this much before its 1.8 s (timer precision).
constexpr qint64 earlyTolerance = 50;

} // namespace

class TestToastWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedFakeAppearance> m_appearance;

private slots:
    void init() { m_appearance = std::make_unique<ScopedFakeAppearance>(); }
    void cleanup() {
        const QList<ToastPanel*> left = visibleToasts();
        for (ToastPanel* toast : left) {
            toast->close();
            toast->deleteLater();
        }
        m_appearance.reset();
        AppearanceManager::apply(AppAppearanceMode::system);
    }

    void newerNoticeReplacesTheOldOneAtOnce() {
        ToastWindow::show(QStringLiteral("识别结果已复制"), QStringLiteral("checkmark"));
        QPointer<ToastPanel> first = onlyToast();
        QVERIFY(first);
        QCOMPARE(first->messageLabel()->text(), QStringLiteral("识别结果已复制"));

        ToastWindow::show(QStringLiteral("<b>not markup</b>"), QStringLiteral("clock"));
        QVERIFY(!first || !first->isVisible());
        ToastPanel* second = onlyToast();
        QVERIFY(second != nullptr);
        QVERIFY(second != first);
        QCOMPARE(second->messageLabel()->text(), QStringLiteral("<b>not markup</b>"));
        QCOMPARE(second->messageLabel()->textFormat(), Qt::PlainText);
        // A replaced notice is gone for good.
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), generousTimeout);
    }

    void replacedNoticesTimerNeverRemovesItsSuccessor() {
        ToastWindow::show(QStringLiteral("first"), QStringLiteral("checkmark"));
        QTest::qWait(800);
        ToastWindow::show(QStringLiteral("second"), QStringLiteral("checkmark"));
        QElapsedTimer shown;
        shown.start();
        QPointer<ToastPanel> second = onlyToast();
        QVERIFY(second);

        // The first notice's 1.8 s end about a second from now; the second
        // stays its own full 1.8 s.
        QTRY_VERIFY_WITH_TIMEOUT(!second || !second->isVisible(), generousTimeout);
        QVERIFY2(shown.elapsed() >= ToastWindow::displayDuration.count() - earlyTolerance,
                 qPrintable(QStringLiteral("gone after %1 ms").arg(shown.elapsed())));
        QVERIFY(visibleToasts().isEmpty());
    }

    void placedAtTheTopCentreWithoutTakingTheFocus() {
        QWidget window;
        window.setWindowTitle(QStringLiteral("focused"));
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        ToastWindow::show(QStringLiteral("已替换为译文"), QStringLiteral("checkmark"));
        ToastPanel* toast = onlyToast();
        QVERIFY(toast != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(toast));
        QTest::qWait(200);
        QCOMPARE(QApplication::activeWindow(), &window);
        QVERIFY(!toast->isActiveWindow());
        // What tells a window manager to leave the focus alone and keep the
        // notice above other windows.
        const X11WindowFacts facts = x11Facts(toast);
        QVERIFY2(facts.refusesInput, "WM_HINTS does not refuse the input focus");
        QCOMPARE(facts.userTime, std::optional<long>(0));
        QVERIFY2(facts.types.contains(QByteArrayLiteral("_NET_WM_WINDOW_TYPE_NOTIFICATION")),
                 facts.types.join(" ").constData());

        const QRect visible = window.screen()->availableGeometry();
        const QRect content(toast->content()->mapToGlobal(QPoint(0, 0)), toast->content()->size());
        QCOMPARE(content.size(), QSize(260, 40));
        QCOMPARE(content.center().x(), visible.center().x());
        QCOMPARE(content.top(), visible.top() + 28);
    }

    // A notice is as wide as its message needs, between the smallest
    // notice and the screen's width less its margins, and wraps beyond
    // that: no message is ever cut.
    void growsToFitItsMessage_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shape");
        QTest::newRow("short: the smallest notice")
            << QStringLiteral("识别结果已复制") << QStringLiteral("smallest");
        QTest::newRow("a little wider than the smallest")
            << QStringLiteral("没有读取到选中的文字，请先选中文字后再试。")
            << QStringLiteral("wider");
        QTest::newRow("latin text, one line")
            << QStringLiteral("Request failed: the service answered 429 Too Many Requests.")
            << QStringLiteral("wider");
        QTest::newRow("wider than the screen: wrapped")
            << QStringLiteral(
                   "模型服务返回了无法解析的内容，请检查服务地址、模型名称和密钥是否正确，"
                   "然后再试一次；如果问题仍然存在，请在设置中测试连接。")
            << QStringLiteral("wrapped");
        QTest::newRow("a whole paragraph: several lines")
            << QStringLiteral("无法连接到模型服务。").repeated(24) << QStringLiteral("wrapped");
    }
    void growsToFitItsMessage() {
        QFETCH(QString, message);
        QFETCH(QString, shape);
        ToastWindow::show(message, QStringLiteral("exclamationmark.triangle"));
        ToastPanel* toast = onlyToast();
        QVERIFY(toast != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(toast));
        const QLabel* label = toast->messageLabel();
        const QWidget* content = toast->content();
        QCOMPARE(label->text(), message);

        const QRect visible = toast->screen()->availableGeometry();
        const int widest = visible.width() - 2 * ToastWindow::screenMargin;
        QVERIFY2(content->width() >= 260 && content->width() <= widest,
                 qPrintable(QString::number(content->width())));
        QVERIFY(content->height() >= 40);
        // The whole label lies inside the rounded face, and the face is
        // centred below the top of the screen.
        QVERIFY(content->rect().contains(label->geometry()));
        const QRect face(content->mapToGlobal(QPoint(0, 0)), content->size());
        QVERIFY2(qAbs(face.center().x() - visible.center().x()) <= 1,
                 qPrintable(
                     QStringLiteral("%1 vs %2").arg(face.center().x()).arg(visible.center().x())));
        QCOMPARE(face.top(), visible.top() + 28);

        const QFontMetrics metrics(label->font());
        if (shape == QLatin1String("wrapped")) {
            QCOMPARE(content->width(), widest);
            QVERIFY(label->wordWrap());
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(QStringLiteral("%1 high, the text needs %2")
                                    .arg(label->height())
                                    .arg(label->heightForWidth(label->width()))));
            QVERIFY2(label->height() >= 2 * metrics.lineSpacing(),
                     qPrintable(QString::number(label->height())));
            QVERIFY(content->height() > 40);
        } else {
            // One line, as wide as the text.
            QVERIFY(!label->wordWrap());
            QVERIFY2(label->width() >= metrics.horizontalAdvance(message),
                     qPrintable(QStringLiteral("%1 wide, the text needs %2")
                                    .arg(label->width())
                                    .arg(metrics.horizontalAdvance(message))));
            QCOMPARE(content->height(), 40);
            if (shape == QLatin1String("smallest")) {
                QCOMPARE(content->width(), 260);
            } else {
                QVERIFY(content->width() > 260);
            }
        }
    }

    void symbolIcons_data() {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<ZEIcon>("icon");
        QTest::newRow("confirmation") << QStringLiteral("checkmark") << ZEIcon::check;
        QTest::newRow("failure") << QStringLiteral("exclamationmark.triangle")
                                 << ZEIcon::triangleAlert;
        QTest::newRow("nothing yet") << QStringLiteral("clock") << ZEIcon::clock;
        QTest::newRow("unknown: fallback") << QStringLiteral("gear.badge") << ZEIcon::sparkles;
    }
    void symbolIcons() {
        QFETCH(QString, symbol);
        QFETCH(ZEIcon, icon);
        ToastWindow::show(QStringLiteral("message"), symbol);
        ToastPanel* toast = onlyToast();
        QVERIFY(toast != nullptr);
        QCOMPARE(toast->icon()->icon(), icon);
        QCOMPARE(toast->icon()->iconSize(), 15);
        QVERIFY(toast->icon()->motion().animatesOnHover());
        QCOMPARE(toast->icon()->effectiveColor(),
                 Theme::color(Theme::ColorToken::accentInk, toast->icon()));
    }

    void shadowOnlyInTheDark_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("compositor");
        QTest::newRow("light, compositor") << false << true;
        QTest::newRow("dark, compositor") << true << true;
        QTest::newRow("light, no compositor") << false << false;
        QTest::newRow("dark, no compositor") << true << false;
    }
    void shadowOnlyInTheDark() {
        QFETCH(bool, dark);
        QFETCH(bool, compositor);
        (*m_appearance)->setCompositor(compositor, false);
        AppearanceManager::apply(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
        ToastWindow::show(QStringLiteral("message"), QStringLiteral("checkmark"));
        ToastPanel* toast = onlyToast();
        QVERIFY(toast != nullptr);
        QCOMPARE(toast->castsShadow(), dark);
        // Drawn where a compositor can show it.
        const bool drawn =
            qobject_cast<QGraphicsDropShadowEffect*>(toast->content()->graphicsEffect()) != nullptr;
        QCOMPARE(drawn, dark && compositor);
        QCOMPARE(toast->size() == QSize(260, 40), !drawn);

        // The choice is fixed when the notice is built.
        AppearanceManager::apply(dark ? AppAppearanceMode::light : AppAppearanceMode::dark);
        QCOMPARE(toast->castsShadow(), dark);
    }

    void rendersTheBackdropInTheRoundedShape_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void rendersTheBackdropInTheRoundedShape() {
        QFETCH(bool, dark);
        AppearanceManager::apply(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
        ToastWindow::show(QStringLiteral("识别结果已复制"), QStringLiteral("checkmark"));
        ToastPanel* toast = onlyToast();
        QVERIFY(toast != nullptr);
        const QImage image = renderWidget(*toast->content(), Qt::transparent);
        image.save(testOutputDirectory() +
                   (dark ? QStringLiteral("/toast-dark.png") : QStringLiteral("/toast-light.png")));
        // The page colour in the middle of the left padding, nothing in the
        // rounded-off corner.
        VERIFY_COLOR(image.pixelColor(8, 20),
                     Theme::color(Theme::ColorToken::page,
                                  dark ? Theme::Appearance::dark : Theme::Appearance::light));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }
};

// The focus checks need a display no other test's windows take it on.
ZELTO_PRIVATE_X_TEST_MAIN(TestToastWindow)
#include "tst_toastwindow_x11.moc"
