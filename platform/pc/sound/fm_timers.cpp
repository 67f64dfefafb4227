#include "platform/pc/sound/fm_timers.h"

namespace pc {

namespace {
constexpr uint8_t kTimer1Count = 0x02;
constexpr uint8_t kTimer2Count = 0x03;
constexpr uint8_t kTimerControl = 0x04;
constexpr uint8_t kResetFlags = 0x80;
constexpr uint8_t kStatusIrq = 0x80;
constexpr std::array<uint8_t, 2> kMaskBits = {0x40, 0x20};
constexpr std::array<uint8_t, 2> kStartBits = {0x01, 0x02};
constexpr std::array<uint8_t, 2> kFlagBits = {0x40, 0x20};
}  // namespace

FmTimers::FmTimers(Clock& clock) : m_clock(clock) {}

void FmTimers::Attach(PortBus& bus, uint16_t mirror_base) {
    m_ports = bus.Register(kFmIndexPort, kFmDataPort, this);
    m_mirror_ports = bus.Register(mirror_base, mirror_base + 1, this);
}

void FmTimers::Reset() {
    m_registers.fill(0);
    m_index = 0;
    m_timers = {};
    m_timers[0].step_ns = kTimer1StepNs;
    m_timers[1].step_ns = kTimer2StepNs;
    m_settled_ns = m_clock.Now();
}

int64_t FmTimers::Overflows(const Timer& timer, TimeNs at_ns) {
    if (at_ns < timer.start_ns) return 0;
    return (at_ns - timer.start_ns) / PeriodNs(timer);
}

// Sets the flags of the overflows since the last settle, with the masks that held meanwhile.
void FmTimers::Settle(TimeNs now_ns) {
    for (Timer& t : m_timers) {
        if (t.running && !t.masked && Overflows(t, now_ns) > Overflows(t, m_settled_ns)) {
            t.flag = true;
        }
    }
    m_settled_ns = now_ns;
}

uint8_t FmTimers::ReadPort(uint16_t port) {
    if (port & 1) return 0xff;
    Settle(m_clock.Now());
    uint8_t status = 0;
    for (int i = 0; i < 2; ++i) {
        if (m_timers[i].flag) status = static_cast<uint8_t>(status | kFlagBits[i] | kStatusIrq);
    }
    return status;
}

void FmTimers::WritePort(uint16_t port, uint8_t value) {
    if (port & 1) {
        WriteRegister(m_index, value);
    } else {
        m_index = value;
    }
}

void FmTimers::WriteRegister(uint8_t index, uint8_t value) {
    const TimeNs now = m_clock.Now();
    Settle(now);
    if (index == kTimerControl) {
        WriteControl(value);
        return;  // the reset write does not change the stored control bits
    }
    m_registers[index] = value;
    if (index == kTimer1Count || index == kTimer2Count) {
        Timer& t = m_timers[index - kTimer1Count];
        if (t.running) {
            // The running count finishes; the new one is loaded at the next overflow.
            const TimeNs next_ns = t.start_ns + (Overflows(t, now) + 1) * PeriodNs(t);
            t.count = value;
            t.start_ns = next_ns - PeriodNs(t);
        } else {
            t.count = value;
        }
    }
}

void FmTimers::WriteControl(uint8_t value) {
    if (value & kResetFlags) {
        for (Timer& t : m_timers) t.flag = false;
        return;
    }
    m_registers[kTimerControl] = value;
    const TimeNs now = m_clock.Now();
    for (int i = 0; i < 2; ++i) {
        Timer& t = m_timers[i];
        t.masked = (value & kMaskBits[i]) != 0;
        const bool start = (value & kStartBits[i]) != 0;
        if (start && !t.running) t.start_ns = now;
        t.running = start;
    }
}

}  // namespace pc
