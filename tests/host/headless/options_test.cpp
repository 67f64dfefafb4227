// The host's command line: host options first, "--" ends them, the program's own arguments
// after; key scripts; one-line errors.
#include "host/common/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/headless/parse_options.h"

namespace {

using host_test::Parse;
using host_test::Parsed;

TEST(HostOptions, EveryOptionIsTakenAndTheRestGoesToTheProgram) {
    const Parsed p =
        Parse({"--headless", "--frames",     "150",       "--seconds",    "2.5",       "--keys",
               "1:Esc",      "--screenshot", "f10:a.png", "--screenshot", "1.5:b.png", "--wav",
               "s.wav",      "--sound",      "none",      "--ems",        "--display", "mcga",
               "--heap",     "200",          "--clock",   "3600",         "LISTE.TXT", "--frames"});
    ASSERT_TRUE(p.ok) << p.error;
    const host::HostOptions& o = p.options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 150u);
    EXPECT_EQ(o.seconds, 2.5);
    ASSERT_EQ(o.keys.size(), 1u);
    ASSERT_EQ(o.screenshots.size(), 2u);
    EXPECT_TRUE(o.screenshots[0].when.is_frame);
    EXPECT_EQ(o.screenshots[0].when.frame, 10u);
    EXPECT_EQ(o.screenshots[1].when.time_ns, 1'500'000'000);
    EXPECT_EQ(o.screenshots[1].file, "b.png");
    EXPECT_EQ(o.wav_file, "s.wav");
    EXPECT_FALSE(o.machine.sound_blaster);
    EXPECT_TRUE(o.machine.ems);
    EXPECT_EQ(o.machine.display, pc::DisplayAdapter::kMcga);
    EXPECT_EQ(o.machine.heap_bytes, 200u * 1024);
    EXPECT_EQ(o.machine.clock_seconds, 3600.0);
    EXPECT_EQ(o.machine.args, (std::vector<std::string>{"LISTE.TXT", "--frames"}));
}

TEST(HostOptions, DoubleDashEndsTheHostOptions) {
    const Parsed p = Parse({"--headless", "--", "--seconds", "x"});
    ASSERT_TRUE(p.ok);
    EXPECT_FALSE(p.options.seconds.has_value());
    EXPECT_EQ(p.options.machine.args, (std::vector<std::string>{"--seconds", "x"}));
    EXPECT_TRUE(Parse({}).ok);
}

TEST(HostOptions, BadOptionsGiveOneLineErrors) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--frames"},
        {"--frames", "-1"},
        {"--frames", "1e3"},
        {"--seconds", "abc"},
        {"--seconds", "0x10"},
        {"--seconds", "1..2"},
        {"--seconds", "nan"},
        {"--keys", "Esc"},
        {"--keys", "x:Esc"},
        {"--keys", "1:Nope"},
        {"--keys", "1:Esc,"},
        {"--keys", "f:Esc"},
        {"--screenshot", "a.png"},
        {"--screenshot", "1:"},
        {"--sound", "gus"},
        {"--display", "cga"},
        {"--heap", "0"},
        {"--heap", "512"},
        {"--clock", "86400"},
        {"--clock", "-5"},
        {"--headless=1"},
        {"--keys", "f0:Space"},
        {"--screenshot", "f0:a.png"},
        {"--wav", ""},
        {"--wav", "sound"},
        {"--wav", "a.mp3"},
        {"--keys", "1:Esc\n2:Up"},
        {"--bogus\r\n"},
        {"--screenshot", "1:a.png", "--screenshot", "2:a.png"},
    };
    for (const auto& args : bad) {
        const Parsed p = Parse(args);
        EXPECT_FALSE(p.ok) << args[0];
        EXPECT_FALSE(p.error.empty()) << args[0];
        EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
    }
}

// An option of one value given twice would leave the first without a word: refused, naming it.
// The options that gather (--keys, --screenshot) take each of theirs; a flag given twice is the
// flag.
TEST(HostOptions, AnOptionOfOneValueGivenTwiceIsRefused) {
    const std::vector<std::vector<std::string>> twice = {
        {"--frames", "1", "--frames", "2"},
        {"--seconds", "1", "--headless", "--seconds", "1"},
        {"--wav", "a.wav", "--wav", "b.wav"},
        {"--video", "a.mkv", "--video", "b.mp4"},
        {"--video-size", "64x64", "--video-size", "128x96"},
        {"--sound", "sb", "--sound", "none"},
        {"--display", "vga", "--display", "ega"},
        {"--heap", "100", "--heap", "200"},
        {"--clock", "0", "--clock", "0"},
        {"--scale", "1", "--scale", "2"},
        {"--speed", "2", "--speed", "1"},
    };
    for (const auto& args : twice) {
        const Parsed p = Parse(args);
        EXPECT_FALSE(p.ok) << args[0];
        EXPECT_EQ(p.error, args[0] + " is given twice (it takes one value)");
    }
    const Parsed gathered = Parse({"--keys", "1:a", "--keys", "2:b", "--screenshot", "1:a.png",
                                   "--screenshot", "2:b.png", "--ems", "--ems"});
    ASSERT_TRUE(gathered.ok) << gathered.error;
    EXPECT_EQ(gathered.options.keys.size(), 2u);
    EXPECT_EQ(gathered.options.screenshots.size(), 2u);
}

// The options of a window have nothing to act on in a headless run: refused there, whichever
// comes first, and taken without --headless.
TEST(HostOptions, AWindowOptionInAHeadlessRunIsRefused) {
    const std::vector<std::vector<std::string>> window = {
        {"--paused"}, {"--speed", "2"}, {"--scale", "3"}, {"--fullscreen"}};
    for (const auto& options : window) {
        EXPECT_TRUE(Parse(options).ok) << options[0];
        for (const bool headless_first : {true, false}) {
            std::vector<std::string> args = options;
            args.insert(headless_first ? args.begin() : args.end(), "--headless");
            const Parsed p = Parse(args);
            EXPECT_FALSE(p.ok) << options[0];
            EXPECT_EQ(p.error, options[0] + " is for a window; a headless run has none");
        }
    }
}

// The machine has 511 KB for the heap: that much is taken, one more is refused with the limit.
TEST(HostOptions, HeapIsRefusedBeyondWhatTheMachineHas) {
    EXPECT_EQ(Parse({"--heap", "511"}).options.machine.heap_bytes, 511u * 1024);
    const Parsed p = Parse({"--heap", "600"});
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find("1 to 511 KB"), std::string::npos) << p.error;
}

// The sound file's format is its name's: .wav or .flac, in any case.
TEST(HostOptions, TheSoundFileIsAWavOrAFlacByItsName) {
    for (const char* name : {"s.wav", "S.WAV", "dir/s.flac", "s.FLAC"}) {
        const Parsed p = Parse({"--wav", name});
        EXPECT_TRUE(p.ok) << name << ": " << p.error;
        EXPECT_EQ(p.options.wav_file, name);
    }
    EXPECT_EQ(Parse({"--wav", "x.mp3"}).error, "--wav: 'x.mp3' is not FILE.wav or FILE.flac");
}

TEST(HostOptions, KeyScriptNamesTimesFramesAndPressKinds) {
    std::vector<host::KeyAction> actions;
    std::string error;
    ASSERT_TRUE(host::ParseKeyScript(
        "2.5:Esc,f150:P,3:+Ctrl,4:-Ctrl,5:Down,6:PrtSc,7:CtrlBreak,8:F12,9:0", actions, error))
        << error;
    ASSERT_EQ(actions.size(), 9u);
    EXPECT_EQ(actions[0].when.time_ns, 2'500'000'000);
    EXPECT_EQ(actions[0].key, (pc::KeyCode{0x01, false}));
    EXPECT_EQ(actions[0].kind, host::KeyAction::Kind::kTap);
    EXPECT_TRUE(actions[1].when.is_frame);
    EXPECT_EQ(actions[1].when.frame, 150u);
    EXPECT_EQ(actions[1].key, (pc::KeyCode{0x19, false}));
    EXPECT_TRUE(actions[1].with_shift);
    EXPECT_EQ(actions[2].kind, host::KeyAction::Kind::kPress);
    EXPECT_EQ(actions[3].kind, host::KeyAction::Kind::kRelease);
    EXPECT_EQ(actions[3].key, (pc::KeyCode{0x1d, false}));
    EXPECT_EQ(actions[4].key, (pc::KeyCode{0x50, true})) << "the grey arrow, with its E0h";
    EXPECT_TRUE(actions[5].special);
    EXPECT_EQ(actions[5].special_key, pc::SpecialKey::kPrintScreen);
    EXPECT_TRUE(actions[6].with_ctrl);
    EXPECT_EQ(actions[7].key, (pc::KeyCode{0x58, false}));
    EXPECT_EQ(actions[8].key, (pc::KeyCode{0x0b, false}));
}

// --help: the program's own description first, then every host option and the window's keys,
// in lines of at most 79 columns; --from-desktop only for a program that lists a text file.
TEST(HostOptions, HelpDescribesTheProgramThenListsEveryHostOption) {
    static constexpr host::HelpItem kKeys[] = {{"Escape", "ends it"}};
    static constexpr host::HelpItem kArguments[] = {{"FILE", "the file to list"}};
    host::ProgramInfo program{"lister",
                              "LISTER",
                              nullptr,
                              0,
                              "a lister of files",
                              "It lists a file, smoothly and quietly, for as long as you like, "
                              "line after line after line after line after line after line."};
    program.keys = kKeys;
    program.arguments = kArguments;
    program.text_file_argument = true;
    const std::string help = host::HelpText(program);
    EXPECT_EQ(help.rfind("lister - a lister of files\nusage: lister [host options] [--] FILE\n", 0),
              0u)
        << help;
    const size_t keys = help.find("Keys of the program:\n  Escape                ends it\n");
    const size_t arguments = help.find("Arguments:\n  FILE                  the file to list\n");
    const size_t options = help.find("Host options:\n");
    EXPECT_NE(help.find("It lists a file"), std::string::npos);
    EXPECT_LT(keys, arguments);
    EXPECT_LT(arguments, options);
    EXPECT_NE(options, std::string::npos);
    for (const char* option :
         {"--headless", "--frames", "--seconds", "--keys", "--screenshot", "--wav", "--sound",
          "--ems", "--display", "--heap", "--clock", "--scale", "--fullscreen", "--close-at-end",
          "--from-desktop", "-h, --help", "--version", "Ctrl+Q  Alt+F4", "lister-001.mp4"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;

    program.text_file_argument = false;
    program.arguments = {};
    const std::string plain = host::HelpText(program);
    EXPECT_EQ(plain.find("--from-desktop"), std::string::npos);
    EXPECT_EQ(plain.find("Arguments:"), std::string::npos);
    EXPECT_NE(plain.find("usage: lister [host options] [--]\n"), std::string::npos);
}

TEST(HostOptions, HelpVersionAndTheOptionsOfTheWindowAndTheDesktopAreTaken) {
    EXPECT_TRUE(Parse({"--help"}).options.help);
    EXPECT_TRUE(Parse({"-h"}).options.help);
    EXPECT_TRUE(Parse({"--headless", "-h"}).options.help);
    EXPECT_TRUE(Parse({"--version"}).options.version);
    EXPECT_TRUE(Parse({"--close-at-end"}).options.close_at_end);
    EXPECT_TRUE(Parse({"--from-desktop"}).options.from_desktop);
    // After the host options, -h is the program's.
    const Parsed file = Parse({"--", "-h"});
    EXPECT_FALSE(file.options.help);
    EXPECT_EQ(file.options.machine.args, std::vector<std::string>{"-h"});
    EXPECT_EQ(Parse({"NOTES.TXT", "-h"}).options.machine.args,
              (std::vector<std::string>{"NOTES.TXT", "-h"}));
}

// The named keys are taken in any case and by their common other names; an unknown one is
// refused with the list of the names.
TEST(HostOptions, KeyNamesInAnyCaseAndTheirCommonSpellings) {
    const struct {
        const char* name;
        uint8_t make;
        bool extended;
    } cases[] = {
        {"Escape", 0x01, false},    {"ESC", 0x01, false},    {"esc", 0x01, false},
        {"Return", 0x1c, false},    {"enter", 0x1c, false},  {"Delete", 0x53, true},
        {"Control", 0x1d, false},   {"ArrowUp", 0x48, true}, {"DOWN", 0x50, true},
        {"backspace", 0x0e, false}, {"f10", 0x44, false},    {"SPACE", 0x39, false},
    };
    for (const auto& c : cases) {
        host::KeyAction action;
        ASSERT_TRUE(host::LookUpKey(c.name, action)) << c.name;
        EXPECT_FALSE(action.special) << c.name;
        EXPECT_EQ(action.key, (pc::KeyCode{c.make, c.extended})) << c.name;
    }
    host::KeyAction action;
    ASSERT_TRUE(host::LookUpKey("PrintScreen", action));
    EXPECT_EQ(action.special_key, pc::SpecialKey::kPrintScreen);
    ASSERT_TRUE(host::LookUpKey("Ctrl+Break", action));
    EXPECT_EQ(action.special_key, pc::SpecialKey::kCtrlBreak);
    // A single letter keeps its case: P is Shift+p.
    ASSERT_TRUE(host::LookUpKey("P", action));
    EXPECT_TRUE(action.with_shift);

    const Parsed unknown = Parse({"--keys", "1:Escap"});
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.error.rfind("--keys: unknown key 'Escap'; the keys are Esc (Escape), ", 0),
              0u)
        << unknown.error;
    for (const char* name : {"Enter (Return)", "PrtSc", "CtrlBreak", "F1..F12", "a..z", "0..9"})
        EXPECT_NE(unknown.error.find(name), std::string::npos) << name;
}

// A screenshot is a PNG by its name, in any case; any other name is refused before the run.
TEST(HostOptions, AScreenshotIsAPngByItsName) {
    for (const char* shot : {"1:a.png", "f2:dir/B.PNG", "3:x.Png"})
        EXPECT_TRUE(Parse({"--screenshot", shot}).ok) << shot;
    for (const char* shot : {"1:a.jpg", "1:a.png.txt", "1:png", "1:.png", "1:a"}) {
        const Parsed p = Parse({"--screenshot", shot});
        EXPECT_FALSE(p.ok) << shot;
        EXPECT_EQ(p.error, std::string("--screenshot: '") + shot + "' is not WHEN:FILE.png");
    }
}

}  // namespace

namespace {

// A moment in seconds is taken to the nanosecond (the further decimals round to the nearest),
// and ExactSeconds writes every nanosecond back so that it is read as the same.
TEST(HostOptions, MomentsAreSecondsToTheNanosecond) {
    const struct {
        const char* text;
        int64_t ns;
    } good[] = {
        {"2.5", 2'500'000'000},
        {"10", 10'000'000'000},
        {".5", 500'000'000},
        {"12.000000001", 12'000'000'001},
        {"0.0000000005", 1},
        {"0.0000000004999", 0},
        {"1.2345678904", 1'234'567'890},
        {"999999999.999999999", 999'999'999'999'999'999},
        {"007.25", 7'250'000'000},
    };
    for (const auto& g : good) {
        host::When when;
        ASSERT_TRUE(host::ParseWhen(g.text, when)) << g.text;
        EXPECT_FALSE(when.is_frame);
        EXPECT_EQ(when.time_ns, g.ns) << g.text;
    }
    for (const char* bad : {"1000000000", "", ".", "1.2.3", "-1", "1e3", "2,5", "0x10"}) {
        host::When when;
        EXPECT_FALSE(host::ParseWhen(bad, when)) << bad;
    }
    for (const int64_t ns : {int64_t{0}, int64_t{1}, int64_t{16'683'013}, int64_t{2'500'000'000},
                             int64_t{123'456'789'012}, int64_t{999'999'999'999'999'999}}) {
        host::When when;
        ASSERT_TRUE(host::ParseWhen(host::ExactSeconds(ns), when)) << host::ExactSeconds(ns);
        EXPECT_EQ(when.time_ns, ns);
    }
    EXPECT_EQ(host::ExactSeconds(2'500'000'000), "2.5");
    EXPECT_EQ(host::ExactSeconds(12'000'000'001), "12.000000001");
    EXPECT_EQ(host::ExactSeconds(7'000'000'000), "7");
}

// Keys by their set-1 make code (#XX, #E0XX for the grey keys), the grey block's names, and the
// special keys a recording writes: Break is the bytes of Ctrl+Break without the Ctrl that
// CtrlBreak holds around them.
TEST(HostOptions, KeysByCodeAndTheSpecialKeysARecordingWrites) {
    const struct {
        const char* name;
        uint8_t make;
        bool extended;
    } codes[] = {{"#1a", 0x1a, false}, {"#E01D", 0x1d, true}, {"#e05b", 0x5b, true},
                 {"#7f", 0x7f, false}, {"Home", 0x47, true},  {"PageDown", 0x51, true},
                 {"ins", 0x52, true}};
    for (const auto& c : codes) {
        host::KeyAction action;
        ASSERT_TRUE(host::LookUpKey(c.name, action)) << c.name;
        EXPECT_FALSE(action.special);
        EXPECT_EQ(action.key, (pc::KeyCode{c.make, c.extended})) << c.name;
    }
    for (const char* bad : {"#80", "#00", "#1", "#e11d", "#zz", "#e0", "#1a2"}) {
        host::KeyAction action;
        EXPECT_FALSE(host::LookUpKey(bad, action)) << bad;
    }
    const struct {
        const char* name;
        pc::SpecialKey key;
        bool with_ctrl;
    } specials[] = {{"Pause", pc::SpecialKey::kPause, false},
                    {"SysRq", pc::SpecialKey::kSysRq, false},
                    {"Break", pc::SpecialKey::kCtrlBreak, false},
                    {"CtrlBreak", pc::SpecialKey::kCtrlBreak, true}};
    for (const auto& s : specials) {
        host::KeyAction action;
        ASSERT_TRUE(host::LookUpKey(s.name, action)) << s.name;
        EXPECT_TRUE(action.special);
        EXPECT_EQ(action.special_key, s.key) << s.name;
        EXPECT_EQ(action.with_ctrl, s.with_ctrl) << s.name;
    }
}

// Every key input a recording can hold is written as an item that replays that one input: the
// same key or special key, pressed or released, with nothing held around it.
TEST(HostOptions, EveryKeyInputIsWrittenAsAnItemThatReplaysIt) {
    using Kind = pc::KeyInput::Kind;
    std::vector<pc::KeyInput> inputs;
    for (int make = 1; make < 0x80; ++make) {
        for (const bool extended : {false, true}) {
            const pc::KeyCode key{static_cast<uint8_t>(make), extended};
            inputs.push_back({Kind::kPress, key, pc::SpecialKey::kPrintScreen});
            inputs.push_back({Kind::kRelease, key, pc::SpecialKey::kPrintScreen});
        }
    }
    for (const pc::SpecialKey special : {pc::SpecialKey::kPrintScreen, pc::SpecialKey::kPause,
                                         pc::SpecialKey::kCtrlBreak, pc::SpecialKey::kSysRq}) {
        inputs.push_back({Kind::kPressSpecial, {}, special});
        inputs.push_back({Kind::kReleaseSpecial, {}, special});
    }
    for (const pc::KeyInput& input : inputs) {
        const std::string item = "1.5:" + host::KeyInputItem(input);
        std::vector<host::KeyAction> actions;
        std::string error;
        ASSERT_TRUE(host::ParseKeyScript(item, actions, error)) << item << ": " << error;
        ASSERT_EQ(actions.size(), 1u);
        const host::KeyAction& a = actions[0];
        const bool press = input.kind == Kind::kPress || input.kind == Kind::kPressSpecial;
        EXPECT_EQ(a.kind, press ? host::KeyAction::Kind::kPress : host::KeyAction::Kind::kRelease)
            << item;
        EXPECT_FALSE(a.with_shift) << item;
        EXPECT_FALSE(a.with_ctrl) << item;
        const bool special =
            input.kind == Kind::kPressSpecial || input.kind == Kind::kReleaseSpecial;
        EXPECT_EQ(a.special, special) << item;
        if (special) {
            EXPECT_EQ(a.special_key, input.special) << item;
        } else {
            EXPECT_EQ(a.key, input.key) << item;
        }
    }
    EXPECT_EQ(host::KeyInputItem({Kind::kPress, {0x01, false}, {}}), "+Esc");
    EXPECT_EQ(host::KeyInputItem({Kind::kRelease, {0x19, false}, {}}), "-p");
    EXPECT_EQ(host::KeyInputItem({Kind::kPress, {0x1d, true}, {}}), "+#e01d");
}

// A key script file: items separated by commas or lines, spaces around them and empty lines
// left out, comment lines; an error names the file and the line.
TEST(HostOptions, AKeyScriptFileTakesLinesAndComments) {
    std::vector<host::KeyAction> actions;
    std::string error;
    ASSERT_TRUE(host::ParseKeyScriptText(
        "# a recording\n1:+Space\r\n  1.1:-Space , f20:Esc,\n\n   # indented comment\n2:#e048\n",
        "k.keys", actions, error))
        << error;
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_EQ(actions[1].when.time_ns, 1'100'000'000);
    EXPECT_TRUE(actions[2].when.is_frame);
    EXPECT_EQ(actions[3].key, (pc::KeyCode{0x48, true}));
    EXPECT_FALSE(host::ParseKeyScriptText("1:Esc\n\n2:Nope\n", "k.keys", actions, error));
    EXPECT_EQ(error.rfind("--keys: @k.keys, line 3: unknown key 'Nope'", 0), 0u) << error;
    EXPECT_FALSE(host::ParseKeyScriptText("1:Esc\nx:Esc\n", "k\x1b.keys", actions, error));
    EXPECT_EQ(error.find('\x1b'), std::string::npos) << "the name's control characters escaped";
}

// --keys @FILE reads the file; one that cannot be read is refused with its reason, as are an
// --inspect not named FILE.json and an output that is the key script the run reads.
TEST(HostOptions, KeyFilesRecordingsAndInspections) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("keyfiles_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "k.keys").string();
    {
        std::ofstream out(file);
        out << "# keys\n1:a\n2:b\n";
    }
    const Parsed p =
        Parse({"--keys", "@" + file, "--keys", "3:c", "--record-keys", (dir / "r.keys").string(),
               "--inspect", "f5:" + (dir / "a.json").string()});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.keys.size(), 3u);
    EXPECT_EQ(p.options.key_files, std::vector<std::string>{file});
    EXPECT_EQ(p.options.record_keys_file, (dir / "r.keys").string());
    ASSERT_EQ(p.options.inspections.size(), 1u);
    EXPECT_EQ(p.options.inspections[0].when.frame, 5u);

    const Parsed missing = Parse({"--keys", "@" + (dir / "none.keys").string()});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("cannot read @"), std::string::npos) << missing.error;
    EXPECT_NE(missing.error.find("No such file"), std::string::npos) << missing.error;
    const Parsed directory = Parse({"--keys", "@" + dir.string()});
    EXPECT_NE(directory.error.find("a directory, not a file"), std::string::npos)
        << directory.error;
    EXPECT_EQ(Parse({"--inspect", "1:a.txt"}).error, "--inspect: '1:a.txt' is not WHEN:FILE.json");
    EXPECT_FALSE(Parse({"--record-keys", "a.keys", "--record-keys", "b.keys"}).ok);
    const Parsed same = Parse({"--keys", "@" + file, "--record-keys", file});
    EXPECT_FALSE(same.ok);
    EXPECT_NE(same.error.find("key script"), std::string::npos) << same.error;
    EXPECT_FALSE(Parse({"--inspect", "1:" + (dir / "x.json").string(), "--inspect",
                        "2:" + (dir / "x.json").string()})
                     .ok);
    std::filesystem::remove_all(dir);
}

}  // namespace
