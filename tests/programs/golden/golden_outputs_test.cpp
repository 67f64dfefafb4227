// The recorded outputs of the programs. Each row of the table below is a repeatable run (a fixed
// clock, scripted keys) with what it gave when it was recorded: the exit status, the frames, the
// machine time at the end, hashes of the console text, of the whole sound, of the bus traffic
// (every port write, memory write and interrupt with its nanosecond) and of the picture at a
// dozen moments. Every run must give them again, bit for bit, whatever the machine does to be
// fast: how it answers declared waits, when it draws a picture and how it mixes the sound.
//
// Each row is checked twice: once in-process with every frame drawn and the bus traced, and once
// as a headless run of the host writes it, with PNG screenshots at the moments and a WAV, so that
// the pictures a headless run draws only when a screenshot needs them are checked too.
//
// When a row differs, the test can name the first bus event, sample and picture moment that
// differ, against a reference build (the code before the change, built in a folder of its own):
// KIT_GOLDEN_REFERENCE=<that build>/tests/golden_outputs_tests ctest -R GoldenOutputs runs each
// failing row there too and compares both runs as they go (golden_difference.h).
//
// A new program's fixtures are one row (and its program_info.h include). Give the row empty
// expectations ({}), run this test, and paste the values it prints; record them on the code
// before any change that could alter them.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/options.h"
#include "host/common/run_session.h"
#include "host/headless/headless_host.h"
#include "platform/pc/machine.h"
#include "programs/colossus/program_info.h"
#include "programs/figures/program_info.h"
#include "programs/opaline/program_info.h"
#include "programs/skimmer/program_info.h"
#include "programs/tapestry/program_info.h"
#include "tests/programs/golden/golden_difference.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

struct Expected {
    int status = -1;
    uint64_t frames = 0;             // vertical retraces until the end
    int64_t end_ns = 0;              // machine time at the end
    uint64_t text = 0;               // hash of the console text (UTF-8)
    uint64_t audio = 0;              // hash of the 48 kHz samples
    uint64_t bus = 0;                // hash of the port writes, memory writes and interrupts
    std::vector<uint64_t> pictures;  // hash of the picture of each moment, in order
};

struct GoldenRun {
    const char* name;
    const host::ProgramInfo* program;
    const char* options;            // host options, separated by single spaces
    std::vector<uint64_t> moments;  // the frames whose pictures are recorded
    Expected expected;
};

// clang-format off
const GoldenRun kRuns[] = {
    // Recorded again when every read came to happen at its own time: a wait now ends with the
    // first read of its loop at or after the change, where the skipping of poll loops ended it a
    // whole read after it. Time, sound and bus traffic moved by less than a read per wait; the
    // level bars (the sample played at each frame) at frames 120, 300, 905, 1000 and 1300. The
    // sample plays until 1.3 ms before the end; the last 5 ms up to there now fade out.
    {"TapestrySoundBlaster", &programs::tapestry::kProgramInfo,
     "--clock 45296 --keys f40:Space,f700:Up,f900:x,f960:Down,f1500:Esc",
     {1, 35, 60, 120, 300, 500, 701, 760, 905, 1000, 1300, 1502, 1530},
     {0, 1629, 27064909619, 0xb42cd2cf9efe19d9ull, 0x07a39de75b63ab75ull, 0xea7083296848b1eeull,
      {0xd5669fa0d649f9d6ull, 0x9890e0653c827d9eull, 0xd30b33174236b20full,
       0xdecaf0f0916bec70ull, 0x8de93fab364acaf7ull, 0x8147511f14048dabull,
       0x273a53e26e2e46a8ull, 0xedece284dc0af0f6ull, 0xbbd783e47de3043cull,
       0x24e8ffedd199f78full, 0xed0f47556b20fde8ull, 0xf95a0771272f36f0ull,
       0x43f060895f09c5bcull}}},
    // Frame 41 is the one in which the mode changes from text to mode Y: it is black (360 x
    // 480), as a monitor that resyncs shows it, where it was the torn picture of both modes.
    // Recorded again with every read at its own time (as above): time, sound, bus traffic, and
    // the level bars of most moments; the sound's last 5 ms now fade out.
    {"TapestrySpeaker", &programs::tapestry::kProgramInfo,
     "--clock 3600 --sound none --keys f40:Space,f400:Esc",
     {1, 41, 100, 200, 300, 350, 399, 401, 410, 420, 430, 440},
     {0, 529, 8725386378, 0xb42cd2cf9efe19d9ull, 0xd6fe526df121c126ull, 0xf8f692c78a42a96dull,
      {0x23ae93af33670aacull, 0x49fc32b861a68fddull, 0x60a0a892f39dbdd1ull,
       0xf8fa033544493ae4ull, 0xb291731d1d817ea0ull, 0x7949cb8ce7ff0d5cull,
       0xbc654b38826e031full, 0xd9b4ffe375d6c2ddull, 0x67b80d02892ba6e0ull,
       0x10e00e2ee9052823ull, 0xf2649b9fc645cf5bull, 0x1f813cfc14d33f7dull}}},
    // Frame 1 is the one in which the mode changes from text to mode Y: it is black (360 x 480),
    // as a monitor that resyncs shows it, where it was the torn picture of both modes.
    // Recorded again with every read at its own time (as above): the end time and the bus
    // traffic; the other pictures stayed.
    {"Figures", &programs::figures::kProgramInfo,
     "--clock 45296 --keys f1200:Space",
     {1, 10, 120, 140, 160, 180, 200, 230, 260, 400, 1150, 1300},
     {0, 1520, 25342696212, 0xcbf29ce484222325ull, 0x2dc67028a79195edull, 0x4ea21793162c2018ull,
      {0x49fc32b861a68fddull, 0xa58fbeb2639c9affull, 0xa58fbeb2639c9affull,
       0xa58fbeb2639c9affull, 0xfe58f417c3055418ull, 0x02f3a755c2f17162ull,
       0x8c33b16eb71de66eull, 0x449ecce35b6c2009ull, 0x997591349ce7273bull,
       0x997591349ce7273bull, 0x8d04574b8f0db0d8ull, 0xd9283df4945cdadfull}}},
    // Frame 1 is the one in which the mode changes from text to mode Y: it is black (360 x 480),
    // as a monitor that resyncs shows it, where it was the torn picture of both modes.
    // Recorded again with every read at its own time (as above): the end time and the bus
    // traffic.
    {"Skimmer", &programs::skimmer::kProgramInfo,
     "--clock 45296 --keys f10:Space,f300:Down,f420:Space,f470:Space,f520:Up,f600:x,f650:Esc -- "
     KIT_SOURCE_DIR "/tests/programs/golden/lister.txt",
     {1, 5, 20, 100, 200, 301, 350, 430, 480, 560, 640, 700},
     {0, 779, 12989601237, 0x5fdc13a2b42e6070ull, 0x463a2aeac467af05ull, 0x1746f3944f9eb791ull,
      {0x49fc32b861a68fddull, 0xea9bc7ec8aa4c525ull, 0x7ba4d7e36bc0763dull,
       0xf05573e38983fd99ull, 0xfbd75a63245c25fdull, 0x465256efe3a6ea01ull,
       0x01e552e16ad3112dull, 0x612616d032c9b149ull, 0x9c24ffd119271c05ull,
       0xf678181200fbd109ull, 0xa6868440a06456e9ull, 0xf1b373171553a28aull}}},
    // Frame 1, in which the program sets mode 13h and text mode again, is black by the monitor
    // rule; it was black before too (the text screen was still empty), so its hash stayed.
    // Recorded again with every read at its own time (as above): the end time and the bus
    // traffic; the pictures stayed.
    {"Opaline", &programs::opaline::kProgramInfo,
     "--clock 45296 --keys 9:Space",
     {1, 60, 150, 210, 260, 300, 400, 500, 640, 660, 700, 800},
     {0, 846, 12072157853, 0x8cad87656b9502deull, 0x1cc0f5d1dbad86ddull, 0x33d13e0462a1a32aull,
      {0x1db7b524e428d1c4ull, 0x1a60df33cc72bd92ull, 0xd2a160be35699e65ull,
       0x0c76c70527594b4dull, 0x0c76c70527594b4dull, 0x73a130129978e84dull,
       0xb3a5b4b4d5c26549ull, 0x96faf4a1c71b4535ull, 0xea50465faafe3ebdull,
       0xcac07e86f2250b33ull, 0xcac07e86f2250b33ull, 0x77e67a6e9554c865ull}}},
    // Frame 1 is the one in which the mode changes from text to mode 13h: it is black at the
    // new mode's size (320 x 400), as a monitor that resyncs shows it, where it was the empty
    // text screen's 720 x 400.
    // Recorded again with every read at its own time (as above): the sound and the bus traffic;
    // the run ends at its frame count; the sound's last 5 ms now fade out.
    {"Colossus", &programs::colossus::kProgramInfo,
     "--clock 45296 --sound sb --frames 11000",
     {1, 100, 500, 1000, 2000, 3500, 5000, 6500, 8000, 9000, 10300, 10900},
     {0, 11000, 156948176802, 0xcbf29ce484222325ull, 0xc317f7d415d61666ull, 0x398d45cc50e6a477ull,
      {0xd2a160be35699e65ull, 0xa9a141b5f9b79e4dull, 0x1c3748312aa887bdull,
       0x72b6b7402d054771ull, 0x929c89c80fb16819ull, 0x1669525c14b57fbdull,
       0x4ebfb5f4a08e3835ull, 0x33b4149f214a2929ull, 0x7473a3408ff6a285ull,
       0xb74694f0eb38c425ull, 0xebc1f1e46ee0ffd9ull, 0xf2a17d88ccbe3629ull}}},
};
// clang-format on

// FNV-1a, 64 bits.
class Hash {
public:
    void Bytes(const void* data, size_t count) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < count; ++i) m_value = (m_value ^ p[i]) * 0x100000001b3ull;
    }
    template <typename T>
    void Value(T value) {
        Bytes(&value, sizeof value);
    }
    uint64_t Get() const { return m_value; }

private:
    uint64_t m_value = 0xcbf29ce484222325ull;
};

uint64_t HashOf(const std::string& s) {
    Hash h;
    h.Bytes(s.data(), s.size());
    return h.Get();
}

// A picture: its size, then red, green and blue of every pixel, top row first.
uint64_t PictureHash(int width, int height, const std::vector<uint8_t>& rgb) {
    Hash h;
    h.Value(static_cast<int32_t>(width));
    h.Value(static_cast<int32_t>(height));
    h.Bytes(rgb.data(), rgb.size());
    return h.Get();
}

std::vector<uint8_t> FrameRgb(const pc::Frame& frame) {
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(frame.width) * frame.height * 3);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint32_t p = frame.At(x, y);
            rgb.push_back(static_cast<uint8_t>(p >> 16));
            rgb.push_back(static_cast<uint8_t>(p >> 8));
            rgb.push_back(static_cast<uint8_t>(p));
        }
    }
    return rgb;
}

bool ParseRunOptions(const GoldenRun& run, const std::vector<std::string>& more,
                     host::HostOptions& options) {
    std::vector<std::string> words{"golden", "--headless"};
    std::istringstream in(run.options);
    for (std::string word; in >> word;) words.push_back(word);
    // The further host options go before the program's own arguments.
    words.insert(std::find(words.begin(), words.end(), "--"), more.begin(), more.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string error;
    const bool ok = host::ParseOptions(static_cast<int>(words.size()), argv.data(), options, error);
    EXPECT_TRUE(ok) << error;
    // The programs' data files, where the build puts them.
    options.machine.data_dir = KIT_BIN_DIR;
    return ok;
}

std::string Row(const Expected& e) {
    std::string row;
    char buffer[160];
    std::snprintf(buffer, sizeof buffer,
                  "{%d, %" PRIu64 ", %" PRId64 ", 0x%016" PRIx64 "ull, 0x%016" PRIx64
                  "ull, 0x%016" PRIx64 "ull,\n      {",
                  e.status, e.frames, e.end_ns, e.text, e.audio, e.bus);
    row = buffer;
    for (size_t i = 0; i < e.pictures.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "0x%016" PRIx64 "ull", e.pictures[i]);
        row += buffer;
        if (i + 1 < e.pictures.size()) row += i % 3 == 2 ? ",\n       " : ", ";
    }
    return row + "}}";
}

// In-process: the run session with a view that looks at every frame, listens to the sound and
// traces the bus, hashing as it goes; it also writes what it hashes to a stream, or compares it
// with a reference's, when given one.
class RecordingView : public host::RunView {
public:
    RecordingView(const std::vector<uint64_t>& moments, std::FILE* stream,
                  golden::Comparison* comparison)
        : m_moments(moments), m_stream(stream), m_comparison(comparison) {}
    void Bind(pc::Machine& machine) { m_machine = &machine; }

    bool LooksAtFrames() const override { return true; }
    bool ListensToSound() const override { return true; }
    void OnFrame(const pc::Frame& frame) override {
        TakeTrace();
        for (const uint64_t moment : m_moments) {
            if (moment != frame.number) continue;
            const std::vector<uint8_t> rgb = FrameRgb(frame);
            m_pictures.push_back(PictureHash(frame.width, frame.height, rgb));
            if (m_stream)
                golden::WritePicture(m_stream, frame.number, frame.width, frame.height, rgb);
            if (m_comparison) m_comparison->Picture(frame.number, frame.width, frame.height, rgb);
        }
    }
    void OnAudio(const int16_t* samples, size_t count) override {
        m_audio.Bytes(samples, count * sizeof(int16_t));
        if (m_stream) golden::WriteSamples(m_stream, samples, count);
        if (m_comparison) m_comparison->Samples(samples, count);
    }
    void OnText(std::string_view utf8) override { m_text.append(utf8); }

    // Hashes what the trace holds and empties it.
    void TakeTrace() {
        for (const pc::BusEvent& e : m_machine->Trace()) {
            if (e.kind == pc::BusEvent::Kind::kPortRead || e.kind == pc::BusEvent::Kind::kMemRead)
                continue;
            m_bus.Value(e.time_ns);
            m_bus.Value(static_cast<uint8_t>(e.kind));
            m_bus.Value(e.width);
            m_bus.Value(e.address);
            m_bus.Value(e.value);
            if (m_stream) golden::WriteEvent(m_stream, e);
            if (m_comparison) m_comparison->Event(e);
        }
        m_machine->ClearTrace();
    }

    Expected Result(int status) {
        TakeTrace();
        Expected e;
        e.status = status;
        e.frames = m_machine->RetraceCount();
        e.end_ns = m_machine->Now();
        e.text = HashOf(m_text);
        e.audio = m_audio.Get();
        e.bus = m_bus.Get();
        e.pictures = m_pictures;
        return e;
    }

private:
    const std::vector<uint64_t>& m_moments;
    std::FILE* m_stream;
    golden::Comparison* m_comparison;
    pc::Machine* m_machine = nullptr;
    std::vector<uint64_t> m_pictures;
    std::string m_text;
    Hash m_audio;
    Hash m_bus;
};

// The same sync period as the headless host's, so that the sound is handed over at the same
// moments.
constexpr pc::TimeNs kSyncNs = 10 * pc::kNsPerMs;

// inspected: with the inspector watching the machine from the start, as the window's Alt+I
// and --inspect make it watch.
Expected RunInProcess(const GoldenRun& run, bool inspected = false, std::FILE* stream = nullptr,
                      golden::Comparison* comparison = nullptr) {
    host::HostOptions options;
    if (!ParseRunOptions(run, {}, options)) return {};
    RecordingView view(run.moments, stream, comparison);
    host::RunSession session(*run.program, options, view, kSyncNs);
    view.Bind(session.Machine());
    session.Machine().EnableTrace(true, true);
    if (inspected) session.SetInspecting(true);
    const int status = session.Run();
    return view.Result(status);
}

bool ReadPngRgb(const fs::path& path, int& width, int& height, std::vector<uint8_t>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

// The samples of a 16-bit PCM WAV file, whatever other chunks it has.
bool ReadWavSamples(const fs::path& path, std::vector<int16_t>& samples) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = Le(b, at + 4, 4);
        if (std::memcmp(&b[at], "data", 4) == 0) {
            if (at + 8 + size > b.size()) return false;
            samples.resize(size / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>(Le(b, at + 8 + 2 * i, 2));
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

// As a headless run: screenshots of the moments and the WAV, read back from their files (and,
// inspected, an --inspect file of each moment too).
Expected RunHeadless(const GoldenRun& run, bool inspected = false) {
    const test_support::ScratchDir dir;
    std::vector<std::string> more;
    for (const uint64_t moment : run.moments) {
        more.push_back("--screenshot");
        more.push_back("f" + std::to_string(moment) + ":" +
                       (dir / (std::to_string(moment) + ".png")).string());
        if (!inspected) continue;
        more.push_back("--inspect");
        more.push_back("f" + std::to_string(moment) + ":" +
                       (dir / (std::to_string(moment) + ".json")).string());
    }
    more.push_back("--wav");
    more.push_back((dir / "sound.wav").string());
    host::HostOptions options;
    Expected e;
    if (!ParseRunOptions(run, more, options)) return e;
    std::string text;
    host::HeadlessObserver observer;
    observer.text = &text;
    observer.on_end = [&e](pc::Machine& machine, int) {
        e.frames = machine.RetraceCount();
        e.end_ns = machine.Now();
    };
    e.status = host::RunHeadless(*run.program, options, observer);
    e.text = HashOf(text);
    std::vector<int16_t> samples;
    EXPECT_TRUE(ReadWavSamples(dir / "sound.wav", samples));
    Hash audio;
    audio.Bytes(samples.data(), samples.size() * sizeof(int16_t));
    e.audio = audio.Get();
    for (const uint64_t moment : run.moments) {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgb;
        EXPECT_TRUE(ReadPngRgb(dir / (std::to_string(moment) + ".png"), width, height, rgb))
            << moment;
        e.pictures.push_back(PictureHash(width, height, rgb));
        if (inspected) {
            EXPECT_TRUE(fs::exists(dir / (std::to_string(moment) + ".json"))) << moment;
        }
    }
    return e;
}

// The first differences of the row against the reference build's golden_outputs_test: the row
// runs there into a FIFO, here again beside it, compared as both go.
std::string FirstDifferences(const GoldenRun& run, const std::string& reference) {
    const test_support::ScratchDir dir;
    const fs::path fifo = dir / "stream";
    if (::mkfifo(fifo.c_str(), 0600) != 0) return "cannot make " + fifo.string();
    // The FIFO is opened read-write once the reference has ended, so that a reference that
    // never opened it (a wrong path) still ends the reading here.
    const std::string command =
        "KIT_GOLDEN_STREAM=" + test_support::Quote(fifo.string()) + " " +
        test_support::Quote(reference) +
        " --gtest_filter=Programs/GoldenOutputs.InProcessWithEveryFrameDrawnAndTheBusTraced/" +
        run.name + " >/dev/null 2>&1; true 1<>" + test_support::Quote(fifo.string());
    std::FILE* shell = ::popen(command.c_str(), "r");
    if (!shell) return "cannot run " + reference;
    std::FILE* stream = std::fopen(fifo.c_str(), "rb");
    std::string report = "cannot read the reference's stream";
    if (stream) {
        golden::Comparison comparison(stream);
        RunInProcess(run, false, nullptr, &comparison);
        report = comparison.Report();
        std::fclose(stream);
    }
    ::pclose(shell);
    return report;
}

// A failing case names its row.
void PrintTo(const GoldenRun& run, std::ostream* out) { *out << run.name; }

class GoldenOutputs : public testing::TestWithParam<GoldenRun> {};

// What every run of a row must give again (its bus traffic is checked where it is traced).
void ExpectOutputs(const Expected& got, const Expected& want) {
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.frames, want.frames);
    EXPECT_EQ(got.end_ns, want.end_ns);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.audio, want.audio);
    EXPECT_EQ(got.pictures, want.pictures);
}

TEST_P(GoldenOutputs, InProcessWithEveryFrameDrawnAndTheBusTraced) {
    const GoldenRun& run = GetParam();
    // A reference build's run writes its stream for a failing row's comparison.
    std::FILE* stream = nullptr;
    if (const char* path = std::getenv("KIT_GOLDEN_STREAM")) stream = std::fopen(path, "wb");
    const Expected got = RunInProcess(run, false, stream);
    if (stream) std::fclose(stream);
    const Expected& want = run.expected;
    ExpectOutputs(got, want);
    EXPECT_EQ(got.bus, want.bus);
    // The moments must lie within the run, or they record nothing.
    EXPECT_EQ(got.pictures.size(), run.moments.size());
    if (!HasFailure()) return;
    std::printf("%s: %s\n", run.name, Row(got).c_str());
    if (const char* reference = std::getenv("KIT_GOLDEN_REFERENCE")) {
        std::printf("%s, the first differences from %s:\n%s", run.name, reference,
                    FirstDifferences(run, reference).c_str());
    } else {
        std::printf(
            "KIT_GOLDEN_REFERENCE=<a reference build>/tests/golden_outputs_tests names the "
            "first bus event, sample and picture that differ\n");
    }
}

TEST_P(GoldenOutputs, HeadlessScreenshotsWavAndText) {
    const GoldenRun& run = GetParam();
    ExpectOutputs(RunHeadless(run), run.expected);
}

// The inspector only looks: with it watching every frame, in-process with the bus traced and
// as a headless run with --inspect at every moment, each row gives its recorded outputs, its
// bus traffic at every nanosecond included.
TEST_P(GoldenOutputs, TheInspectorWatchingChangesNothing) {
    const GoldenRun& run = GetParam();
    const Expected& want = run.expected;
    const Expected in_process = RunInProcess(run, true);
    EXPECT_EQ(in_process.bus, want.bus);
    ExpectOutputs(in_process, want);
    ExpectOutputs(RunHeadless(run, true), want);
}

// The times of every frame of a run, from a session that draws nothing.
class FrameTimes : public host::RunView {
public:
    void OnFrame(const pc::Frame& frame) override { times[frame.number] = frame.time_ns; }
    void OnText(std::string_view) override {}
    std::map<uint64_t, pc::TimeNs> times;
};

// A screenshot of a moment shows the frame on display then, although a headless run draws only
// the frames that its screenshots need.
TEST_P(GoldenOutputs, ScreenshotsOfMomentsShowTheFramesOnDisplay) {
    const GoldenRun& run = GetParam();
    host::HostOptions options;
    ASSERT_TRUE(ParseRunOptions(run, {}, options));
    FrameTimes view;
    host::RunSession session(*run.program, options, view, kSyncNs);
    session.Run();
    // Halfway through the time each moment's frame is on display.
    std::vector<std::string> seconds;
    for (const uint64_t moment : run.moments) {
        ASSERT_TRUE(view.times.count(moment + 1)) << moment;
        const pc::TimeNs at = (view.times[moment] + view.times[moment + 1]) / 2;
        char text[32];
        std::snprintf(text, sizeof text, "%.9f", static_cast<double>(at) / 1e9);
        seconds.push_back(text);
    }
    const test_support::ScratchDir dir;
    std::vector<std::string> more;
    for (size_t i = 0; i < seconds.size(); ++i) {
        more.push_back("--screenshot");
        more.push_back(seconds[i] + ":" + (dir / (std::to_string(i) + ".png")).string());
    }
    host::HostOptions shots;
    ASSERT_TRUE(ParseRunOptions(run, more, shots));
    std::string text;
    host::HeadlessObserver observer;
    observer.text = &text;
    EXPECT_EQ(host::RunHeadless(*run.program, shots, observer), run.expected.status);
    for (size_t i = 0; i < seconds.size(); ++i) {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(ReadPngRgb(dir / (std::to_string(i) + ".png"), width, height, rgb));
        ASSERT_LT(i, run.expected.pictures.size());
        EXPECT_EQ(PictureHash(width, height, rgb), run.expected.pictures[i])
            << "frame " << run.moments[i] << " at " << seconds[i] << " s";
    }
}

// A screenshot of a moment the run never reaches shows the state at the end, drawn then:
// TAPESTRY's start screen, the same picture as at frame 35 of the first run.
TEST(GoldenOutputsLate, AScreenshotAfterTheEndShowsTheLastState) {
    const test_support::ScratchDir dir;
    const GoldenRun& first = kRuns[0];
    ASSERT_EQ(first.moments[1], 35u);
    const GoldenRun run{"late", first.program, "--clock 45296 --seconds 1.5", {}, {}};
    host::HostOptions options;
    ASSERT_TRUE(ParseRunOptions(run,
                                {"--screenshot", "f100000:" + (dir / "frame.png").string(),
                                 "--screenshot", "10:" + (dir / "time.png").string()},
                                options));
    std::string text;
    host::HeadlessObserver observer;
    observer.text = &text;
    EXPECT_EQ(host::RunHeadless(*run.program, options, observer), 0);
    for (const char* name : {"frame.png", "time.png"}) {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(ReadPngRgb(dir / name, width, height, rgb)) << name;
        EXPECT_EQ(PictureHash(width, height, rgb), first.expected.pictures[1]) << name;
    }
}

// The comparison with a reference's stream names the first event, sample and pixel that differ,
// each kind on its own, however the stream interleaves them.
TEST(GoldenDifference, NamesTheFirstDifferingEventSampleAndPixel) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    const pc::BusEvent first{1'000, pc::BusEvent::Kind::kPortWrite, 8, 0x3c8, 7};
    const pc::BusEvent second{2'000, pc::BusEvent::Kind::kMemWrite, 8, 0xa0000, 1};
    const int16_t samples[4] = {1, 2, 3, 4};
    const std::vector<uint8_t> picture(2 * 2 * 3, 0x10);
    golden::WriteEvent(stream, first);
    golden::WriteSamples(stream, samples, 2);
    golden::WriteEvent(stream, second);
    golden::WritePicture(stream, 5, 2, 2, picture);
    golden::WriteSamples(stream, samples + 2, 2);
    std::rewind(stream);

    golden::Comparison comparison(stream);
    comparison.Event(first);
    pc::BusEvent changed = second;
    changed.value = 2;
    comparison.Event(changed);
    comparison.Event(second);  // after the first difference, nothing more is compared
    const int16_t got[4] = {1, 2, 3, -4};
    comparison.Samples(got, 4);
    std::vector<uint8_t> shown = picture;
    shown[1 * 2 * 3 + 1 * 3 + 2] = 0x11;  // the blue of pixel (1, 1)
    comparison.Picture(5, 2, 2, shown);
    std::fclose(stream);
    EXPECT_EQ(comparison.Report(),
              "bus: bus event 1: expected memory write at 2000 ns, 8 bits, address a0000h, value "
              "1h, got memory write at 2000 ns, 8 bits, address a0000h, value 2h\n"
              "sound: sample 3 (at 0.000063 s of 48 kHz): expected 4, got -4\n"
              "pictures: moment 0 (frame 5): pixel (1, 1): expected RGB 101010, got 101011\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, GoldenOutputs, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<GoldenRun>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
