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
#include <limits>
#include <optional>

#include "platform/pc/time.h"
#include "platform/pc/vga_state.h"
#include "platform/pc/wait_condition.h"

namespace pc {

class VgaSequencer;
class VgaCrtc;
VgaTiming TimingFromRegisters(uint8_t misc, const VgaSequencer& seq, const VgaCrtc& crtc);

// Input Status 1 bits.
constexpr uint8_t kStatusDisplayDisabled = 0x01;
constexpr uint8_t kStatusVerticalRetrace = 0x08;

class VgaBeam;

// Input Status 1 as a loop of reads sees it: a loop reads the status thousands of times a frame,
// so the status is kept from one change to the next and the beam's arithmetic runs once per
// change. The part of the frame kept is one part of a displayed line with another displayed line
// after it (its displayed dots, or the blanking after them), in a timing whose displayed lines
// have both, or any other stretch of one status.
class VgaKeptStatus {
public:
    // The status at now_ns.
    uint8_t Read(const VgaBeam& beam, TimeNs now_ns);
    // The beam moved (a new frame, a new timing): nothing is kept.
    void Forget() { m_until_ns = kNever; }
    // A part of a displayed line: its line (as VgaBeam::At counts it) and which part.
    struct LinePart {
        int64_t line = 0;
        bool blank = false;  // the blanking after the displayed dots
    };
    // The part of a displayed line that the kept status covers, when time_ns lies in it.
    std::optional<LinePart> PartAt(TimeNs time_ns) const {
        if (m_part == Part::kOther || m_until_ns == kNever || time_ns < m_from_ns ||
            time_ns >= m_until_ns) {
            return std::nullopt;
        }
        return LinePart{m_line, m_part == Part::kBlank};
    }

private:
    enum class Part : int8_t { kOther = -1, kDisplay = 0, kBlank = 1 };
    // The status stays m_status from m_from_ns until m_until_ns.
    TimeNs m_from_ns = 0;
    TimeNs m_until_ns = kNever;  // kNever: nothing kept
    uint8_t m_status = 0;
    int64_t m_line = 0;  // the line (as VgaBeam::At counts it) of the status kept
    Part m_part = Part::kOther;
};

class VgaBeam {
public:
    struct Position {
        int64_t line = 0;  // relative to the current frame's line 0 (negative: the previous
                           // frame's last lines, after its retrace began)
        int64_t dot = 0;   // within the line
    };

    VgaBeam() { SetTiming(VgaTiming{}); }
    // Starts a frame at line 0 now.
    void Start(const VgaTiming& timing, TimeNs now_ns);
    // New timing: the beam keeps its line (as far as the new frame has it) and its place in it.
    void Retime(const VgaTiming& timing, TimeNs now_ns);
    // The next frame becomes the current one (at the start of the vertical retrace).
    void NextFrame(TimeNs now_ns) {
        m_frame_first_dot += m_timing.FrameDots();
        m_kept.Forget();
        // Whole seconds of dots already gone by move into the anchor, which is exact (a second
        // of dots is a whole number of nanoseconds), so that the dot counts stay small and every
        // conversion takes one 64-bit product however long the machine runs.
        const int64_t gone = std::min(m_frame_first_dot, NsToDots(now_ns - m_anchor_ns));
        if (gone >= m_timing.dot_hz) {
            const int64_t seconds = m_dot_div.Quotient(gone);
            m_frame_first_dot -= seconds * m_timing.dot_hz;
            m_anchor_ns += seconds * kNsPerSecond;
        }
    }

    const VgaTiming& Timing() const { return m_timing; }
    // Where the beam stands at now_ns, and when it stands at a position: every read of the
    // status asks, so both are inline.
    Position At(TimeNs now_ns) const {
        // The last dot whose start is at or before now: the largest d with
        // floor(d x 10^9 / dot_hz) <= e, e the time since the anchor, which is
        // floor(((e + 1) x dot_hz - 1) / 10^9). (The moments asked for are never before the
        // anchor, which is never after the present.)
        const TimeNs elapsed = now_ns - m_anchor_ns;
        int64_t dots = 0;
        if (elapsed >= 0 && elapsed < m_max_ns_for_product) [[likely]] {
            dots = ((elapsed + 1) * m_timing.dot_hz - 1) / kNsPerSecond;
        } else {
            // NsToDots may land one short of that dot, never more, as a dot lasts longer than
            // a nanosecond.
            dots = NsToDots(elapsed);
            if (m_anchor_ns + DotsToNs(dots + 1) <= now_ns) ++dots;
        }
        const int64_t in_frame = dots - m_frame_first_dot;
        Position p;
        p.line = m_line_div.FloorQuotient(in_frame);
        p.dot = in_frame - p.line * m_timing.LineDots();
        return p;
    }
    TimeNs TimeOf(int64_t line, int64_t dot) const {
        const int64_t dots = m_frame_first_dot + line * m_timing.LineDots() + dot;
        return m_anchor_ns + DotsToNs(dots);
    }
    TimeNs RetraceStartNs() const { return TimeOf(m_timing.retrace_start, 0); }

    // The status of Input Status 1 at now_ns. A loop of reads asks for it at every read: the
    // status is kept from one change to the next (VgaKeptStatus).
    uint8_t Status(TimeNs now_ns) { return m_kept.Read(*this, now_ns); }
    // For a declared wait on the status, from from_ns to until_ns (before the next frame
    // begins: the retrace's start moves the frame on): when the status first meets `condition`,
    // and until when it goes on meeting it (at least to the end of that part of its line, or of
    // its run of lines); a span with no first moment when it does not by until_ns. None when
    // the walk gives up (it reaches the next frame's lines).
    std::optional<AnswerSpan> FindStatus(TimeNs from_ns, TimeNs until_ns,
                                         const WaitCondition& condition) const;

    // The status at a dot of a line of the frame (0 to total - 1).
    uint8_t StatusAt(int64_t line, int64_t dot) const;
    // When the status at p next changes (p.line negative: the previous frame's last lines).
    TimeNs StatusStableUntilNs(Position p) const {
        // A displayed line with another displayed line after it, the common case: the status
        // changes at its display end, then at the next line's start (whatever the retrace bit).
        if (p.line >= 0 && p.line + 1 < m_timing.display_lines) [[likely]] {
            const int64_t display_dots = int64_t{m_timing.display_chars} * m_timing.char_dots;
            return p.dot < display_dots ? TimeOf(p.line, display_dots) : TimeOf(p.line + 1, 0);
        }
        return StatusOfOtherLinesStableUntilNs(p);
    }
    // Whether displayed lines have two parts, the displayed dots and the blanking after them.
    bool TwoPartLines() const { return m_any_two_part; }

private:
    // StatusStableUntilNs of a line that is not a displayed line with another after it.
    TimeNs StatusOfOtherLinesStableUntilNs(Position p) const;
    // The status of a line counted from the current frame's line 0 (negative: the lines before
    // it), at a dot.
    uint8_t StatusOfLine(int64_t line, int64_t dot) const { return StatusAt(InFrame(line), dot); }
    // Whether a line's status changes within it (at the display end) or stays all line long.
    bool TwoPartLine(int64_t line) const;
    // The first line after `line` whose kind (displayed or not, in the retrace or not) may
    // differ from line's.
    int64_t NextBoundary(int64_t line) const;
    // A line counted from any frame's line 0, as a line of its own frame (0 to total - 1).
    int64_t InFrame(int64_t line) const {
        if (line >= 0 && line < m_timing.total_lines) return line;
        return m_total_div.FloorRemainder(line);
    }
    // The timing, with the divisions it needs made into multiplications.
    void SetTiming(const VgaTiming& timing);
    // CyclesToNs and NsToCycles of the dot clock.
    // The beam's moments are within a second or two of the anchor: one product each, and the
    // general conversions out of line, so that the short ones inline where the beam is asked.
    TimeNs DotsToNs(int64_t dots) const {
        if (dots >= 0 && dots <= kMaxDotsForProduct) [[likely]] {
            return m_dot_div.Quotient(dots * kNsPerSecond);
        }
        return DotsToNsAnyLength(dots);
    }
    int64_t NsToDots(TimeNs elapsed_ns) const {
        if (elapsed_ns >= 0 && elapsed_ns <= m_max_ns_for_product) [[likely]] {
            return elapsed_ns * m_timing.dot_hz / kNsPerSecond;
        }
        return NsToDotsAnyLength(elapsed_ns);
    }
    [[gnu::noinline, gnu::cold]] TimeNs DotsToNsAnyLength(int64_t dots) const;
    [[gnu::noinline, gnu::cold]] int64_t NsToDotsAnyLength(TimeNs elapsed_ns) const;
    static constexpr int64_t kMaxDotsForProduct =
        std::numeric_limits<int64_t>::max() / kNsPerSecond;

    VgaTiming m_timing;
    Divider m_dot_div;                 // dots per second
    Divider m_line_div;                // dots per line
    Divider m_total_div;               // lines per frame
    int64_t m_max_ns_for_product = 0;  // the longest time whose dots take one 64-bit product
    // What the timing gives that the status asks for again and again: the displayed dots of a
    // line (at most all of it) and whether displayed lines have two parts.
    int64_t m_display_dots = 0;
    bool m_any_two_part = false;
    TimeNs m_anchor_ns = 0;
    int64_t m_frame_first_dot = 0;  // dots from the anchor to the current frame's line 0
    VgaKeptStatus m_kept;
};

}  // namespace pc
