// Helpers shared by the machine's tests: a machine at a known clock, key strokes with time
// for the keyboard to send them, and a handler slot for interrupt tests.
#pragma once

#include <initializer_list>

#include "platform/pc/board/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"
#include "tests/support/keys.h"

namespace test {

inline pc::MachineConfig QuietConfig() {
    pc::MachineConfig config;
    config.clock_seconds = 0;
    return config;
}

// Cancels every event, the display's refresh included, and restarts timer channel 0 as the BIOS
// left it (mode 3, count 65536). For tests that run hours of machine time: drawing seventy
// frames a second would cost minutes of wall time there and show nothing about the timer.
inline void KeepOnlyTheTimer(pc::Machine& machine) {
    machine.Events().Clear();
    platform::Out8(0x43, 0x36);
    platform::Out8(0x40, 0);
    platform::Out8(0x40, 0);
}

// Lets machine time pass with interrupts taken, as a program's delay loop does.
inline void Wait(pc::Machine& machine, pc::TimeNs ns) { machine.RunUntil(machine.Now() + ns); }

constexpr pc::TimeNs kKeyTimeNs = 30 * pc::kNsPerMs;  // plenty for a few bytes at 1 ms each

inline void Tap(pc::Machine& machine, pc::KeyCode key) {
    machine.Keyboard().Press(key);
    Wait(machine, kKeyTimeNs);
    machine.Keyboard().Release(key);
    Wait(machine, kKeyTimeNs);
}

inline void Hold(pc::Machine& machine, pc::KeyCode key) {
    machine.Keyboard().Press(key);
    Wait(machine, kKeyTimeNs);
}

inline void LetGo(pc::Machine& machine, pc::KeyCode key) {
    machine.Keyboard().Release(key);
    Wait(machine, kKeyTimeNs);
}

// The keys the tests press, by their names in a --keys script.
using namespace test_support::keys;

// The keys in the BIOS buffer, head to tail, as stored (scan x 256 + character).
inline std::vector<uint16_t> BufferedKeys() {
    std::vector<uint16_t> keys;
    uint16_t head = platform::PeekW(0x40, 0x1a);
    const uint16_t tail = platform::PeekW(0x40, 0x1c);
    while (head != tail) {
        keys.push_back(platform::PeekW(0x40, head));
        head = static_cast<uint16_t>(head + 2);
        if (head >= 0x3e) head = 0x1e;
    }
    return keys;
}

}  // namespace test
