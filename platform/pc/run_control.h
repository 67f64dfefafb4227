// The ways a run ends. Program end ("ends the program", "does not return") is an exception that
// unwinds the program's code to the host, which finishes the run.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pc {

// The program ended with an exit code (normal end, a runtime error, DOS's break handling).
struct ProgramExit {
    int code = 0;
};

// The host powered the machine off: the requested frames or seconds have run, or the window
// was closed.
struct PowerOff {};

// Ctrl-Alt-Del restarted the machine; the run cannot go on with the program.
struct MachineRestart {};

// The emulated machine cannot go on: a jump to an address with no code, a wait for an event
// that can never come. The message says what happened.
class MachineFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A number as a machine fault names it: `digits` lower-case hex digits and an h ("3f8h").
inline std::string HexName(uint32_t value, int digits) {
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = 0; i < digits; ++i) {
        text[static_cast<size_t>(digits - 1 - i)] = "0123456789abcdef"[(value >> (4 * i)) & 15];
    }
    return text + "h";
}

}  // namespace pc
