#include "Core/TextUtilities.h"
#include "Core/Theme/Theme.h"
#include "Features/Result/ResultPanelRules.h"

#include <QTest>

using namespace ResultPanelRules;

Q_DECLARE_METATYPE(ResultPanelRules::Scroll)
Q_DECLARE_METATYPE(ResultPanelRules::Presentation)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(ZEIcon)
Q_DECLARE_METATYPE(ResultPanelRules::Piece)
Q_DECLARE_METATYPE(ResultPanelRules::Edge)
Q_DECLARE_METATYPE(ResultPanelRules::Anchor)
Q_DECLARE_METATYPE(ResultPanelRules::Timing)

class TestResultPanelRules : public QObject {
    Q_OBJECT

private slots:
    void panelGeometry_data();
    void panelGeometry();
    void growthScroll_data();
    void growthScroll();
    void graphemeTallyMatchesAFullCount_data();
    void graphemeTallyMatchesAFullCount();
    void presentation_data();
    void presentation();
    void showsOverlay_data();
    void showsOverlay();
    void displayLanguageName_data();
    void displayLanguageName();
    void languageLine_data();
    void languageLine();
    void translateButton_data();
    void translateButton();
    void overlayToggle_data();
    void overlayToggle();
    void composer_data();
    void composer();
    void transitions_data();
    void transitions();
};

void TestResultPanelRules::panelGeometry_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("trailingInset");
    QTest::addColumn<double>("columnWidth");
    QTest::addColumn<double>("columnOffset");
    QTest::newRow("minimum panel") << 420.0 << 24.0 << 420.0 << 0.0;
    QTest::newRow("exactly the column") << 700.0 << 24.0 << 700.0 << 0.0;
    QTest::newRow("a little wider") << 702.0 << 25.0 << 700.0 << 1.0;
    QTest::newRow("wide panel") << 1000.0 << 174.0 << 700.0 << 150.0;
    QTest::newRow("very wide panel") << 1920.0 << 634.0 << 700.0 << 610.0;
}

void TestResultPanelRules::panelGeometry() {
    QFETCH(double, width);
    QFETCH(double, trailingInset);
    QFETCH(double, columnWidth);
    QFETCH(double, columnOffset);
    QCOMPARE(titleBarTrailingInset(width), trailingInset);
    QCOMPARE(ResultPanelRules::columnWidth(width), columnWidth);
    QCOMPARE(ResultPanelRules::columnOffset(width), columnOffset);
    // The last toolbar button ends on the column's trailing text edge.
    QCOMPARE(width - trailingInset, columnOffset + columnWidth - sideInset);
}

void TestResultPanelRules::growthScroll_data() {
    QTest::addColumn<qsizetype>("oldCount");
    QTest::addColumn<qsizetype>("newCount");
    QTest::addColumn<Scroll>("expected");
    QTest::newRow("first characters") << qsizetype(0) << qsizetype(3) << Scroll::animated;
    QTest::newRow("first fragment beyond a step")
        << qsizetype(0) << qsizetype(200) << Scroll::animated;
    QTest::newRow("within the first step") << qsizetype(3) << qsizetype(79) << Scroll::none;
    QTest::newRow("crossing 80") << qsizetype(79) << qsizetype(81) << Scroll::immediate;
    QTest::newRow("reaching 80") << qsizetype(79) << qsizetype(80) << Scroll::immediate;
    QTest::newRow("80 to 159") << qsizetype(80) << qsizetype(159) << Scroll::none;
    QTest::newRow("crossing 160") << qsizetype(159) << qsizetype(160) << Scroll::immediate;
    QTest::newRow("two steps at once") << qsizetype(100) << qsizetype(300) << Scroll::immediate;
    QTest::newRow("unchanged") << qsizetype(90) << qsizetype(90) << Scroll::none;
    QTest::newRow("shrinks across a step") << qsizetype(170) << qsizetype(10) << Scroll::none;
    QTest::newRow("cleared") << qsizetype(170) << qsizetype(0) << Scroll::none;
}

void TestResultPanelRules::growthScroll() {
    QFETCH(qsizetype, oldCount);
    QFETCH(qsizetype, newCount);
    QFETCH(Scroll, expected);
    QCOMPARE(ResultPanelRules::growthScroll(oldCount, newCount), expected);
}

void TestResultPanelRules::graphemeTallyMatchesAFullCount_data() {
    QTest::addColumn<QStringList>("texts");
    const QString e = QStringLiteral("e");
    const QString acute = QString(QChar(0x0301));
    const QString woman = QStringLiteral("\U0001F469");
    const QString zwj = QString(QChar(0x200D));
    const QString laptop = QStringLiteral("\U0001F4BB");
    const QString flagPart1 = QStringLiteral("\U0001F1E8"); // C
    const QString flagPart2 = QStringLiteral("\U0001F1F3"); // N
    QTest::newRow("plain growth") << QStringList{"a", "ab", "abc d", "abc def"};
    QTest::newRow("chinese") << QStringList{"今天", "今天的天气", "今天的天气非常好。"};
    QTest::newRow("combining mark in the next fragment")
        << QStringList{"caf" + e, "caf" + e + acute, "caf" + e + acute + " ok"};
    QTest::newRow("joined emoji across fragments")
        << QStringList{woman, woman + zwj, woman + zwj + laptop, woman + zwj + laptop + "!"};
    QTest::newRow("flags pair across fragments")
        << QStringList{flagPart1, flagPart1 + flagPart2, flagPart1 + flagPart2 + flagPart1,
                       flagPart1 + flagPart2 + flagPart1 + flagPart2};
    QTest::newRow("replaced, then shrunk, then cleared")
        << QStringList{"hello world", "bye", "b", "", "again"};
    QTest::newRow("line breaks") << QStringList{"a\r", "a\r\n", "a\r\nb"};
}

void TestResultPanelRules::graphemeTallyMatchesAFullCount() {
    QFETCH(QStringList, texts);
    GraphemeTally tally;
    for (const QString& text : texts) {
        const qsizetype counted = tally.update(text);
        QCOMPARE(counted, TextUtilities::characterCount(text));
        QCOMPARE(tally.count(), counted);
    }
}

void TestResultPanelRules::presentation_data() {
    QTest::addColumn<bool>("isTranslating");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<Presentation>("expected");
    QTest::addColumn<bool>("translated");
    QTest::newRow("recognition only") << false << "" << Presentation::recognitionOnly << false;
    QTest::newRow("waiting") << true << "" << Presentation::waitingForFirstFragment << true;
    QTest::newRow("streaming") << true << "译" << Presentation::streaming << true;
    QTest::newRow("translated") << false << "译文" << Presentation::translated << true;
    QTest::newRow("blank translation still presented")
        << false << " " << Presentation::translated << true;
}

void TestResultPanelRules::presentation() {
    QFETCH(bool, isTranslating);
    QFETCH(QString, translation);
    QFETCH(Presentation, expected);
    QFETCH(bool, translated);
    QCOMPARE(ResultPanelRules::presentation(isTranslating, translation), expected);
    QCOMPARE(hasTranslationPresentation(expected), translated);
}

void TestResultPanelRules::showsOverlay_data() {
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("recognition");
    QTest::addColumn<bool>("expected");
    QTest::newRow("capture, asked") << true << true << true << true;
    QTest::newRow("capture, not asked") << false << true << true << false;
    QTest::newRow("text result, asked") << true << false << false << false;
    QTest::newRow("image without recognition") << true << true << false << false;
    QTest::newRow("recognition without image") << true << false << true << false;
}

void TestResultPanelRules::showsOverlay() {
    QFETCH(bool, asked);
    QFETCH(bool, image);
    QFETCH(bool, recognition);
    QFETCH(bool, expected);
    QCOMPARE(ResultPanelRules::showsOverlay(asked, image, recognition), expected);
}

void TestResultPanelRules::displayLanguageName_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected");
    QTest::newRow("listed") << "zh-Hans"
                            << "简体中文";
    QTest::newRow("listed after normalising") << "zh-Hant-TW"
                                              << "繁體中文";
    QTest::newRow("listed with a region") << "en-US"
                                          << "English";
    QTest::newRow("listed, upper case") << "JA"
                                        << "日本語";
    QTest::newRow("unlisted language") << "it"
                                       << "Italian";
    QTest::newRow("unlisted with region") << "pt-BR"
                                          << "Portuguese";
    QTest::newRow("unlisted with script") << "sr-Latn"
                                          << "Serbian (Latin)";
    QTest::newRow("unknown code") << "qqx"
                                  << "qqx";
    QTest::newRow("unknown, normalised") << "QQX-ZZ"
                                         << "qqx";
}

void TestResultPanelRules::displayLanguageName() {
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    QCOMPARE(ResultPanelRules::displayLanguageName(tag), expected);
}

void TestResultPanelRules::languageLine_data() {
    QTest::addColumn<std::optional<QString>>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("presented");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unknown source, nothing translated")
        << std::optional<QString>() << "en" << false << "自动识别";
    QTest::newRow("unknown source, translating")
        << std::optional<QString>() << "en" << true << "自动识别  →  English";
    QTest::newRow("known source") << std::optional<QString>("en") << "zh-Hans" << true
                                  << "English  →  简体中文";
    QTest::newRow("unlisted source")
        << std::optional<QString>("it") << "zh-Hans" << false << "Italian";
}

void TestResultPanelRules::languageLine() {
    QFETCH(std::optional<QString>, source);
    QFETCH(QString, target);
    QFETCH(bool, presented);
    QFETCH(QString, expected);
    QCOMPARE(ResultPanelRules::languageLine(source, target, presented), expected);
}

void TestResultPanelRules::translateButton_data() {
    QTest::addColumn<bool>("isTranslating");
    QTest::addColumn<QString>("original");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("loader");
    QTest::addColumn<QString>("help");
    QTest::newRow("ready") << false << "text" << true << false << "翻译";
    QTest::newRow("translating") << true << "text" << false << true << "正在翻译";
    QTest::newRow("nothing to translate") << false << "" << false << false << "翻译";
    QTest::newRow("blank text can be translated") << false << " " << true << false << "翻译";
}

void TestResultPanelRules::translateButton() {
    QFETCH(bool, isTranslating);
    QFETCH(QString, original);
    QFETCH(bool, enabled);
    QFETCH(bool, loader);
    QFETCH(QString, help);
    const TranslateButton expected{enabled, loader, help};
    QCOMPARE(ResultPanelRules::translateButton(isTranslating, original), expected);
}

void TestResultPanelRules::overlayToggle_data() {
    QTest::addColumn<bool>("canShow");
    QTest::addColumn<bool>("shows");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<ZEIcon>("icon");
    QTest::addColumn<QString>("help");
    QTest::newRow("not possible") << false << false << false << ZEIcon::image << "原图翻译";
    QTest::newRow("offered") << true << false << true << ZEIcon::image << "原图翻译";
    QTest::newRow("showing") << true << true << true << ZEIcon::alignLeft << "返回文本";
}

void TestResultPanelRules::overlayToggle() {
    QFETCH(bool, canShow);
    QFETCH(bool, shows);
    QFETCH(bool, visible);
    QFETCH(ZEIcon, icon);
    QFETCH(QString, help);
    const OverlayToggle toggle = ResultPanelRules::overlayToggle(canShow, shows);
    QCOMPARE(toggle.visible, visible);
    if (visible) {
        QCOMPARE(toggle.icon, icon);
        QCOMPARE(toggle.help, help);
    }
}

void TestResultPanelRules::composer_data() {
    QTest::addColumn<bool>("conversation");
    QTest::addColumn<bool>("aiStreaming");
    QTest::addColumn<bool>("followUpStreaming");
    QTest::addColumn<bool>("canSubmit");
    QTest::addColumn<bool>("chips");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<bool>("loader");
    QTest::addColumn<bool>("send");
    QTest::newRow("no conversation, empty field")
        << false << false << false << false << true << "追问识别结果" << false << false << false;
    QTest::newRow("no conversation, a question")
        << false << false << false << true << true << "追问识别结果" << false << false << true;
    QTest::newRow("conversation idle")
        << true << false << false << true << false << "继续追问" << true << false << true;
    QTest::newRow("first answer streaming")
        << true << true << false << false << false << "继续追问" << true << true << false;
    QTest::newRow("follow-up streaming")
        << true << false << true << false << false << "继续追问" << true << true << false;
}

void TestResultPanelRules::composer() {
    QFETCH(bool, conversation);
    QFETCH(bool, aiStreaming);
    QFETCH(bool, followUpStreaming);
    QFETCH(bool, canSubmit);
    QFETCH(bool, chips);
    QFETCH(QString, placeholder);
    QFETCH(bool, clear);
    QFETCH(bool, loader);
    QFETCH(bool, send);
    const Composer expected{chips, placeholder, clear, loader, send};
    QCOMPARE(ResultPanelRules::composer(conversation, aiStreaming, followUpStreaming, canSubmit),
             expected);
}

void TestResultPanelRules::transitions_data() {
    QTest::addColumn<Piece>("piece");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<Edge>("moves");
    QTest::addColumn<double>("scale");
    QTest::addColumn<Anchor>("anchor");
    QTest::addColumn<Timing>("timing");
    const auto spring = Timing::contentSpring;
    const auto easeOut = Timing::shortEaseOut;
    const auto row = [](const char* name) {
        return &QTest::newRow(name);
    };
    // With motion: each piece's own transition on the content spring.
    *row("stage") << Piece::stage << false << Edge::none << 0.992 << Anchor::centre << spring;
    *row("error line") << Piece::errorLine << false << Edge::top << 1.0 << Anchor::centre << spring;
    *row("turn") << Piece::turn << false << Edge::bottom << 0.985 << Anchor::top << spring;
    *row("waiting row") << Piece::waitingRow << false << Edge::none << 0.98 << Anchor::leading
                        << spring;
    *row("original text") << Piece::originalText << false << Edge::top << 0.99 << Anchor::top
                          << spring;
    *row("chip row") << Piece::chipRow << false << Edge::bottom << 0.98 << Anchor::bottom << spring;
    *row("clear button") << Piece::clearButton << false << Edge::none << 0.00001 << Anchor::centre
                         << spring;
    *row("overlay toggle") << Piece::overlayToggle << false << Edge::none << 0.00001
                           << Anchor::centre << spring;
    *row("skeleton") << Piece::skeleton << false << Edge::none << 1.0 << Anchor::centre << spring;
    *row("generating note") << Piece::generatingNote << false << Edge::none << 1.0 << Anchor::centre
                            << spring;
    *row("answer text") << Piece::answerText << false << Edge::none << 1.0 << Anchor::centre
                        << spring;
    // Reduce Motion: fades on the short ease-out...
    *row("reduced stage") << Piece::stage << true << Edge::none << 1.0 << Anchor::centre << easeOut;
    *row("reduced turn") << Piece::turn << true << Edge::none << 1.0 << Anchor::centre << easeOut;
    *row("reduced waiting row") << Piece::waitingRow << true << Edge::none << 1.0 << Anchor::centre
                                << easeOut;
    *row("reduced original text") << Piece::originalText << true << Edge::none << 1.0
                                  << Anchor::centre << easeOut;
    *row("reduced chip row") << Piece::chipRow << true << Edge::none << 1.0 << Anchor::centre
                             << easeOut;
    *row("reduced clear button") << Piece::clearButton << true << Edge::none << 1.0
                                 << Anchor::centre << easeOut;
    *row("reduced skeleton") << Piece::skeleton << true << Edge::none << 1.0 << Anchor::centre
                             << easeOut;
    // ...except the error line, which still moves in from the top, and the
    // overlay toggle, which still scales in on the spring.
    *row("reduced error line") << Piece::errorLine << true << Edge::top << 1.0 << Anchor::centre
                               << easeOut;
    *row("reduced overlay toggle")
        << Piece::overlayToggle << true << Edge::none << 0.00001 << Anchor::centre << spring;
}

void TestResultPanelRules::transitions() {
    QFETCH(Piece, piece);
    QFETCH(bool, reduceMotion);
    QFETCH(Edge, moves);
    QFETCH(double, scale);
    QFETCH(Anchor, anchor);
    QFETCH(Timing, timing);
    const Transition expected{true, moves, scale, anchor};
    QCOMPARE(transition(piece, reduceMotion), expected);
    const Animation animation = pieceAnimation(piece, reduceMotion);
    QCOMPARE(animation.timing, timing);
    if (timing == Timing::shortEaseOut) {
        QCOMPARE(animation.milliseconds, 140);
        QCOMPARE(animation.curve.valueForProgress(0.5),
                 Theme::Motion::easeOut().valueForProgress(0.5));
    } else {
        // The spring runs until it has settled, well past the short fade.
        QVERIFY(animation.milliseconds > 300);
        QCOMPARE(animation.curve.valueForProgress(0.25),
                 Theme::Motion::content.easingCurve().valueForProgress(0.25));
    }
    QCOMPARE(animation.curve.valueForProgress(1.0), 1.0);
}

QTEST_MAIN(TestResultPanelRules)
#include "tst_resultpanelrules.moc"
