// A finished display frame at its scan-line resolution, as the monitor would show it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc/time.h"

namespace pc {

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // width x height, 0x00RRGGBB, top row first
    uint64_t number = 0;           // 1 for the frame that ended at the first vertical retrace
    TimeNs time_ns = 0;            // when its vertical retrace began
    // The display's aspect ratio: the picture fills a 4:3 screen whatever its resolution.
    int aspect_x = 4;
    int aspect_y = 3;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Where a display hands its finished frames: the host.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // A vertical retrace began; `frame` is the picture that was scanned out before it.
    virtual void OnFrame(const Frame& /*frame*/) {}
    // Whether the host will look at the picture of the frame that begins now (number counts
    // from 1, as Frame::number does). A display may leave the picture of a frame nobody looks
    // at undrawn: OnFrame still comes, with the last picture drawn. Default: every frame.
    virtual bool WantsFramePicture(uint64_t /*number*/) { return true; }
};

}  // namespace pc
