// The FM chip's (Yamaha YM3812, OPL2) register file, timers and status at the AdLib ports; the
// synthesiser itself is not emulated.
//
// Register map (Yamaha YM3812 application manual; AdLib programming guide):
//   388h write: register index          read: status: bit 7 interrupt (a flag below is set),
//   389h write: register data                         bit 6 timer 1, bit 5 timer 2; 4-0 zero
//   389h read:  nothing (FFh); programs read it only as a delay.
// The card mirrors both ports at B+08h/B+09h.
//   02h timer 1 start count: counts up in 80 us steps, overflows after 256 - count steps
//   03h timer 2 start count: the same in 320 us steps
//   04h timer control: bit 7 resets the flags and does nothing else in that write; otherwise
//       bit 6 masks timer 1 and bit 5 timer 2 (a masked timer sets no flag), bit 0 starts timer
//       1 and bit 1 timer 2 (a start loads the count; a clear bit stops the timer).
// A timer reloads its count at every overflow. The steps are counted from the start. The
// flags are computed from elapsed time when the status is read; no event is scheduled, and
// the chip raises no interrupt line on the PC.
//
// Reads serve as delays (the chip needs about 3.3 us after an index write and 23 us after a
// data write), so the ports keep the default: a declared wait reads them one by one.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/board/port_bus.h"
#include "platform/pc/clock.h"

namespace pc {

constexpr uint16_t kFmIndexPort = 0x388;
constexpr uint16_t kFmDataPort = 0x389;

class FmTimers : public PortHandler {
public:
    static constexpr TimeNs kTimer1StepNs = 80 * kNsPerUs;
    static constexpr TimeNs kTimer2StepNs = 320 * kNsPerUs;

    explicit FmTimers(Clock& clock);
    FmTimers(const FmTimers&) = delete;
    FmTimers& operator=(const FmTimers&) = delete;

    // Registers the AdLib ports and the card's mirror at mirror_base (B+08h).
    void Attach(PortBus& bus, uint16_t mirror_base);
    void Reset();
    uint8_t Register(uint8_t index) const { return m_registers[index]; }

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

private:
    struct Timer {
        TimeNs step_ns = 0;
        uint8_t count = 0;
        bool running = false;
        bool masked = false;
        bool flag = false;
        TimeNs start_ns = 0;  // the (virtual) load of the count that runs now
    };
    void Settle(TimeNs now_ns);
    void WriteRegister(uint8_t index, uint8_t value);
    void WriteControl(uint8_t value);
    static TimeNs PeriodNs(const Timer& timer) { return (256 - timer.count) * timer.step_ns; }
    static int64_t Overflows(const Timer& timer, TimeNs at_ns);

    Clock& m_clock;
    PortRange m_ports;
    PortRange m_mirror_ports;
    std::array<uint8_t, 256> m_registers{};
    uint8_t m_index = 0;
    std::array<Timer, 2> m_timers;
    TimeNs m_settled_ns = 0;
};

}  // namespace pc
