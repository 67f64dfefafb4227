/*
 * Carries key bytes from Press, Release and Send through m_queue to the one-byte output register
 * m_data. Deliver moves one byte there and raises IRQ 1; the next waits until ReadPort has emptied
 * the register, so a program that stops reading stalls the queue. At most one delivery is
 * scheduled at a time, its id in m_delivery, and Repeat feeds the same queue while a key is held.
 */
#include "platform/pc/keyboard.h"

#include "platform/pc/machine.h"

namespace pc {

namespace {
constexpr size_t kKeyboardBufferBytes = 16;  // the keyboard's own buffer; further bytes are lost
}

Keyboard::Keyboard(Machine& machine) : m_machine(machine) {}

void Keyboard::Attach(PortBus& bus) {
    m_data_port = bus.Register(kKbcData, kKbcData, this);
    m_status_port = bus.Register(kKbcStatus, kKbcStatus, this);
}

void Keyboard::Reset() {
    m_queue.clear();
    m_data = 0;
    m_full = false;
    m_machine.Events().Cancel(m_delivery);
    m_delivery = kNoEvent;
    m_machine.Events().Cancel(m_repeat_event);
    m_repeat_event = kNoEvent;
    m_repeating = false;
    m_next_send_ns = 0;
}

void Keyboard::Enqueue(uint8_t byte) {
    if (m_queue.size() >= kKeyboardBufferBytes) return;
    m_queue.push_back(byte);
    // With the register full, it is ReadPort that schedules the next delivery.
    if (!m_full && m_delivery == kNoEvent) {
        ScheduleDelivery(std::max(m_machine.Now() + kByteIntervalNs, m_next_send_ns));
    }
}

void Keyboard::ScheduleDelivery(TimeNs at_ns) {
    m_delivery = m_machine.Events().Schedule(at_ns, [this] { Deliver(); });
}

void Keyboard::Deliver() {
    m_delivery = kNoEvent;
    if (m_full || m_queue.empty()) return;
    m_data = m_queue.front();
    m_queue.pop_front();
    m_full = true;
    m_next_send_ns = m_machine.Now() + kByteIntervalNs;
    m_machine.Pics().Request(1);
}

void Keyboard::Send(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Enqueue(b);
}

void Keyboard::Press(KeyCode key) {
    if (key.extended) Enqueue(0xe0);
    Enqueue(key.make);
    StartRepeat(key);
}

void Keyboard::Release(KeyCode key) {
    // Only the key pressed last repeats, so letting go of an earlier one leaves the repeat
    // running.
    if (m_repeating && m_repeat_key == key) {
        m_repeating = false;
        m_machine.Events().Cancel(m_repeat_event);
        m_repeat_event = kNoEvent;
    }
    if (key.extended) Enqueue(0xe0);
    Enqueue(static_cast<uint8_t>(key.make | 0x80));
}

void Keyboard::PressSpecial(SpecialKey key) {
    switch (key) {
        case SpecialKey::kPrintScreen: Send({0xe0, 0x2a, 0xe0, 0x37}); break;
        // Pause and Ctrl+Break send their release codes here already, so ReleaseSpecial has
        // nothing for them.
        case SpecialKey::kPause: Send({0xe1, 0x1d, 0x45, 0xe1, 0x9d, 0xc5}); break;
        case SpecialKey::kCtrlBreak: Send({0xe0, 0x46, 0xe0, 0xc6}); break;
    }
}

void Keyboard::ReleaseSpecial(SpecialKey key) {
    if (key == SpecialKey::kPrintScreen) Send({0xe0, 0xb7, 0xe0, 0xaa});
}

void Keyboard::StartRepeat(KeyCode key) {
    m_machine.Events().Cancel(m_repeat_event);
    m_repeat_key = key;
    m_repeating = true;
    m_repeat_event = m_machine.Events().Schedule(m_machine.Now() + kTypematicDelayNs, [this] { Repeat(); });
}

void Keyboard::Repeat() {
    m_repeat_event = kNoEvent;
    if (!m_repeating) return;
    if (m_repeat_key.extended) Enqueue(0xe0);
    Enqueue(m_repeat_key.make);
    m_repeat_event = m_machine.Events().Schedule(m_machine.Now() + kTypematicPeriodNs, [this] { Repeat(); });
}

uint8_t Keyboard::ReadPort(uint16_t port) {
    if (port == kKbcStatus) return static_cast<uint8_t>((m_full ? 0x01 : 0x00) | 0x14);
    if (m_full) {
        m_full = false;
        if (!m_queue.empty() && m_delivery == kNoEvent) {
            // If a byte was delivered at 6 ms, reading it at 6.2 ms brings the next at 7 ms;
            // reading it at 9 ms brings the next at once.
            ScheduleDelivery(std::max(m_machine.Now(), m_next_send_ns));
        }
    }
    return m_data;
}

void Keyboard::WritePort(uint16_t port, uint8_t value) {
    if (port == kKbcStatus) {
        if (value == 0xfe) throw MachineRestart{};
        return;
    }
    (void)value;
    // The answer queues behind waiting scan codes and raises IRQ 1 as they do.
    Enqueue(0xfa);  // every keyboard command is acknowledged
}

// Without an access by the program, the ports change only in Deliver, which is a scheduled event,
// and a poll loop is never moved past the next event.
TimeNs Keyboard::ReadStableUntilNs(uint16_t, TimeNs) { return kNever; }

}  // namespace pc
