// The keyboard and its controller (Intel 8042 on the PC/AT).
//
// Register map (IBM PC/AT technical reference, "Keyboard" and "Keyboard Controller"; the 8042
// data sheet):
//   60h read:  the output buffer, the last byte the keyboard (or the controller) sent. Set-1
//              scan codes: a make code on press, the make code with bit 7 set on release, E0h
//              before the grey keys. Reading clears "full" but the byte stays readable, so a
//              hook and the BIOS handler after it read the same byte.
//   60h write: a byte to the keyboard: a command (EDh LEDs, F3h typematic rate and delay, F4h
//              enable, F5h disable, EEh echo, F2h identify, FFh reset) or the data byte that
//              follows EDh or F3h; the keyboard answers FAh (acknowledge) to each. After the
//              controller command 60h the byte is the controller's command byte instead.
//   64h read:  status: bit 0 output buffer full, bit 1 input buffer full (always 0: the
//              emulated controller takes a byte at once), bit 2 system flag, bit 4 keyboard not
//              inhibited.
//   64h write: a controller command: 20h read the command byte, 60h write it, AAh self test
//              (55h), ADh disable and AEh enable the keyboard interface, D1h write the output
//              port (bit 0 low resets the processor), FEh (and the other pulse commands with
//              bit 0 clear) pulse the reset line.
// The keyboard sends one byte about every millisecond (its serial line), and only once the
// controller's buffer has been read; each byte raises IRQ 1. While a key is held the keyboard
// repeats the make code of the last key pressed: first after the typematic delay (500 ms),
// then at the typematic rate (10.9 a second), the AT keyboard's defaults; F3h changes both.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>

#include "platform/pc/board/port_bus.h"
#include "platform/pc/clock.h"
#include "platform/pc/signals.h"

namespace pc {

constexpr uint16_t kKbcData = 0x60;
constexpr uint16_t kKbcStatus = 0x64;

// A key as set 1 names it: its make code, and whether it sends an E0h prefix (the grey keys).
struct KeyCode {
    uint8_t make = 0;
    bool extended = false;
    friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

// Keys with their own byte sequences.
enum class SpecialKey { kPrintScreen, kPause, kCtrlBreak, kSysRq };

// One key input as it reaches the keyboard (Press, Release, PressSpecial, ReleaseSpecial), for
// an observer: a recording of the keys a run was given.
struct KeyInput {
    enum class Kind : uint8_t { kPress, kRelease, kPressSpecial, kReleaseSpecial };
    Kind kind = Kind::kPress;
    KeyCode key;  // kPress and kRelease
    SpecialKey special = SpecialKey::kPrintScreen;
};

class Keyboard : public PortHandler {
public:
    static constexpr TimeNs kByteIntervalNs = 1'000'000;
    static constexpr TimeNs kTypematicDelayNs = 500'000'000;
    // (8 + 3) x 2 x 4.17 ms: 10.9 characters a second, the setting 2Bh of command F3h.
    static constexpr TimeNs kTypematicPeriodNs = 91'740'000;

    // Each byte the controller offers raises irq1 (IRQ 1 on the PC) while the command byte
    // enables the interrupt.
    Keyboard(Clock& clock, IrqLine irq1);
    void Attach(PortBus& bus);
    void Reset();

    void Press(KeyCode key);
    void Release(KeyCode key);
    // Print Screen sends E0 2A E0 37 and, on release, E0 B7 E0 AA; Pause E1 1D 45 E1 9D C5 (no
    // release); Ctrl+Break, which is Pause while Ctrl is held, E0 46 E0 C6 (no release); SysRq,
    // which is Print Screen while Alt is held, 54h and, on release, D4h. The caller holds Ctrl
    // around kCtrlBreak and Alt around kSysRq as a typist does.
    void PressSpecial(SpecialKey key);
    void ReleaseSpecial(SpecialKey key);
    // Raw bytes as the keyboard would send them (for tests; an observer is not told of them).
    void Send(std::initializer_list<uint8_t> bytes);
    // Told of every key input above as it comes, before the keyboard acts on it (none: {}).
    void SetInputObserver(std::function<void(const KeyInput&)> observer) {
        m_observer = std::move(observer);
    }

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

    bool OutputFull() const { return m_full; }
    size_t Queued() const { return m_queue.size(); }
    TimeNs TypematicDelayNs() const { return m_typematic_delay_ns; }
    TimeNs TypematicPeriodNs() const { return m_typematic_period_ns; }

private:
    enum class Expect : uint8_t { kCommand, kLedData, kRateData, kCommandByte, kOutputPort };

    void Enqueue(uint8_t byte);
    // A byte from the controller itself: it goes ahead of what the keyboard still holds.
    void Answer(uint8_t byte);
    void ScheduleDelivery(TimeNs at_ns);
    void Deliver();
    void StartRepeat(KeyCode key);
    void StopRepeat();
    void Repeat();
    void KeyboardCommand(uint8_t value);
    void ControllerCommand(uint8_t value);
    void SetTypematic(uint8_t value);

    Clock& m_clock;
    IrqLine m_irq1;
    PortRange m_data_port;
    PortRange m_status_port;
    std::deque<uint8_t> m_queue;
    uint8_t m_data = 0;
    bool m_full = false;
    bool m_interface_enabled = true;  // ADh/AEh
    bool m_scanning = true;           // F5h/F4h
    Expect m_expect = Expect::kCommand;
    uint8_t m_command_byte = 0x45;  // interrupt on, system flag, translation
    EventId m_delivery = kNoEvent;
    TimeNs m_next_send_ns = 0;
    TimeNs m_typematic_delay_ns = kTypematicDelayNs;
    TimeNs m_typematic_period_ns = kTypematicPeriodNs;
    KeyCode m_repeat_key;
    bool m_repeating = false;
    EventId m_repeat_event = kNoEvent;
    std::function<void(const KeyInput&)> m_observer;
};

}  // namespace pc
