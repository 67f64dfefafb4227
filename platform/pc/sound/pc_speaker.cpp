#include "platform/pc/sound/pc_speaker.h"

#include <limits>

namespace pc {

namespace {
constexpr uint8_t kGate2 = 0x01;
constexpr uint8_t kSpeakerData = 0x02;
constexpr uint8_t kRefreshToggle = 0x10;
constexpr uint8_t kChannel2Output = 0x20;
constexpr int64_t kRefreshCycles = 18;  // channel 1's count as the BIOS sets it

// The first nanosecond at which the timer has completed `cycle` clocks.
TimeNs EdgeTimeNs(int64_t cycle) {
    if (cycle >= 0 && cycle <= (std::numeric_limits<int64_t>::max() - kPitInputHz) / kNsPerSecond) {
        return (cycle * kNsPerSecond + kPitInputHz - 1) / kPitInputHz;
    }
    return static_cast<TimeNs>((static_cast<Int128>(cycle) * kNsPerSecond + kPitInputHz - 1) /
                               kPitInputHz);
}
}  // namespace

PcSpeaker::PcSpeaker(Clock& clock, TimerChannel2& timer, std::function<void(TimeNs, bool)> line_out)
    : m_clock(clock), m_timer(timer), m_line_out(std::move(line_out)) {}

void PcSpeaker::Attach(PortBus& bus) {
    m_port = bus.Register(kSystemControlPort, kSystemControlPort, this);
}

void PcSpeaker::Reset() {
    m_synced_ns = m_clock.Now();
    m_control = 0;
    m_line = false;
    m_timer.SetGate(false);
}

void PcSpeaker::CatchUpTo(TimeNs now_ns) {
    if (now_ns < m_synced_ns) return;
    const bool data = (m_control & kSpeakerData) != 0;
    int64_t cycle = NsToCycles(m_synced_ns, kPitInputHz);
    // A change made at m_synced_ns (a control word, a count, port 61h) shows at once.
    const bool level = data && m_timer.OutputAt(cycle);
    if (level != m_line) {
        m_line = level;
        m_line_out(m_synced_ns, level);
    }
    while (data) {
        const int64_t edge = m_timer.NextEdge(cycle);
        if (edge < 0) break;
        const TimeNs edge_ns = EdgeTimeNs(edge);
        if (edge_ns > now_ns) break;
        const bool out = m_timer.OutputAt(edge);
        if (out != m_line) {
            m_line = out;
            m_line_out(edge_ns, out);
        }
        cycle = edge;
    }
    m_synced_ns = now_ns;
}

uint8_t PcSpeaker::ReadPort(uint16_t) {
    const int64_t cycle = m_timer.CycleNow();
    uint8_t value = m_control & 0x0f;
    if ((cycle / kRefreshCycles) & 1) value |= kRefreshToggle;
    if (m_timer.Output()) value |= kChannel2Output;
    return value;
}

void PcSpeaker::WritePort(uint16_t, uint8_t value) {
    CatchUpTo(m_clock.Now());
    m_control = value;
    m_timer.SetGate((value & kGate2) != 0);
    CatchUpTo(m_clock.Now());
}

}  // namespace pc
