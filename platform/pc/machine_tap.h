// What the machine tells an observer (the host's inspector) as it runs: the VGA's register and
// palette writes (VgaTap), each interrupt it delivers, each declared wait a program begins, and
// each change of a sound source's level (SoundLevelTap: while the host takes the sound). An
// observer only looks: it is told after the fact, and the machine's times, state and outputs are
// the same with one as without (Machine::SetTap).
#pragma once

#include <cstdint>

#include "platform/pc/sound/audio_out.h"
#include "platform/pc/sound/mixer.h"
#include "platform/pc/time.h"
#include "platform/pc/vga/vga_tap.h"

namespace pc {

class MachineTap : public VgaTap, public SoundLevelTap {
public:
    // What a declared wait reads (platform.h, "Waits").
    enum class WaitKind : uint8_t {
        kPort,        // WaitIn8: `where` is the port
        kMemory,      // WaitPeekW: `where` is the linear address of the word
        kKeyService,  // BiosWaitKeyStatus, DosWaitInputStatus
    };

    // An interrupt on line irq (0 to 15) is taken at time_ns.
    virtual void OnInterrupt(int /*irq*/, TimeNs /*time_ns*/) {}
    // A declared wait begins at time_ns (before its first read).
    virtual void OnWaitBegin(WaitKind /*kind*/, uint32_t /*where*/, TimeNs /*time_ns*/) {}
};

}  // namespace pc
