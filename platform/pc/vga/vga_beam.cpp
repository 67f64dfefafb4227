#include "platform/pc/vga/vga_beam.h"

#include <algorithm>

#include "platform/pc/vga/vga_crtc.h"
#include "platform/pc/vga/vga_sequencer.h"

namespace pc {

namespace {

constexpr int64_t kClock25Hz = 25'175'000;
constexpr int64_t kClock28Hz = 28'322'000;

}  // namespace

VgaTiming TimingFromRegisters(uint8_t misc, const VgaSequencer& seq, const VgaCrtc& crtc) {
    VgaTiming t;
    t.dot_hz = ((misc >> 2) & 3) == 1 ? kClock28Hz : kClock25Hz;
    if (seq.HalfDotClock()) t.dot_hz /= 2;
    t.char_dots = seq.CharacterDots();
    t.line_chars = crtc.HorizontalTotalChars();
    t.display_chars = std::min(crtc.DisplayEndChars(), t.line_chars);
    t.total_lines = crtc.VerticalTotalLines();
    t.display_lines = std::min(crtc.DisplayEndLines(), t.total_lines);
    // A retrace that would start beyond the frame has no place to go; it is taken in the
    // frame's last line so that the monitor still gets one retrace a frame.
    t.retrace_start = std::min(crtc.RetraceStartLine(), t.total_lines - 1);
    int length = (crtc.RetraceEndNibble() - t.retrace_start) & 0x0f;
    if (length == 0) length = 16;
    t.retrace_end = std::min(t.retrace_start + length, t.total_lines);
    return t;
}

void VgaBeam::SetTiming(const VgaTiming& timing) {
    m_timing = timing;
    m_dot_div = Divider(timing.dot_hz);
    m_line_div = Divider(timing.LineDots());
    m_total_div = Divider(timing.total_lines);
    m_max_ns_for_product = std::numeric_limits<int64_t>::max() / timing.dot_hz;
    const int64_t line_dots = timing.LineDots();
    m_display_dots =
        std::clamp<int64_t>(int64_t{timing.display_chars} * timing.char_dots, 0, line_dots);
    m_any_two_part = timing.display_lines > 0 && m_display_dots > 0 && m_display_dots < line_dots;
}

TimeNs VgaBeam::DotsToNsAnyLength(int64_t dots) const { return CyclesToNs(dots, m_timing.dot_hz); }

int64_t VgaBeam::NsToDotsAnyLength(TimeNs elapsed_ns) const {
    return NsToCycles(elapsed_ns, m_timing.dot_hz);
}

void VgaBeam::Start(const VgaTiming& timing, TimeNs now_ns) {
    m_kept.Forget();
    SetTiming(timing);
    m_anchor_ns = now_ns;
    m_frame_first_dot = 0;
}

void VgaBeam::Retime(const VgaTiming& timing, TimeNs now_ns) {
    m_kept.Forget();
    const Position p = At(now_ns);
    const int64_t line_dots = timing.LineDots();
    int64_t dot = std::min<int64_t>(p.dot, line_dots - 1);
    SetTiming(timing);
    m_anchor_ns = now_ns;
    if (p.line < 0) {
        // After the retrace of the frame in progress: the same number of lines remain before
        // the next frame begins.
        m_frame_first_dot = -p.line * line_dots - dot;
        return;
    }
    // Within the frame: the beam keeps its line. When the new retrace start lies behind it,
    // the beam stands at that start, so that the frame in progress ends now.
    int64_t line = p.line;
    if (line > timing.retrace_start) {
        line = timing.retrace_start;
        dot = 0;
    }
    m_anchor_ns = now_ns - CyclesToNs(line * line_dots + dot, timing.dot_hz);
    m_frame_first_dot = 0;
}

uint8_t VgaBeam::StatusAt(int64_t line, int64_t dot) const {
    uint8_t status = 0;
    if (line >= m_timing.retrace_start && line < m_timing.retrace_end)
        status |= kStatusVerticalRetrace;
    if (line >= m_timing.display_lines ||
        dot >= int64_t{m_timing.display_chars} * m_timing.char_dots) {
        status |= kStatusDisplayDisabled;
    }
    return status;
}

uint8_t VgaKeptStatus::Read(const VgaBeam& beam, TimeNs now_ns) {
    if (m_until_ns != kNever && now_ns >= m_from_ns && now_ns < m_until_ns) return m_status;
    // Computed anew from the beam's position, and kept until it changes.
    const VgaBeam::Position at = beam.At(now_ns);
    const VgaTiming& timing = beam.Timing();
    m_status = beam.StatusAt(at.line < 0 ? at.line + timing.total_lines : at.line, at.dot);
    m_line = at.line;
    m_part = Part::kOther;
    if (beam.TwoPartLines() && at.line >= 0 && at.line + 1 < timing.display_lines) {
        const bool blank = at.dot >= int64_t{timing.display_chars} * timing.char_dots;
        m_part = blank ? Part::kBlank : Part::kDisplay;
    }
    m_from_ns = now_ns;
    m_until_ns = beam.StatusStableUntilNs(at);
    return m_status;
}

TimeNs VgaBeam::StatusOfOtherLinesStableUntilNs(Position p) const {
    int64_t base = 0;  // the frame that p.line counts in, relative to the current frame
    if (p.line < 0) {
        p.line += m_timing.total_lines;
        base = -m_timing.total_lines;
    }
    const int64_t display_dots = int64_t{m_timing.display_chars} * m_timing.char_dots;
    const uint8_t now_status = StatusAt(p.line, p.dot);
    if (p.dot < display_dots && StatusAt(p.line, display_dots) != now_status) {
        return TimeOf(base + p.line, display_dots);
    }
    // Line starts where the status can change: each displayed line, the display end, the
    // retrace's edges and the next frame's first line.
    const int64_t edges[] = {p.line + 1, m_timing.display_lines, m_timing.retrace_start,
                             m_timing.retrace_end, m_timing.total_lines};
    int64_t best = -1;
    for (const int64_t edge : edges) {
        if (edge <= p.line) continue;
        const int64_t in_frame = m_total_div.FloorRemainder(edge);
        if (StatusAt(in_frame, 0) == now_status) continue;
        if (best < 0 || edge < best) best = edge;
    }
    if (best < 0) best = m_timing.total_lines;
    return TimeOf(base + best, 0);
}

bool VgaBeam::TwoPartLine(int64_t line) const {
    return m_any_two_part && InFrame(line) < m_timing.display_lines;
}

int64_t VgaBeam::NextBoundary(int64_t line) const {
    const int64_t total = m_timing.total_lines;
    const int64_t in_frame = InFrame(line);
    int64_t best = total;
    for (const int64_t b : {int64_t{m_timing.display_lines}, int64_t{m_timing.retrace_start},
                            int64_t{m_timing.retrace_end}}) {
        if (b > in_frame && b < best) best = b;
    }
    return line + (best - in_frame);
}

// Run by run of lines of one kind (displayed or not, in the retrace or not): within a run every
// line has the same status, or every line the same two parts, the displayed part (dots 0 to the
// display end) and the blanking after it.
std::optional<AnswerSpan> VgaBeam::FindStatus(TimeNs from_ns, TimeNs until_ns,
                                              const WaitCondition& condition) const {
    constexpr int kMaxRuns = 8;  // a frame has at most five runs, and the walk ends in one frame
    const int64_t display = m_display_dots;
    // The line that from_ns lies in, and whether in its blanking: from the status kept by the
    // read just made when it is one part of a displayed line and from_ns lies in it.
    int64_t from_line = 0;
    bool from_blank = false;
    if (const std::optional<VgaKeptStatus::LinePart> kept = m_kept.PartAt(from_ns)) {
        from_line = kept->line;
        from_blank = kept->blank;
    } else {
        const Position p = At(from_ns);
        from_line = p.line;
        from_blank = p.dot >= display;
    }
    int64_t line = from_line;
    for (int run = 0; run < kMaxRuns; ++run) {
        // The next frame's lines are counted anew once its frame begins (at the retrace's start,
        // NextFrame): a walk into them has gone too far.
        if (line >= m_timing.total_lines) return std::nullopt;
        const bool first = run == 0;
        const int64_t run_end = NextBoundary(line);
        TimeNs first_ns = kNever;
        TimeNs end_ns = kNever;
        const bool whole = condition.Holds(StatusOfLine(line, 0));
        const bool blank = TwoPartLine(line) && condition.Holds(StatusOfLine(line, display));
        if (!TwoPartLine(line) ? whole : whole && blank) {
            first_ns = first ? from_ns : TimeOf(line, 0);
            end_ns = TimeOf(run_end, 0);
        } else if (whole || blank) {
            // Only one part meets it: the first such part at or after from_ns.
            const bool inside = first && whole != from_blank;
            const int64_t at = first && whole && !inside ? from_line + 1 : line;
            if (at < run_end) {
                first_ns = inside ? from_ns : TimeOf(at, whole ? 0 : display);
                end_ns = whole ? TimeOf(at, display) : TimeOf(at + 1, 0);
            }
        }
        if (first_ns != kNever) {
            return first_ns <= until_ns ? AnswerSpan{first_ns, end_ns} : AnswerSpan{};
        }
        line = run_end;
        if (TimeOf(line, 0) > until_ns) return AnswerSpan{};
    }
    return std::nullopt;
}

}  // namespace pc
