// A bench for device tests that need no machine: a clock and a port bus, with port accesses
// that cost what the machine charges (one ISA cycle each, the due events run first) and IRQ
// lines that count their edges.
#pragma once

#include <cstdint>

#include "platform/pc/board/port_bus.h"
#include "platform/pc/clock.h"
#include "platform/pc/signals.h"
#include "platform/pc/time.h"

namespace test {

class DeviceBench {
public:
    pc::TimeNs Now() const { return clock.Now(); }
    void RunUntil(pc::TimeNs at_ns) { clock.RunUntil(at_ns); }
    uint8_t In8(uint16_t port) {
        Spend();
        return bus.Read(port);
    }
    void Out8(uint16_t port, uint8_t value) {
        Spend();
        bus.Write(port, value);
    }
    // Reads a port so that the read happens exactly at at_ns.
    uint8_t InAt(uint16_t port, pc::TimeNs at_ns) {
        RunUntil(at_ns - pc::Costs::kPortAccessNs);
        return In8(port);
    }
    // A line whose edges add to `edges`.
    static pc::IrqLine CountingLine(int& edges) {
        return pc::IrqLine([&edges] { ++edges; });
    }

    pc::Clock clock;
    pc::PortBus bus;

private:
    void Spend() { RunUntil(Now() + pc::Costs::kPortAccessNs); }
};

}  // namespace test
