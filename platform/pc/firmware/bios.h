// The system BIOS: the vector table and data area as it leaves them at boot, and its interrupt
// routines for the timer tick (08h), the keyboard (09h) and Print Screen (05h), with the
// keyboard service (16h). The video service (10h) belongs to the VGA's BIOS (vga/).
//
// Facts: IBM PC/AT technical reference, "BIOS listing"; the BIOS data area layout of
// Ralf Brown's interrupt list (MEMORY.LST). Keyboard buffer entries are scan code x 256 +
// character; grey keys of the enhanced keyboard carry E0h as their character, which the
// non-enhanced services (16h AH = 00h/01h) give as 00h.
#pragma once

#include <cstdint>

namespace pc {

class Processor;

class Bios {
public:
    explicit Bios(Processor& cpu);
    void Reset();  // power-on self test: vectors, data area, handlers

    // Interrupt 16h AH = 01h: true when a key waits; key gets AX.
    bool KeyStatus(uint16_t& key);
    // Interrupt 16h AH = 00h: waits for a key and takes it out of the buffer.
    uint16_t ReadKey();
    // Puts a key into the buffer as the keyboard handler does; false when the buffer is full.
    bool StoreKey(uint16_t key);
    bool KeyWaiting();

    uint32_t TickCount();
    uint64_t PrintScreenCount() const { return m_print_screens; }
    bool Paused() const { return m_paused; }

private:
    void TimerHandler();
    void KeyboardHandler();
    void PrintScreenHandler();
    void ProcessScanCode(uint8_t scan);
    // Shift, Ctrl, Alt and the lock keys: true when scan was one of them.
    bool ProcessShiftKey(uint8_t make, bool extended, bool release);
    void CtrlBreak();
    static uint16_t NonExtended(uint16_t key);
    uint16_t Translate(uint8_t make, bool extended, uint8_t shift);

    Processor& m_cpu;
    bool m_e0 = false;
    int m_e1 = 0;  // bytes of the Pause sequence still to come
    bool m_paused = false;
    uint64_t m_print_screens = 0;
};

}  // namespace pc
