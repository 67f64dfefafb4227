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
    const int64_t shortest_dots =
        m_any_two_part ? std::min(m_display_dots, line_dots - m_display_dots) : line_dots;
    m_shortest_ns = DotsToNs(shortest_dots) - 1;
    m_first_run_end = NextBoundary(0);
    m_first_run_statuses = {StatusAt(0, 0), StatusAt(0, m_display_dots)};
}

TimeNs VgaBeam::DotsToNsAnyLength(int64_t dots) const { return CyclesToNs(dots, m_timing.dot_hz); }

int64_t VgaBeam::NsToDotsAnyLength(TimeNs elapsed_ns) const {
    return NsToCycles(elapsed_ns, m_timing.dot_hz);
}

void VgaBeam::Start(const VgaTiming& timing, TimeNs now_ns) {
    m_status_until_ns = kNever;
    SetTiming(timing);
    m_anchor_ns = now_ns;
    m_frame_first_dot = 0;
}

void VgaBeam::Retime(const VgaTiming& timing, TimeNs now_ns) {
    m_status_until_ns = kNever;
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

void VgaBeam::CacheStatus(TimeNs now_ns) const {
    if (m_status_until_ns != kNever && now_ns >= m_status_from_ns) {
        if (now_ns < m_status_until_ns) return;
        // The next part begins where the kept one ends and lasts at most a line: the step is
        // tried only while now may still lie in it. (A dot of the slowest clock lasts under
        // 80 ns; with a slower one a step is only left out, and the position computed instead.)
        constexpr TimeNs kSlowestDotNs = 80;
        if (m_status_part != kOtherPart &&
            now_ns - m_status_until_ns < m_timing.LineDots() * kSlowestDotNs &&
            StepStatus(now_ns)) {
            return;
        }
    }
    const Position at = At(now_ns);
    if (at.line >= 0 && at.line + 1 < m_timing.display_lines) {
        // A displayed line with another after it, as ComputeStatusStableUntilNs begins.
        const int64_t display_dots = int64_t{m_timing.display_chars} * m_timing.char_dots;
        const bool second = at.dot >= display_dots;
        m_status = StatusAt(at.line, at.dot);
        m_status_line = at.line;
        m_status_part = !m_any_two_part ? kOtherPart : second ? kBlankPart : kDisplayPart;
        m_status_from_ns = now_ns;
        m_status_until_ns = second ? TimeOf(at.line + 1, 0) : TimeOf(at.line, display_dots);
        return;
    }
    const int64_t line = at.line < 0 ? at.line + m_timing.total_lines : at.line;
    m_status = StatusAt(line, at.dot);
    m_status_line = at.line;
    m_status_part = kOtherPart;
    m_status_from_ns = now_ns;
    m_status_until_ns = ComputeStatusStableUntilNs(at);
}

bool VgaBeam::StepStatus(TimeNs now_ns) const {
    // The part after the kept one begins where the kept one ends: the blanking of the same
    // line, or the next line's displayed part while a displayed line follows that one too.
    const int64_t line = m_status_part == kDisplayPart ? m_status_line : m_status_line + 1;
    if (m_status_part == kBlankPart && line + 1 >= m_timing.display_lines) return false;
    const bool second = m_status_part == kDisplayPart;
    const TimeNs until = second ? TimeOf(line + 1, 0) : TimeOf(line, m_display_dots);
    if (now_ns >= until) return false;
    m_status = StatusAt(line, second ? m_display_dots : 0);
    m_status_line = line;
    m_status_part = second ? kBlankPart : kDisplayPart;
    m_status_from_ns = m_status_until_ns;
    m_status_until_ns = until;
    return true;
}

uint8_t VgaBeam::Status(TimeNs now_ns) const {
    CacheStatus(now_ns);
    return m_status;
}

TimeNs VgaBeam::StatusStableUntilNs(TimeNs now_ns) const {
    CacheStatus(now_ns);
    return m_status_until_ns;
}

TimeNs VgaBeam::ComputeStatusStableUntilNs(Position p) const {
    int64_t base = 0;  // the frame that p.line counts in, relative to the current frame
    if (p.line < 0) {
        p.line += m_timing.total_lines;
        base = -m_timing.total_lines;
    }
    const int64_t display_dots = int64_t{m_timing.display_chars} * m_timing.char_dots;
    // A displayed line with another displayed line after it, the common case: the status
    // changes at its display end, then at the next line's start (whatever the retrace bit).
    if (base == 0 && p.line + 1 < m_timing.display_lines) {
        return p.dot < display_dots ? TimeOf(p.line, display_dots) : TimeOf(p.line + 1, 0);
    }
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

}  // namespace pc

namespace pc {

namespace {

bool Contains(const uint32_t* values, int count, uint32_t value) {
    for (int i = 0; i < count; ++i) {
        if (values[i] == value) return true;
    }
    return false;
}

}  // namespace

bool VgaBeam::TwoPartLine(int64_t line) const {
    const int64_t in_frame = line < 0 ? line + m_timing.total_lines : line;
    return in_frame < m_timing.display_lines && m_any_two_part;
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

int64_t VgaBeam::PreviousBoundary(int64_t line) const {
    const int64_t total = m_timing.total_lines;
    const int64_t in_frame = InFrame(line);
    int64_t best = 0;
    for (const int64_t b : {int64_t{m_timing.display_lines}, int64_t{m_timing.retrace_start},
                            int64_t{m_timing.retrace_end}}) {
        if (b <= in_frame && b < total && b > best) best = b;
    }
    return line - (in_frame - best);
}

bool VgaBeam::DescribeStatus(TimeNs now_ns, TimeNs until_ns, const uint32_t* values, int count,
                             TimeNs& leaves_ns, TimeNs& last_change_ns, TimeNs& shortest_ns) const {
    const int64_t line_dots = m_timing.LineDots();
    const int64_t display = m_display_dots;
    if (line_dots <= 0 || m_timing.total_lines <= 0 || until_ns < now_ns) return false;
    shortest_ns = m_shortest_ns;
    constexpr int kMaxRuns = 16;  // a frame has at most five runs of lines of one kind

    // The most common case, as the one below: the kept status is a part of a displayed line in
    // the frame's first run of lines, with another displayed line after it. The run's two
    // statuses are known from the timing, and until's line is counted in dots once.
    // When until's line lies outside the run, the way below finds the same and is left out.
    bool run_left = false;
    if (m_status_part != kOtherPart && m_status_until_ns != kNever && now_ns >= m_status_from_ns &&
        now_ns < m_status_until_ns && m_status_line < m_first_run_end &&
        Contains(values, count, m_first_run_statuses[0]) &&
        Contains(values, count, m_first_run_statuses[1])) {
        const int64_t line = m_status_line;
        const Position q = At(until_ns);
        run_left = q.line < line || q.line >= m_first_run_end;
        if (!run_left) {
            leaves_ns = kNever;
            last_change_ns = now_ns;
            const bool second = q.dot >= display;
            if (q.line > line || (second && m_status_part == kDisplayPart)) {
                // The start of until's line, in dots from the anchor.
                const int64_t start = m_frame_first_dot + q.line * line_dots;
                last_change_ns = m_anchor_ns + DotsToNs(second ? start + display : start);
                if (q.line + 1 < m_timing.display_lines) {
                    m_status = static_cast<uint8_t>(m_first_run_statuses[second ? 1 : 0]);
                    m_status_line = q.line;
                    m_status_part = second ? kBlankPart : kDisplayPart;
                    m_status_from_ns = last_change_ns;
                    m_status_until_ns =
                        m_anchor_ns + DotsToNs(second ? start + line_dots : start + display);
                }
            }
            return true;
        }
    }

    // The common case, now and until_ns in one run of displayed lines whose two statuses are
    // both among the values (a retrace poll between two interrupts): nothing leaves them, and the
    // last change is the start or the display end of until_ns's line. The status kept for now
    // gives its line and its part without beam arithmetic.
    if (!run_left && m_status_until_ns != kNever && now_ns >= m_status_from_ns &&
        now_ns < m_status_until_ns && TwoPartLine(m_status_line)) {
        const int64_t line = m_status_line;
        const uint32_t a = StatusOfLine(line, 0);
        const uint32_t b = StatusOfLine(line, display);
        const Position q = At(until_ns);
        const int64_t run_end =
            line >= 0 && line < m_first_run_end ? m_first_run_end : NextBoundary(line);
        if (Contains(values, count, a) && Contains(values, count, b) && q.line >= line &&
            q.line < run_end) {
            leaves_ns = kNever;
            last_change_ns = now_ns;
            if (q.dot >= display) {
                // The display end of until's line, unless now is already past it.
                if (q.line > line || m_status == a) last_change_ns = TimeOf(q.line, display);
            } else if (q.line > line) {
                last_change_ns = TimeOf(q.line, 0);
            }
            // The poll's next read comes at until_ns or soon after it, in the part of until's
            // line that began at the last change: that part's status is kept for it, as
            // CacheStatus would keep it (a displayed line with another after it changes at its
            // display end and at the next line's start).
            if (last_change_ns != now_ns && q.line >= 0 && q.line + 1 < m_timing.display_lines) {
                const bool second = q.dot >= display;
                m_status = static_cast<uint8_t>(second ? b : a);
                m_status_line = q.line;
                m_status_part = second ? kBlankPart : kDisplayPart;
                m_status_from_ns = last_change_ns;
                m_status_until_ns = second ? TimeOf(q.line + 1, 0) : TimeOf(q.line, display);
            }
            return true;
        }
    }

    // Moments are compared as beam positions, counted in dots from the current frame's line 0:
    // the dot at `at` begins at or before `at` and the next one after it.
    const int64_t n = [&] {
        const Position p = At(now_ns);
        return p.line * line_dots + p.dot;
    }();
    const int64_t u = [&] {
        const Position p = At(until_ns);
        return p.line * line_dots + p.dot;
    }();
    // Whether the moment of position x comes before until_ns.
    auto before_until = [&](int64_t x) {
        if (x != u) return x < u;
        return TimeOf(0, u) < until_ns;
    };

    // Forwards, run by run, to the first status outside the values.
    leaves_ns = kNever;
    const int64_t now_line = m_line_div.FloorQuotient(n);
    const int64_t now_dot = n - now_line * line_dots;
    int64_t line = now_line;
    bool first = true;
    for (int run = 0;; ++run) {
        if (run == kMaxRuns) return false;
        if (!first && !before_until(line * line_dots)) break;
        const int64_t end = NextBoundary(line);
        int64_t found = -1;
        auto take = [&found](int64_t x) {
            if (found < 0 || x < found) found = x;
        };
        if (TwoPartLine(line)) {
            const uint32_t a = StatusOfLine(line, 0);
            const uint32_t b = StatusOfLine(line, display);
            // The positions in this run after now at which each part begins.
            const int64_t b_line = first && now_dot >= display ? line + 1 : line;
            const int64_t a_line = first ? line + 1 : line;
            if (!Contains(values, count, b) && b_line < end) take(b_line * line_dots + display);
            if (!Contains(values, count, a) && a_line < end) take(a_line * line_dots);
        } else if (!first && !Contains(values, count, StatusOfLine(line, 0))) {
            take(line * line_dots);
        }
        if (found >= 0) {
            if (before_until(found)) leaves_ns = TimeOf(0, found);
            break;
        }
        line = end;
        first = false;
    }

    // Backwards from until_ns to the last change of the status.
    last_change_ns = now_ns;
    line = m_line_div.FloorQuotient(u);
    int64_t dot = u - line * line_dots;
    for (int run = 0;; ++run) {
        if (run == 2 * kMaxRuns) return false;
        int64_t change = -1;
        bool found = false;
        if (TwoPartLine(line) && dot >= display) {
            change = line * line_dots + display;
            found = true;
        } else {
            // No change inside the line before dot: the run's first line, or this line if it
            // has two parts, may begin with one.
            const int64_t from = TwoPartLine(line) ? line : PreviousBoundary(line);
            if (StatusOfLine(from, 0) != StatusOfLine(from - 1, line_dots - 1)) {
                change = from * line_dots;
                found = true;
            } else {
                line = from - 1;
                dot = line_dots - 1;
                if (line * line_dots + dot <= n) break;
                continue;
            }
        }
        if (found && change > n) last_change_ns = TimeOf(0, change);
        break;
    }
    return true;
}

}  // namespace pc
