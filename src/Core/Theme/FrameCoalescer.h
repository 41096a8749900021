#pragma once

#include <QtGlobal>

#include <functional>

// Runs a piece of view work at most once per frame: however often it is
// asked for between two frames (a fragment of a streamed answer each), it
// runs once, on the next frame, and sees everything that changed since.
// Every coalescer shares one frame clock, so all the views that changed
// update in the same turn of the event loop and their windows paint once.
//
//     m_textUpdate = std::make_unique<FrameCoalescer>([this] { syncText(); });
//     connect(model, &Model::textChanged, this, [this] { m_textUpdate->request(); });
//
// A frame runs as soon as the event loop is free, but never sooner than a
// frame's length after the previous one. Work asked for while a frame runs
// (a view that hands a text to a widget) runs in the same frame, unless it
// has already run in it: then it waits for the next one (an animation that
// asks for its next step). Main thread only.
class FrameCoalescer {
public:
    static constexpr int frameMilliseconds = 16;

    explicit FrameCoalescer(std::function<void()> work);
    ~FrameCoalescer();
    FrameCoalescer(const FrameCoalescer&) = delete;
    FrameCoalescer& operator=(const FrameCoalescer&) = delete;

    // The work runs on the next frame.
    void request();
    bool isPending() const { return m_pending; }
    // Runs the pending work now, for a caller that needs its result at once
    // (the height of a text before scrolling to its end).
    void flush();
    // The pending work does not run.
    void cancel();

private:
    friend class FrameClock;

    std::function<void()> m_work;
    bool m_pending = false;
    // The frame in which the work last ran.
    quint64 m_ranInFrame = 0;
};
