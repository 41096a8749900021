#pragma once

#include "Core/Theme/FrameCoalescer.h"

#include <memory>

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
