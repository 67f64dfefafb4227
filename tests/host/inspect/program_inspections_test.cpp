// What `--inspect WHEN:FILE.json` shows of the programs: Opaline's rotating floor in its palette
// writes, Colossus' split (its line compare) and the maximum scan line of its first phase,
// TAPESTRY's display start moving one row a frame through its ring of rows; and the frame the
// file describes is the one on the display at its moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/common/options.h"
#include "host/headless/headless_host.h"
#include "programs/colossus/program_info.h"
#include "programs/opaline/program_info.h"
#include "programs/tapestry/program_info.h"
#include "tests/host/headless/parse_options.h"
#include "tests/host/inspect/json_reader.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using json_test::Value;

// A headless run of the program with its own options and one --inspect FILE.json for each of
// the moments; the files' contents, read as JSON.
std::vector<Value> Inspect(const host::ProgramInfo& program, std::vector<std::string> words,
                           const std::vector<std::string>& moments, std::string* notes = nullptr) {
    const test_support::ScratchDir dir;
    for (size_t i = 0; i < moments.size(); ++i) {
        words.push_back("--inspect");
        words.push_back(moments[i] + ":" + (dir / (std::to_string(i) + ".json")).string());
    }
    words.insert(words.begin(), "--headless");
    host_test::Parsed parsed = host_test::Parse(words);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    host::HostOptions& options = parsed.options;
    options.machine.data_dir = KIT_BIN_DIR;
    std::string text;
    host::HeadlessObserver observer;
    observer.text = &text;
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::RunHeadless(program, options, observer), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (notes) *notes = err;
    std::vector<Value> inspections;
    for (size_t i = 0; i < moments.size(); ++i) {
        const std::string json = test_support::ReadText(dir / (std::to_string(i) + ".json"));
        try {
            inspections.push_back(json_test::Read(json));
        } catch (const std::exception& e) {
            ADD_FAILURE() << moments[i] << ": not plain JSON: " << e.what();
            inspections.emplace_back();
        }
    }
    return inspections;
}

std::vector<long long> Numbers(const Value& array) {
    std::vector<long long> numbers;
    for (const Value& item : array.items) numbers.push_back(item.Int());
    return numbers;
}

bool Contains(const std::vector<long long>& numbers, long long n) {
    return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
}

// Opaline rotates its floor, entries 248 to 253, one place every loop (two retraces): the
// frame whose retrace block writes entries 248 to 255 names those six as changed, and two such
// frames apart, each floor entry holds what the one before it held.
TEST(ProgramInspections, OpalineNamesTheFloorEntriesThatRotate) {
    const auto frames =
        Inspect(programs::opaline::kProgramInfo, {"--clock", "45296", "--frames", "310"},
                {"f300", "f301", "f302", "f303"});
    ASSERT_EQ(frames.size(), 4u);
    std::vector<size_t> floor_frames;
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto written = Numbers(frames[i]["palette"]["written"]);
        if (Contains(written, 248)) floor_frames.push_back(i);
    }
    ASSERT_EQ(floor_frames.size(), 2u) << "the floor is written every other frame";
    ASSERT_EQ(floor_frames[1], floor_frames[0] + 2);
    for (const size_t i : floor_frames) {
        const auto written = Numbers(frames[i]["palette"]["written"]);
        const auto changed = Numbers(frames[i]["palette"]["changed"]);
        for (long long entry = 248; entry <= 255; ++entry) EXPECT_TRUE(Contains(written, entry));
        for (long long entry = 248; entry <= 253; ++entry)
            EXPECT_TRUE(Contains(changed, entry)) << entry;
        EXPECT_FALSE(Contains(changed, 254));
        EXPECT_FALSE(Contains(changed, 255));
        // The writes themselves, in order, are the eight entries from 248 on.
        std::vector<long long> order;
        for (const Value& w : frames[i]["writes"].items) {
            if (w["kind"].text == "palette") order.push_back(w["entry"].Int());
        }
        EXPECT_EQ(order, (std::vector<long long>{248, 249, 250, 251, 252, 253, 254, 255}));
    }
    const Value& before = frames[floor_frames[0]]["palette"]["entries"];
    const Value& after = frames[floor_frames[1]]["palette"]["entries"];
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(Numbers(after[static_cast<size_t>(248 + k)]),
                  Numbers(before[static_cast<size_t>(248 + (k + 5) % 6)]))
            << "floor entry " << 248 + k;
    }
}

// Colossus' first phase: small letters, two scan lines a row (maximum scan line 1), and the
// split at line compare 60, so that the lower window starts at scan line 61 with address 0.
TEST(ProgramInspections, ColossusFirstPhaseShowsItsLineCompareAndMaximumScanLine) {
    const auto frames = Inspect(programs::colossus::kProgramInfo,
                                {"--clock", "45296", "--frames", "1001"}, {"f1000"});
    ASSERT_EQ(frames.size(), 1u);
    const Value& f = frames[0];
    EXPECT_EQ(f["fields"]["line_compare"]["value"].Int(), 60);
    EXPECT_EQ(f["fields"]["maximum_scan_line"]["value"].Int(), 1);
    EXPECT_EQ(f["display"]["split_line"].Int(), 61);
    EXPECT_EQ(f["frame"]["width"].Int(), 320);
    // The memory's picture: mode 13h's 64 KB of chain-4 addresses, 320 pixels a row; the
    // lower window shows from row 0.
    const Value& picture = f["video_memory"]["picture"];
    EXPECT_EQ(picture["width"].Int(), 320);
    EXPECT_GT(picture["lower_rows"].Int(), 0);
    // Its sample plays by DMA from the second phase on; in the first, no source plays.
    EXPECT_EQ(f["sound"]["sources"].text, "silent");
}

// TAPESTRY scrolls its text up one pixel row a frame by moving the display start through its
// ring of 728 rows of 90 bytes: the start a frame shows is the one written during the frame
// before, one row on.
TEST(ProgramInspections, TapestryShowsItsDisplayStartMovingARowAFrame) {
    const auto frames = Inspect(programs::tapestry::kProgramInfo,
                                {"--clock", "45296", "--keys", "1:Space", "--frames", "402"},
                                {"f399", "f400", "f401"});
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        const long long shown = frames[i]["display"]["start_address"].Int();
        const long long next = frames[i + 1]["display"]["start_address"].Int();
        EXPECT_EQ(next, (shown + 90) % 65536) << i;
        EXPECT_EQ(next, frames[i]["fields"]["start_address"]["value"].Int())
            << "written in the frame before";
        EXPECT_TRUE(frames[i]["fields"]["start_address"]["changed"].boolean);
    }
    const Value& picture = frames[0]["video_memory"]["picture"];
    EXPECT_EQ(picture["width"].Int(), 360);
    EXPECT_EQ(picture["row_step"].Int(), 90);
    EXPECT_EQ(picture["rows"].Int(), 729);  // 65536 / 90, the last row in part
    EXPECT_EQ(picture["upper_first_row"].Int(), frames[0]["display"]["start_address"].Int() / 90);
    // The timer plays the sample on the card, 11 048 times a second.
    EXPECT_EQ(frames[0]["sound"]["sources"].text, "DSP direct");
    EXPECT_EQ(frames[0]["sound"]["timer"]["channel_0"]["divisor"].Int(), 108);
    EXPECT_NEAR(frames[0]["sound"]["interrupts"]["per_second"][0].number, 11048, 20);
    EXPECT_TRUE(frames[0]["budget"]["waited"].boolean);
    EXPECT_LT(frames[0]["budget"]["work_ns"].Int(), frames[0]["budget"]["length_ns"].Int());
}

// A moment in seconds takes the frame on the display then: the last that ended before it. A
// moment the run never reaches takes the last frame, with a note.
TEST(ProgramInspections, AMomentTakesTheFrameOnTheDisplay) {
    const auto numbered =
        Inspect(programs::opaline::kProgramInfo, {"--clock", "45296", "--frames", "120"}, {"f100"});
    ASSERT_EQ(numbered.size(), 1u);
    const long long end_ns = numbered[0]["frame"]["end_ns"].Int();
    std::string notes;
    const auto timed =
        Inspect(programs::opaline::kProgramInfo, {"--clock", "45296", "--frames", "120"},
                {host::ExactSeconds(end_ns - 1), host::ExactSeconds(end_ns + 1), "3600"}, &notes);
    ASSERT_EQ(timed.size(), 3u);
    EXPECT_EQ(timed[0]["frame"]["number"].Int(), 99);
    EXPECT_EQ(timed[1]["frame"]["number"].Int(), 100);
    EXPECT_EQ(timed[2]["frame"]["number"].Int(), 120);
    EXPECT_NE(notes.find("note: the run ended before the moment of"), std::string::npos) << notes;
    // Each frame's sound came whole: the samples of its time at 48 kHz.
    const Value& sound = timed[1]["sound"];
    EXPECT_TRUE(sound["complete"].boolean);
    EXPECT_EQ(static_cast<long long>(sound["samples"].items.size()),
              sound["end_sample"].Int() - sound["first_sample"].Int());
}

}  // namespace
