// What the window tests read of a run in the window, asked for through the environment (this is
// the one place that reads the KIT_SDL_* variables):
// - KIT_SDL_FRAME_LOG=FILE: one line for every frame the machine finished ("frame NUMBER
//   TIME_NS HASH"), for every frame the window showed ("present NUMBER TIME_NS WALL_NS"), for
//   every change of the controls ("controls STATE SPEED_LOG2 MACHINE_NS WALL_NS") and at the
//   end of the run ("ended STATUS MACHINE_NS WALL_NS"). Wall times are of the host's steady
//   clock (WallNs); each line is flushed as it is written, for a test that waits on the file.
// - KIT_SDL_DUMP_FRAME=FILE.png: the last frame the window presented, written at the very end.
// - KIT_SDL_STATS: the host's figures on standard error at the end.
// Nothing of it changes what the window or the machine does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/pc/frame.h"
#include "platform/pc/time.h"

namespace host {

class TestFrameLog {
public:
    // Reads the variables; a frame log that cannot be opened is said on standard error, under
    // the program's name, and the run goes on without it.
    explicit TestFrameLog(const char* program);
    ~TestFrameLog();
    TestFrameLog(const TestFrameLog&) = delete;
    TestFrameLog& operator=(const TestFrameLog&) = delete;

    // The machine finished a frame.
    void Finished(const pc::Frame& frame);
    // The controls are in this state now ("running", "paused", "stepping", "fast-forward") at
    // this speed; a line only when either changed since the last.
    void Controls(const char* state, int speed_log2, pc::TimeNs machine_ns);
    // A frame is taken into the window: the one the next new number Shown is of.
    void Taken(const pc::Frame& frame);
    // The window shows the frame numbered `shown`; a line (and the dump's frame) only when the
    // number is new.
    void Shown(uint64_t shown);
    // The run ended with this status; the window shows `end_screen` (which the dump takes when
    // it has a picture).
    void Ended(int status, pc::TimeNs machine_ns, const pc::Frame& end_screen);

    bool WantsStats() const { return m_print_stats; }
    // Writes the frame dump, if one is asked for and a frame was presented; false (with its
    // message on standard error) when it could not be written.
    bool WriteDump() const;

private:
    const char* m_program;
    std::FILE* m_file = nullptr;
    std::string m_logged_state;
    int m_logged_speed = 0;
    std::string m_dump_file;
    pc::Frame m_taken;  // the frame taken into the window last (for the dump)
    pc::TimeNs m_taken_time_ns = 0;
    uint64_t m_noted_shown = 0;
    pc::Frame m_presented;
    bool m_print_stats = false;
};

}  // namespace host
