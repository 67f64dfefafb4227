// The VGA: registers, 256 KB of planar video memory behind the A000h window and the text buffer
// at B800h, the video BIOS (interrupt 10h) and the scan-line renderer.
//
// FIXME: this is the placeholder that lets the machine run before the real adapter lands: plain
// memory, a fixed 70 Hz retrace and black frames.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/frame.h"
#include "platform/pc/memory.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/scheduler.h"
#include "platform/platform.h"

namespace pc {

class Machine;

class Vga : public PortHandler, public VideoWindow {
public:
    explicit Vga(Machine& machine);
    ~Vga() override;
    void Attach(PortBus& bus, Memory& memory);
    void Reset();  // power-on: mode 03h

    // The video BIOS, interrupt 10h.
    void BiosSetMode(uint8_t mode);
    uint8_t BiosCurrentMode() const;
    platform::DisplayCombination BiosDisplayCombination() const;

    const Frame& LastFrame() const { return m_frame; }

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;
    TimeNs ReadStableUntilNs(uint16_t port, TimeNs now_ns) override;
    uint8_t ReadVideo(uint32_t linear) override;
    void WriteVideo(uint32_t linear, uint8_t value) override;

private:
    void ScheduleRetrace();
    void OnRetrace();

    Machine& m_machine;
    PortRange m_ports;
    std::vector<uint8_t> m_window;
    uint8_t m_mode = 3;
    Frame m_frame;
    uint64_t m_frames = 0;
    EventId m_retrace_event = kNoEvent;
};

}  // namespace pc
