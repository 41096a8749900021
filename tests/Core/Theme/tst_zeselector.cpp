#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZESelector.h"
#include "support/FakeSystemAppearance.h"
#include "support/WidgetRendering.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Three chips, laid out and shown, as the history filter uses them.
std::unique_ptr<ZESelector> chips(ZESelectorStyle style = {}) {
    style.spacing = 5;
    style.optionPadding = 12;
    style.optionThickness = 26;
    style.highlightRadius = -1;
    auto selector = std::make_unique<ZESelector>(style);
    for (const char* title : {"全部", "OCR", "翻译"}) {
        selector->addOption({QString::fromUtf8(title)});
    }
    selector->resize(400, 42);
    selector->setCurrentIndex(0, false);
    selector->show();
    return selector;
}

QRectF optionRect(const ZESelector& selector, int index) {
    return QRectF(selector.button(index)->geometry());
}

void settle(const ZESelector& selector) {
    QTRY_VERIFY_WITH_TIMEOUT(!selector.highlight().isGliding(), 3000);
}

} // namespace

class TestZESelector : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedFakeAppearance> m_appearance;

private slots:
    void init() { m_appearance = std::make_unique<ScopedFakeAppearance>(); }
    void cleanup() { m_appearance.reset(); }

    void clickSelectsAnotherOptionOnce() {
        auto selector = chips();
        QSignalSpy selected(selector.get(), &ZESelector::selected);

        QTest::mouseClick(selector->button(2), Qt::LeftButton);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().first().toInt(), 2);
        QCOMPARE(selector->currentIndex(), 2);
        QVERIFY(selector->button(2)->isChecked());
        QVERIFY(!selector->button(0)->isChecked());

        // The selected option again: nothing changes, nothing glides.
        settle(*selector);
        QTest::mouseClick(selector->button(2), Qt::LeftButton);
        QCOMPARE(selected.count(), 1);
        QVERIFY(selector->button(2)->isChecked());
        QVERIFY(!selector->highlight().isGliding());

        // Choosing from code says nothing.
        selector->setCurrentIndex(1);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selector->currentIndex(), 1);
    }

    void highlightGlidesToTheSelectedOption() {
        auto selector = chips();
        QCOMPARE(selector->highlightRect(), optionRect(*selector, 0));

        QTest::mouseClick(selector->button(2), Qt::LeftButton);
        // It starts where it was, not at the new option.
        QVERIFY(selector->highlight().isGliding());
        QVERIFY(qAbs(selector->highlightRect().left() - optionRect(*selector, 0).left()) < 2.0);

        QTRY_VERIFY(selector->highlightRect().left() > optionRect(*selector, 1).left());
        settle(*selector);
        QCOMPARE(selector->highlightRect(), optionRect(*selector, 2));
    }

    void newSelectionMidGlideTurnsFromWhereItIs() {
        auto selector = chips();
        selector->setCurrentIndex(2);
        QTRY_VERIFY(selector->highlightRect().left() > optionRect(*selector, 1).left() - 10);
        QVERIFY(selector->highlight().isGliding());
        const QRectF reached = selector->highlightRect();

        selector->setCurrentIndex(0);
        const QRectF turned = selector->highlightRect();
        QVERIFY2(qAbs(turned.left() - reached.left()) < 3.0,
                 qPrintable(QStringLiteral("%1 vs %2").arg(turned.left()).arg(reached.left())));
        settle(*selector);
        QCOMPARE(selector->highlightRect(), optionRect(*selector, 0));
    }

    void highlightFollowsAMovedOption() {
        ZESelectorStyle style;
        style.equalLengths = true;
        style.optionThickness = 24;
        auto selector = chips(style);
        selector->setCurrentIndex(1);
        selector->resize(600, 42);
        QApplication::processEvents();
        settle(*selector);
        QCOMPARE(selector->highlightRect(), optionRect(*selector, 1));
        // Equal segments share the width.
        QVERIFY(qAbs(optionRect(*selector, 0).width() - optionRect(*selector, 2).width()) <= 1);
        QVERIFY(optionRect(*selector, 0).width() > 150);
    }

    void reduceMotion_data() {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<int>("reducedMilliseconds");
        QTest::addColumn<int>("expected");
        const int spring = Theme::Motion::tab.durationMilliseconds();
        QTest::newRow("spring") << false << 140 << spring;
        QTest::newRow("reduced: short ease-out") << true << 140 << 140;
        QTest::newRow("reduced, spring kept") << true << 0 << spring;
    }
    void reduceMotion() {
        QFETCH(bool, reduceMotion);
        QFETCH(int, reducedMilliseconds);
        QFETCH(int, expected);
        (*m_appearance)->setReduceMotion(reduceMotion);
        ZESelectorStyle style;
        style.reducedMotionMilliseconds = reducedMilliseconds;
        auto selector = chips(style);
        selector->setCurrentIndex(1);
        QCOMPARE(selector->highlight().glideMilliseconds(), expected);
    }

    void nothingSelectedShowsNoHighlight() {
        auto selector = chips();
        selector->setCurrentIndex(7);
        QCOMPARE(selector->currentIndex(), -1);
        QVERIFY(selector->highlightRect().isEmpty());
        for (int i = 0; i < selector->count(); ++i) {
            QVERIFY(!selector->button(i)->isChecked());
        }
        // Selecting from nothing appears in place, the option's look too.
        selector->setCurrentIndex(1);
        QCOMPARE(selector->highlightRect(), optionRect(*selector, 1));
        QCOMPARE(selector->button(1)->selectionAmount(), 1.0);
    }

    void optionsTakeTheirLookWhenSettled() {
        ZESelectorStyle style;
        style.selectedInk = Theme::ColorToken::accentInk;
        style.ink = Theme::ColorToken::ink2;
        style.highlightToken = Theme::ColorToken::accentTint;
        style.highlightRadius = -1;
        auto selector = std::make_unique<ZESelector>(style);
        ZESelectorOption light{QString()};
        light.image = QPixmap(60, 60);
        light.image.fill(Qt::red);
        light.imageSize = QSize(30, 30);
        light.unselectedImageScale = 0.92;
        selector->addOption(light);
        ZESelectorOption row{QStringLiteral("通用")};
        row.icon = ZEIcon::sliders;
        selector->addOption(row);
        selector->resize(300, 40);
        selector->setCurrentIndex(1, false);
        selector->show();

        QCOMPARE(selector->button(0)->imageScale(), 0.92);
        QCOMPARE(selector->button(1)->inkColor(),
                 Theme::color(Theme::ColorToken::accentInk, selector->button(1)));
        QCOMPARE(selector->button(1)->iconWidget()->effectiveColor(),
                 Theme::color(Theme::ColorToken::accentInk, selector->button(1)));

        selector->setCurrentIndex(0);
        settle(*selector);
        QTRY_COMPARE(selector->button(0)->imageScale(), 1.0);
        QCOMPARE(selector->button(1)->inkColor(),
                 Theme::color(Theme::ColorToken::ink2, selector->button(1)));
        QCOMPARE(selector->button(1)->iconWidget()->effectiveColor(),
                 Theme::color(Theme::ColorToken::ink2, selector->button(1)));

        // The capsule is drawn behind the selected option only.
        const QImage image = renderWidget(*selector, Qt::white);
        const QRect first = selector->button(0)->geometry();
        const QRect second = selector->button(1)->geometry();
        const QColor fill =
            composedOver(Theme::color(Theme::ColorToken::accentTint, selector.get()), Qt::white);
        VERIFY_COLOR(image.pixelColor(first.left() + 2, first.center().y()), fill, 3);
        VERIFY_COLOR(image.pixelColor(second.right() - 2, second.center().y()), QColor(Qt::white),
                     3);
    }

    void verticalRowsTakeTheWholeWidth() {
        ZESelectorStyle style;
        style.orientation = Qt::Vertical;
        style.spacing = 3;
        style.optionThickness = 34;
        style.leadingContent = true;
        ZESelector selector(style);
        for (const char* title : {"通用", "服务", "快捷键"}) {
            ZESelectorOption option{QString::fromUtf8(title)};
            option.icon = ZEIcon::sliders;
            selector.addOption(option);
        }
        selector.resize(182, 400);
        selector.setCurrentIndex(0, false);
        selector.show();
        QApplication::processEvents();
        for (int i = 0; i < selector.count(); ++i) {
            QCOMPARE(selector.button(i)->width(), 182);
            QCOMPARE(selector.button(i)->height(), 34);
        }
        QCOMPARE(selector.button(1)->y() - selector.button(0)->geometry().bottom() - 1, 3);
        // The glyph sits at the leading edge, in its frame after the padding.
        QCOMPARE(selector.button(0)->iconWidget()->geometry().center().x(), 10 + 18 / 2);
    }
};

QTEST_MAIN(TestZESelector)
#include "tst_zeselector.moc"
