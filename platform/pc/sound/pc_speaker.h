// The PC speaker and the system control port 61h.
//
// Register map (IBM PC/AT technical reference, "System Timer" and "Speaker"; 8254 data sheet):
//   61h write: bit 0 gate of timer channel 2, bit 1 speaker data (channel 2's output reaches
//              the speaker only while it is set), bits 2-3 parity check enables (kept, unused).
//   61h read:  bits 0-3 as written, bit 4 the refresh request toggle (flips every 15 us, with
//              timer channel 1's count of 18), bit 5 timer channel 2's output, bits 6-7 zero
//              (no parity errors).
// The speaker line is channel 2's output AND bit 1: a one-bit signal whose edges are computed
// exactly from the timer's timeline. The timer calls SyncTo before channel 2's timeline changes
// (Pit8254::SetChannel2Observer, wired by the machine), so every edge is emitted at its own time,
// however long ago it was.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/pc/board/pit8254.h"
#include "platform/pc/board/port_bus.h"
#include "platform/pc/clock.h"

namespace pc {

constexpr uint16_t kSystemControlPort = 0x61;

class PcSpeaker : public PortHandler {
public:
    // line_out receives every change of the speaker line, in time order.
    PcSpeaker(Clock& clock, TimerChannel2 timer, std::function<void(TimeNs, bool)> line_out);
    PcSpeaker(const PcSpeaker&) = delete;
    PcSpeaker& operator=(const PcSpeaker&) = delete;

    void Attach(PortBus& bus);
    void Reset();
    // Emits the line's edges up to now_ns from channel 2's current timeline.
    void SyncTo(TimeNs now_ns);
    bool Line() const { return m_line; }
    // Port 61h as last written: bit 0 gates timer channel 2, bit 1 lets it reach the speaker.
    uint8_t Control() const { return m_control; }

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

private:
    Clock& m_clock;
    TimerChannel2 m_timer;
    std::function<void(TimeNs, bool)> m_line_out;
    PortRange m_port;
    uint8_t m_control = 0;
    bool m_line = false;
    TimeNs m_synced_ns = 0;
};

}  // namespace pc
