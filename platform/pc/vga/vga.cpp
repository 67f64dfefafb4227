#include "platform/pc/vga/vga.h"

#include "platform/pc/bios_data.h"
#include "platform/pc/machine.h"

namespace pc {

namespace {
constexpr int64_t kFrameHz = 70;
constexpr TimeNs kRetraceNs = 63'000;
}  // namespace

Vga::Vga(Machine& machine) : m_machine(machine), m_window(0x20000, 0) {}
Vga::~Vga() = default;

void Vga::Attach(PortBus& bus, Memory& memory) {
    m_ports = bus.Register(0x3c0, 0x3df, this);
    memory.AttachVideo(this);
}

void Vga::Reset() {
    std::fill(m_window.begin(), m_window.end(), uint8_t{0});
    m_frames = 0;
    m_frame = Frame{};
    m_frame.width = 720;
    m_frame.height = 400;
    m_frame.pixels.assign(720 * 400, 0);
    BiosSetMode(3);
    ScheduleRetrace();
}

void Vga::BiosSetMode(uint8_t mode) {
    m_mode = mode & 0x7f;
    m_machine.Mem().Raw()[kBdaVideoMode] = m_mode;
}

uint8_t Vga::BiosCurrentMode() const { return m_mode; }

platform::DisplayCombination Vga::BiosDisplayCombination() const {
    return platform::DisplayCombination{0x1a, 0x08, 0x00};
}

uint8_t Vga::ReadPort(uint16_t port) {
    if (port == 0x3da) {
        const TimeNs phase = m_machine.Now() % (kNsPerSecond / kFrameHz);
        return phase < kRetraceNs ? 0x09 : 0x00;
    }
    return 0xff;
}

void Vga::WritePort(uint16_t, uint8_t) {}

TimeNs Vga::ReadStableUntilNs(uint16_t port, TimeNs now_ns) {
    if (port != 0x3da) return now_ns;
    const TimeNs period = kNsPerSecond / kFrameHz;
    const TimeNs start = now_ns - now_ns % period;
    const TimeNs phase = now_ns - start;
    return phase < kRetraceNs ? start + kRetraceNs : start + period;
}

uint8_t Vga::ReadVideo(uint32_t linear) { return m_window[linear - kVideoWindowFirst]; }
void Vga::WriteVideo(uint32_t linear, uint8_t value) { m_window[linear - kVideoWindowFirst] = value; }

void Vga::ScheduleRetrace() {
    const TimeNs period = kNsPerSecond / kFrameHz;
    const TimeNs next = (m_machine.Now() / period + 1) * period;
    m_retrace_event = m_machine.Events().Schedule(next, [this] { OnRetrace(); });
}

void Vga::OnRetrace() {
    ++m_frames;
    m_frame.number = m_frames;
    m_frame.time_ns = m_machine.Now();
    m_machine.OnVerticalRetrace(m_frame);
    ScheduleRetrace();
}

}  // namespace pc
