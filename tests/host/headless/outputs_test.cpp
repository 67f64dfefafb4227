// The run's outputs never report a failure as a success: a file that cannot be written (at the
// start or part way) fails the run with a message, a run that must fail does so before the
// machine starts, standard output is checked like a file, a stop signal writes every output,
// and the sound file is written as the run goes.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/common/image_io.h"
#include "host/common/sound_end.h"
#include "host/common/sound_file.h"
#include "host/headless/headless_host.h"
#include "platform/pc/machine.h"
#include "tests/host/headless/endless_probe.h"
#include "tests/host/headless/stopped_twice.h"
#include "tests/support/process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const host::ProgramInfo kEndless{"endless", "ENDLESS", &endless::EndlessMain, 0};

using test_support::Process;
using test_support::ReadText;

// The shell's names of the programs that a line runs: the probe is $PROBE, the program that runs
// until it is stopped $ENDLESS (it prints READY and plays a tone).
std::string Programs() {
    return "PROBE='" + std::string(PROBE_PATH) + "'; ENDLESS='" + std::string(ENDLESS_PATH) + "'; ";
}

// The shell's words for a line run in dir.
std::string InDir(const fs::path& dir, const std::string& line) {
    return Programs() + "cd '" + dir.string() + "' && { " + line + "; }";
}

// Runs a shell command line in dir and takes its standard output (unless the line sends it
// elsewhere), its standard error and its exit status.
Process Shell(const fs::path& dir, const std::string& line) {
    return test_support::Shell(Programs() + line, dir);
}

std::vector<int16_t> WavOf(const fs::path& path) {
    std::vector<int16_t> samples;
    int rate_hz = 0;
    std::string error;
    EXPECT_TRUE(host::ReadWav(path.string(), samples, rate_hz, error)) << error;
    return samples;
}

// A run that is refused before anything runs: status 2, the message, no text of the program.
void ExpectRefused(const fs::path& dir, const std::string& options, const std::string& message) {
    const Process p = Shell(dir, "$PROBE --headless --frames 5 " + options);
    EXPECT_EQ(p.status, 2) << options;
    EXPECT_NE(p.err.find(message), std::string::npos) << options << "\n" << p.err;
    EXPECT_EQ(p.out, "") << options;
}

uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    }
    return value;
}

size_t WavSamples(const std::string& path) {
    std::vector<int16_t> samples;
    int rate_hz = 0;
    std::string error;
    EXPECT_TRUE(host::ReadWav(path, samples, rate_hz, error)) << error;
    EXPECT_EQ(rate_hz, 48'000);
    return samples.size();
}

bool IsPng(const std::string& path) {
    pc::Frame frame;
    std::string error;
    return host::ReadPng(path, frame, error) && frame.width > 0;
}

// A file that cannot be written, found at the start (a file size limit of 0 takes no header) or
// part way (a limit reached, as a disk that fills up): a message naming it, exit 1, no partial
// file. The host itself ignores SIGXFSZ, so the limit fails the write instead of killing the
// process (status 153) with a broken file.
TEST(RunOutputs, AFileThatCannotBeWrittenFailsTheRunWithAMessage) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    struct Case {
        std::string line;
        std::string message;
        std::string left_out;  // a file that must not be left behind
    };
    const std::string too_large = std::strerror(EFBIG);
    using test_support::UnderFileSizeLimit;
    const Case cases[] = {
        {UnderFileSizeLimit(0, "$PROBE --headless --seconds 1 --wav none.wav >/dev/null"),
         "cannot write none.wav: " + too_large, "none.wav"},
        {UnderFileSizeLimit(0, "$PROBE --headless --seconds 1 --wav none.flac >/dev/null"),
         "cannot write none.flac: " + too_large, "none.flac"},
        {UnderFileSizeLimit(40, "$ENDLESS --headless --seconds 5 --wav part.wav >/dev/null"),
         "cannot write part.wav: " + too_large, "part.wav"},
        {UnderFileSizeLimit(10, "$ENDLESS --headless --seconds 20 --wav part.flac >/dev/null"),
         "cannot write part.flac: " + too_large, "part.flac"},
        {UnderFileSizeLimit(1, "$PROBE --headless --seconds 1 --screenshot f30:big.png >/dev/null"),
         "cannot write big.png: " + too_large, "big.png"},
    };
    for (const Case& c : cases) {
        const Process p = Shell(dir, c.line);
        EXPECT_EQ(p.status, 1) << c.line;
        EXPECT_NE(p.err.find(c.message + "\n"), std::string::npos) << c.line << "\n" << p.err;
        EXPECT_FALSE(fs::exists(dir / c.left_out)) << c.line;
    }
}

// The WAV of a run is the plain form every reader takes: "RIFF", a JUNK chunk (the room for an
// RF64's sizes, which readers skip), a 16-byte "fmt " chunk of format tag 1 (PCM), then "data" of
// exactly the run's samples, and nothing after them; an empty run (--frames 0) gives the same
// with no samples. Python's wave module (where python3 is installed) reads both.
TEST(RunOutputs, TheWavOfARunIsAPlainWavThatEveryReaderTakes) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    ASSERT_EQ(Shell(dir, "$ENDLESS --headless --seconds 1 --wav s.wav >/dev/null").status, 0);
    ASSERT_EQ(Shell(dir, "$ENDLESS --headless --frames 0 --wav e.wav").status, 0);
    for (const auto& [name, samples] : {std::pair{"s.wav", 48'000u}, std::pair{"e.wav", 0u}}) {
        const std::string bytes = ReadText(dir / name);
        ASSERT_EQ(bytes.size(), 80 + 2 * samples) << name;
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8) << name;
        EXPECT_EQ(bytes.substr(8, 8), "WAVEJUNK");
        EXPECT_EQ(Le32(bytes, 16), 28u);
        EXPECT_EQ(bytes.substr(20, 28), std::string(28, '\0'));
        EXPECT_EQ(bytes.substr(48, 4), "fmt ");
        EXPECT_EQ(Le32(bytes, 52), 16u);
        // Tag 1 and one channel; 48 000 Hz; 96 000 bytes a second; 2 bytes a sample, 16 bits.
        EXPECT_EQ(Le32(bytes, 56), 0x0001'0001u);
        EXPECT_EQ(Le32(bytes, 60), 48'000u);
        EXPECT_EQ(Le32(bytes, 64), 96'000u);
        EXPECT_EQ(Le32(bytes, 68), 0x0010'0002u);
        EXPECT_EQ(bytes.substr(72, 4), "data");
        EXPECT_EQ(Le32(bytes, 76), 2 * samples) << name;
        EXPECT_EQ(WavOf(dir / name).size(), samples) << name;
    }
    if (test_support::Shell("command -v python3 >/dev/null").status != 0) {
        GTEST_SKIP() << "python3 is missing: the bytes were checked, the plain reader was not run";
    }
    const Process python =
        Shell(dir,
              "python3 -c \"import wave\nfor n in ('s.wav', 'e.wav'):\n    w = wave.open(n)\n"
              "    print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), "
              "len(w.readframes(w.getnframes())))\"");
    EXPECT_EQ(python.status, 0) << python.err;
    EXPECT_EQ(python.out, "1 2 48000 48000 96000\n1 2 48000 0 0\n") << python.err;
}

// A standard descriptor that the caller closed (0, 1 or 2) is never taken by an output's file:
// the run's sound file gets neither the program's text nor the host's notes. With standard
// output closed, the text cannot be written: that is reported and ends the run at once, with the
// sound up to then whole (the first samples of the same run with its output kept); with standard
// error closed the run is as with it open, its notes lost.
TEST(RunOutputs, AClosedStandardDescriptorIsNeverTakenByAnOutput) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    const std::string run = "$ENDLESS --headless --seconds 1 --keys 5:a --wav ";
    ASSERT_EQ(Shell(dir, run + "kept.wav >/dev/null").status, 0);
    const std::vector<int16_t> kept = WavOf(dir / "kept.wav");
    ASSERT_EQ(kept.size(), 48'000u);
    EXPECT_EQ(Shell(dir, run + "closed.wav >/dev/null 2>&-").status, 0);
    EXPECT_TRUE(WavOf(dir / "closed.wav") == kept) << "the note about the key 5:a is not in it";
    const Process p = Shell(dir, run + "closed.wav >&-");
    EXPECT_EQ(p.status, 1);
    EXPECT_NE(p.err.find("cannot write the text to standard output: "), std::string::npos) << p.err;
    const std::vector<int16_t> part = WavOf(dir / "closed.wav");
    ASSERT_FALSE(part.empty());
    EXPECT_LT(part.size(), kept.size()) << "the run ended at the failed text";
    // Up to its last 5 ms, which fade out as every run's sound does at its end.
    const size_t fade = host::SoundEnd::kFadeSamples;
    ASSERT_GT(part.size(), fade);
    EXPECT_TRUE(std::equal(part.begin(), part.end() - static_cast<long>(fade), kept.begin()));
}

// A pipe that nobody reads (the reader has gone) fails the first write of text instead of
// killing the process with SIGPIPE (status 141): the run ends at once with status 1 and the
// message, and the sound file is finished whole.
TEST(RunOutputs, APipeThatNobodyReadsEndsTheRunWithItsFilesWhole) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    const int status = test_support::ShellIntoClosedPipe(
        InDir(dir, "$ENDLESS --headless --wav s.wav 2>stderr.txt"));
    EXPECT_EQ(status, 1);
    EXPECT_NE(
        ReadText(dir / "stderr.txt")
            .find(std::string("cannot write the text to standard output: ") + std::strerror(EPIPE)),
        std::string::npos)
        << ReadText(dir / "stderr.txt");
    const std::string bytes = ReadText(dir / "s.wav");
    ASSERT_GE(bytes.size(), 80u);
    EXPECT_EQ(Le32(bytes, 76), bytes.size() - 80) << "the data's size is written";
    EXPECT_EQ(WavOf(dir / "s.wav").size(), (bytes.size() - 80) / 2);
}

// Every output's path is tried before the machine starts: the program never runs (no text), an
// existing file that a screenshot or the sound file would overwrite is left as it was, and no
// empty sound file is left behind.
TEST(RunOutputs, EveryOutputPathIsCheckedBeforeTheMachineStarts) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    std::ofstream(dir / "keep.png") << "kept";
    std::ofstream(dir / "keep.wav") << "kept";
    fs::create_directories(dir / "folder.png");
    const std::string missing = std::strerror(ENOENT);
    const std::string folder = std::strerror(EISDIR);
    const struct {
        std::string options;
        std::string message;
    } cases[] = {
        {"--wav /nonexistent/x.wav", "hostprobe: cannot write /nonexistent/x.wav: " + missing},
        {"--screenshot 1:keep.png --screenshot 10:/nonexistent/a.png --wav s.wav",
         "hostprobe: cannot write /nonexistent/a.png: " + missing},
        {"--screenshot f10:folder.png", "hostprobe: cannot write folder.png: " + folder},
        {"--wav keep.wav --screenshot 1:/nonexistent/b.png",
         "hostprobe: cannot write /nonexistent/b.png: " + missing},
    };
    for (const auto& c : cases) {
        const test_support::Process p = Shell(dir, "$PROBE --headless --seconds 3600 " + c.options);
        EXPECT_EQ(p.status, 1) << c.options;
        EXPECT_EQ(p.out, "") << "the program never ran: " << c.options;
        EXPECT_NE(p.err.find(c.message + "\n"), std::string::npos) << c.options << "\n" << p.err;
    }
    EXPECT_EQ(ReadText(dir / "keep.png"), "kept");
    EXPECT_EQ(ReadText(dir / "keep.wav"), "kept");
    EXPECT_FALSE(fs::exists(dir / "s.wav"));
    EXPECT_FALSE(fs::exists(dir / "a.png"));
}

// A key whose moment the run never reaches gets a note, as a screenshot does; the keys that
// were sent get none.
TEST(RunOutputs, KeysTheRunNeverReachesGetANote) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    const test_support::Process p =
        Shell(dir, "$PROBE --headless --seconds 1 --keys 0.5:a,5:Esc,f200:+Shift,f20:b");
    EXPECT_EQ(p.status, 0);
    EXPECT_NE(p.out.find("key 98\nkey 97\n"), std::string::npos) << "f20 is before 0.5 s";
    EXPECT_EQ(p.err,
              "hostprobe: note: the run ended before the moment of the key 5:Esc; it was not "
              "sent\n"
              "hostprobe: note: the run ended before the moment of the key f200:+Shift; it was "
              "not sent\n");
}

// Two outputs that name one file (by the same name, another spelling of it, or a link to it)
// are refused before anything runs. A link is followed to its final target, through links to
// links and links among the directories, whether that file exists yet or not (the output would
// create it there). /dev/null takes any number of outputs.
TEST(RunOutputs, TwoOutputsNamingOneFileAreRefused) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    std::ofstream(dir / "real.png") << "x";
    fs::create_symlink("real.png", dir / "link.png");
    std::ofstream(dir / "s.wav") << "x";
    fs::create_symlink("s.wav", dir / "sound.png");
    fs::create_symlink("a.png", dir / "dangling.png");
    fs::create_symlink("dangling.png", dir / "chain.png");
    fs::create_symlink("v.png", dir / "l.flac");
    fs::create_symlink("v.mp4", dir / "lv.flac");
    fs::create_directories(dir / "sub");
    fs::create_symlink("sub", dir / "dirlink");
    fs::create_symlink("/dev/null", dir / "null.png");
    for (const std::string options : {
             "--screenshot 1:a.png --screenshot f3:a.png",
             "--screenshot 1:a.png --screenshot f3:./a.png",
             "--screenshot 1:sound.png --wav s.wav",
             "--screenshot 1:sub/../b.png --screenshot 2:b.png",
             "--screenshot 1:real.png --screenshot 2:link.png",
             "--screenshot 1:dangling.png --screenshot 2:a.png",
             "--screenshot 1:a.png --screenshot 2:chain.png",
             "--wav l.flac --screenshot 1:v.png",
             "--wav lv.flac --video v.mp4",
             "--screenshot 1:dirlink/c.png --screenshot 2:sub/c.png",
         }) {
        ExpectRefused(dir, options, "two outputs name the file");
        EXPECT_FALSE(fs::exists(dir / "a.png")) << options;
    }
    EXPECT_EQ(Shell(dir,
                    "$PROBE --headless --seconds 2 --screenshot 1:a.png --screenshot "
                    "2:b.png --wav a.wav --screenshot 1:null.png --screenshot 2:null.png")
                  .status,
              0);
}

// An output may not be a file that the program is given: SKIMMER's file to list, found as the
// program's DOS finds it (whatever its case) or through a link, existing or not, is refused
// before the run (status 2) and left as it was. The probe stands in for the program: the host
// does not know which arguments a program reads, so every argument counts.
TEST(RunOutputs, AnOutputThatIsTheProgramsInputIsRefused) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    std::ofstream(dir / "NOTES.TXT") << "notes";
    fs::create_symlink("NOTES.TXT", dir / "notes.png");
    fs::create_symlink("later.txt", dir / "later.wav");
    for (const std::string line : {
             "--screenshot f1:notes.png NOTES.TXT",
             "--screenshot f1:notes.png notes.txt",
             "--wav n.wav n.wav",
             "--wav later.wav later.txt",
         }) {
        ExpectRefused(dir, line, "an output and the program's input name the file");
    }
    EXPECT_EQ(ReadText(dir / "NOTES.TXT"), "notes");
    EXPECT_FALSE(fs::exists(dir / "n.wav"));
    EXPECT_EQ(Shell(dir, "$PROBE --headless --frames 5 --screenshot f1:other.png NOTES.TXT").status,
              0);
}

// A named pipe, a device or a socket is refused as an output before the run (status 1), at once:
// the check never opens a pipe, which would wait for a reader. /dev/null, the one device that
// takes anything, is written to as a file (its name by a link, as the outputs' names end in
// their formats).
TEST(RunOutputs, ANamedPipeOrADeviceIsRefusedWithoutWaiting) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    for (const char* name : {"pipe.png", "pipe.wav", "pipe.flac"}) {
        ASSERT_EQ(::mkfifo((dir / name).c_str(), 0666), 0) << name;
    }
    fs::create_symlink("/dev/full", dir / "full.wav");
    fs::create_symlink("/dev/zero", dir / "zero.png");
    for (const char* name : {"null.png", "null.wav", "null.flac"}) {
        fs::create_symlink("/dev/null", dir / name);
    }
    const std::string pipe = "a named pipe, not a regular file";
    const std::string device = "a device, not a regular file";
    const struct {
        std::string options;
        std::string message;
    } cases[] = {
        {"--screenshot f1:pipe.png", "hostprobe: cannot write pipe.png: " + pipe},
        {"--wav pipe.wav", "hostprobe: cannot write pipe.wav: " + pipe},
        {"--wav pipe.flac", "hostprobe: cannot write pipe.flac: " + pipe},
        {"--wav full.wav", "hostprobe: cannot write full.wav: " + device},
        {"--screenshot 0.5:zero.png", "hostprobe: cannot write zero.png: " + device},
    };
    for (const auto& c : cases) {
        // The time-out only ends a run that waits for a reader that never comes.
        const Process p = Shell(dir, "timeout -k 10 120 $PROBE --headless --frames 5 " + c.options);
        EXPECT_EQ(p.status, 1) << c.options;
        EXPECT_EQ(p.err, c.message + "\n") << c.options;
        EXPECT_EQ(p.out, "") << "the program never ran: " << c.options;
    }
    for (const char* name : {"null.png", "null.wav", "null.flac"}) {
        const std::string option = fs::path(name).extension() == ".png"
                                       ? std::string("--screenshot f1:") + name
                                       : std::string("--wav ") + name;
        const Process p = Shell(dir, "$PROBE --headless --frames 5 " + option);
        EXPECT_EQ(p.status, 0) << name << "\n" << p.err;
        EXPECT_EQ(p.err, "") << name;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "null.wav"));
}

// The failure of any output ends the run at once, and the others are finished: a sound file that
// reaches the file size limit in a run that would never end (the limit's partial file removed,
// a screenshot still owed written with the last frame), text that standard output cannot take
// (the sound file whole), a screenshot that cannot be written (the probe never reaches its own
// end, at its 60 s, and prints nothing more).
TEST(RunOutputs, AnOutputThatFailsEndsTheRunAtOnce) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    // The time-outs only end a run that goes on.
    const Process sound = Shell(dir, test_support::UnderFileSizeLimit(
                                         40,
                                         "timeout -k 10 120 $ENDLESS --headless --wav part.wav "
                                         "--screenshot 1000:late.png >/dev/null"));
    EXPECT_EQ(sound.status, 1) << sound.err;
    EXPECT_NE(sound.err.find("cannot write part.wav: "), std::string::npos) << sound.err;
    EXPECT_NE(sound.err.find("note: the run ended before the moment of late.png"),
              std::string::npos)
        << sound.err;
    EXPECT_FALSE(fs::exists(dir / "part.wav"));
    EXPECT_TRUE(IsPng((dir / "late.png").string()));

    const Process text = Shell(dir, "timeout -k 10 120 $ENDLESS --headless --wav s.wav >/dev/full");
    EXPECT_EQ(text.status, 1) << text.err;
    EXPECT_GT(WavOf(dir / "s.wav").size(), 0u);

    const Process shot =
        Shell(dir, test_support::UnderFileSizeLimit(
                       1,
                       "timeout -k 10 120 $PROBE --headless --screenshot f30:big.png "
                       ">shot.txt"));
    EXPECT_EQ(shot.status, 1) << shot.err;
    EXPECT_NE(shot.err.find("cannot write big.png: "), std::string::npos) << shot.err;
    EXPECT_EQ(ReadText(dir / "shot.txt"), "PROBE\nargs 0\n");
}

// A name in a message is shown with its control characters escaped (ESC, BEL, a new line), as
// the option parser shows them: in a start-up failure, in a failure during the run and in a
// note, each message stays one line and moves, rings or colours nothing.
TEST(RunOutputs, EveryNameInAMessageIsEscaped) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    const std::string odd = "odd=$(printf 'a\\033[31m\\007\\nb'); ";
    const std::string shown = "a\\x1b[31m\\x07\\nb";
    const struct {
        std::string line;
        std::string message;
    } cases[] = {
        {odd + "$PROBE --headless --seconds 1 --screenshot \"1:/nonexistent/$odd.png\"",
         "cannot write /nonexistent/" + shown + ".png: "},
        {odd + test_support::UnderFileSizeLimit(
                   40, "$ENDLESS --headless --seconds 5 --wav \"$odd.wav\" >/dev/null"),
         "cannot write " + shown + ".wav: "},
        {odd + "$PROBE --headless --seconds 1 --screenshot \"5:$odd.png\" >/dev/null",
         "note: the run ended before the moment of " + shown + ".png"},
    };
    for (const auto& c : cases) {
        const Process p = Shell(dir, c.line);
        EXPECT_NE(p.err.find(c.message), std::string::npos) << c.line << "\n" << p.err;
        EXPECT_EQ(p.err.find_first_of("\x1b\x07"), std::string::npos) << p.err;
        EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << "one line: " << p.err;
    }
}

// Standard output is an output: text that cannot be written (a full disk, a closed descriptor)
// is reported and fails the run; the same runs succeed when it can be written.
TEST(RunOutputs, StandardOutputThatCannotBeWrittenFailsTheRun) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    for (const std::string options : {"--help", "--headless --seconds 1"}) {
        EXPECT_EQ(Shell(dir, "$PROBE " + options + " >/dev/null").status, 0) << options;
        for (const std::string to : {">/dev/full", ">&-"}) {
            const test_support::Process p = Shell(dir, "$PROBE " + options + " " + to);
            EXPECT_EQ(p.status, 1) << options << " " << to;
            EXPECT_NE(p.err.find("standard output: "), std::string::npos) << p.err;
            EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << "one message: " << p.err;
        }
    }
}

// The sound file grows as the run goes (nothing of it waits in memory until the end), and at
// the end it holds exactly the run's samples.
TEST(RunOutputs, TheSoundFileIsWrittenAsTheRunGoes) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    for (const char* name : {"run.wav", "run.flac"}) {
        host::HostOptions options;
        options.seconds = 3;
        options.machine.clock_seconds = 0;
        options.wav_file = (dir / name).string();
        uintmax_t bytes_at_2s = 0;
        host::HeadlessObserver observer;
        std::string text;
        observer.text = &text;
        observer.on_start = [&](pc::Machine& machine) {
            machine.Events().Schedule(2 * pc::kNsPerSecond,
                                      [&] { bytes_at_2s = fs::file_size(options.wav_file); });
        };
        EXPECT_EQ(host::RunHeadless(kEndless, options, observer), 0);
        if (std::string(name) == "run.wav") {
            // 16-bit samples up to the last sync (every 10 ms) before 2 s, after the header,
            // less what the file's buffer holds back (0.68 s of sound at most).
            EXPECT_GE(bytes_at_2s, 2u * 48'000 * 199 / 100 - host::kFileSinkBufferBytes) << name;
        } else {
            // The tone, compressed: two thirds of the file, less what the encoder holds back.
            EXPECT_GE(bytes_at_2s, fs::file_size(options.wav_file) * 6 / 10) << name;
        }
        EXPECT_EQ(WavSamples(options.wav_file), 3u * 48'000) << name;
    }
}

// Every signal that ends a process by default and that a user sends to stop a run (SIGINT,
// SIGTERM, SIGHUP when the terminal closes, SIGUSR1, SIGALRM) powers the machine off at the next
// sync, as the end of --seconds does: the screenshots are written (one of a moment not reached
// shows the last frame), the sound file holds the run up to that sync, and the status is 128 +
// the signal's number.
TEST(RunOutputs, AStopSignalPowersOffWithEveryOutputWritten) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    for (const auto& [signal_number, status] :
         {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129},
          std::pair{SIGUSR1, 138}, std::pair{SIGALRM, 142}}) {
        host::HostOptions options;
        options.seconds = 30;
        options.machine.clock_seconds = 0;
        options.wav_file = (dir / "stop.wav").string();
        options.screenshots = {
            {host::When{false, 0, 200'000'000}, (dir / "early.png").string()},
            {host::When{false, 0, 20 * pc::kNsPerSecond}, (dir / "late.png").string()}};
        pc::TimeNs ended_ns = 0;
        host::HeadlessObserver observer;
        std::string text;
        observer.text = &text;
        observer.on_start = [&, signal_number = signal_number](pc::Machine& machine) {
            machine.Events().Schedule(500'000'000, [signal_number] { ::raise(signal_number); });
        };
        observer.on_end = [&](pc::Machine& machine, int) { ended_ns = machine.Now(); };
        EXPECT_EQ(host::RunHeadless(kEndless, options, observer), status) << signal_number;
        EXPECT_GE(ended_ns, 500'000'000);
        EXPECT_LE(ended_ns, 510'000'000) << "the next sync after the signal";
        EXPECT_EQ(WavSamples(options.wav_file), static_cast<size_t>(ended_ns / 1'000'000 * 48));
        EXPECT_TRUE(IsPng(options.screenshots[0].file));
        EXPECT_TRUE(IsPng(options.screenshots[1].file));
    }
}

// A second signal, while the first one's outputs are still to be written, ends the process at
// once with 128 + its number (the same signal again, or another): the sound file, not yet
// written whole, is removed, a screenshot still owed is not written, and what was written whole
// (the screenshot taken during the run) stays.
TEST(RunOutputs, ASecondSignalEndsTheProcessLeavingNoBrokenFile) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    for (const int second : {SIGINT, SIGTERM}) {
        for (const char* name : {"two.wav", "early.png", "late.png"}) fs::remove(dir / name);
        host::HostOptions options;
        options.seconds = 30;
        options.machine.clock_seconds = 0;
        options.wav_file = (dir / "two.wav").string();
        options.screenshots = {
            {host::When{false, 0, 200'000'000}, (dir / "early.png").string()},
            {host::When{false, 0, 20 * pc::kNsPerSecond}, (dir / "late.png").string()}};
        EXPECT_EQ(host_test::RunStoppedTwice(options, SIGINT, second), 128 + second);
        EXPECT_FALSE(fs::exists(dir / "two.wav")) << second;
        EXPECT_FALSE(fs::exists(dir / "late.png")) << second;
        EXPECT_TRUE(IsPng((dir / "early.png").string())) << second;
    }
}

// The same from outside: a running process that gets the signal ends with 128 + its number and
// every output written.
TEST(RunOutputs, AStopSignalFromOutsideEndsTheProcessWithItsStatus) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    for (const auto& [signal_number, status] :
         {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
        const std::string wav = (dir / "endless.wav").string();
        const std::string png = (dir / "endless.png").string();
        fs::remove(wav);
        fs::remove(png);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {ENDLESS_PATH,   "--headless",   "--seconds",
                                         "100000",       "--wav",        wav,
                                         "--screenshot", "100000:" + png};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, ENDLESS_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The program prints READY once the machine runs, so the handlers are in place.
        std::string seen;
        char c;
        while (seen.find("READY") == std::string::npos && ::read(out[0], &c, 1) == 1) seen += c;
        ASSERT_NE(seen.find("READY"), std::string::npos);
        ::kill(pid, signal_number);
        int raw = 0;
        ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
        ::close(out[0]);
        ASSERT_TRUE(WIFEXITED(raw)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(raw), status);
        EXPECT_GT(WavSamples(wav), 0u);
        EXPECT_TRUE(IsPng(png));
    }
}

}  // namespace
