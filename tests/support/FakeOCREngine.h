#pragma once

#include "Features/OCR/OCREngine.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <exception>

// A scripted recogniser: every recognition takes the next queued answer one
// turn of the event loop later (or once the test releases it, while held)
// and records the image it was given. With nothing queued it finds no text.
class FakeOCREngine : public QObject, public OCREngine {
    Q_OBJECT

public:
    // One paragraph per line, boxes stacked from the top.
    static OCRResult paragraphs(const QStringList& lines);

    void enqueue(OCRResult result);
    void enqueueFailure(std::exception_ptr failure);

    // Recognitions wait until release() while this is set.
    bool hold = false;
    void release();
    int waiting() const { return m_waiting; }

    QList<QImage> images;

    QCoro::Task<OCRResult> recognize(QImage image) override;

signals:
    void released();

private:
    struct Answer {
        OCRResult result;
        std::exception_ptr failure;
    };
    QList<Answer> m_answers;
    int m_waiting = 0;
};
