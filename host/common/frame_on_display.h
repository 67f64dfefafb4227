// The frame on the display, as the machine handed it last (pc::FrameSink): the frame of the last
// vertical retrace, or the display's state at a moment no retrace handed over (the black screen
// at power-on, the last state drawn when the run has ended). Its picture is what a host shows,
// saves or records at a moment between two frames; its number and time_ns are its moment. The
// machine keeps the frame where it handed it, unchanged until it hands the next, so only a
// pointer is kept here.
#pragma once

#include "platform/pc/frame.h"

namespace host {

class FrameOnDisplay {
public:
    // The frame the machine handed over (OnFrame or OnDisplayState).
    void Take(const pc::Frame& frame) { m_frame = &frame; }
    // The frame on the display; a frame of nothing (0 x 0, number 0) before the machine has
    // handed any.
    const pc::Frame& Get() const { return m_frame ? *m_frame : m_none; }

private:
    const pc::Frame* m_frame = nullptr;
    pc::Frame m_none;
};

}  // namespace host
