// The sound hardware: the system control port 61h with the speaker on timer channel 2, the
// Sound Blaster DSP at 220h (IRQ 7, DMA 1), the DMA controller, the FM chip's status and timers
// at 388h, and the mixer that turns their output into 48 000 Hz 16-bit mono for the host.
//
// FIXME: this is the placeholder that lets the machine run before the sound devices land: only
// port 61h's gate bit reaches the timer; no card answers.
#pragma once

#include <cstdint>

#include "platform/pc/port_bus.h"

namespace pc {

class Machine;

class SoundDevices : public PortHandler {
public:
    explicit SoundDevices(Machine& machine);
    ~SoundDevices() override;
    void Attach(PortBus& bus);
    void Reset();
    // Renders the mixer's output up to the current time and hands it to the host.
    void Flush();

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

private:
    Machine& m_machine;
    PortRange m_port61;
    uint8_t m_port61_value = 0;
};

}  // namespace pc
