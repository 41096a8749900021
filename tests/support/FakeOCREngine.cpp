#include "support/FakeOCREngine.h"
#include "support/OCRFixtures.h"

#include "Features/OCR/OCREngineError.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QTimer>

OCRResult FakeOCREngine::paragraphs(const QStringList& lines) {
    return recognisedLines(lines, std::nullopt, QSizeF(0.6, 0.1));
}

void FakeOCREngine::enqueue(OCRResult result) {
    m_answers.append(Answer{std::move(result), nullptr});
}

void FakeOCREngine::enqueueFailure(std::exception_ptr failure) {
    m_answers.append(Answer{{}, std::move(failure)});
}

void FakeOCREngine::release() {
    emit released();
}

QCoro::Task<OCRResult> FakeOCREngine::recognize(QImage image) {
    images.append(image);
    if (hold) {
        ++m_waiting;
        auto released = qCoro(this, &FakeOCREngine::released);
        co_await released;
        --m_waiting;
    } else {
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await turn;
    }
    const Answer answer = m_answers.isEmpty()
                              ? Answer{{}, std::make_exception_ptr(OCREngineError::noTextFound())}
                              : m_answers.takeFirst();
    if (answer.failure) {
        std::rethrow_exception(answer.failure);
    }
    co_return answer.result;
}
