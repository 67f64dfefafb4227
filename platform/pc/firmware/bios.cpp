#include "platform/pc/firmware/bios.h"

#include <array>

#include "platform/pc/firmware/bios_data.h"
#include "platform/pc/processor.h"
#include "platform/pc/run_control.h"
#include "platform/pc/vga/vga_ports.h"

namespace pc {

namespace {

// US layout, set-1 make codes 00h-39h: the character without and with Shift.
constexpr std::array<char, 0x3a> kNormal = {
    0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9',  '0', '-', '=',  8,
    9,   'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p',  '[', ']', 13,   0,
    'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z',
    'x', 'c', 'v', 'b', 'n', 'm', ',', '.', '/', 0,   '*',  0,   ' '};
constexpr std::array<char, 0x3a> kShifted = {
    0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,
    0,   'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,
    'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z',
    'X', 'C', 'V', 'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};
// Keypad 47h-53h with Num Lock on (or Shift): digits and signs.
constexpr std::array<char, 13> kKeypad = {'7', '8', '9', '-', '4', '5', '6',
                                          '+', '1', '2', '3', '0', '.'};

constexpr uint8_t kShiftRight = 0x01, kShiftLeft = 0x02, kCtrl = 0x04, kAlt = 0x08;
constexpr uint8_t kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40, kInsert = 0x80;
constexpr uint16_t kNoKey = 0xffff;

uint16_t Key(uint8_t scan, uint8_t ch) { return static_cast<uint16_t>(scan << 8 | ch); }

}  // namespace

Bios::Bios(Processor& cpu) : m_cpu(cpu) {}

void Bios::Reset() {
    Memory& mem = m_cpu.Memory();
    m_e0 = false;
    m_e1 = 0;
    m_paused = false;
    m_print_screens = 0;
    // Every vector starts at an interrupt return; the hardware lines without a driver end their
    // interrupt at the controller.
    const platform::FarPtr iret{kBiosIretOffset, kBiosSegment};
    const platform::FarPtr spurious{kBiosSpuriousOffset, kBiosSegment};
    m_cpu.PlaceCode(iret, [] {});
    const platform::FarPtr spurious_slave{kBiosSpuriousSlaveOffset, kBiosSegment};
    m_cpu.PlaceCode(spurious, [this] { m_cpu.Out8(0x20, 0x20); });
    m_cpu.PlaceCode(spurious_slave, [this] {
        m_cpu.Out8(0xa0, 0x20);
        m_cpu.Out8(0x20, 0x20);
    });
    for (int v = 0; v < 256; ++v) m_cpu.WriteVector(static_cast<uint8_t>(v), iret);
    for (int v = 0x0a; v <= 0x0f; ++v) m_cpu.WriteVector(static_cast<uint8_t>(v), spurious);
    for (int v = 0x70; v <= 0x77; ++v) m_cpu.WriteVector(static_cast<uint8_t>(v), spurious_slave);
    m_cpu.WriteVector(0x67, platform::FarPtr{0, 0});

    const platform::FarPtr timer{kBiosTimerOffset, kBiosSegment};
    const platform::FarPtr keyboard{kBiosKeyboardOffset, kBiosSegment};
    const platform::FarPtr print_screen{kBiosPrintScreenOffset, kBiosSegment};
    m_cpu.PlaceCode(timer, [this] { TimerHandler(); });
    m_cpu.PlaceCode(keyboard, [this] { KeyboardHandler(); });
    m_cpu.PlaceCode(print_screen, [this] { PrintScreenHandler(); });
    m_cpu.WriteVector(0x08, timer);
    m_cpu.WriteVector(0x09, keyboard);
    m_cpu.WriteVector(0x05, print_screen);

    // The data area as the BIOS leaves it.
    for (uint32_t a = kBda; a < 0x600; ++a) mem.Raw()[a] = 0;
    mem.Write16(kBdaEquipment, 0x0021);  // colour 80 x 25, no floppies counted, 1 display
    mem.Write16(kBdaMemoryKb, 640);
    mem.Write16(kBdaKeyHead, kKeyBufferStart);
    mem.Write16(kBdaKeyTail, kKeyBufferStart);
    mem.Write16(kBdaKeyBufferStart, kKeyBufferStart);
    mem.Write16(kBdaKeyBufferEnd, kKeyBufferEnd);
    mem.Write16(kBdaCrtcPort, kCrtcIndex);
    mem.Raw()[kBdaKeyboardFlags3] = 0x10;  // an enhanced keyboard is installed
    // The time of day the clock starts at.
    const double seconds = m_cpu.Config().clock_seconds.value_or(0.0);
    const auto ticks = static_cast<uint32_t>(seconds * 1193180.0 / 65536.0) % kTicksPerDay;
    mem.Raw()[kBdaTickCount + 0] = static_cast<uint8_t>(ticks);
    mem.Raw()[kBdaTickCount + 1] = static_cast<uint8_t>(ticks >> 8);
    mem.Raw()[kBdaTickCount + 2] = static_cast<uint8_t>(ticks >> 16);
    mem.Raw()[kBdaTickCount + 3] = static_cast<uint8_t>(ticks >> 24);
}

uint32_t Bios::TickCount() {
    const uint8_t* raw = m_cpu.Memory().Raw() + kBdaTickCount;
    return raw[0] | (raw[1] << 8) | (raw[2] << 16) | (static_cast<uint32_t>(raw[3]) << 24);
}

void Bios::TimerHandler() {
    m_cpu.Advance(Costs::kBiosHandlerNs);
    uint32_t ticks = TickCount() + 1;
    if (ticks >= kTicksPerDay) {
        ticks = 0;
        m_cpu.Write8(kBdaTickOverflow, 1);
    }
    m_cpu.Write16(kBdaTickCount, static_cast<uint16_t>(ticks));
    m_cpu.Write16(kBdaTickCount + 2, static_cast<uint16_t>(ticks >> 16));
    m_cpu.SoftwareInterrupt(0x1c);
    m_cpu.Out8(0x20, 0x20);
}

void Bios::KeyboardHandler() {
    m_cpu.Advance(Costs::kBiosHandlerNs);
    const uint8_t scan = m_cpu.In8(0x60);
    const bool was_paused = m_paused;
    ProcessScanCode(scan);
    m_cpu.Out8(0x20, 0x20);
    if (m_paused && !was_paused) {
        // Pause: the handler keeps the program waiting, with interrupts on, until the next key
        // press, which ends the pause and is thrown away.
        m_cpu.WaitUntil([this] { return !m_paused; });
    }
}

void Bios::PrintScreenHandler() {
    Memory& mem = m_cpu.Memory();
    if (mem.Raw()[kPrintScreenStatus] == 1) return;  // a print is in progress (or blocked)
    mem.Raw()[kPrintScreenStatus] = 1;
    ++m_print_screens;
    // No printer is attached: the BIOS ends with its error status, FFh (a later Print Screen
    // works again; only 1 holds it off).
    mem.Raw()[kPrintScreenStatus] = 0xff;
}

void Bios::ProcessScanCode(uint8_t scan) {
    uint8_t* raw = m_cpu.Memory().Raw();
    if (m_e1 > 0) {  // the rest of the Pause sequence
        if (--m_e1 == 0) m_paused = true;
        return;
    }
    switch (scan) {
        case 0xe1:
            m_e1 = 5;
            return;
        case 0xe0:
            m_e0 = true;
            raw[kBdaKeyboardFlags3] |= 0x02;
            return;
        case 0xfa:  // the keyboard's acknowledge of a command
            raw[kBdaKeyboardFlags4] |= 0x10;
            return;
        case 0xfe:  // resend request
            raw[kBdaKeyboardFlags4] |= 0x20;
            return;
        case 0x00:
        case 0xff:  // overrun: the keyboard's buffer was full; the BIOS beeps and goes on
            return;
        default:
            break;
    }
    const bool extended = m_e0;
    m_e0 = false;
    raw[kBdaKeyboardFlags3] &= static_cast<uint8_t>(~0x02);
    const bool release = (scan & 0x80) != 0;
    const uint8_t make = scan & 0x7f;
    if (ProcessShiftKey(make, extended, release)) return;
    if (release) return;
    if (m_paused) {
        m_paused = false;
        return;
    }
    const uint8_t shift = raw[kBdaShiftState];
    if (make == 0x46 && (extended || (shift & kCtrl))) {
        CtrlBreak();
        return;
    }
    if (make == 0x37 && extended) {  // Print Screen (E0 37); with Ctrl it is a key of its own
        if (shift & kCtrl) {
            StoreKey(0x7200);
        } else {
            m_cpu.SoftwareInterrupt(0x05);
        }
        return;
    }
    if (make == 0x53 && (shift & kCtrl) && (shift & kAlt)) {
        m_cpu.Memory().Write16(kBdaResetFlag, 0x1234);
        throw MachineRestart{};
    }
    if (make == 0x52 && !(shift & (kCtrl | kAlt))) raw[kBdaShiftState] ^= kInsert;
    const uint16_t key = Translate(make, extended, raw[kBdaShiftState]);
    if (key != kNoKey) StoreKey(key);
}

bool Bios::ProcessShiftKey(uint8_t make, bool extended, bool release) {
    uint8_t* raw = m_cpu.Memory().Raw();
    uint8_t& shift = raw[kBdaShiftState];
    uint8_t& left = raw[kBdaShiftState2];      // bit 0 left Ctrl, bit 1 left Alt
    uint8_t& right = raw[kBdaKeyboardFlags3];  // bit 2 right Ctrl, bit 3 right Alt
    auto hold = [release](uint8_t& byte, uint8_t bit) {
        if (release)
            byte &= static_cast<uint8_t>(~bit);
        else
            byte |= bit;
    };
    // Ctrl and Alt count as held while either of the pair is.
    auto either = [&](uint8_t bit, bool held) {
        if (held)
            shift |= bit;
        else
            shift &= static_cast<uint8_t>(~bit);
    };
    switch (make) {
        case 0x2a:
            if (!extended) hold(shift, kShiftLeft);  // E0 2A is the grey keys' fake shift
            return true;
        case 0x36:
            if (!extended) hold(shift, kShiftRight);
            return true;
        case 0x1d:
            hold(extended ? right : left, extended ? 0x04 : 0x01);
            either(kCtrl, (left & 0x01) || (right & 0x04));
            return true;
        case 0x38:
            hold(extended ? right : left, extended ? 0x08 : 0x02);
            either(kAlt, (left & 0x02) || (right & 0x08));
            return true;
        case 0x3a:
            if (!release) shift ^= kCapsLock;
            return true;
        case 0x45:
            if (!release) shift ^= kNumLock;
            return true;
        case 0x46:
            if (extended || (shift & kCtrl)) return false;  // Ctrl-Break
            if (!release) shift ^= kScrollLock;
            return true;
        default:
            return false;
    }
}

void Bios::CtrlBreak() {
    Memory& mem = m_cpu.Memory();
    // Empty the buffer, note the break, call interrupt 1Bh, and leave 0000h in the buffer.
    mem.Write16(kBdaKeyHead, mem.Read16(kBdaKeyTail));
    mem.Raw()[kBdaBreakFlag] |= 0x80;
    m_cpu.SoftwareInterrupt(0x1b);
    StoreKey(0x0000);
}

uint16_t Bios::Translate(uint8_t make, bool extended, uint8_t shift) {
    const bool shifted = (shift & (kShiftLeft | kShiftRight)) != 0;
    const bool ctrl = (shift & kCtrl) != 0;
    const bool alt = (shift & kAlt) != 0;
    if (extended) {
        if (make == 0x1c) return Key(0xe0, ctrl ? 0x0a : 0x0d);  // keypad Enter
        if (make == 0x35) return Key(0xe0, '/');                 // keypad slash
        if (make >= 0x47 && make <= 0x53) {
            if (alt) return Key(static_cast<uint8_t>(make + 0x50), 0);
            return Key(make, 0xe0);  // the grey cursor block
        }
        return kNoKey;
    }
    if (make >= 0x3b && make <= 0x44) {  // F1-F10
        const uint8_t base = alt ? 0x68 : ctrl ? 0x5e : shifted ? 0x54 : 0x3b;
        return Key(static_cast<uint8_t>(base + make - 0x3b), 0);
    }
    if (make == 0x57 || make == 0x58) {  // F11, F12
        const uint8_t base = alt ? 0x8b : ctrl ? 0x89 : shifted ? 0x87 : 0x85;
        return Key(static_cast<uint8_t>(base + make - 0x57), 0);
    }
    if (make >= 0x47 && make <= 0x53) {  // keypad
        const bool digits = ((shift & kNumLock) != 0) != shifted;
        if (alt || ctrl) return kNoKey;
        if (make == 0x4a || make == 0x4e)
            return Key(make, static_cast<uint8_t>(kKeypad[make - 0x47]));
        if (digits) return Key(make, static_cast<uint8_t>(kKeypad[make - 0x47]));
        return Key(make, 0);
    }
    if (make >= kNormal.size()) return kNoKey;
    char ch = shifted ? kShifted[make] : kNormal[make];
    const bool letter = (kNormal[make] >= 'a' && kNormal[make] <= 'z');
    if (letter && (shift & kCapsLock)) ch = shifted ? kNormal[make] : kShifted[make];
    if (alt) {
        if (make >= 0x02 && make <= 0x0d) return Key(static_cast<uint8_t>(make + 0x76), 0);
        return letter || make == 0x39 ? Key(make, 0) : kNoKey;
    }
    if (ctrl) {
        if (letter) return Key(make, static_cast<uint8_t>(kNormal[make] - 'a' + 1));
        switch (make) {
            case 0x01:
                return Key(make, 27);
            case 0x0e:
                return Key(make, 0x7f);
            case 0x1c:
                return Key(make, 0x0a);
            case 0x1a:
                return Key(make, 0x1b);
            case 0x2b:
                return Key(make, 0x1c);
            case 0x1b:
                return Key(make, 0x1d);
            case 0x03:
                return Key(make, 0x00);
            case 0x07:
                return Key(make, 0x1e);
            case 0x0c:
                return Key(make, 0x1f);
            case 0x39:
                return Key(make, ' ');
            default:
                return kNoKey;
        }
    }
    if (ch == 0) return kNoKey;
    return Key(make, static_cast<uint8_t>(ch));
}

bool Bios::StoreKey(uint16_t key) {
    Memory& mem = m_cpu.Memory();
    const uint16_t tail = mem.Read16(kBdaKeyTail);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= mem.Read16(kBdaKeyBufferEnd)) next = mem.Read16(kBdaKeyBufferStart);
    if (next == mem.Read16(kBdaKeyHead)) return false;  // full: the BIOS beeps and drops it
    mem.Write16(kBda + tail, key);
    mem.Write16(kBdaKeyTail, next);
    return true;
}

bool Bios::KeyWaiting() {
    Memory& mem = m_cpu.Memory();
    return mem.Read16(kBdaKeyHead) != mem.Read16(kBdaKeyTail);
}

// The non-extended keyboard services give the keys of the enhanced keyboard as the old keyboard
// had them: a grey cursor key's E0h character becomes 00h, and the keypad's Enter and slash
// (stored with scan code E0h) get the scan codes of the main Enter and slash keys.
uint16_t Bios::NonExtended(uint16_t key) {
    const auto ch = static_cast<uint8_t>(key & 0xff);
    const auto scan = static_cast<uint8_t>(key >> 8);
    if (ch == 0xe0 && scan != 0) return static_cast<uint16_t>(key & 0xff00);
    if (scan == 0xe0) return static_cast<uint16_t>((ch == '/' ? 0x3500 : 0x1c00) | ch);
    return key;
}

bool Bios::KeyStatus(uint16_t& key) {
    Memory& mem = m_cpu.Memory();
    const uint16_t head = mem.Read16(kBdaKeyHead);
    if (head == mem.Read16(kBdaKeyTail)) {
        key = 0;
        return false;
    }
    key = mem.Read16(kBda + head);
    key = NonExtended(key);
    return true;
}

uint16_t Bios::ReadKey() {
    m_cpu.WaitUntil([this] { return KeyWaiting(); });
    Memory& mem = m_cpu.Memory();
    const uint16_t head = mem.Read16(kBdaKeyHead);
    uint16_t key = mem.Read16(kBda + head);
    uint16_t next = static_cast<uint16_t>(head + 2);
    if (next >= mem.Read16(kBdaKeyBufferEnd)) next = mem.Read16(kBdaKeyBufferStart);
    mem.Write16(kBdaKeyHead, next);
    return NonExtended(key);
}

}  // namespace pc
