// What a program's executable tells the host about the program it runs.
#pragma once

#include <cstdint>

namespace host {

struct ProgramInfo {
    const char* name;         // executable and DOS name, e.g. "tapestry"
    const char* title;        // the window title, e.g. "TAPESTRY"
    void (*main)();           // the program's main body; ends by returning or platform::Exit
    uint32_t heap_bytes = 0;  // the program's heap size (0: all conventional memory)
};

}  // namespace host
