// The processor as the BIOS's and DOS's routines use it. They run on it as a program's own code
// does: every access takes its time and is seen on the bus, interrupts are taken on the way, and
// their handlers are code placed at far addresses with the vectors pointing at it. The machine
// gives them this and nothing more of itself.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/pc/board/memory.h"
#include "platform/pc/machine_config.h"
#include "platform/pc/time.h"
#include "platform/platform.h"

namespace pc {

class Processor {
public:
    virtual ~Processor() = default;

    // Memory as it is, for the data that the routines keep there without a bus access.
    virtual pc::Memory& Memory() = 0;
    virtual const MachineConfig& Config() const = 0;

    // Time passes by cost_ns (due events run, pending interrupts are delivered).
    virtual void Advance(TimeNs cost_ns) = 0;
    // Time passes, event to event, until done() holds, with interrupts taken meanwhile.
    virtual void WaitUntil(const std::function<bool()>& done) = 0;

    virtual void PlaceCode(platform::FarPtr address, std::function<void()> code) = 0;
    // INT n, through the vector table.
    virtual void SoftwareInterrupt(uint8_t vector) = 0;
    virtual platform::FarPtr ReadVector(uint8_t vector) = 0;
    virtual void WriteVector(uint8_t vector, platform::FarPtr address) = 0;

    // Bus accesses, each with its cost and seen by whoever traces the bus.
    virtual uint8_t In8(uint16_t port) = 0;
    virtual void Out8(uint16_t port, uint8_t value) = 0;
    virtual void Write8(uint32_t linear, uint8_t value) = 0;
    virtual void Write16(uint32_t linear, uint16_t value) = 0;
};

}  // namespace pc
