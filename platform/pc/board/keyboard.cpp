#include "platform/pc/board/keyboard.h"

#include "platform/pc/run_control.h"

namespace pc {

namespace {

constexpr size_t kKeyboardBufferBytes = 16;  // the keyboard's own buffer; further bytes are lost
constexpr uint8_t kAck = 0xfa;
constexpr uint8_t kStatusFull = 0x01;
constexpr uint8_t kStatusSystem = 0x04;
constexpr uint8_t kStatusNotInhibited = 0x10;
constexpr TimeNs kTypematicUnitNs = 4'170'000;  // the rate formula's 4.17 ms
constexpr TimeNs kTypematicDelayUnitNs = 250'000'000;

}  // namespace

Keyboard::Keyboard(Clock& clock, IrqLine irq1) : m_clock(clock), m_irq1(std::move(irq1)) {}

void Keyboard::Attach(PortBus& bus) {
    m_data_port = bus.Register(kKbcData, kKbcData, this);
    m_status_port = bus.Register(kKbcStatus, kKbcStatus, this);
}

void Keyboard::Reset() {
    m_queue.clear();
    m_data = 0;
    m_full = false;
    m_interface_enabled = true;
    m_scanning = true;
    m_expect = Expect::kCommand;
    m_command_byte = 0x45;
    m_clock.Cancel(m_delivery);
    m_delivery = kNoEvent;
    StopRepeat();
    m_next_send_ns = 0;
    m_typematic_delay_ns = kTypematicDelayNs;
    m_typematic_period_ns = kTypematicPeriodNs;
}

void Keyboard::Enqueue(uint8_t byte) {
    if (m_queue.size() >= kKeyboardBufferBytes) return;
    m_queue.push_back(byte);
    if (!m_full && m_delivery == kNoEvent) {
        ScheduleDelivery(std::max(m_clock.Now() + kByteIntervalNs, m_next_send_ns));
    }
}

void Keyboard::Answer(uint8_t byte) {
    m_queue.push_front(byte);
    if (!m_full && m_delivery == kNoEvent) ScheduleDelivery(m_clock.Now() + kByteIntervalNs);
}

void Keyboard::ScheduleDelivery(TimeNs at_ns) {
    m_delivery = m_clock.Schedule(at_ns, [this] { Deliver(); });
}

void Keyboard::Deliver() {
    m_delivery = kNoEvent;
    if (m_full || m_queue.empty() || !m_interface_enabled) return;
    m_data = m_queue.front();
    m_queue.pop_front();
    m_full = true;
    m_next_send_ns = m_clock.Now() + kByteIntervalNs;
    if (m_command_byte & 0x01) m_irq1.Raise();
}

void Keyboard::Send(std::initializer_list<uint8_t> bytes) {
    if (!m_scanning) return;
    for (uint8_t b : bytes) Enqueue(b);
}

void Keyboard::Press(KeyCode key) {
    if (m_observer) m_observer({KeyInput::Kind::kPress, key, SpecialKey::kPrintScreen});
    if (!m_scanning) return;
    if (key.extended) Enqueue(0xe0);
    Enqueue(key.make);
    StartRepeat(key);
}

void Keyboard::Release(KeyCode key) {
    if (m_observer) m_observer({KeyInput::Kind::kRelease, key, SpecialKey::kPrintScreen});
    if (!m_scanning) return;
    // Only the last key pressed repeats; letting go of another key leaves its repeat running.
    if (m_repeating && m_repeat_key == key) StopRepeat();
    if (key.extended) Enqueue(0xe0);
    Enqueue(static_cast<uint8_t>(key.make | 0x80));
}

void Keyboard::PressSpecial(SpecialKey key) {
    if (m_observer) m_observer({KeyInput::Kind::kPressSpecial, KeyCode{}, key});
    switch (key) {
        case SpecialKey::kPrintScreen:
            Send({0xe0, 0x2a, 0xe0, 0x37});
            break;
        case SpecialKey::kPause:
            StopRepeat();
            Send({0xe1, 0x1d, 0x45, 0xe1, 0x9d, 0xc5});
            break;
        case SpecialKey::kCtrlBreak:
            StopRepeat();
            Send({0xe0, 0x46, 0xe0, 0xc6});
            break;
        case SpecialKey::kSysRq:
            Send({0x54});
            break;
    }
}

void Keyboard::ReleaseSpecial(SpecialKey key) {
    if (m_observer) m_observer({KeyInput::Kind::kReleaseSpecial, KeyCode{}, key});
    if (key == SpecialKey::kPrintScreen) Send({0xe0, 0xb7, 0xe0, 0xaa});
    if (key == SpecialKey::kSysRq) Send({0xd4});
}

void Keyboard::StartRepeat(KeyCode key) {
    m_clock.Cancel(m_repeat_event);
    m_repeat_key = key;
    m_repeating = true;
    m_repeat_event = m_clock.Schedule(m_clock.Now() + m_typematic_delay_ns, [this] { Repeat(); });
}

void Keyboard::StopRepeat() {
    m_repeating = false;
    m_clock.Cancel(m_repeat_event);
    m_repeat_event = kNoEvent;
}

void Keyboard::Repeat() {
    m_repeat_event = kNoEvent;
    if (!m_repeating) return;
    if (m_repeat_key.extended) Enqueue(0xe0);
    Enqueue(m_repeat_key.make);
    m_repeat_event = m_clock.Schedule(m_clock.Now() + m_typematic_period_ns, [this] { Repeat(); });
}

uint8_t Keyboard::ReadPort(uint16_t port) {
    if (port == kKbcStatus) {
        return static_cast<uint8_t>((m_full ? kStatusFull : 0) | kStatusSystem |
                                    kStatusNotInhibited);
    }
    if (m_full) {
        m_full = false;
        // The next byte needs its own transfer over the serial line once the buffer is free,
        // so a hook and the handler it chains to read the same byte.
        if (!m_queue.empty() && m_delivery == kNoEvent) {
            ScheduleDelivery(m_clock.Now() + kByteIntervalNs);
        }
    }
    return m_data;
}

void Keyboard::WritePort(uint16_t port, uint8_t value) {
    if (port == kKbcStatus) {
        ControllerCommand(value);
        return;
    }
    const Expect expect = m_expect;
    m_expect = Expect::kCommand;
    switch (expect) {
        case Expect::kLedData:
            Answer(kAck);
            return;
        case Expect::kRateData:
            SetTypematic(value);
            Answer(kAck);
            return;
        case Expect::kCommandByte:
            m_command_byte = value;
            return;
        case Expect::kOutputPort:
            if (!(value & 0x01)) throw MachineRestart{};
            return;
        case Expect::kCommand:
            KeyboardCommand(value);
            return;
    }
}

void Keyboard::KeyboardCommand(uint8_t value) {
    switch (value) {
        case 0xed:
            m_expect = Expect::kLedData;
            break;
        case 0xf3:
            m_expect = Expect::kRateData;
            break;
        case 0xf4:
            m_scanning = true;
            break;
        case 0xf5:  // disable: stop scanning and go back to the default setting
        case 0xf6:
            m_scanning = value == 0xf6;
            StopRepeat();
            m_typematic_delay_ns = kTypematicDelayNs;
            m_typematic_period_ns = kTypematicPeriodNs;
            break;
        case 0xee:
            Answer(0xee);
            return;  // echo: no acknowledge
        case 0xff:
            StopRepeat();
            m_queue.clear();
            m_scanning = true;
            m_typematic_delay_ns = kTypematicDelayNs;
            m_typematic_period_ns = kTypematicPeriodNs;
            m_queue.push_back(0xaa);  // self test passed, after the acknowledge
            break;
        default:
            break;
    }
    Answer(kAck);
    if (value == 0xf2) {  // identify: the enhanced keyboard's AB 83 after the acknowledge
        m_queue.insert(m_queue.begin() + 1, {0xab, 0x83});
    }
}

void Keyboard::ControllerCommand(uint8_t value) {
    switch (value) {
        case 0x20:
            Answer(m_command_byte);
            break;
        case 0x60:
            m_expect = Expect::kCommandByte;
            break;
        case 0xaa:
            Answer(0x55);
            break;
        case 0xab:
            Answer(0x00);
            break;  // interface test passed
        case 0xad:
            m_interface_enabled = false;
            break;
        case 0xae:
            m_interface_enabled = true;
            if (!m_full && !m_queue.empty() && m_delivery == kNoEvent) {
                ScheduleDelivery(std::max(m_clock.Now(), m_next_send_ns));
            }
            break;
        case 0xd1:
            m_expect = Expect::kOutputPort;
            break;
        default:
            // F0h-FFh pulse the output port lines whose bits are 0; bit 0 is the reset line.
            if ((value & 0xf0) == 0xf0 && !(value & 0x01)) throw MachineRestart{};
            break;
    }
}

void Keyboard::SetTypematic(uint8_t value) {
    const int a = value & 0x07;
    const int b = (value >> 3) & 0x03;
    m_typematic_period_ns = (8 + a) * (TimeNs{1} << b) * kTypematicUnitNs;
    m_typematic_delay_ns = (1 + ((value >> 5) & 0x03)) * kTypematicDelayUnitNs;
}

}  // namespace pc
