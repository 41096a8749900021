#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// Text rendered with the Noto fonts into images whose content is known,
// for the recogniser's tests and benchmarks.
namespace RenderedText {

struct Sample {
    QString language; // "en", "zh-Hans", "zh-Hant", "ja", "ko", "mixed"
    QString family;   // the Noto family that draws it
    QStringList lines;
};

// Three lines in each of the five recognition languages and in mixed
// Chinese and English.
const QList<Sample>& samples();

struct Page {
    QImage image;
    // Where each line's text was drawn, in image pixels.
    QList<QRect> lineRects;
};

// The lines one below the other, left-aligned with a margin, at the pixel
// size; dark: light grey text on a dark ground instead of black on white.
Page render(const QStringList& lines, const QString& family, int pixelSize, bool dark);

// Every sample's lines laid out like a screen: one panel per sample, top to
// bottom, text of 14 to 24 px; lineRects in that order.
Page renderScreen(QSize size);

// A screen full of release notes, 1280 × 720 px: lines alternating English
// (Noto Sans) and Chinese (Noto Sans CJK SC or TC), 16 to 24 px in pairs,
// dark grey on white, one under the other. Simplified: 16 lines, whose
// Chinese holds many characters written differently in Traditional (修复,
// 显示器, 设置, 团队); traditional: the same notes in Traditional Chinese.
QStringList denseLines(bool traditional);
Page renderDense(bool traditional, QSize size = QSize(1280, 720));

// Edit distance over code points divided by the expected length.
double characterErrorRate(const QString& expected, const QString& recognised);

} // namespace RenderedText
