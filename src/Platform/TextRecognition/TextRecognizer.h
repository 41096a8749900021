#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

// One line of text found in an image.
struct RecognizedLine {
    QString text;
    // 0 to 1.
    float confidence = 0;
    // Normalised to the image's width and height, origin at the image's
    // bottom-left corner, y growing upward.
    QRectF normalizedBox;
};

// Finds the lines of text in an image, top to bottom. Blocking: the owner
// calls it from one thread at a time.
class TextRecognizer {
public:
    // The recogniser's own description of what went wrong.
    struct Failure {
        QString message;
    };

    virtual ~TextRecognizer() = default;

    // Throws Failure.
    virtual QList<RecognizedLine> recognize(const QImage& image) = 0;

    // Lets go of what it can load again (what recognitions loaded or started
    // for themselves, models it reads little), and gives the freed memory
    // back to the system; the next recognition that needs it loads it
    // again. Called between recognitions, on the thread that runs them.
    virtual void releaseIdleMemory() {}
};

// Tesseract with a model for each recognition language (BCP-47 tags:
// "zh-Hans", "zh-Hant", "en-US", "ja-JP", "ko-KR"); every model is loaded
// before it returns. An image's lines are read side by side, each by the
// model of its script (a dense image has a second copy of a model it keeps
// busy loaded); releaseIdleMemory() lets go of those copies, of the reading
// threads and of the Japanese and Korean models, which the next line that
// needs one loads again. Simplified and Traditional Chinese are told apart
// once for the whole image, by how the glyphs are drawn. A language
// without a model on this system is left out; throws Failure when no model
// at all can be loaded. dataPath: the folder of the trained data, empty for
// Tesseract's own.
std::unique_ptr<TextRecognizer> makeTesseractRecognizer(const QStringList& languages,
                                                        const QString& dataPath = {});
