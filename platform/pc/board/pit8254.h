// Intel 8254 programmable interval timer: three channels counting a 1193180 Hz clock.
//
// Register map (Intel 8254 data sheet; IBM PC/AT technical reference, "System Timer"):
//   40h  channel 0 count (IRQ 0)        42h  channel 2 count (speaker, gate = port 61h bit 0)
//   41h  channel 1 count (refresh)      43h  control word: bits 7-6 channel (3 = read-back),
//        bits 5-4 access (0 latch, 1 low byte, 2 high byte, 3 low then high), bits 3-1 mode,
//        bit 0 BCD (not modelled: counts are binary; a control word that asks for BCD, and a
//        read-back that asks for the status, stop the run with a machine fault).
// Facts from the data sheet that the channels follow:
//   - A control word drives OUT low in mode 0 and high in every other mode, and stops the count.
//   - A count written is loaded on the next clock; a count of 0 means 65536.
//   - Mode 0: OUT rises N clocks after the load and stays high until a new count or control
//     word. A new count restarts the count (and drives OUT low); with two-byte access the first
//     byte already stops the count. Gate low pauses the count.
//   - Modes 1 and 5: a rising gate (re)triggers the count with the last count written; mode 1
//     drives OUT low until the count ends, mode 5 pulses OUT low for one clock when it ends.
//   - Mode 4: like mode 0 but OUT is high and pulses low for one clock when the count ends.
//   - Mode 2: OUT low for one clock at the end of every period of N clocks. Mode 3: OUT high for
//     (N + 1) / 2 clocks and low for (N - 1) / 2. Gate low forces OUT high and stops the count;
//     the rising gate reloads it. A count written while counting takes effect at the end of the
//     current period (mode 2) or half-period (mode 3).
// Channel outputs are computed from the elapsed clock when they are needed; the machine
// schedules an event only for channel 0's rising edges, which raise IRQ 0.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/board/port_bus.h"
#include "platform/pc/catch_up.h"
#include "platform/pc/clock.h"
#include "platform/pc/signals.h"

namespace pc {

constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kPitControl = 0x43;

// A control word's access (bits 5-4): which bytes of the count a read or a write takes, or a
// latch of the count.
enum class PitAccess : uint8_t { kLatch = 0, kLowByte = 1, kHighByte = 2, kLowThenHigh = 3 };
// A control word's mode (bits 3-1), as the data sheet names them; 6 and 7 are 2 and 3 again.
enum class PitMode : uint8_t {
    kInterruptOnTerminalCount = 0,
    kOneShot = 1,  // hardware retriggerable one-shot
    kRateGenerator = 2,
    kSquareWave = 3,
    kSoftwareStrobe = 4,
    kHardwareStrobe = 5,
};
// The fields of a control word.
constexpr PitAccess AccessOf(uint8_t control) { return static_cast<PitAccess>((control >> 4) & 3); }
constexpr PitMode ModeOf(uint8_t control) {
    const uint8_t mode = (control >> 1) & 7;
    return static_cast<PitMode>(mode > 5 ? mode & 3 : mode);
}

class PitChannel {
public:
    void Reset();
    // Control word for this channel (not a latch command).
    void Program(int64_t cycle, PitAccess access, PitMode mode);
    void WriteCount(int64_t cycle, uint8_t value);
    uint8_t ReadCount(int64_t cycle);
    void Latch(int64_t cycle);
    void SetGate(int64_t cycle, bool high);

    // The output during clock cycle `cycle` (cycles at or after the last change).
    bool Output(int64_t cycle) const;
    // The first cycle after `cycle` at which the output changes; -1 if it never does.
    int64_t NextEdge(int64_t cycle) const;
    // The first cycle after `cycle` at which the output rises; -1 if it never does. period: the
    // number of cycles between that edge and each rising edge after it, as long as nothing is
    // written to the channel (modes 2 and 3 counting a steady count), else 0.
    int64_t NextRisingEdge(int64_t cycle, int64_t& period) const;
    int64_t NextRisingEdge(int64_t cycle) const {
        int64_t period = 0;
        return NextRisingEdge(cycle, period);
    }

    PitMode Mode() const { return m_mode; }
    uint32_t Reload() const { return m_run.reload; }
    bool Counting() const { return m_counting; }
    bool Gate() const { return m_gate; }

private:
    // One counting run: the count and the cycle at which it was (or counts as) loaded.
    struct Run {
        uint32_t reload = 65536;
        int64_t start = 0;
    };
    void Load(int64_t cycle, uint32_t count);
    void Commit(int64_t cycle);
    const Run& RunAt(int64_t cycle) const {
        return m_pending && cycle >= m_next_from ? m_next : m_run;
    }
    bool OutputIn(const Run& run, int64_t cycle) const;
    int64_t NextEdgeIn(const Run& run, int64_t cycle) const;
    int64_t Elapsed(const Run& run, int64_t cycle) const;
    uint32_t CounterValue(int64_t cycle) const;
    bool Periodic() const {
        return m_mode == PitMode::kRateGenerator || m_mode == PitMode::kSquareWave;
    }
    bool Triggered() const {
        return m_mode == PitMode::kOneShot || m_mode == PitMode::kHardwareStrobe;
    }
    // Modes 0 and 4, which count once from a count written and pause while the gate is low.
    bool GateCounted() const {
        return m_mode == PitMode::kInterruptOnTerminalCount || m_mode == PitMode::kSoftwareStrobe;
    }

    PitAccess m_access = PitAccess::kLowThenHigh;
    PitMode m_mode = PitMode::kInterruptOnTerminalCount;
    bool m_low_next = true;  // for low-then-high access: the next byte written is the low byte
    bool m_read_low_next = true;
    uint8_t m_count_low = 0;
    uint32_t m_count_register = 65536;  // the last complete count written
    bool m_counting = false;            // a count has been loaded (modes 1 and 5: and triggered)
    bool m_armed = false;               // modes 1 and 5: a count waits for the gate's trigger
    bool m_gate = true;
    Run m_run;
    // Modes 2 and 3: a count written while counting takes over at m_next_from.
    bool m_pending = false;
    Run m_next;
    int64_t m_next_from = 0;
    // Modes 0 and 4 with the gate low: cycles counted so far when the gate fell.
    int64_t m_paused_elapsed = -1;
    bool m_latched = false;
    uint16_t m_latch = 0;
    bool m_latch_low_next = true;
};

class Pit8254 : public PortHandler {
public:
    // Channel 0's output drives irq0 (IRQ 0 on the PC); each rising edge raises it.
    Pit8254(Clock& clock, IrqLine irq0);
    void Attach(PortBus& bus);
    void Reset();  // as the BIOS leaves it: channel 0 in mode 3 with count 65536

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

    // Channel 2's gate, driven by port 61h bit 0.
    void SetGate2(bool high);
    bool Output(int channel) const;
    const PitChannel& Channel(int channel) const { return m_channels[channel]; }
    int64_t CycleNow() const;
    // Channel 2 as the system control port and the speaker see it.
    TimerChannel2& Channel2() { return m_channel2; }
    // Caught up before channel 2's output timeline changes, so that the devices following it
    // (the speaker) emit what the old timeline gave first.
    CatchUpLine& BeforeChannel2Change() { return m_before_channel2_change; }
    static TimeNs CycleTimeNs(int64_t cycle) { return CyclesToNs(cycle, kPitInputHz); }

private:
    class Channel2View final : public TimerChannel2 {
    public:
        explicit Channel2View(Pit8254& pit) : m_pit(pit) {}
        void SetGate(bool high) override;
        bool Output() const override;
        int64_t CycleNow() const override;
        bool OutputAt(int64_t cycle) const override;
        int64_t NextEdge(int64_t cycle) const override;

    private:
        Pit8254& m_pit;
    };

    void Reschedule0();
    void OnChannel0Edge();
    void Notify(int channel);

    Clock& m_clock;
    IrqLine m_irq0;
    std::array<PitChannel, 3> m_channels;
    PortRange m_ports;
    EventId m_irq_event = kNoEvent;
    int64_t m_irq_edge = 0;    // the cycle of the rising edge that m_irq_event stands for
    int64_t m_irq_period = 0;  // the cycles to the edge after it, when that is known (else 0)
    Channel2View m_channel2{*this};
    CatchUpLine m_before_channel2_change;
};

}  // namespace pc
