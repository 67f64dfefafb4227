// The host's command line. Every program executable takes host options first, then its own
// arguments; "--" ends the host options. The program sees only its own arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/common/program_info.h"
#include "host/common/video_sink.h"
#include "platform/pc/board/keyboard.h"
#include "platform/pc/machine_config.h"

namespace host {

// A moment of the run: seconds of machine time, or a frame number (the frame that ends at the
// given vertical retrace, counted from 1).
struct When {
    bool is_frame = false;
    uint64_t frame = 0;
    int64_t time_ns = 0;
};

// One scripted key action.
struct KeyAction {
    enum class Kind { kTap, kPress, kRelease };
    When when;
    Kind kind = Kind::kTap;
    std::string name;      // as written in the script
    pc::KeyCode key;       // for ordinary keys
    bool special = false;  // PrtSc or CtrlBreak
    pc::SpecialKey special_key = pc::SpecialKey::kPrintScreen;
    bool with_shift = false;  // an upper-case letter: Shift is held around the key
    bool with_ctrl = false;   // CtrlBreak: Ctrl is held around the key
};

struct Screenshot {
    When when;
    std::string file;
};

// --inspect WHEN:FILE.json: what the frame on the display at WHEN did, as JSON.
struct InspectionOutput {
    When when;
    std::string file;
};

struct HostOptions {
    bool headless = false;
    std::optional<uint64_t> frames;
    std::optional<double> seconds;
    std::vector<KeyAction> keys;
    std::vector<std::string> key_files;  // the files of --keys @FILE (inputs, not outputs)
    std::string record_keys_file;        // --record-keys FILE
    std::vector<Screenshot> screenshots;
    std::vector<InspectionOutput> inspections;
    std::string wav_file;                  // FILE.wav or FILE.flac
    std::string video_file;                // FILE.mp4 or FILE.mkv
    int video_width = kDefaultVideoWidth;  // --video-size: the pictures of the run's videos
    int video_height = kDefaultVideoHeight;
    int scale = 0;  // 0: the largest that fits
    bool fullscreen = false;
    int speed_log2 = 0;   // --speed: the window's machine runs 2^speed_log2 times as fast (1/8..8)
    bool paused = false;  // --paused: the window starts paused on the first frame
    // --close-at-end: the window closes when the run ends instead of staying on its last screen
    bool close_at_end = false;
    // --from-desktop: started from the desktop's entry (a text file argument with Unix line
    // ends is listed from a copy with DOS ones)
    bool from_desktop = false;
    bool help = false;  // --help or -h
    bool version = false;
    pc::MachineConfig machine;
};

// Parses argv; on error returns false with a one-line message in error.
bool ParseOptions(int argc, char** argv, HostOptions& options, std::string& error);
// Two outputs (screenshots, the sound file, the video) that name one file: false with a message.
bool CheckOutputNames(const HostOptions& options, std::string& error);
// Parses a --keys script; false with a message on error.
bool ParseKeyScript(const std::string& script, std::vector<KeyAction>& actions, std::string& error);
// Parses the text of a key script file (--keys @FILE, named `file` in the messages): items
// separated by commas or new lines, spaces around them and empty items left out, and a line whose
// first sign is '#' a comment. False with a message naming the line on error.
bool ParseKeyScriptText(const std::string& text, const std::string& file,
                        std::vector<KeyAction>& actions, std::string& error);
// --keys @FILE: the script in FILE (a regular file of at most 16 MiB), as ParseKeyScriptText
// takes it; false with "--keys: cannot read @FILE: reason" when it cannot be read.
bool ReadKeyScriptFile(const std::string& file, std::vector<KeyAction>& actions,
                       std::string& error);
// A moment: "f150", or seconds to the nanosecond ("2.5", "12.000000001"; further decimals round
// to the nearest nanosecond).
bool ParseWhen(const std::string& text, When& when);
// A machine time as a key script writes it, in seconds to the nanosecond: "2.5", "12",
// "0.016683013". ParseWhen reads it back to the same nanosecond.
std::string ExactSeconds(int64_t time_ns);
// The item's key as a key script writes a key input, so that the item replays that one input:
// "+Esc", "-a", "+#e05b" (a key without a name, by its set-1 make code), "+PrtSc", "+Break".
std::string KeyInputItem(const pc::KeyInput& input);
// A plain decimal number: digits with at most one point ("2.5", "10", ".5"), below 10^9.
bool ParseNumber(const std::string& text, double& value);
// A count: digits only, at most 12 of them.
bool ParseCount(const std::string& text, uint64_t& value);
// A speed of the window: 1/8, 1/4, 1/2, 1, 2, 4 or 8 (also as 0.125, 0.25, 0.5), as its log2.
bool ParseSpeed(const std::string& text, int& speed_log2);
// A video's size, WIDTHxHEIGHT: even numbers (4:2:0 pictures) from 64 x 64 to 7680 x 4320.
bool ParseVideoSize(const std::string& text, int& width, int& height);
// The key named as in a --keys script ("Esc", "Up", "F1", "a", "7", ...; the names of more
// than one letter in any case, with their common other spellings: "Escape", "Return").
bool LookUpKey(const std::string& name, KeyAction& action);
// --help: what the program is, its usage, keys and arguments, then the host's options and the
// window's keys, in lines of at most 79 columns (the options from HostOptionTable in
// option_table.h). The man pages are made from it.
std::string HelpText(const ProgramInfo& program);

}  // namespace host
