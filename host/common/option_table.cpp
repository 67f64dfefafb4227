#include "host/common/option_table.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "host/common/options.h"
#include "host/common/sound_file.h"
#include "host/common/video_sink.h"

namespace host {

namespace {

using Kind = HostOption::Kind;
using Uses = HostOption::Uses;
using Times = HostOption::Times;
using Listed = HostOption::Listed;

// Whether the name ends in the extension, in any case (".png").
bool EndsWith(const std::string& name, const std::string& extension) {
    if (name.size() <= extension.size()) return false;
    return std::equal(
        extension.begin(), extension.end(), name.end() - extension.size(),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// A refused value: the message, and false.
bool Refuse(std::string& error, const std::string& message) {
    error = message;
    return false;
}

bool ApplyFrames(const std::string& v, HostOptions& options, std::string& error) {
    uint64_t n = 0;
    if (!ParseCount(v, n)) return Refuse(error, "--frames: '" + v + "' is not a count");
    options.frames = n;
    return true;
}

bool ApplySeconds(const std::string& v, HostOptions& options, std::string& error) {
    double s = 0;
    if (!ParseNumber(v, s))
        return Refuse(error, "--seconds: '" + v + "' is not a number of seconds");
    options.seconds = s;
    return true;
}

bool ApplyKeys(const std::string& v, HostOptions& options, std::string& error) {
    if (v.size() > 1 && v[0] == '@') {
        if (!ReadKeyScriptFile(v.substr(1), options.keys, error)) return false;
        options.key_files.push_back(v.substr(1));
        return true;
    }
    return ParseKeyScript(v, options.keys, error);
}

bool ApplyRecordKeys(const std::string& v, HostOptions& options, std::string& error) {
    if (v.empty()) return Refuse(error, "--record-keys needs a file name");
    options.record_keys_file = v;
    return true;
}

// "WHEN:FILE.ext": a moment and a file named by its format's extension (in any case).
bool ParseMomentFile(const std::string& text, const char* extension, When& when,
                     std::string& file) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || !ParseWhen(text.substr(0, colon), when) ||
        !EndsWith(text.substr(colon + 1), extension)) {
        return false;
    }
    file = text.substr(colon + 1);
    return true;
}

bool ApplyScreenshot(const std::string& v, HostOptions& options, std::string& error) {
    Screenshot shot;
    // A screenshot is a PNG, named so (in any case), as the sound file and the video are named
    // by their formats.
    if (!ParseMomentFile(v, ".png", shot.when, shot.file))
        return Refuse(error, "--screenshot: '" + v + "' is not WHEN:FILE.png");
    options.screenshots.push_back(shot);
    return true;
}

bool ApplyInspect(const std::string& v, HostOptions& options, std::string& error) {
    InspectionOutput inspection;
    if (!ParseMomentFile(v, ".json", inspection.when, inspection.file))
        return Refuse(error, "--inspect: '" + v + "' is not WHEN:FILE.json");
    options.inspections.push_back(inspection);
    return true;
}

bool ApplyWav(const std::string& v, HostOptions& options, std::string& error) {
    if (!SoundFormatForName(v))
        return Refuse(error, "--wav: '" + v + "' is not FILE.wav or FILE.flac");
    options.wav_file = v;
    return true;
}

bool ApplyVideo(const std::string& v, HostOptions& options, std::string& error) {
    if (!VideoFormatForName(v))
        return Refuse(error, "--video: '" + v + "' is not FILE.mp4 or FILE.mkv");
    options.video_file = v;
    return true;
}

bool ApplyVideoSize(const std::string& v, HostOptions& options, std::string& error) {
    if (!ParseVideoSize(v, options.video_width, options.video_height)) {
        return Refuse(error, "--video-size: '" + v +
                                 "' is not WIDTHxHEIGHT in even numbers from 64x64 to 7680x4320");
    }
    return true;
}

bool ApplySound(const std::string& v, HostOptions& options, std::string& error) {
    if (v != "sb" && v != "none")
        return Refuse(error, "--sound: '" + v + "' is neither sb nor none");
    options.machine.sound_blaster = v == "sb";
    return true;
}

bool ApplyDisplay(const std::string& v, HostOptions& options, std::string& error) {
    static constexpr struct {
        const char* name;
        pc::DisplayAdapter display;
    } kDisplays[] = {{"vga", pc::DisplayAdapter::kVga},
                     {"mcga", pc::DisplayAdapter::kMcga},
                     {"ega", pc::DisplayAdapter::kEga},
                     {"none", pc::DisplayAdapter::kNone}};
    for (const auto& display : kDisplays) {
        if (v == display.name) {
            options.machine.display = display.display;
            return true;
        }
    }
    return Refuse(error, "--display: '" + v + "' is not vga, mcga, ega or none");
}

bool ApplyHeap(const std::string& v, HostOptions& options, std::string& error) {
    uint64_t kb = 0;
    constexpr uint64_t kMaxKb = pc::kMaxHeapBytes / 1024;
    if (!ParseCount(v, kb) || kb == 0 || kb > kMaxKb) {
        return Refuse(error, "--heap: '" + v + "' is not a size from 1 to " +
                                 std::to_string(kMaxKb) + " KB (the machine's heap)");
    }
    options.machine.heap_bytes = static_cast<uint32_t>(kb * 1024);
    return true;
}

bool ApplyClock(const std::string& v, HostOptions& options, std::string& error) {
    double s = 0;
    if (!ParseNumber(v, s) || s >= 86400)
        return Refuse(error, "--clock: '" + v + "' is not a time of day in seconds (0 to 86399)");
    options.machine.clock_seconds = s;
    return true;
}

bool ApplyScale(const std::string& v, HostOptions& options, std::string& error) {
    uint64_t n = 0;
    if (!ParseCount(v, n) || n < 1 || n > 16)
        return Refuse(error, "--scale: '" + v + "' is not a scale from 1 to 16");
    options.scale = static_cast<int>(n);
    return true;
}

bool ApplySpeed(const std::string& v, HostOptions& options, std::string& error) {
    if (!ParseSpeed(v, options.speed_log2))
        return Refuse(error, "--speed: '" + v + "' is not 1/8, 1/4, 1/2, 1, 2, 4 or 8");
    return true;
}

// A flag's row sets one member to true.
template <bool HostOptions::*kMember>
bool SetFlag(const std::string&, HostOptions& options, std::string&) {
    options.*kMember = true;
    return true;
}

bool SetEms(const std::string&, HostOptions& options, std::string&) {
    options.machine.ems = true;
    return true;
}

constexpr HostOption kOptions[] = {
    {"--headless", "", "", Kind::kFlag, Uses::kAny, Times::kMany, Listed::kAlways,
     "no window and no sound device; machine time runs as fast as it can. Without --frames or "
     "--seconds the run stops 300 s of machine time after its last scripted key (after its "
     "start without --keys), with a note",
     "no window and no sound device; machine time runs as fast as the host can; without "
     "`--frames` or `--seconds` the run stops 300 s of machine time after its last scripted key",
     &SetFlag<&HostOptions::headless>},
    {"--frames", "", "N", Kind::kValue, Uses::kAny, Times::kOnce, Listed::kAlways,
     "power off after N vertical retraces",
     "power off after N vertical retraces (the run exits 0, every output written)", &ApplyFrames},
    {"--seconds", "", "S", Kind::kValue, Uses::kAny, Times::kOnce, Listed::kAlways,
     "power off after S seconds of machine time",
     "power off after S seconds of machine time from power-on (likewise)", &ApplySeconds},
    {"--keys", "", "SCRIPT", Kind::kValue, Uses::kAny, Times::kMany, Listed::kAlways,
     "scripted keys: WHEN:KEY items separated by commas; WHEN is seconds, to the nanosecond "
     "(2.5, 12.000000001), or a frame (f150); KEY is Esc, Enter, Space, Up, Down, Left, Right, "
     "Del, Ctrl, Alt, Shift, Tab, Backspace, Home, End, PgUp, PgDn, Ins, PrtSc, SysRq, Pause, "
     "CtrlBreak, Break, F1..F12, a..z, 0..9 (Escape, Return, Delete, Control and PrintScreen "
     "too, in any case), or #XX, a set-1 make code in hex (#E0XX for a grey key); a key is "
     "pressed and released 0.1 s later; +KEY only presses, -KEY only releases; an upper-case "
     "letter (P) types Shift+p. @FILE: the script in FILE, items separated by commas or lines, "
     "a line that starts with # a comment (as --record-keys writes it)",
     "scripted keys: `WHEN:KEY` items separated by commas. WHEN is seconds, to the nanosecond "
     "(`2.5`, `12.000000001`), or a frame (`f150`: when frame 150 ends; frames count from 1). "
     "KEY is `Esc Enter Space Up Down Left Right Del Ctrl Alt Shift Tab Backspace Home End "
     "PgUp PgDn Ins PrtSc SysRq Pause CtrlBreak Break F1`..`F12`, `a`..`z`, `0`..`9`, or `#XX`, "
     "a set-1 make code in hex (`#E0XX` for a grey key), pressed and released 0.1 s later; "
     "`+KEY` only presses, `-KEY` only releases; an upper-case letter (`P`) types Shift+p. The "
     "names are taken in any case and with their common other spellings (`Escape`, `Return`, "
     "`Delete`, `Control`, `PrintScreen`); an unknown name is answered with the list. "
     "`--keys @FILE` takes the script in FILE: items separated by commas or lines, a line whose "
     "first sign is `#` a comment; a file that cannot be read is refused (status 2)",
     &ApplyKeys},
    {"--record-keys", "", "FILE", Kind::kValue, Uses::kAny, Times::kOnce, Listed::kAlways,
     "every key that reaches the emulated keyboard, pressed and released, at its machine "
     "time: a script for --keys @FILE that replays the run (with the same --clock)",
     "every key that reaches the emulated keyboard, press and release, at its machine time, "
     "written as the run goes as a script for `--keys @FILE`: a replay with the same `--clock` "
     "is the same run, frame for frame and sample for sample",
     &ApplyRecordKeys},
    {"--screenshot", "", "WHEN:FILE.png", Kind::kValue, Uses::kAny, Times::kMany, Listed::kAlways,
     "the frame on the display at WHEN (repeatable)",
     "the frame on the display at WHEN (repeatable); a name that does not end in `.png` is "
     "refused (status 2)",
     &ApplyScreenshot},
    {"--inspect", "", "WHEN:FILE.json", Kind::kValue, Uses::kAny, Times::kMany, Listed::kAlways,
     "what the frame on the display at WHEN did, as JSON: its palette, video registers, "
     "writes by scan line, video memory, sound and time budget (repeatable)",
     "what the frame on the display at WHEN did, as JSON (repeatable): its palette and palette "
     "writes, the video registers, every write with its scan line, the split and the display "
     "start, the video memory, its sound and its sources, its time budget (the inspector's "
     "JSON layout)",
     &ApplyInspect},
    {"--wav", "", "FILE", Kind::kValue, Uses::kAny, Times::kOnce, Listed::kAlways,
     "the whole sound output, 48000 Hz 16-bit mono: FILE.wav (RF64 past 4 GiB) or FILE.flac",
     "the whole sound output, 48000 Hz 16-bit mono, written as the run goes: `FILE.wav` (a "
     "plain PCM WAV that every reader takes; an RF64 once it passes the 4 GiB that a WAV can "
     "hold, after 12.4 hours) or `FILE.flac`",
     &ApplyWav},
    {"--video", "", "FILE", Kind::kValue, Uses::kAny, Times::kOnce, Listed::kAlways,
     "a video of the run, every frame at its machine time with the sound: FILE.mp4 (H.264 and "
     "AAC) or FILE.mkv (lossless: H.264 of the RGB planes, and FLAC)",
     "a video of the run, written as it goes: every frame the machine finishes at its machine "
     "time, with the sound. `FILE.mp4` (H.264 and AAC, plays anywhere) or `FILE.mkv` "
     "(lossless: H.264 of the RGB planes at quantiser 0, and FLAC)",
     &ApplyVideo},
    {"--video-size", "", "WxH", Kind::kValue, Uses::kAny, Times::kOnce, Listed::kAlways,
     "the video's picture, the display's 4:3 sharp-scaled into it (default 1440x1080; even "
     "numbers)",
     "the picture of the run's videos and of Alt+F12's recordings (default `1440x1080`; even "
     "numbers from `64x64` to `7680x4320`): the display's 4:3, sharp-scaled as the window "
     "shows it, black bars around it in another shape",
     &ApplyVideoSize},
    {"--sound", "", "sb|none", Kind::kValue, Uses::kAny, Times::kOnce, Listed::kAlways,
     "a Sound Blaster (with its FM chip) or no card",
     "a Sound Blaster (with its FM chip) at 220h, or no card: the programs behave as on a PC "
     "without the card (TAPESTRY plays its sample on the PC speaker)",
     &ApplySound},
    {"--ems", "", "", Kind::kFlag, Uses::kAny, Times::kMany, Listed::kAlways,
     "an EMS driver is loaded", "", &SetEms},
    {"--display", "", "vga|mcga|ega|none", Kind::kValue, Uses::kAny, Times::kOnce, Listed::kAlways,
     "the display the BIOS reports", "the display adapter the BIOS reports", &ApplyDisplay},
    {"--heap", "", "KB", Kind::kValue, Uses::kAny, Times::kOnce, Listed::kAlways,
     "the program's heap size, at most 511 (default: the program's own)",
     "the program's heap size, at most 511 KB (default: the program's own)", &ApplyHeap},
    {"--clock", "", "SECONDS", Kind::kValue, Uses::kAny, Times::kOnce, Listed::kAlways,
     "the clock's start time after midnight, 0 to 86399 (seeds the randomness); default: the "
     "host's time of day",
     "the clock's time of day at power-on, 0 to 86399; it seeds the clock-seeded random "
     "numbers (default: the host's time of day; give it for runs that must repeat)",
     &ApplyClock},
    {"--scale", "", "N", Kind::kValue, Uses::kWindow, Times::kOnce, Listed::kAlways,
     "window scale (interactive)",
     "a window of 640N x 480N (N from 1 to 16); without it, the largest N whose window, with "
     "its title bar, fits the desktop (2 on a 1920 x 1080 desktop)",
     &ApplyScale},
    {"--fullscreen", "", "", Kind::kFlag, Uses::kWindow, Times::kMany, Listed::kAlways,
     "start in fullscreen (interactive)", "start in fullscreen (the desktop's resolution)",
     &SetFlag<&HostOptions::fullscreen>},
    {"--speed", "", "X", Kind::kValue, Uses::kWindow, Times::kOnce, Listed::kAlways,
     "the window's speed: 1/8, 1/4, 1/2, 1, 2, 4 or 8 (interactive)",
     "start at speed X: `1/8`, `1/4`, `1/2`, `1`, `2`, `4` or `8` (also `0.125`, `0.25`, "
     "`0.5`), machine time per wall time; the frames and the sound of the run stay the same",
     &ApplySpeed},
    {"--paused", "", "", Kind::kFlag, Uses::kWindow, Times::kMany, Listed::kAlways,
     "start paused on the first frame (interactive)",
     "start paused on the first frame (the program's first vertical retrace), for a screenshot "
     "or to step from the start",
     &SetFlag<&HostOptions::paused>},
    {"--close-at-end", "", "", Kind::kFlag, Uses::kAny, Times::kMany, Listed::kAlways,
     "close the window as soon as the run ends, without waiting for a key or a click "
     "(interactive; for scripts)",
     "the window closes as soon as the run ends, without showing its end screen (for scripts "
     "and tests; a headless run takes it and has nothing to close)",
     &SetFlag<&HostOptions::close_at_end>},
    {"--from-desktop", "", "", Kind::kFlag, Uses::kAny, Times::kMany, Listed::kTextFileProgram,
     "started from the desktop's entry: a FILE with Unix line ends (LF only) is listed from a "
     "copy with DOS line ends (CR LF), with a note on standard error",
     "SKIMMER started from the desktop: a file with Unix line ends is listed from a CR LF copy, "
     "with a note",
     &SetFlag<&HostOptions::from_desktop>},
    {"--help", "-h", "", Kind::kFlag, Uses::kAny, Times::kMany, Listed::kAlways, "this text",
     "what the program is, its keys and arguments, then the host options and the window's keys",
     &SetFlag<&HostOptions::help>},
    {"--version", "", "", Kind::kFlag, Uses::kAny, Times::kMany, Listed::kAlways,
     "the program's name, its package's and the version", "`tapestry (zephyria) 1.0.0`",
     &SetFlag<&HostOptions::version>},
    {"--", "", "", Kind::kEnd, Uses::kAny, Times::kMany, Listed::kAlways, "ends the host options",
     "ends the host options: what follows is the program's own", nullptr},
};

constexpr HelpItem kWindowKeys[] = {
    {"Alt+Enter", "fullscreen on and off"},
    {"F12", "a PNG screenshot in the current directory"},
    {"Alt+F12",
     "start and stop recording a video in the current directory: <program>-001.mp4, "
     "<program>-002.mp4, ..."},
    {"Alt+R",
     "start and stop recording the keys in the current directory: <program>-001.keys, ... (for "
     "--keys @FILE)"},
    {"Alt+I",
     "the inspector beside the picture, on and off: palette, video registers, the scan lines' "
     "writes, video memory, sound and the frame's time budget"},
    {"Alt+P", "pause and resume"},
    {"Alt+.", "one frame: pause, run to the next vertical retrace, show it"},
    {"Alt+-  Alt+=", "halve and double the speed (1/8 to 8; the sound keeps its pitch)"},
    {"Alt+F (held)", "fast forward, as fast as the host can, without sound"},
    {"Ctrl+Q  Alt+F4",
     "end the run at once, every output written (exit status 0, as closing the window)"},
    {"any key, a click",
     "once the run has ended: close the window, which shows the last screen until then, its "
     "title with the exit status (not with --close-at-end)"},
};

}  // namespace

std::span<const HostOption> HostOptionTable() { return kOptions; }

const HostOption* FindHostOption(const std::string& arg) {
    const auto it =
        std::find_if(std::begin(kOptions), std::end(kOptions), [&](const HostOption& option) {
            return arg == option.name || (*option.alias && arg == option.alias);
        });
    return it == std::end(kOptions) ? nullptr : &*it;
}

std::span<const HelpItem> WindowKeys() { return kWindowKeys; }

std::string HostOptionsMarkdown() {
    std::string table = "| option | what it does |\n|---|---|\n";
    for (const HostOption& option : kOptions) {
        std::string name = "`" + std::string(option.name);
        if (*option.value) name += std::string(" ") + option.value;
        name += "`";
        if (*option.alias) name = "`" + std::string(option.alias) + "`, " + name;
        // A bar inside a cell would end it: the values' alternatives are escaped.
        std::string cell;
        for (const char c : name) cell += c == '|' ? std::string("\\|") : std::string(1, c);
        table += "| " + cell + " | " + (*option.doc ? option.doc : option.help) + " |\n";
    }
    return table;
}

}  // namespace host
