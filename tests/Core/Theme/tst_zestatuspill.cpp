#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/ZEStatusPill.h"
#include "support/FakeSystemAppearance.h"
#include "support/WidgetRendering.h"

#include <QFontMetrics>
#include <QTest>

using Kind = ZEStatusPill::Kind;
using Theme::Appearance;
using Theme::ColorToken;

Q_DECLARE_METATYPE(ZEStatusPill::Kind)
Q_DECLARE_METATYPE(Theme::ColorToken)

class TestZEStatusPill : public QObject {
    Q_OBJECT

private slots:
    void looks_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<ColorToken>("token");
        QTest::addColumn<double>("opacity");
        QTest::newRow("neutral") << Kind::neutral << ColorToken::ink2 << 0.06;
        QTest::newRow("active") << Kind::active << ColorToken::accentInk << 0.13;
        QTest::newRow("success") << Kind::success << ColorToken::green << 0.13;
        QTest::newRow("warning") << Kind::warning << ColorToken::orange << 0.13;
        QTest::newRow("error") << Kind::error << ColorToken::red << 0.13;
    }

    void looks() {
        QFETCH(Kind, kind);
        QFETCH(ColorToken, token);
        QFETCH(double, opacity);
        ScopedFakeAppearance fake;
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            AppearanceManager::apply(appearance == Appearance::dark ? AppAppearanceMode::dark
                                                                    : AppAppearanceMode::light);
            ZEStatusPill pill(QStringLiteral("连接正常 OK"), kind);
            pill.resize(pill.sizeHint());
            const QColor page = Theme::color(ColorToken::page, appearance);
            const QImage image = renderWidget(pill, page);
            QColor fill = Theme::color(token, appearance);
            fill.setAlphaF(static_cast<float>(opacity));
            // Above the text, inside the capsule.
            VERIFY_COLOR(image.pixelColor(pill.width() / 2, 1), composedOver(fill, page));
            // The capsule's ends are round.
            VERIFY_COLOR(image.pixelColor(0, 0), page);
            VERIFY_COLOR(image.pixelColor(pill.width() - 1, 21), page);
        }
    }

    void sizeIsTextPlusPadding_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("OK");
        QTest::newRow("chinese") << QStringLiteral("正在测试连接");
        QTest::newRow("empty") << QString();
        // Shown as given, never looked up or trimmed.
        QTest::newRow("spaces") << QStringLiteral("  padded  ");
    }

    void sizeIsTextPlusPadding() {
        QFETCH(QString, text);
        ZEStatusPill pill(text, Kind::neutral);
        const int advance = QFontMetrics(Theme::font(Theme::TypeStyle::caption, QFont::Medium))
                                .horizontalAdvance(text);
        QCOMPARE(pill.sizeHint(), QSize(advance + 18, 22));
        pill.setText(text + QStringLiteral("更多"));
        QCOMPARE(pill.sizeHint().height(), 22);
        QVERIFY(pill.sizeHint().width() > advance + 18);
    }
};

QTEST_MAIN(TestZEStatusPill)
#include "tst_zestatuspill.moc"
