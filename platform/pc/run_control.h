// The ways a run ends. Program end ("ends the program", "does not return") is an exception that
// unwinds the program's code to the host, which finishes the run.
#pragma once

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

}  // namespace pc
