#include "Core/Theme/SelectableText.h"
#include "support/TestEnvironment.h"
#include "support/WidgetRendering.h"

#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

struct Change {
    int position;
    int removed;
    int added;
};

} // namespace

class TestSelectableText : public QObject {
    Q_OBJECT

private slots:
    void streamedTextIsAppended_data();
    void streamedTextIsAppended();
    void textIsShownVerbatim();
    void heightFollowsTheTextAndItsWidth();
    void everyParagraphKeepsTheLineSpacing();
    void appendedTextFadesIn();
};

void TestSelectableText::streamedTextIsAppended_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("appended");
    QTest::newRow("a fragment") << "The quick"
                                << "The quick brown fox" << true;
    QTest::newRow("a new paragraph") << "第一段。"
                                     << "第一段。\n第二段" << true;
    QTest::newRow("from nothing") << ""
                                  << "first" << false;
    QTest::newRow("a different text") << "old answer"
                                      << "new answer" << false;
    QTest::newRow("a shorter text") << "longer text"
                                    << "longer" << false;
}

void TestSelectableText::streamedTextIsAppended() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, appended);
    SelectableText text(QFont(), Theme::ColorToken::ink, 5);
    text.setText(before);
    QList<Change> changes;
    connect(text.document(), &QTextDocument::contentsChange, this,
            [&changes](int position, int removed, int added) {
                changes.append({position, removed, added});
            });
    text.setText(after);
    QCOMPARE(text.toPlainText(), after);
    QCOMPARE(text.text(), after);
    QVERIFY(!changes.isEmpty());
    if (appended) {
        // Only the end of the document changed: the paragraphs before it
        // keep their layout.
        for (const Change& change : changes) {
            QCOMPARE(change.removed, 0);
            QVERIFY2(change.position >= before.size() - 1,
                     qPrintable(QStringLiteral("changed at %1").arg(change.position)));
        }
    } else {
        QCOMPARE(changes.first().position, 0);
    }
}

void TestSelectableText::textIsShownVerbatim() {
    SelectableText text(QFont(), Theme::ColorToken::ink, 0);
    const QString markup = QStringLiteral("<b>not bold</b> &amp; **not markdown**\n\ttab");
    text.setText(markup);
    QCOMPARE(text.toPlainText(), markup);
    QVERIFY(text.isReadOnly());
    QVERIFY(text.textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    QVERIFY(!text.document()->firstBlock().charFormat().font().bold());
}

void TestSelectableText::heightFollowsTheTextAndItsWidth() {
    TestEnvironment environment;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* text = new SelectableText(QFont(), Theme::ColorToken::ink, 4, &window);
    layout->addWidget(text);
    layout->addStretch();
    window.resize(300, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    text->setText(QStringLiteral("one line"));
    QCoreApplication::sendPostedEvents();
    const int oneLine = text->height();
    QVERIFY(oneLine > 0);

    const QString paragraph = QStringLiteral(
        "A long paragraph that has to wrap over several lines in a column this narrow, "
        "so that the text grows downwards and the widget grows with it.");
    text->setText(QStringLiteral("one line ") + paragraph);
    QCoreApplication::sendPostedEvents();
    const int wrapped = text->height();
    QVERIFY2(wrapped > 2 * oneLine,
             qPrintable(QStringLiteral("%1 vs %2").arg(wrapped).arg(oneLine)));
    QCOMPARE(wrapped, qCeil(text->document()->size().height()));

    window.resize(900, 600);
    QTRY_VERIFY(text->height() < wrapped);
    QCOMPARE(text->height(), qCeil(text->document()->size().height()));
}

void TestSelectableText::everyParagraphKeepsTheLineSpacing() {
    SelectableText text(QFont(), Theme::ColorToken::ink, 6);
    text.setText(QStringLiteral("first"));
    text.setText(QStringLiteral("first\nsecond\nthird"));
    text.setText(QStringLiteral("replaced\nagain"));
    int blocks = 0;
    for (QTextBlock block = text.document()->begin(); block.isValid(); block = block.next()) {
        QCOMPARE(block.blockFormat().lineHeight(), 6.0);
        QCOMPARE(block.blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
        ++blocks;
    }
    QCOMPARE(blocks, 2);
}

void TestSelectableText::appendedTextFadesIn() {
    QWidget window;
    window.resize(400, 120);
    auto* layout = new QVBoxLayout(&window);
    auto* text = new SelectableText(QFont(), Theme::ColorToken::ink, 5, &window);
    layout->addWidget(text);
    layout->addStretch();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    text->setAppendFade(QEasingCurve(QEasingCurve::Linear), 400);
    text->setText(QStringLiteral("WWWW"));
    const QImage before = renderWidget(*text, Qt::white);

    // The first text is there at once; what is appended comes in faded.
    const auto inkIn = [](const QImage& image, int fromX, int toX) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = fromX; x < std::min(toX, image.width()); ++x) {
                dark += image.pixelColor(x, y).lightness() < 128 ? 1 : 0;
            }
        }
        return dark;
    };
    const int firstEnd = QFontMetrics(text->font()).horizontalAdvance(QStringLiteral("WWWW"));
    const int secondEnd = QFontMetrics(text->font()).horizontalAdvance(QStringLiteral("WWWWWWWW"));
    QVERIFY(inkIn(before, 0, firstEnd) > 0);
    text->setText(QStringLiteral("WWWWWWWW"));
    QVERIFY(text->isFading());
    const QImage appended = renderWidget(*text, Qt::white);
    QVERIFY(inkIn(appended, 0, firstEnd) > 0);
    QCOMPARE(inkIn(appended, firstEnd + 1, secondEnd), 0);
    QCOMPARE(text->toPlainText(), QStringLiteral("WWWWWWWW"));

    QTRY_VERIFY_WITH_TIMEOUT(!text->isFading(), 5000);
    const QImage settled = renderWidget(*text, Qt::white);
    QVERIFY(inkIn(settled, firstEnd + 1, secondEnd) > 0);
    QCOMPARE(text->extraSelections().size(), 0);

    // Without a fade, appended text shows at once.
    text->setAppendFade(QEasingCurve(QEasingCurve::Linear), 0);
    text->setText(QStringLiteral("WWWWWWWWWWWW"));
    QVERIFY(!text->isFading());
}

QTEST_MAIN(TestSelectableText)
#include "tst_selectabletext.moc"
