#pragma once

#include "Core/Async/Stream.h"
#include "Core/Theme/FrameCoalescer.h"

#include <QMetaObject>
#include <QString>

#include <memory>

class QTextDocument;

// Counts the frames of the shared frame clock while it lives: it asks for
// every next frame, so it runs in each one.
class FrameCounter {
public:
    FrameCounter();

    int frames() const { return m_frames; }

private:
    int m_frames = 0;
    std::unique_ptr<FrameCoalescer> m_frame;
};

// Counts a text document's changes and the frames from now until stop().
// Text that reaches the screen once per frame changes the document at most
// once a frame, and one more time (the frame under way as counting starts,
// or the scroll to the end that takes the last text at once).
class UpdatesPerFrame {
public:
    explicit UpdatesPerFrame(QTextDocument* document);
    ~UpdatesPerFrame();
    UpdatesPerFrame(const UpdatesPerFrame&) = delete;
    UpdatesPerFrame& operator=(const UpdatesPerFrame&) = delete;

    void stop();
    bool atMostOncePerFrame() const { return m_updates >= 1 && m_updates <= m_frames + 1; }
    QString summary() const;

private:
    QMetaObject::Connection m_connection;
    int m_updates = 0;
    int m_frames = 0;
    std::unique_ptr<FrameCounter> m_counter;
};

// Sends so many small fragments at once, a paragraph now and then, as a
// backlog after a network hiccup; returns what it sent.
QString sendBurst(const Async::StreamWriter<QString>& writer, int count);
