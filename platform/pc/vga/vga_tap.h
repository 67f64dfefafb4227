// What the VGA tells an observer as a program writes to it: each register write with the value
// it left, and each palette entry that a write to the DAC's data port completed, with the
// moment and the scan line the beam was on. The host's inspector watches this way. An observer
// only looks: it is told after the write has been made, and the VGA does nothing otherwise
// differently while one watches.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/vga_state.h"

namespace pc {

class VgaTap {
public:
    // The register files a write reaches, and where the beam was (vga_state.h: the machine's
    // own types, which an observer names without this header).
    using Unit = VgaUnit;
    using Moment = VgaMoment;

    virtual ~VgaTap() = default;
    virtual void OnRegisterWrite(Unit /*unit*/, uint8_t /*index*/, uint8_t /*value*/,
                                 const Moment& /*at*/) {}
    // The entry's three 6-bit values after its third byte.
    virtual void OnPaletteWrite(uint8_t /*entry*/, const std::array<uint8_t, 3>& /*rgb*/,
                                const Moment& /*at*/) {}
};

}  // namespace pc
