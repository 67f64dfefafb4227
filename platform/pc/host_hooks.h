// What the machine hands to the host that runs it: frames, sound, console text, and regular
// chances to hold machine time to wall time and to feed input. Every hook runs on the one thread
// of the machine, between two platform operations. A hook may end the run by throwing PowerOff.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/frame.h"
#include "platform/pc/time.h"

namespace pc {

class HostHooks {
public:
    virtual ~HostHooks() = default;
    // A vertical retrace began; `frame` is the picture that was scanned out before it.
    virtual void OnFrame(const Frame& /*frame*/) {}
    // Mixed sound, 48 000 Hz 16-bit mono, in order and without gaps.
    virtual void OnAudio(const int16_t* /*samples*/, size_t /*count*/) {}
    // Text written to the console, already converted to UTF-8.
    virtual void OnText(std::string_view /*utf8*/) {}
    // Called every sync period of machine time (Machine::SetSyncPeriod).
    virtual void OnSync(TimeNs /*now_ns*/) {}

    // Whether the host will look at the picture of the frame that begins now (number counts
    // from 1, as Frame::number does). A display may leave the picture of a frame nobody looks
    // at undrawn: OnFrame still comes, with the last picture drawn. Default: every frame.
    virtual bool WantsFramePicture(uint64_t /*number*/) { return true; }
    // Whether the host takes the sound at all. When not, the mixer may skip rendering it.
    virtual bool WantsAudio() { return true; }
};

}  // namespace pc
