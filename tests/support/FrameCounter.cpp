#include "support/FrameCounter.h"

#include <QTextDocument>

FrameCounter::FrameCounter()
    : m_frame(std::make_unique<FrameCoalescer>([this] {
        ++m_frames;
        m_frame->request();
    })) {
    m_frame->request();
}

UpdatesPerFrame::UpdatesPerFrame(QTextDocument* document)
    : m_connection(QObject::connect(document, &QTextDocument::contentsChange,
                                    [this](int, int, int) { ++m_updates; }))
    , m_counter(std::make_unique<FrameCounter>()) {
}

UpdatesPerFrame::~UpdatesPerFrame() {
    QObject::disconnect(m_connection);
}

void UpdatesPerFrame::stop() {
    if (m_counter) {
        m_frames = m_counter->frames();
        m_counter.reset();
        QObject::disconnect(m_connection);
    }
}

QString UpdatesPerFrame::summary() const {
    return QStringLiteral("%1 updates in %2 frames").arg(m_updates).arg(m_frames);
}

QString sendBurst(const Async::StreamWriter<QString>& writer, int count) {
    QString sent;
    for (int i = 0; i < count; ++i) {
        const QString fragment =
            i % 50 == 49 ? QStringLiteral("段落。\n") : QStringLiteral("片段%1 ").arg(i % 10);
        sent += fragment;
        writer.send(fragment);
    }
    return sent;
}
