// The keyboard and its controller (Intel 8042 on the PC/AT).
//
// Register map (IBM PC/AT technical reference, "Keyboard"; the 8042 data sheet):
//   60h read:  the output buffer, the last byte the keyboard sent (set-1 scan codes: a make code
//              on press, the make code with bit 7 set on release). Reading clears "full" but the
//              byte stays readable, so a hook and the BIOS handler after it read the same byte.
//   60h write: a command to the keyboard (answered with FAh, acknowledge).
//   64h read:  status: bit 0 output buffer full, bit 2 system flag, bit 4 keyboard not inhibited.
//   64h write: a controller command (ignored, but for FEh: pulse the reset line).
// The keyboard sends one byte about every millisecond (its serial line) once the buffer is free;
// each byte raises IRQ 1. While a key is held the keyboard repeats its make code: first after
// 500 ms, then 10.9 times a second (the AT keyboard's default typematic setting).
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>

#include "platform/pc/port_bus.h"
#include "platform/pc/scheduler.h"

namespace pc {

class Machine;

constexpr uint16_t kKbcData = 0x60;
constexpr uint16_t kKbcStatus = 0x64;

// A key as set 1 names it: its make code, and whether it sends an E0h prefix (the grey keys).
struct KeyCode {
    uint8_t make = 0;
    bool extended = false;
    friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

// Keys with their own byte sequences.
enum class SpecialKey { kPrintScreen, kPause, kCtrlBreak };

class Keyboard : public PortHandler {
public:
    static constexpr TimeNs kByteIntervalNs = 1'000'000;
    static constexpr TimeNs kTypematicDelayNs = 500'000'000;
    static constexpr TimeNs kTypematicPeriodNs = 91'743'119;  // 10.9 characters a second

    explicit Keyboard(Machine& machine);
    void Attach(PortBus& bus);
    void Reset();

    void Press(KeyCode key);
    void Release(KeyCode key);
    // Print Screen sends E0 2A E0 37 and E0 B7 E0 AA; Pause E1 1D 45 E1 9D C5; Ctrl+Break (Pause
    // with Ctrl held) E0 46 E0 C6.
    void PressSpecial(SpecialKey key);
    void ReleaseSpecial(SpecialKey key);
    // Raw bytes as the keyboard would send them.
    void Send(std::initializer_list<uint8_t> bytes);

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;
    TimeNs ReadStableUntilNs(uint16_t port, TimeNs now_ns) override;

    bool OutputFull() const { return m_full; }
    size_t Queued() const { return m_queue.size(); }

private:
    void Enqueue(uint8_t byte);
    void ScheduleDelivery(TimeNs at_ns);
    void Deliver();
    void StartRepeat(KeyCode key);
    void Repeat();

    Machine& m_machine;
    PortRange m_data_port;
    PortRange m_status_port;
    std::deque<uint8_t> m_queue;
    uint8_t m_data = 0;
    bool m_full = false;
    EventId m_delivery = kNoEvent;
    TimeNs m_next_send_ns = 0;
    KeyCode m_repeat_key;
    bool m_repeating = false;
    EventId m_repeat_event = kNoEvent;
};

}  // namespace pc
