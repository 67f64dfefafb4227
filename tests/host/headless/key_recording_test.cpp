// Key recordings: --record-keys writes every key input that reached the emulated keyboard at
// its machine time, and --keys @FILE replays them: the keyboard sends the same bytes at the same
// nanoseconds, so the run is the same, its picture at every moment and its sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/image_io.h"
#include "host/common/options.h"
#include "host/headless/headless_host.h"
#include "platform/pc/machine.h"
#include "tests/host/headless/parse_options.h"
#include "tests/host/probe/probe.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

const host::ProgramInfo kProbe{"hostprobe", "PROBE", &probe::ProbeMain, 0};

struct ProbeRun {
    std::vector<pc::BusEvent> keyboard;  // every read of port 60h, with its time and byte
    std::string text;
    int status = -1;
};

// The probe headless with a key script (its text or @FILE), recording its keys to `record`.
ProbeRun RunProbe(const std::string& keys, const fs::path& record) {
    const host_test::Parsed parsed = host_test::Parse(
        {"--headless", "--clock", "45000", "--keys", keys, "--record-keys", record.string()});
    EXPECT_TRUE(parsed.ok) << parsed.error;
    ProbeRun run;
    host::HeadlessObserver observer;
    observer.text = &run.text;
    observer.on_start = [](pc::Machine& machine) { machine.EnableTrace(true, false); };
    observer.on_end = [&run](pc::Machine& machine, int) {
        for (const pc::BusEvent& e : machine.Trace()) {
            if (e.kind == pc::BusEvent::Kind::kPortRead && e.address == 0x60)
                run.keyboard.push_back(e);
        }
    };
    testing::internal::CaptureStderr();
    run.status = host::RunHeadless(kProbe, parsed.options, observer);
    testing::internal::GetCapturedStderr();
    return run;
}

// The key items of a recording, without its comment lines.
std::vector<std::string> Items(const std::string& recording) {
    std::vector<std::string> items;
    std::istringstream lines(recording);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#') items.push_back(line);
    }
    return items;
}

// Every kind of key a script and a window give: taps, presses and releases, frame-numbered
// keys, an upper-case letter (Shift held around it), a key by its code, Print Screen, SysRq
// (Print Screen with Alt) and Pause.
TEST(KeyRecording, AReplayOfTheRecordingSendsTheSameBytesAtTheSameNanoseconds) {
    const test_support::ScratchDir dir;
    const ProbeRun first = RunProbe(
        "0.3:x,0.6:Up,f60:+Shift,1.0:q,1.1:-Shift,1.2:Q,1.3:#e05b,1.35:PrtSc,1.5:+Alt,"
        "1.55:SysRq,1.6:-Alt,1.7:Pause,1.8:7,2:Esc",
        dir / "first.keys");
    const std::string recording = test_support::ReadText(dir / "first.keys");
    ASSERT_FALSE(first.keyboard.empty());
    // x, Up, q with Shift held and Q: two Qs, then Escape; Pause holds the BIOS until the 7.
    EXPECT_EQ(first.status, 5) << first.text;
    EXPECT_EQ(recording.rfind("# hostprobe: the keys that reached the emulated keyboard", 0), 0u)
        << recording;
    EXPECT_NE(recording.find("\n# replay: hostprobe --clock 45000 --keys @" +
                             (dir / "first.keys").string() + "\n"),
              std::string::npos)
        << recording;
    const std::vector<std::string> items = Items(recording);
    // The frame's key is written at its time; Shift around Q is a key of its own.
    EXPECT_EQ(items.front(), "0.3:+x");
    EXPECT_NE(std::find(items.begin(), items.end(), "1.2:+Shift"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "1.3:+#e05b"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "1.55:+SysRq"), items.end());
    EXPECT_EQ(recording.substr(recording.rfind('\n', recording.size() - 2) + 1, 20),
              "# the run ended at 2");

    const ProbeRun replay = RunProbe("@" + (dir / "first.keys").string(), dir / "replay.keys");
    EXPECT_EQ(replay.status, first.status);
    EXPECT_EQ(replay.text, first.text);
    EXPECT_TRUE(replay.keyboard == first.keyboard) << "the same bytes at the same nanoseconds";
    EXPECT_EQ(Items(test_support::ReadText(dir / "replay.keys")), items)
        << "a recording of the replay holds the same keys";
}

// A key script file that cannot be read stops the run before it starts, with status 2 and one
// line that names it.
TEST(KeyRecording, AKeyFileThatCannotBeReadIsABadOption) {
    const test_support::ScratchDir dir;
    const test_support::Process r =
        test_support::Shell(std::string(PROBE_PATH) + " --headless --keys '@" +
                            (dir / "none.keys").string() + "' 2>&1");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "hostprobe: --keys: cannot read @" + (dir / "none.keys").string() +
                         ": No such file or directory\n");
}

// TAPESTRY recorded and replayed: the same picture at each moment and the same sound, sample
// for sample.
TEST(KeyRecording, TapestryReplayedGivesTheSamePicturesAndSound) {
    const test_support::ScratchDir dir;
    const std::string tapestry = std::string(KIT_BIN_DIR) + "/tapestry --headless --clock 45296";
    const std::vector<std::string> moments = {"f60",  "f200", "f300", "f380",
                                              "5.55", "f450", "f500"};
    const auto shots = [&](const std::string& name) {
        std::string words;
        for (size_t i = 0; i < moments.size(); ++i) {
            words += " --screenshot " + moments[i] + ":'" +
                     (dir / (name + std::to_string(i) + ".png")).string() + "'";
        }
        return words + " --wav '" + (dir / (name + ".wav")).string() + "'";
    };
    const std::string recording = (dir / "tapestry.keys").string();
    ASSERT_EQ(test_support::Shell(tapestry + " --keys 1:Space,3.5:Down,5:Up,6:P,6.3:x,7:Esc" +
                                  shots("a") + " --record-keys '" + recording + "' >/dev/null 2>&1")
                  .status,
              0);
    ASSERT_EQ(test_support::Shell(tapestry + " --keys '@" + recording + "'" + shots("b") +
                                  " >/dev/null 2>&1")
                  .status,
              0);
    for (size_t i = 0; i < moments.size(); ++i) {
        pc::Frame a;
        pc::Frame b;
        std::string error;
        ASSERT_TRUE(host::ReadPng((dir / ("a" + std::to_string(i) + ".png")).string(), a, error));
        ASSERT_TRUE(host::ReadPng((dir / ("b" + std::to_string(i) + ".png")).string(), b, error));
        EXPECT_TRUE(a.pixels == b.pixels) << moments[i];
    }
    EXPECT_EQ(test_support::ReadText(dir / "a.wav"), test_support::ReadText(dir / "b.wav"));
    EXPECT_GT(test_support::ReadText(dir / "a.wav").size(), 48'000u * 2 * 8);
}

}  // namespace
