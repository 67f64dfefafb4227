// The beam's status and its poll descriptions: what a beam that has answered a poll before
// (its status kept, its short ways taken) gives must be what a beam that starts from nothing
// computes, at every moment a poll can ask.
#include "platform/pc/vga/vga_beam.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

struct Description {
    bool known = false;
    pc::TimeNs leaves_ns = 0;
    pc::TimeNs last_change_ns = 0;
    pc::TimeNs shortest_ns = 0;
    bool operator==(const Description&) const = default;
};

Description Describe(const pc::VgaBeam& beam, pc::TimeNs now_ns, pc::TimeNs until_ns,
                     const uint32_t* values, int count) {
    Description d;
    d.known = beam.DescribeStatus(now_ns, until_ns, values, count, d.leaves_ns, d.last_change_ns,
                                  d.shortest_ns);
    return d;
}

// A beam started at time 0 that has computed nothing yet.
pc::VgaBeam Fresh(const pc::VgaTiming& timing) {
    pc::VgaBeam beam;
    beam.Start(timing, 0);
    return beam;
}

pc::VgaTiming ModeYTiming() {
    pc::VgaTiming t;  // 360 x 480: the 28 MHz clock, 112 characters, 527 lines
    t.dot_hz = 28'322'000;
    t.line_chars = 112;
    t.display_chars = 90;
    t.total_lines = 527;
    t.display_lines = 480;
    t.retrace_start = 490;
    t.retrace_end = 492;
    return t;
}

// The beam stands at the last dot that has begun: its time is at or before the moment, the next
// dot's after it. Moments near the start, over many frames, and after a second of frames has
// moved into the anchor.
TEST(VgaBeam, StandsAtTheLastDotBegun) {
    for (const pc::VgaTiming& timing : {pc::VgaTiming{}, ModeYTiming()}) {
        pc::VgaBeam beam;
        beam.Start(timing, 1'234);
        std::mt19937_64 random(11);
        pc::TimeNs now = 1'234;
        int frames = 0;
        while (frames < 200) {
            if (now >= beam.RetraceStartNs()) {
                beam.NextFrame(now);
                ++frames;
                continue;
            }
            const pc::VgaBeam::Position p = beam.At(now);
            ASSERT_LE(beam.TimeOf(p.line, p.dot), now) << now;
            ASSERT_GT(beam.TimeOf(p.line, p.dot + 1), now) << now;
            ASSERT_GE(p.dot, 0);
            ASSERT_LT(p.dot, timing.LineDots());
            now += 1 + static_cast<pc::TimeNs>(random() % 50'000);
        }
    }
}

// A status kept from one part of a line to the next, read at each edge of the parts, a
// nanosecond before it and a little after it, and then after jumps of up to two lines: every
// read gives what a fresh beam gives, and so does the time the status stays until.
TEST(VgaBeam, AStatusKeptAcrossThePartsOfTheLinesMatchesAFreshBeam) {
    for (const pc::VgaTiming& timing : {pc::VgaTiming{}, ModeYTiming()}) {
        pc::VgaBeam beam;
        beam.Start(timing, 0);
        const pc::TimeNs frame_end = beam.RetraceStartNs();
        std::mt19937_64 random(5);
        pc::TimeNs now = 0;
        int reads = 0;
        while (now < frame_end) {
            pc::TimeNs stable = 0;
            const uint8_t status = beam.Status(now, stable);
            const pc::VgaBeam fresh = Fresh(timing);
            ASSERT_EQ(status, fresh.Status(now)) << now;
            ASSERT_EQ(stable, fresh.StatusStableUntilNs(now)) << now;
            ++reads;
            // At the edge, just before it, a little after it, or up to two lines on.
            const auto step = random() % 4;
            if (step == 0) {
                now = stable;
            } else if (step == 1) {
                now = std::max(now + 1, stable - 1);
            } else if (step == 2) {
                now = stable + static_cast<pc::TimeNs>(random() % 3'000);
            } else {
                now += 1 + static_cast<pc::TimeNs>(random() % 64'000);
            }
        }
        EXPECT_GT(reads, 500);  // the walk went through the frame part by part
    }
}

// A retrace poll between two interrupts, over and over: the status read at now, the loop
// described up to the next event, then the read after the jump and the interrupt handler.
TEST(VgaBeam, AKeptStatusAndADescribedPollMatchAFreshBeam) {
    const pc::VgaTiming mode_y = ModeYTiming();
    const uint32_t display_poll[] = {0x00, 0x01};  // enabled and disabled, as the lines go by
    const uint32_t blank_poll[] = {0x01};
    for (const pc::VgaTiming& timing : {pc::VgaTiming{}, mode_y}) {
        pc::VgaBeam beam;
        beam.Start(timing, 0);
        const pc::TimeNs frame_end = beam.RetraceStartNs();
        std::mt19937_64 random(7);
        pc::TimeNs now = 0;
        int fast_cases = 0;
        while (now < frame_end) {
            pc::TimeNs stable = 0;
            const uint8_t status = beam.Status(now, stable);
            const pc::VgaBeam fresh = Fresh(timing);
            ASSERT_EQ(status, fresh.Status(now)) << now;
            ASSERT_EQ(stable, fresh.StatusStableUntilNs(now)) << now;
            // Up to a few lines on: the next timer interrupt, or the retrace.
            const pc::TimeNs until = now + static_cast<pc::TimeNs>(random() % 120'000);
            const bool displayed = status == 0x00 || status == 0x01;
            const uint32_t* values = displayed ? display_poll : blank_poll;
            const int count = displayed ? 2 : 1;
            const Description kept = Describe(beam, now, until, values, count);
            const Description computed = Describe(Fresh(timing), now, until, values, count);
            ASSERT_EQ(kept, computed) << now << " " << until;
            if (kept.known && kept.leaves_ns == pc::kNever) ++fast_cases;
            // The read after the jump: at the event, at the last change before it, or a few
            // reads and a handler later.
            const pc::TimeNs jump = random() % 3 == 0 ? kept.last_change_ns : until;
            now = std::max(now + 1, jump + static_cast<pc::TimeNs>(random() % 9'000));
        }
        EXPECT_GT(fast_cases, 100);  // the run went through the polls between interrupts
    }
}

}  // namespace
