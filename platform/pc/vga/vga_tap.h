// What the VGA tells an observer as a program writes to it: each register write with the value
// it left, and each palette entry that a write to the DAC's data port completed, with the
// moment and the scan line the beam was on. The host's inspector watches this way. An observer
// only looks: it is told after the write has been made, and the VGA does nothing otherwise
// differently while one watches.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/time.h"

namespace pc {

class VgaTap {
public:
    // The register files a write reaches.
    enum class Unit : uint8_t {
        kSequencer,  // 3C5h, the register the index 3C4h selects
        kCrtc,       // 3D5h, the register the index 3D4h selects
        kGraphics,   // 3CFh, the register the index 3CEh selects
        kAttribute,  // 3C0h written as data, to the register its index selects
        kMisc,       // 3C2h, Miscellaneous Output (index 0)
        kPelMask,    // 3C6h (index 0)
    };
    // Where the beam was: the scan line counted from the current frame's line 0 (negative: the
    // lines after the last frame's vertical retrace began, before this frame's line 0).
    struct Moment {
        TimeNs time_ns = 0;
        int64_t line = 0;
    };

    virtual ~VgaTap() = default;
    virtual void OnRegisterWrite(Unit /*unit*/, uint8_t /*index*/, uint8_t /*value*/,
                                 const Moment& /*at*/) {}
    // The entry's three 6-bit values after its third byte.
    virtual void OnPaletteWrite(uint8_t /*entry*/, const std::array<uint8_t, 3>& /*rgb*/,
                                const Moment& /*at*/) {}
};

}  // namespace pc
