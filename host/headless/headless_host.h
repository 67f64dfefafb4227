// The headless host: no window and no sound device. Machine time runs as fast as the host can;
// scripted keys go in, screenshots, a WAV of the whole sound and a video come out (the video's
// progress on standard error when that is a terminal).
#pragma once

#include <functional>
#include <string>

#include "host/common/options.h"
#include "host/common/program_info.h"
#include "platform/pc/frame.h"

namespace pc {
class Machine;
}

namespace host {

// What a test sees of a headless run besides its files: the machine before and after the run
// (to enable the trace and read it back), every frame as it ends, and the console text.
struct HeadlessObserver {
    std::function<void(pc::Machine&)> on_start;            // after power-on, before the program
    std::function<void(pc::Machine&, int status)> on_end;  // after the run
    std::function<void(const pc::Frame&)> on_frame;        // a frame ended (before the outputs)
    std::string* text = nullptr;  // when set, the console text goes here instead of stdout
};

// Runs the program to its end or to the --frames/--seconds limit; returns the exit status.
int RunHeadless(const ProgramInfo& program, const HostOptions& options);
int RunHeadless(const ProgramInfo& program, const HostOptions& options,
                const HeadlessObserver& observer);

}  // namespace host
