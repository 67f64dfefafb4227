// The VGA's beam: the frame timing that the registers set, and where the beam stands at a
// machine time. Positions are counted in dot clocks from an anchor time, so that frames are
// placed from absolute counts and never drift.
//
// Facts (IBM VGA technical reference; FreeVGA "CRTC Registers"; HARDWARE-NOTES "VGA"):
// - Dot clock from Miscellaneous Output bits 2-3: 0 = 25.175 MHz, 1 = 28.322 MHz; the
//   sequencer's clocking mode (01h) can halve it and sets 8- or 9-dot characters.
// - A line is Horizontal Total + 5 characters, a frame Vertical Total + 2 lines.
// - The vertical retrace runs from the Vertical Retrace Start line until the line counter's
//   low four bits equal the Vertical Retrace End value.
// - Input Status 1 bit 3 is the vertical retrace; bit 0 is set whenever the beam is outside
//   the displayed area, horizontally (past Horizontal Display End) or vertically.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/pc/time.h"

namespace pc {

struct VgaTiming {
    int64_t dot_hz = 25'175'000;
    int char_dots = 8;
    int line_chars = 100;    // horizontal total
    int display_chars = 80;  // horizontal display end
    int total_lines = 449;
    int display_lines = 400;
    int retrace_start = 412;  // first line of the vertical retrace
    int retrace_end = 414;    // first line after it
    int LineDots() const { return line_chars * char_dots; }
    int64_t FrameDots() const { return int64_t{LineDots()} * total_lines; }
    bool operator==(const VgaTiming&) const = default;
};

class VgaSequencer;
class VgaCrtc;
VgaTiming TimingFromRegisters(uint8_t misc, const VgaSequencer& seq, const VgaCrtc& crtc);

// Input Status 1 bits.
constexpr uint8_t kStatusDisplayDisabled = 0x01;
constexpr uint8_t kStatusVerticalRetrace = 0x08;

class VgaBeam {
public:
    struct Position {
        int64_t line = 0;  // relative to the current frame's line 0 (negative: the previous
                           // frame's last lines, after its retrace began)
        int64_t dot = 0;   // within the line
    };

    // Starts a frame at line 0 now.
    void Start(const VgaTiming& timing, TimeNs now_ns);
    // New timing: the beam keeps its line (as far as the new frame has it) and its place in it.
    void Retime(const VgaTiming& timing, TimeNs now_ns);
    // The next frame becomes the current one (at the start of the vertical retrace).
    void NextFrame(TimeNs now_ns) {
        m_frame_first_dot += m_timing.FrameDots();
        m_status_until_ns = kNever;
        // Whole seconds of dots already gone by move into the anchor, which is exact (a second
        // of dots is a whole number of nanoseconds), so that the dot counts stay small and every
        // conversion takes one 64-bit division however long the machine runs.
        const int64_t gone =
            std::min(m_frame_first_dot, NsToCycles(now_ns - m_anchor_ns, m_timing.dot_hz));
        if (gone >= m_timing.dot_hz) {
            const int64_t seconds = gone / m_timing.dot_hz;
            m_frame_first_dot -= seconds * m_timing.dot_hz;
            m_anchor_ns += seconds * kNsPerSecond;
            ForgetKnown();
        }
    }

    const VgaTiming& Timing() const { return m_timing; }
    Position At(TimeNs now_ns) const;
    TimeNs TimeOf(int64_t line, int64_t dot) const;
    TimeNs RetraceStartNs() const { return TimeOf(m_timing.retrace_start, 0); }

    uint8_t Status(TimeNs now_ns) const;
    // The status, and the next time any bit of it changes.
    uint8_t Status(TimeNs now_ns, TimeNs& stable_until_ns) const {
        CacheStatus(now_ns);
        stable_until_ns = m_status_until_ns;
        return m_status;
    }
    // The next time any bit of the status changes.
    TimeNs StatusStableUntilNs(TimeNs now_ns) const;
    // For a poll of the status that goes on while it is one of `values`, from now_ns to
    // until_ns (at most the start of the next retrace): the first moment it is none of them
    // (kNever if none comes before until_ns), the last change at or before until_ns (now_ns if
    // none), and the shortest time any status lasts. False when it cannot tell.
    bool DescribeStatus(TimeNs now_ns, TimeNs until_ns, const uint32_t* values, int count,
                        TimeNs& leaves_ns, TimeNs& last_change_ns, TimeNs& shortest_ns) const;

private:
    uint8_t StatusAt(int64_t line, int64_t dot) const;
    // The status of a line counted from the current frame's line 0 (negative: the lines before
    // it), at a dot.
    uint8_t StatusOfLine(int64_t line, int64_t dot) const {
        return StatusAt(line < 0 ? line + m_timing.total_lines : line, dot);
    }
    // Whether a line's status changes within it (at the display end) or stays all line long.
    bool TwoPartLine(int64_t line) const;
    // The first line after `line` whose kind (displayed or not, in the retrace or not) may
    // differ from line's.
    int64_t NextBoundary(int64_t line) const;
    int64_t PreviousBoundary(int64_t line) const;  // the first line of line's run
    int64_t DisplayDots() const;
    TimeNs ComputeStatusStableUntilNs(Position p) const;
    // The status stays m_status from m_status_from_ns until m_status_until_ns: a poll loop
    // reads it thousands of times a frame, so the beam arithmetic runs once per change.
    void CacheStatus(TimeNs now_ns) const;

    // Moments that TimeOf computed, with their dot counts from the anchor.
    struct Known {
        TimeNs time_ns = kNever;
        int64_t dots = 0;
    };
    void ForgetKnown();

    VgaTiming m_timing;
    mutable std::array<Known, 8> m_known{};
    mutable size_t m_next_known = 0;
    TimeNs m_anchor_ns = 0;
    int64_t m_frame_first_dot = 0;  // dots from the anchor to the current frame's line 0
    mutable TimeNs m_status_from_ns = 0;
    mutable TimeNs m_status_until_ns = kNever;  // kNever: nothing cached
    mutable uint8_t m_status = 0;
    mutable int64_t m_status_line = 0;  // the line (as At counts it) of the status kept
};

}  // namespace pc
