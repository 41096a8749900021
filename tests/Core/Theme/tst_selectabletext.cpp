#include "Core/Theme/SelectableText.h"
#include "support/FakeSystemAppearance.h"
#include "support/TestEnvironment.h"
#include "support/WidgetRendering.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

struct Change {
    int position;
    int removed;
    int added;
};

// No character of the document carries a colour of its own: the fade only
// draws, it does not format.
bool formatsUntouched(const QTextDocument* document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange& range : block.textFormats()) {
            if (range.format.hasProperty(QTextFormat::ForegroundBrush)) {
                return false;
            }
        }
    }
    return true;
}

// The pixel of a column band that differs most from the background, and
// the band's most common colour.
struct Band {
    QColor farthest;
    QColor common;
};

Band bandOf(const QImage& image, int fromX, int toX, const QColor& background) {
    Band band;
    int distance = -1;
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = fromX; x < std::min(toX, image.width()); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int d = std::abs(pixel.red() - background.red()) +
                          std::abs(pixel.green() - background.green()) +
                          std::abs(pixel.blue() - background.blue());
            if (d > distance) {
                distance = d;
                band.farthest = pixel;
            }
            ++counts[pixel.rgb()];
        }
    }
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            band.common = QColor(it.key());
        }
    }
    return band;
}

// Holds the fade half-way in for as long as the test looks at it.
qreal halfWay(qreal) {
    return 0.5;
}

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
    void fadingTextIsDrawnAtTheCurvesOpacity_data();
    void fadingTextIsDrawnAtTheCurvesOpacity();
    void burstWithinOneFrameIsTakenOnce_data();
    void burstWithinOneFrameIsTakenOnce();
    void textIsExactAfterAnySequence_data();
    void textIsExactAfterAnySequence();
    void longBacklogArrivesWhole();
    void offScreenTextIsTakenAtOnce();
    void longParagraphStaysExact_data();
    void longParagraphStaysExact();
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

    // On screen, a text is taken on the next frame.
    text->setText(QStringLiteral("one line"));
    QTRY_VERIFY(!text->isPending());
    QCoreApplication::sendPostedEvents();
    const int oneLine = text->height();
    QVERIFY(oneLine > 0);

    const QString paragraph = QStringLiteral(
        "A long paragraph that has to wrap over several lines in a column this narrow, "
        "so that the text grows downwards and the widget grows with it.");
    text->setText(QStringLiteral("one line ") + paragraph);
    QTRY_VERIFY(!text->isPending());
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
    text->flush();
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
    QTRY_VERIFY(!text->isPending());
    QVERIFY(text->isFading());
    const QImage appended = renderWidget(*text, Qt::white);
    QVERIFY(inkIn(appended, 0, firstEnd) > 0);
    QCOMPARE(inkIn(appended, firstEnd + 1, secondEnd), 0);
    QCOMPARE(text->toPlainText(), QStringLiteral("WWWWWWWW"));
    QVERIFY(formatsUntouched(text->document()));
    QVERIFY(text->extraSelections().isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(!text->isFading(), 5000);
    const QImage settled = renderWidget(*text, Qt::white);
    QVERIFY(inkIn(settled, firstEnd + 1, secondEnd) > 0);
    QVERIFY(formatsUntouched(text->document()));

    // Without a fade, appended text shows at once.
    text->setAppendFade(QEasingCurve(QEasingCurve::Linear), 0);
    text->setText(QStringLiteral("WWWWWWWWWWWW"));
    text->flush();
    QCOMPARE(text->toPlainText(), QStringLiteral("WWWWWWWWWWWW"));
    QVERIFY(!text->isFading());
}

void TestSelectableText::fadingTextIsDrawnAtTheCurvesOpacity_data() {
    QTest::addColumn<SystemColorScheme>("scheme");
    QTest::addColumn<bool>("selected");
    QTest::newRow("light") << SystemColorScheme::light << false;
    QTest::newRow("dark") << SystemColorScheme::dark << false;
    QTest::newRow("light, selected") << SystemColorScheme::light << true;
    QTest::newRow("dark, selected") << SystemColorScheme::dark << true;
}

void TestSelectableText::fadingTextIsDrawnAtTheCurvesOpacity() {
    QFETCH(SystemColorScheme, scheme);
    QFETCH(bool, selected);
    ScopedFakeAppearance appearance;
    appearance->setColorScheme(scheme);
    QWidget window;
    window.resize(700, 120);
    auto* layout = new QVBoxLayout(&window);
    QFont font;
    font.setPixelSize(40);
    font.setBold(true);
    auto* text = new SelectableText(font, Theme::ColorToken::ink, 5, &window);
    layout->addWidget(text);
    layout->addStretch();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QEasingCurve curve;
    curve.setCustomType(halfWay);
    text->setAppendFade(curve, 60000);
    text->setText(QStringLiteral("WWWW"));
    text->flush();
    text->setText(QStringLiteral("WWWWWWWW"));
    text->flush();
    QVERIFY(text->isFading());
    QCOMPARE(text->fadingRanges(), (QList<std::pair<int, int>>{{4, 8}}));
    if (selected) {
        text->selectAll();
    }

    const QColor background = scheme == SystemColorScheme::dark ? Qt::black : Qt::white;
    const QImage image = renderWidget(*text, background);
    const QFontMetrics metrics(font);
    const int firstEnd = metrics.horizontalAdvance(QStringLiteral("WWWW"));
    const int secondEnd = metrics.horizontalAdvance(QStringLiteral("WWWWWWWW"));
    const Band settled = bandOf(image, 0, firstEnd - 2, background);
    const Band fading = bandOf(image, firstEnd + 2, secondEnd - 2, background);
    const QColor ink = Theme::color(Theme::ColorToken::ink, text);
    if (selected) {
        // The selection shows over fading text as over the rest: the same
        // highlight, the same text colour on it.
        VERIFY_COLOR(fading.common, settled.common, 3);
        VERIFY_COLOR(fading.farthest, settled.farthest, 6);
    } else {
        VERIFY_COLOR(settled.farthest, composedOver(ink, background), 6);
        VERIFY_COLOR(fading.farthest, composedOver(faded(ink, 0.5), background), 6);
    }
    QCOMPARE(text->toPlainText(), QStringLiteral("WWWWWWWW"));
    QVERIFY(formatsUntouched(text->document()));
}

// A window on screen with one text in it that fades appended text in.
struct ShownText {
    QWidget window;
    SelectableText* text = nullptr;
    int changes = 0;

    explicit ShownText(int fadeMilliseconds = 400) {
        window.resize(400, 300);
        auto* layout = new QVBoxLayout(&window);
        text = new SelectableText(QFont(), Theme::ColorToken::ink, 5, &window);
        layout->addWidget(text);
        layout->addStretch();
        text->setAppendFade(QEasingCurve(QEasingCurve::Linear), fadeMilliseconds);
        QObject::connect(text->document(), &QTextDocument::contentsChange,
                         [this](int, int, int) { ++changes; });
    }
    bool show() {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

void TestSelectableText::burstWithinOneFrameIsTakenOnce_data() {
    QTest::addColumn<int>("fadeMilliseconds");
    QTest::newRow("fading") << 400;
    QTest::newRow("without a fade") << 0;
}

void TestSelectableText::burstWithinOneFrameIsTakenOnce() {
    QFETCH(int, fadeMilliseconds);
    ShownText shown(fadeMilliseconds);
    QVERIFY(shown.show());
    shown.text->setText(QStringLiteral("Answer:"));
    QTRY_VERIFY(!shown.text->isPending());
    shown.changes = 0;

    // A thousand fragments before the next frame: one append, one layout,
    // one fading range.
    QString answer = QStringLiteral("Answer:");
    for (int i = 0; i < 1000; ++i) {
        answer += QStringLiteral(" w%1").arg(i);
        if (i % 100 == 99) {
            answer += QLatin1Char('\n');
        }
        shown.text->setText(answer);
    }
    QCOMPARE(shown.text->text(), answer);
    QCOMPARE(shown.changes, 0);
    QTRY_VERIFY(!shown.text->isPending());
    QCOMPARE(shown.changes, 1);
    QCOMPARE(shown.text->toPlainText(), answer);
    QCOMPARE(shown.text->fadingRangeCount(), fadeMilliseconds > 0 ? 1 : 0);
    if (fadeMilliseconds > 0) {
        // The one range is exactly what the burst appended.
        QCOMPARE(shown.text->fadingRanges(), (QList<std::pair<int, int>>{{7, int(answer.size())}}));
    }

    // The next frame's fragment fades as a range of its own; once they have
    // come in, nothing is left to step.
    if (fadeMilliseconds > 0) {
        shown.text->setText(answer + QStringLiteral(" end"));
        QTRY_VERIFY(!shown.text->isPending());
        QCOMPARE(shown.text->fadingRangeCount(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.text->isFading(), 5000);
        QVERIFY(formatsUntouched(shown.text->document()));
    }
}

void TestSelectableText::textIsExactAfterAnySequence_data() {
    QTest::addColumn<QStringList>("texts");
    // After each text: let a frame pass (true) or go on at once (false).
    QTest::addColumn<QList<bool>>("frames");
    QTest::newRow("appends in several frames")
        << QStringList{"one", "one two", "one two three", "one two three\nfour"}
        << QList<bool>{true, true, true, true};
    QTest::newRow("appends, then a new text in the same frame")
        << QStringList{"first answer", "first answer grows", "second answer"}
        << QList<bool>{true, false, true};
    QTest::newRow("a new text while an append fades")
        << QStringList{"streamed", "streamed and fading", "replaced while it fades"}
        << QList<bool>{true, true, true};
    QTest::newRow("a shorter text")
        << QStringList{"a long translation", "a long translation, longer", "a long"}
        << QList<bool>{true, true, true};
    QTest::newRow("a shorter text, then it grows again")
        << QStringList{"abcdef", "abc", "abcxyz"} << QList<bool>{true, true, true};
    QTest::newRow("emptied and filled again")
        << QStringList{"text", "", "new"} << QList<bool>{true, true, true};
    QTest::newRow("back to what was shown before the frame")
        << QStringList{"same", "same but more", "same"} << QList<bool>{true, false, true};
    QTest::newRow("characters outside the basic plane")
        << QStringList{"表情", "表情😀", "表情😀👍🏽 好", "表情😀👍🏽 好的"}
        << QList<bool>{true, false, true, true};
}

void TestSelectableText::textIsExactAfterAnySequence() {
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, frames);
    ShownText shown;
    QVERIFY(shown.show());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        shown.text->setText(texts.at(i));
        QCOMPARE(shown.text->text(), texts.at(i));
        if (frames.at(i)) {
            QTRY_VERIFY(!shown.text->isPending());
            QCOMPARE(shown.text->toPlainText(), texts.at(i));
        }
        // Every fading range lies inside the text shown.
        for (const auto& [start, end] : shown.text->fadingRanges()) {
            QVERIFY(end <= shown.text->toPlainText().size());
            QVERIFY(start < end);
        }
    }
    QTRY_VERIFY(!shown.text->isPending());
    QCOMPARE(shown.text->toPlainText(), texts.last());
    QTRY_VERIFY_WITH_TIMEOUT(!shown.text->isFading(), 5000);
    QCOMPARE(shown.text->toPlainText(), texts.last());
    QCOMPARE(shown.text->height(), qCeil(shown.text->document()->size().height()));
}

void TestSelectableText::longBacklogArrivesWhole() {
    ShownText shown;
    QVERIFY(shown.show());
    shown.text->setText(QStringLiteral("Start."));
    QTRY_VERIFY(!shown.text->isPending());
    // Far more than a frame lays out: it comes in over the next frames, in
    // order, and whole.
    QString backlog = QStringLiteral("Start.");
    for (int i = 0; i < 4000; ++i) {
        backlog += QStringLiteral("第%1段的内容 streamed 😀").arg(i);
        backlog += i % 7 == 6 ? QStringLiteral("\n") : QStringLiteral(" ");
    }
    shown.text->setText(backlog);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.text->isPending(), 10000);
    QCOMPARE(shown.text->toPlainText(), backlog);
    QCOMPARE(shown.text->height(), qCeil(shown.text->document()->size().height()));
}

void TestSelectableText::offScreenTextIsTakenAtOnce() {
    SelectableText text(QFont(), Theme::ColorToken::ink, 5);
    text.setAppendFade(QEasingCurve(QEasingCurve::Linear), 400);
    text.setText(QStringLiteral("not on screen"));
    QVERIFY(!text.isPending());
    QCOMPARE(text.toPlainText(), QStringLiteral("not on screen"));
    text.setText(QStringLiteral("not on screen, grown"));
    QCOMPARE(text.toPlainText(), QStringLiteral("not on screen, grown"));
    QVERIFY(!text.isFading());
}

namespace {

// A text in a window of a given width, for comparing two of them.
struct TextAtWidth {
    QWidget window;
    SelectableText* text;

    TextAtWidth(int width, int fadeMilliseconds)
        : text(new SelectableText(Theme::body(), Theme::ColorToken::ink, 5, &window)) {
        window.resize(width, 200);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(text);
        layout->addStretch();
        text->setAppendFade(QEasingCurve(QEasingCurve::Linear), fadeMilliseconds);
        // No blinking caret in the pictures compared.
        text->setFocusPolicy(Qt::NoFocus);
    }
    bool show() {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    // The vertical steps from each line of the document to the next.
    QList<qreal> lineSteps() const {
        QList<qreal> tops;
        for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                tops.append(layout->position().y() + layout->lineAt(i).y());
            }
        }
        QList<qreal> steps;
        for (qsizetype i = 1; i < tops.size(); ++i) {
            steps.append(tops.at(i) - tops.at(i - 1));
        }
        return steps;
    }
};

QString fragmentOf(const QString& kind, int index) {
    if (kind == QLatin1String("words")) {
        return QStringLiteral("word%1 and more ").arg(index);
    }
    if (kind == QLatin1String("chinese")) {
        return QStringLiteral("流式返回的译文，");
    }
    if (kind == QLatin1String("one long word")) {
        return QStringLiteral("abcdefgh");
    }
    if (kind == QLatin1String("paragraphs")) {
        return index % 60 == 59 ? QStringLiteral("end.\n") : QStringLiteral("more words ");
    }
    return QStringLiteral("表情😀👍🏽 ");
}

// What the window shows, as a full repaint draws it.
QImage shownImage(SelectableText& text) {
    return renderWidget(text, Qt::white);
}

} // namespace

void TestSelectableText::longParagraphStaysExact_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("fadeMilliseconds");
    QTest::newRow("words") << "words" << 0;
    QTest::newRow("words, fading in") << "words" << 400;
    QTest::newRow("Chinese without spaces") << "chinese" << 0;
    QTest::newRow("a word longer than a line") << "one long word" << 0;
    QTest::newRow("long paragraphs and line breaks") << "paragraphs" << 400;
    QTest::newRow("characters outside the basic plane") << "emoji" << 0;
}

void TestSelectableText::longParagraphStaysExact() {
    QFETCH(QString, kind);
    QFETCH(int, fadeMilliseconds);
    TextAtWidth streamed(360, fadeMilliseconds);
    QVERIFY(streamed.show());
    // A streamed answer: one fragment a frame, far more lines than are
    // ever laid out again.
    QString answer;
    for (int i = 0; i < 400; ++i) {
        answer += fragmentOf(kind, i);
        streamed.text->setText(answer);
        streamed.text->flush();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!streamed.text->isFading(), 5000);
    QCOMPARE(streamed.text->toPlainText(), answer);
    // The paragraph was cut at its lines (else this case shows nothing).
    QVERIFY(streamed.text->document()->blockCount() > answer.count(QLatin1Char('\n')) + 2);

    const auto compareWithWhole = [&](int width) {
        // The same text given at once is drawn exactly the same, and every
        // line is one line's height below the one before it.
        TextAtWidth whole(width, 0);
        whole.text->setText(streamed.text->text());
        QVERIFY(whole.show());
        QCOMPARE(streamed.text->size(), whole.text->size());
        QCOMPARE(shownImage(*streamed.text), shownImage(*whole.text));
        const QList<qreal> steps = streamed.lineSteps();
        QVERIFY(steps.size() > 20);
        for (const qreal step : steps) {
            QCOMPARE(step, steps.first());
        }
    };
    compareWithWhole(360);
    if (QTest::currentTestFailed()) {
        return;
    }

    // A copy holds the text as given, across the cuts: all of it, and a
    // few lines from the middle of one.
    QClipboard* clipboard = QGuiApplication::clipboard();
    streamed.text->selectAll();
    streamed.text->copy();
    QCOMPARE(clipboard->text(), answer);
    streamed.text->moveCursor(QTextCursor::Start);
    streamed.text->moveCursor(QTextCursor::Down);
    streamed.text->moveCursor(QTextCursor::Right);
    const int lineFrom = streamed.text->textCursor().position();
    for (int i = 0; i < 14; ++i) {
        streamed.text->moveCursor(QTextCursor::Down, QTextCursor::KeepAnchor);
    }
    streamed.text->copy();
    const QString part = clipboard->text();
    QVERIFY(part.size() > 100);
    QCOMPARE(part, answer.mid(lineFrom, part.size()));

    // A new text replaces it whole and grows the same way.
    QString replaced = QStringLiteral("A new answer: ");
    streamed.text->setText(replaced);
    streamed.text->flush();
    for (int i = 0; i < 200; ++i) {
        replaced += fragmentOf(kind, i + 7);
        streamed.text->setText(replaced);
        streamed.text->flush();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!streamed.text->isFading(), 5000);
    QCOMPARE(streamed.text->toPlainText(), replaced);
    compareWithWhole(360);
    if (QTest::currentTestFailed()) {
        return;
    }

    // At a new width the lines break elsewhere: the cuts follow.
    streamed.window.resize(470, 200);
    QTRY_COMPARE(streamed.text->width(), 470);
    QCOMPARE(streamed.text->toPlainText(), replaced);
    compareWithWhole(470);
}

QTEST_MAIN(TestSelectableText)
#include "tst_selectabletext.moc"
