#include "Core/Theme/ClampedText.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTest>

namespace {

const QChar ellipsis(0x2026);

QString sentence(int words) {
    QStringList list;
    for (int i = 0; i < words; ++i) {
        list.append(QStringLiteral("word%1").arg(i));
    }
    return list.join(QLatin1Char(' '));
}

// What a person reads, without the ellipsis and without the spaces and
// line breaks (lines of CJK text join without one).
QString readable(const QString& text) {
    QString letters = text;
    if (letters.endsWith(ellipsis)) {
        letters.chop(1);
    }
    letters.remove(QRegularExpression(QStringLiteral("\\s")));
    return letters;
}

} // namespace

class TestClampedText : public QObject {
    Q_OBJECT

private slots:
    void layOut_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("truncated");
        QTest::newRow("fits one line") << "Hello" << 300 << 1 << false;
        QTest::newRow("empty") << "" << 300 << 0 << false;
        QTest::newRow("a trailing line break") << "Hello\n" << 300 << 1 << false;
        QTest::newRow("wraps into two") << sentence(8) << 200 << 2 << false;
        QTest::newRow("runs on") << sentence(60) << 200 << 2 << true;
        QTest::newRow("CJK without spaces")
            << QStringLiteral("敏捷的棕色狐狸跳过了懒狗").repeated(20) << 200 << 2 << true;
        QTest::newRow("hard breaks, the rest fits") << "one\ntwo\nthree" << 300 << 2 << false;
        QTest::newRow("hard breaks, the rest runs on")
            << QStringLiteral("one\ntwo\n") + sentence(40) << 200 << 2 << true;
        QTest::newRow("CR LF breaks") << "one\r\ntwo\r\nthree\r\nfour" << 300 << 2 << false;
        QTest::newRow("a very long text") << sentence(20000) << 400 << 2 << true;
    }

    void layOut() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, lines);
        QFETCH(bool, truncated);
        const QFont font = Theme::body();
        const ClampedText::Lines laid = ClampedText::layOut(text, font, width, 2);
        QCOMPARE(laid.lines.size(), lines);
        QCOMPARE(laid.heights.size(), laid.lines.size());
        QCOMPARE(laid.truncated, truncated);

        const QFontMetricsF metrics(font);
        for (const QString& line : laid.lines) {
            QVERIFY2(metrics.horizontalAdvance(line) <= width + 0.5, qPrintable(line));
            QVERIFY(!line.contains(QChar::LineSeparator));
        }
        // One ellipsis, at the very end, exactly when text is cut off.
        const QString all = laid.lines.join(QString());
        QCOMPARE(all.count(ellipsis), truncated ? 1 : 0);
        if (truncated) {
            QVERIFY(laid.lines.last().endsWith(ellipsis));
        }
        // What shows is the start of the text, in order, and all of it when
        // nothing is cut off.
        const QString shown = readable(laid.lines.join(QString()));
        const QString whole = readable(text);
        QVERIFY2(whole.startsWith(shown), qPrintable(shown));
        if (!truncated) {
            QCOMPARE(shown, whole);
        }
    }

    void followsItsWidth() {
        ClampedText label(2, Theme::ColorToken::ink);
        label.setFont(Theme::body());
        const QString text = sentence(12);
        label.setText(text);
        const QFontMetricsF metrics(label.font());
        const int wide = int(metrics.horizontalAdvance(text)) + 10;
        const int oneLine = label.heightForWidth(wide);
        QVERIFY(oneLine > 0);
        QVERIFY(label.heightForWidth(wide / 2 + 20) > oneLine);
        // No wider than two lines, however narrow.
        QCOMPARE(label.heightForWidth(60), label.heightForWidth(wide / 2 + 20));

        label.resize(wide, oneLine);
        QCOMPARE(label.shownLines(), QStringList({text}));
        label.resize(wide / 3, label.heightForWidth(wide / 3));
        QCOMPARE(label.shownLines().size(), 2);
        QVERIFY(label.shownLines().last().endsWith(ellipsis));
        // A new text is laid out afresh at the same width.
        label.setText(QStringLiteral("short"));
        QCOMPARE(label.shownLines(), QStringList({"short"}));
    }
};

QTEST_MAIN(TestClampedText)
#include "tst_clampedtext.moc"
