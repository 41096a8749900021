#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Composer.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "support/FakeSystemAppearance.h"
#include "support/WidgetRendering.h"

#include <QApplication>
#include <QTest>

#include <memory>

using Theme::ColorToken;

namespace {

constexpr int timeout = 5000;

const QColor background = QColor(128, 128, 128);

// A window to give the field the keyboard focus.
struct FocusWindow {
    QWidget window;
    QWidget other{&window};

    FocusWindow() {
        other.setFocusPolicy(Qt::StrongFocus);
        other.setGeometry(0, 0, 10, 10);
        window.resize(420, 80);
    }
    bool show() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

} // namespace

class TestComposer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedFakeAppearance> m_appearance;

private slots:
    void init() {
        m_appearance = std::make_unique<ScopedFakeAppearance>();
        AppearanceManager::apply(AppAppearanceMode::light);
    }
    void cleanup() { m_appearance.reset(); }

    // The caret is drawn in the tint, not in the text colour.
    void caretTakesTheTint_data() {
        QTest::addColumn<int>("tintKind");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("accent") << 0 << Theme::color(ColorToken::accent, Theme::Appearance::light);
        QTest::newRow("white") << 1 << QColor(Qt::white);
    }
    void caretTakesTheTint() {
        QFETCH(int, tintKind);
        QFETCH(QColor, expected);
        const Theme::Tint tint =
            tintKind == 0 ? Theme::Tint(ColorToken::accent) : Theme::Tint(QColor(Qt::white));
        FocusWindow host;
        auto* field = new ComposerField(&host.window);
        field->setGeometry(20, 20, 300, 30);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, Theme::color(ColorToken::ink, Theme::Appearance::light));
        field->setPalette(palette);
        field->setCaretTint(tint);
        QVERIFY(host.show());
        // Blank text: nothing but the caret is drawn where it stands.
        field->setText(QStringLiteral("    "));
        field->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), timeout);
        field->setCursorPosition(4);
        QVERIFY(field->showsTintedCaret());

        // It blinks; catch it drawn.
        const int x = static_cast<int>(field->caretRect().left());
        const int y = static_cast<int>(field->caretRect().center().y());
        bool seen = false;
        for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
            const QImage image = renderWidget(*field, background);
            seen = colorsClose(image.pixelColor(x, y), expected, 4);
            if (!seen) {
                QTest::qWait(60);
            }
        }
        QVERIFY2(seen, "no caret of the expected colour");

        // Unfocused, no caret at all.
        host.other.setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(!field->hasFocus(), timeout);
        QVERIFY(!field->showsTintedCaret());
        const QImage blurred = renderWidget(*field, background);
        VERIFY_COLOR(blurred.pixelColor(x, y), background, 3);
    }

    // The bar strengthens its fill and shows its outline while the field
    // has the focus, and goes back when it loses it.
    void barFollowsTheFocus() {
        ComposerLook look;
        look.idleFill = 0.8;
        look.focusedFill = 0.96;
        look.idleStroke = 0.0;
        look.focusedStroke = 0.4;
        FocusWindow host;
        auto* bar = new ComposerBar(look, &host.window);
        bar->setGeometry(20, 20, 380, look.height);
        QVERIFY(host.show());
        host.other.setFocus();
        QCOMPARE(bar->fillOpacity(), 0.8);
        QCOMPARE(bar->strokeOpacity(), 0.0);

        bar->field()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(bar->isFocused(), timeout);
        QTRY_COMPARE_WITH_TIMEOUT(bar->focusAmount(), 1.0, timeout);
        QCOMPARE(bar->fillOpacity(), 0.96);
        QCOMPARE(bar->strokeOpacity(), 0.4);
        const QImage focused = renderWidget(*bar, background);
        const QColor inset = Theme::color(ColorToken::inset, Theme::Appearance::light);
        const QColor accent = Theme::color(ColorToken::accent, Theme::Appearance::light);
        // Middle of the left edge: the outline over the fill, which covers
        // half of that pixel.
        VERIFY_COLOR(
            focused.pixelColor(0, look.height / 2),
            composedOver(faded(accent, 0.4), composedOver(faded(inset, 0.96 * 0.5), background)),
            6);

        host.other.setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(bar->focusAmount(), 0.0, timeout);
        const QImage idle = renderWidget(*bar, background);
        VERIFY_COLOR(idle.pixelColor(0, look.height / 2),
                     composedOver(faded(inset, 0.8 * 0.5), background), 6);
        VERIFY_COLOR(idle.pixelColor(look.height, look.height / 2),
                     composedOver(faded(inset, 0.8), background), 4);
    }

    void sendButtonStates_data() {
        QTest::addColumn<bool>("sendable");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<double>("fill");
        QTest::newRow("sendable") << true << false << 0.98;
        QTest::newRow("nothing to send") << false << false << 0.82;
        QTest::newRow("streaming") << false << true << 0.82;
    }
    void sendButtonStates() {
        QFETCH(bool, sendable);
        QFETCH(bool, loading);
        QFETCH(double, fill);
        SendButtonLook look;
        look.side = 36;
        look.fill = QColor(Qt::white);
        look.enabledFill = 0.98;
        look.disabledFill = 0.82;
        look.label = QColor(Qt::black);
        look.loader = QColor(Qt::black);
        ComposerSendButton button(look, QStringLiteral("发送"));
        button.setStyleEnabled(sendable);
        button.setLoading(loading);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));

        QCOMPARE(button.size(), QSize(36, 36));
        QCOMPARE(button.isEnabled(), sendable);
        QCOMPARE(button.isLoading(), loading);
        QCOMPARE(button.loader()->isVisible(), loading);
        QCOMPARE(button.loader()->tint(), QColor(Qt::black));
        QCOMPARE(button.backgroundOpacity(), fill);
        const QImage image = renderWidget(button, background);
        // Inside the circle, away from the glyph.
        VERIFY_COLOR(image.pixelColor(5, 18), composedOver(faded(Qt::white, fill), background), 3);
        // Outside it, in the corner.
        VERIFY_COLOR(image.pixelColor(1, 1), background, 3);
    }

    void sendButtonShrinksWhilePressed() {
        ComposerSendButton button(SendButtonLook{}, QStringLiteral("发送"));
        button.setStyleEnabled(true);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mousePress(&button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(button.pressScale(), ComposerSendButton::pressedScale, timeout);
        QTest::mouseRelease(&button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(button.pressScale(), 1.0, timeout);
    }
};

QTEST_MAIN(TestComposer)
#include "tst_composer.moc"
