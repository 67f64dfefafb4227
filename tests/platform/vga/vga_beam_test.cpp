// The beam's status and what it tells a declared wait: what a beam that has answered reads
// before (its status kept from one part of a line to the next) gives must be what a beam that
// starts from nothing computes, and where it says a status first meets a wait's condition must
// be where a read at every character of the frame first finds it.
#include "platform/pc/vga/vga_beam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>

namespace {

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

// The next change of the status after now_ns, as a fresh beam's description gives it.
pc::TimeNs NextChange(pc::VgaBeam& fresh, pc::TimeNs now_ns) {
    const pc::WaitCondition other{0xff, fresh.Status(now_ns), false};
    const std::optional<pc::AnswerSpan> span =
        fresh.FindStatus(now_ns, fresh.RetraceStartNs(), other);
    EXPECT_TRUE(span.has_value());
    if (!span || span->first_ns == pc::kNever) return fresh.RetraceStartNs();
    return span->first_ns;
}

// A status kept from one part of a line to the next, read at each edge of the parts, a
// nanosecond before it and a little after it, and then after jumps of up to two lines: every
// read gives what a fresh beam gives.
TEST(VgaBeam, AStatusKeptAcrossThePartsOfTheLinesMatchesAFreshBeam) {
    for (const pc::VgaTiming& timing : {pc::VgaTiming{}, ModeYTiming()}) {
        pc::VgaBeam beam;
        beam.Start(timing, 0);
        const pc::TimeNs frame_end = beam.RetraceStartNs();
        std::mt19937_64 random(5);
        pc::TimeNs now = 0;
        int reads = 0;
        while (now < frame_end) {
            const uint8_t status = beam.Status(now);
            pc::VgaBeam fresh = Fresh(timing);
            ASSERT_EQ(status, fresh.Status(now)) << now;
            const pc::TimeNs edge = NextChange(fresh, now);
            ASSERT_GT(edge, now);
            ++reads;
            // At the edge, just before it, a little after it, or up to two lines on.
            const auto step = random() % 4;
            if (step == 0) {
                now = edge;
            } else if (step == 1) {
                now = std::max(now + 1, edge - 1);
            } else if (step == 2) {
                now = edge + static_cast<pc::TimeNs>(random() % 3'000);
            } else {
                now += 1 + static_cast<pc::TimeNs>(random() % 64'000);
            }
        }
        EXPECT_GT(reads, 500);  // the walk went through the frame part by part
    }
}

// The status changes only where a character begins: reading it at from_ns and at every
// character after it finds the first moment it meets the condition, and the stretch it meets it.
struct Scan {
    pc::TimeNs first_ns = pc::kNever;
    pc::TimeNs end_ns = pc::kNever;  // the first character after first_ns that does not meet it
};

Scan ScanEveryCharacter(pc::VgaBeam& beam, pc::TimeNs from_ns, pc::TimeNs until_ns,
                        const pc::WaitCondition& condition) {
    const pc::VgaTiming& t = beam.Timing();
    Scan scan;
    const pc::VgaBeam::Position p = beam.At(from_ns);
    const pc::TimeNs stop = beam.RetraceStartNs();
    for (int64_t c = p.line * t.line_chars + p.dot / t.char_dots;; ++c) {
        const int64_t line = c >= 0 ? c / t.line_chars : -((-c - 1) / t.line_chars) - 1;
        const pc::TimeNs at =
            std::max(from_ns, beam.TimeOf(line, (c - line * t.line_chars) * t.char_dots));
        if (at > stop) return scan;
        const bool meets = condition.Holds(beam.Status(at));
        if (scan.first_ns == pc::kNever) {
            if (at > until_ns) return scan;
            if (meets) scan.first_ns = at;
        } else if (!meets) {
            scan.end_ns = at;
            return scan;
        }
    }
}

// Waits for each bit of the status, set and clear, and for whole statuses, from moments all over
// the frame (the retrace's lines and the lines before line 0 included) up to a few lines on or
// the next retrace.
TEST(VgaBeam, WhereTheStatusFirstMeetsAWaitIsWhereAReadOfEveryCharacterFindsIt) {
    const pc::WaitCondition conditions[] = {
        {0x08, 0x00, false}, {0x08, 0x00, true}, {0x01, 0x00, true},  {0x01, 0x00, false},
        {0x09, 0x09, true},  {0x09, 0x01, true}, {0xff, 0x00, false}, {0x10, 0x10, true},
    };
    for (const pc::VgaTiming& timing : {pc::VgaTiming{}, ModeYTiming()}) {
        pc::VgaBeam beam;
        beam.Start(timing, 0);
        beam.NextFrame(beam.RetraceStartNs());  // from the retrace on, lines count before line 0
        const pc::TimeNs frame_start = beam.TimeOf(-(timing.total_lines - timing.retrace_start), 0);
        const pc::TimeNs frame_end = beam.RetraceStartNs();
        std::mt19937_64 random(3);
        int met = 0;
        for (int i = 0; i < 120; ++i) {
            const pc::WaitCondition& condition = conditions[i % std::size(conditions)];
            const pc::TimeNs from =
                frame_start + static_cast<pc::TimeNs>(random() % (frame_end - frame_start));
            const pc::TimeNs until =
                i % 3 == 0
                    ? frame_end
                    : std::min(frame_end, from + static_cast<pc::TimeNs>(random() % 200'000));
            const std::optional<pc::AnswerSpan> found = beam.FindStatus(from, until, condition);
            ASSERT_TRUE(found.has_value());
            const pc::AnswerSpan span = *found;
            const Scan scan = ScanEveryCharacter(beam, from, until, condition);
            ASSERT_EQ(span.first_ns, scan.first_ns) << i << " from " << from;
            if (span.first_ns == pc::kNever) continue;
            ++met;
            // The stretch told may end before the status stops meeting it (at the end of a part
            // or of a run of lines), never after.
            ASSERT_GT(span.end_ns, span.first_ns) << i;
            ASSERT_LE(span.end_ns, scan.end_ns) << i;
        }
        EXPECT_GT(met, 40);
    }
}

}  // namespace
