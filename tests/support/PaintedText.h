#pragma once

#include <QList>
#include <QPointF>
#include <QString>

class QWidget;

// The text a widget shows, read from what it paints rather than from its
// model: each run of text drawn (a style may draw one string in several
// runs, split at spaces or changes of font), with the start of its
// baseline in the widget's coordinates and its advance, in the order it was
// painted. Pixels play no part, so it holds with any fonts.
struct PaintedTextRun {
    QString text;
    QPointF origin;
    qreal width = 0;
};

QList<PaintedTextRun> paintedText(QWidget& widget);
