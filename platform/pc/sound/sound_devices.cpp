#include "platform/pc/sound/sound_devices.h"

#include "platform/pc/machine.h"
#include "platform/pc/pit8254.h"

namespace pc {

SoundDevices::SoundDevices(Machine& machine) : m_machine(machine) {}
SoundDevices::~SoundDevices() = default;

void SoundDevices::Attach(PortBus& bus) { m_port61 = bus.Register(0x61, 0x61, this); }

void SoundDevices::Reset() { m_port61_value = 0; }

void SoundDevices::Flush() {}

uint8_t SoundDevices::ReadPort(uint16_t) {
    const bool out2 = m_machine.Pit().Output(2);
    return static_cast<uint8_t>((m_port61_value & 0x0f) | (out2 ? 0x20 : 0));
}

void SoundDevices::WritePort(uint16_t, uint8_t value) {
    m_port61_value = value;
    m_machine.Pit().SetGate2((value & 1) != 0);
}

}  // namespace pc
