#include "support/FrameCounter.h"

FrameCounter::FrameCounter()
    : m_frame(std::make_unique<FrameCoalescer>([this] {
        ++m_frames;
        m_frame->request();
    })) {
    m_frame->request();
}
