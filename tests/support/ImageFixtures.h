#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

// The image as a PNG file's bytes.
QByteArray pngBytes(const QImage& image);

// A small PNG whose header claims the given size: a reader learns the size
// without decoding (or allocating) anything.
QByteArray pngClaimingSize(QSize size);
