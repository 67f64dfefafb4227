// What the display hands its frame sink, the one way frames reach a host: the black screen at
// power-on, every finished frame at its retrace (the sink told first when the frame that begins
// there begins), and at a run's end the last state, drawn when nobody looked at the last frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/platform/vga/vga_test_util.h"

namespace {

using namespace vga_test;

constexpr uint32_t kWhite = Rgb(63, 63, 63);

// Every call of the sink, in order.
class SinkLog : public pc::HostHooks {
public:
    struct Handed {
        bool retrace;  // OnFrame; otherwise OnDisplayState
        const pc::Frame* frame;
        uint64_t number;
        pc::TimeNs time_ns;
    };
    struct Asked {
        uint64_t number;
        pc::TimeNs start_ns;
        bool operator==(const Asked&) const = default;
    };

    void OnFrame(const pc::Frame& frame) override {
        handed.push_back({true, &frame, frame.number, frame.time_ns});
    }
    void OnDisplayState(const pc::Frame& frame) override {
        handed.push_back({false, &frame, frame.number, frame.time_ns});
    }
    bool WantsFramePicture(uint64_t number, pc::TimeNs start_ns) override {
        asked.push_back({number, start_ns});
        return number <= pictures_until;
    }

    std::vector<Handed> handed;
    std::vector<Asked> asked;
    uint64_t pictures_until = std::numeric_limits<uint64_t>::max();
};

// A full block, white on grey, in the text screen's top left cell.
void WriteBlock() { platform::PokeW(0xb800, 0, 0x7fdb); }

TEST(FrameSink, PowerOnHandsTheBlackScreenThenEveryFrameWithItsMoment) {
    SinkLog log;
    pc::Machine machine({}, &log);
    ASSERT_EQ(log.handed.size(), 1u);
    EXPECT_FALSE(log.handed[0].retrace);
    EXPECT_EQ(log.handed[0].number, 0u);
    EXPECT_TRUE(FrameShows(*log.handed[0].frame, 720, 400, [](int, int) { return 0u; }));
    WriteBlock();
    for (int i = 0; i < 4; ++i) WaitRetrace();
    ASSERT_EQ(log.handed.size(), 5u);
    ASSERT_EQ(log.asked.size(), 5u);
    // Frame 1 begins at power-on; each later one at the retrace of the frame before it.
    EXPECT_EQ(log.asked[0], (SinkLog::Asked{1, 0}));
    for (size_t k = 1; k < log.handed.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(log.handed[k].retrace);
        EXPECT_EQ(log.handed[k].number, k);
        EXPECT_EQ(log.asked[k], (SinkLog::Asked{k + 1, log.handed[k].time_ns}));
    }
    // The frame handed over last is the one on the display, as it was handed.
    const SinkLog::Handed& last = log.handed.back();
    machine.RunUntil(last.time_ns + 5 * pc::kNsPerMs);
    EXPECT_EQ(last.frame->number, last.number);
    EXPECT_EQ(last.frame->time_ns, last.time_ns);
    EXPECT_EQ(last.frame->At(0, 0), kWhite);
}

TEST(FrameSink, TheEndHandsTheLastFrameDrawnFromTheStateWhenNobodyLookedAtIt) {
    struct Case {
        const char* what;
        uint64_t pictures_until;
        uint32_t top_left;  // of the last state handed over: the block written after frame 3
    };
    const Case cases[] = {{"every frame drawn: the last frame as it was", 1'000, 0},
                          {"frames after the second undrawn: the state now", 2, kWhite}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SinkLog log;
        log.pictures_until = c.pictures_until;
        pc::Machine machine({}, &log);
        for (int i = 0; i < 3; ++i) WaitRetrace();
        WriteBlock();
        machine.RunUntil(machine.Now() + 2 * pc::kNsPerMs);
        const SinkLog::Handed frame3 = log.handed.back();
        ASSERT_EQ(frame3.number, 3u);
        machine.DrawLastFrame();
        ASSERT_EQ(log.handed.size(), 5u);
        const SinkLog::Handed& end = log.handed.back();
        EXPECT_FALSE(end.retrace);
        EXPECT_EQ(end.number, 3u);
        EXPECT_EQ(end.time_ns, frame3.time_ns);
        EXPECT_EQ(end.frame->At(0, 0), c.top_left);
        // The window's end screen: the present state, whatever was drawn, at the last moment.
        pc::Frame present;
        ASSERT_TRUE(machine.DrawPresentState(present));
        EXPECT_EQ(present.number, 3u);
        EXPECT_EQ(present.At(0, 0), kWhite);
    }
}

}  // namespace
