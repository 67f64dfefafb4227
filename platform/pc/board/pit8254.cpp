/*
 * Models the timer arithmetically: no counter is ticked, and each read of a count or an output is
 * worked out from the cycles since the current run's start. Port writes and gate changes move a
 * channel to a new run, and the const queries then answer for a cycle at or after that change. The
 * chip object turns clock time into cycles, lets channel 2's followers catch up before a port or
 * gate write alters that channel, and after a write to channel 0 searches for its next rising edge
 * again. One clock event carries that edge and moves itself on each time it fires.
 */
#include "platform/pc/board/pit8254.h"

#include "platform/pc/run_control.h"

namespace pc {

void PitChannel::Reset() { *this = PitChannel{}; }

// The gate level and the last complete count survive a control word. Both byte toggles return to
// the low byte, and with m_counting false the output sits at the mode's idle level until a count
// is loaded.
void PitChannel::Program(int64_t /*cycle*/, PitAccess access, PitMode mode) {
    m_access = access;
    m_mode = mode;
    m_low_next = true;
    m_read_low_next = true;
    m_counting = false;
    m_armed = false;
    m_pending = false;
    m_latched = false;
    m_paused_elapsed = -1;
}

// Folds a replacement run that is already due into m_run. Const queries get the same answer from
// RunAt without changing state, so only Load and SetGate, which are about to alter the runs, need
// this first.
void PitChannel::Commit(int64_t cycle) {
    if (m_pending && cycle >= m_next_from) {
        m_run = m_next;
        m_pending = false;
    }
}

void PitChannel::Load(int64_t cycle, uint32_t count) {
    const uint32_t reload = count == 0 ? 65536 : count;
    m_count_register = reload;
    Commit(cycle);
    if (Triggered()) {
        // The count waits for the gate's trigger; a running one-shot is not affected.
        if (!m_counting) m_armed = true;
        return;
    }
    const int64_t elapsed = cycle - m_run.start;
    // Only a run that has begun is replaced at a boundary. A count written before the first clock,
    // or with the gate low, falls through and starts a fresh run.
    if (Periodic() && m_counting && m_gate && elapsed >= 0) {
        const int64_t old_reload = m_run.reload;
        const int64_t period_start = m_run.start + (elapsed / old_reload) * old_reload;
        const int64_t high_half = (old_reload + 1) / 2;
        m_pending = true;
        if (m_mode == PitMode::kSquareWave && cycle < period_start + high_half) {
            // The new count starts with the low half that follows the running high half.
            m_next_from = period_start + high_half;
            // The start is set back by the new high half, so the new run is entered at its low
            // half. With count 10 started at cycle 100 and 6 written at 103, the switch comes at
            // 105 and the start is 102; phase 3 is the first low cycle, and the output rises at
            // 108.
            m_next = Run{reload, m_next_from - (reload + 1) / 2};
        } else {
            m_next_from = period_start + old_reload;
            m_next = Run{reload, m_next_from};
        }
        return;
    }
    m_run = Run{reload, cycle + 1};  // the counter is loaded on the next clock
    m_counting = true;
    m_pending = false;
    // A mode 0 or 4 count loaded while the gate is low is held at zero elapsed cycles until
    // SetGate releases it; -1 means not paused.
    m_paused_elapsed = GateCounted() && !m_gate ? 0 : -1;
}

void PitChannel::WriteCount(int64_t cycle, uint8_t value) {
    switch (m_access) {
        case PitAccess::kLowByte:
            Load(cycle, value);
            break;
        case PitAccess::kHighByte:
            Load(cycle, static_cast<uint32_t>(value) << 8);
            break;
        case PitAccess::kLatch:  // a latch command is no access a channel is programmed with
        case PitAccess::kLowThenHigh:
            if (m_low_next) {
                m_count_low = value;
                m_low_next = false;
                // Mode 0: writing the first byte stops the count and drives the output low.
                if (m_mode == PitMode::kInterruptOnTerminalCount) m_counting = false;
            } else {
                m_low_next = true;
                Load(cycle, m_count_low | (static_cast<uint32_t>(value) << 8));
            }
    }
}

int64_t PitChannel::Elapsed(const Run& run, int64_t cycle) const {
    if (m_paused_elapsed >= 0) return m_paused_elapsed;
    return cycle - run.start;
}

// Masking to 16 bits makes a count of 65536 read as 0, and lets a finished mode 0 or 4 count wrap
// on: count 5 after 6 cycles reads FFFFh.
uint32_t PitChannel::CounterValue(int64_t cycle) const {
    if (!m_counting) return m_armed ? m_count_register & 0xffff : 0;
    const Run& run = RunAt(cycle);
    const int64_t elapsed = Elapsed(run, cycle);
    const int64_t reload = run.reload;
    if (elapsed < 0) return static_cast<uint32_t>(reload) & 0xffff;
    if (Periodic()) {
        const int64_t phase = elapsed % reload;
        if (m_mode == PitMode::kRateGenerator)
            return static_cast<uint32_t>(reload - phase) & 0xffff;
        // Mode 3 counts down by two, twice per period.
        const int64_t half = (reload + 1) / 2;
        const int64_t in_half = phase < half ? phase : phase - half;
        // An odd count starts from the even number below it. Count 5 reads 4, 2, 0 in the high
        // half of three cycles and 4, 2 in the low half of two.
        return static_cast<uint32_t>((reload & ~int64_t{1}) - 2 * in_half) & 0xffff;
    }
    return static_cast<uint32_t>((reload - elapsed) & 0xffff);
}

void PitChannel::Latch(int64_t cycle) {
    // A second latch before the first has been read out is ignored, so the program gets the
    // earlier count.
    if (m_latched) return;
    m_latched = true;
    m_latch = static_cast<uint16_t>(CounterValue(cycle));
    m_latch_low_next = true;
}

uint8_t PitChannel::ReadCount(int64_t cycle) {
    const uint16_t value = m_latched ? m_latch : static_cast<uint16_t>(CounterValue(cycle));
    uint8_t result;
    if (m_access == PitAccess::kLowByte) {
        result = static_cast<uint8_t>(value);
        m_latched = false;
    } else if (m_access == PitAccess::kHighByte) {
        result = static_cast<uint8_t>(value >> 8);
        m_latched = false;
    } else {
        // Latched and live reads keep separate byte toggles, so a latch taken between two live
        // reads still gives its low byte first. Live bytes are each taken from the count at their
        // own read and may belong to different counts.
        bool& low_next = m_latched ? m_latch_low_next : m_read_low_next;
        result = low_next ? static_cast<uint8_t>(value) : static_cast<uint8_t>(value >> 8);
        // The high byte uses up the latch; this is tested before the toggle flips.
        if (!low_next && m_latched) m_latched = false;
        low_next = !low_next;
    }
    return result;
}

void PitChannel::SetGate(int64_t cycle, bool high) {
    if (high == m_gate) return;
    Commit(cycle);
    m_gate = high;
    if (Periodic()) {
        // Gate low holds the output high; the rising gate reloads the last count written.
        if (high && m_counting) {
            // The last count written is used even if it was still waiting for its boundary, so the
            // pending run is dropped.
            m_run = Run{m_count_register, cycle + 1};
            m_pending = false;
        }
    } else if (Triggered()) {
        if (high && (m_armed || m_counting)) {
            m_run = Run{m_count_register, cycle + 1};
            m_counting = true;
            m_armed = false;
        }
    } else if (m_counting) {
        if (!high) {
            m_paused_elapsed = cycle - m_run.start < 0 ? 0 : cycle - m_run.start;
        } else {
            // Moves the start so that counting resumes where it stopped. A run started at 100 and
            // paused at 130 holds 30; with the gate up at 200 the start becomes 171, and cycle 201
            // again has 30 elapsed.
            m_run.start = cycle + 1 - m_paused_elapsed;
            m_paused_elapsed = -1;
        }
    }
}

// The run is passed in so that NextEdge can compare the old and the new run on either side of a
// switch.
bool PitChannel::OutputIn(const Run& run, int64_t cycle) const {
    if (!m_counting) return m_mode != PitMode::kInterruptOnTerminalCount;
    const int64_t elapsed = Elapsed(run, cycle);
    const int64_t reload = run.reload;
    switch (m_mode) {
        case PitMode::kInterruptOnTerminalCount:
            return elapsed >= reload;
        case PitMode::kOneShot:
            return elapsed < 0 || elapsed >= reload;
        case PitMode::kSoftwareStrobe:
        case PitMode::kHardwareStrobe:
            return elapsed != reload;
        case PitMode::kRateGenerator:
        case PitMode::kSquareWave:
            break;
    }
    if (!m_gate || elapsed < 0) return true;
    const int64_t phase = elapsed % reload;
    if (m_mode == PitMode::kRateGenerator) {
        return reload == 1 || phase != reload - 1;  // a count of 1 is not allowed
    }
    return phase < (reload + 1) / 2;
}

bool PitChannel::Output(int64_t cycle) const { return OutputIn(RunAt(cycle), cycle); }

// Looks at one run alone and returns a cycle strictly after the one given, or -1. In mode 2 with
// count 4 started at 100, the output falls at 103 and rises at 104.
int64_t PitChannel::NextEdgeIn(const Run& run, int64_t cycle) const {
    if (!m_counting) return -1;
    const int64_t reload = run.reload;
    const int64_t end = run.start + reload;
    switch (m_mode) {
        case PitMode::kInterruptOnTerminalCount:
            return m_paused_elapsed < 0 && cycle < end ? end : -1;
        case PitMode::kOneShot:
            if (cycle < run.start) return run.start;
            return cycle < end ? end : -1;
        case PitMode::kSoftwareStrobe:
        case PitMode::kHardwareStrobe:
            if (m_mode == PitMode::kSoftwareStrobe && m_paused_elapsed >= 0) return -1;
            if (cycle < end) return end;
            return cycle < end + 1 ? end + 1 : -1;
        case PitMode::kRateGenerator:
        case PitMode::kSquareWave:
            break;
    }
    if (!m_gate || reload == 1) return -1;
    const int64_t low_at = m_mode == PitMode::kRateGenerator ? reload - 1 : (reload + 1) / 2;
    const int64_t elapsed = cycle - run.start;
    // The output is already high before the run starts, so the first change is the fall inside the
    // first period.
    if (elapsed < 0) return run.start + low_at;
    const int64_t period_start = run.start + (elapsed / reload) * reload;
    const int64_t fall = period_start + low_at;
    return cycle < fall ? fall : period_start + reload;
}

int64_t PitChannel::NextEdge(int64_t cycle) const {
    if (m_pending && cycle < m_next_from) {
        const int64_t edge = NextEdgeIn(m_run, cycle);
        if (edge >= 0 && edge < m_next_from) return edge;
        // The switch itself is an edge only if the level differs across it; otherwise the search
        // goes on in the new run.
        if (OutputIn(m_next, m_next_from) != OutputIn(m_run, m_next_from - 1)) return m_next_from;
        return NextEdgeIn(m_next, m_next_from);
    }
    return NextEdgeIn(RunAt(cycle), cycle);
}

int64_t PitChannel::NextRisingEdge(int64_t cycle, int64_t& period) const {
    period = 0;
    if (Periodic() && m_counting && m_gate && !m_pending && m_run.reload > 1) {
        // Modes 2 and 3 rise at the start of every period: the closed form of the walk below.
        const int64_t reload = m_run.reload;
        period = reload;
        if (cycle < m_run.start) return m_run.start + reload;
        // The division rounds down and one is added, so a cycle lying exactly on an edge gives the
        // next one: start 100, count 10 and cycle 110 give 120.
        return m_run.start + ((cycle - m_run.start) / reload + 1) * reload;
    }
    int64_t c = cycle;
    // Steps from edge to edge until one rises. This also serves a replaced count after its switch,
    // because m_pending stays set until the next Load or SetGate commits it; period stays 0
    // meanwhile.
    for (int i = 0; i < 3; ++i) {
        const int64_t edge = NextEdge(c);
        if (edge < 0) return -1;
        if (Output(edge) && !Output(edge - 1)) return edge;
        c = edge;
    }
    return -1;
}

Pit8254::Pit8254(Clock& clock, IrqLine irq0) : m_clock(clock), m_irq0(std::move(irq0)) {}

void Pit8254::Attach(PortBus& bus) { m_ports = bus.Register(kPitChannel0, kPitControl, this); }

int64_t Pit8254::CycleNow() const { return NsToCycles(m_clock.Now(), kPitInputHz); }

void Pit8254::Reset() {
    for (auto& channel : m_channels) channel.Reset();
    const int64_t cycle = CycleNow();
    m_channels[0].Program(cycle, PitAccess::kLowThenHigh, PitMode::kSquareWave);
    // Two zero bytes, low then high, make the count of 65536.
    m_channels[0].WriteCount(cycle, 0);
    m_channels[0].WriteCount(cycle, 0);
    m_channels[1].Program(cycle, PitAccess::kLowByte, PitMode::kRateGenerator);
    m_channels[1].WriteCount(cycle, 18);
    // Resetting a channel leaves its gate high, so channel 2's has to be lowered here.
    m_channels[2].SetGate(cycle, false);
    Reschedule0();
}

void Pit8254::Notify(int channel) {
    // Must run before the channel is altered, since the old timeline can no longer be computed
    // afterwards.
    if (channel == 2) m_before_channel2_change.CatchUpTo(m_clock.Now());
}

uint8_t Pit8254::ReadPort(uint16_t port) {
    if (port == kPitControl) return 0xff;
    return m_channels[port - kPitChannel0].ReadCount(CycleNow());
}

void Pit8254::WritePort(uint16_t port, uint8_t value) {
    const int64_t cycle = CycleNow();
    if (port == kPitControl) {
        const int channel = value >> 6;
        if (channel == 3) {  // read-back: latch the counts of the selected channels
            // The read-back select bits are active low: D2h has bit 5 clear (latch counts), bit 4
            // set (no status) and bit 1 set, so it latches channel 0. Latching leaves the output
            // alone and needs no Notify.
            if (!(value & 0x10)) throw MachineFault("the timer's status read-back is not modelled");
            if (!(value & 0x20)) {
                for (int c = 0; c < 3; ++c)
                    if (value & (2 << c)) m_channels[c].Latch(cycle);
            }
            return;
        }
        const PitAccess access = AccessOf(value);
        if (access == PitAccess::kLatch) {
            m_channels[channel].Latch(cycle);
            return;
        }
        if (value & 0x01) throw MachineFault("the timer's BCD counting is not modelled");
        Notify(channel);
        m_channels[channel].Program(cycle, access, ModeOf(value));
        // Program has stopped the count, so this cancels the pending IRQ 0 event until a new count
        // is written.
        if (channel == 0) Reschedule0();
        return;
    }
    const int channel = port - kPitChannel0;
    Notify(channel);
    m_channels[channel].WriteCount(cycle, value);
    if (channel == 0) Reschedule0();
}

void Pit8254::SetGate2(bool high) {
    if (high == m_channels[2].Gate()) return;
    Notify(2);
    m_channels[2].SetGate(CycleNow(), high);
}

bool Pit8254::Output(int channel) const { return m_channels[channel].Output(CycleNow()); }

// The gate goes through SetGate2 so that followers are caught up first. OutputAt and NextEdge take
// a cycle, which lets a follower walk the timeline rather than see only the present.
void Pit8254::Channel2View::SetGate(bool high) { m_pit.SetGate2(high); }
bool Pit8254::Channel2View::Output() const { return m_pit.Output(2); }
int64_t Pit8254::Channel2View::CycleNow() const { return m_pit.CycleNow(); }
bool Pit8254::Channel2View::OutputAt(int64_t cycle) const {
    return m_pit.m_channels[2].Output(cycle);
}
int64_t Pit8254::Channel2View::NextEdge(int64_t cycle) const {
    return m_pit.m_channels[2].NextEdge(cycle);
}

void Pit8254::Reschedule0() {
    const int64_t edge = m_channels[0].NextRisingEdge(CycleNow(), m_irq_period);
    if (edge < 0) {
        m_clock.Cancel(m_irq_event);
        m_irq_event = kNoEvent;
        return;
    }
    m_irq_edge = edge;
    if (!m_clock.Rearm(m_irq_event, CycleTimeNs(edge))) {
        m_irq_event = m_clock.Schedule(CycleTimeNs(edge), [this] { OnChannel0Edge(); });
    }
}

// The event of channel 0's rising edge at m_irq_edge: IRQ 0, and the same event re-armed for
// the next rising edge (a period on in modes 2 and 3: only a write to channel 0 changes that,
// and each one reschedules).
void Pit8254::OnChannel0Edge() {
    m_irq0.Raise();
    // Steps from the edge's own cycle number, not from the clock's time, so rounding cycles to
    // nanoseconds does not add up over many periods.
    const int64_t edge = m_irq_period > 0 ? m_irq_edge + m_irq_period
                                          : m_channels[0].NextRisingEdge(m_irq_edge, m_irq_period);
    if (edge < 0) {
        m_clock.Cancel(m_irq_event);
        m_irq_event = kNoEvent;
        return;
    }
    m_irq_edge = edge;
    m_clock.Rearm(m_irq_event, CycleTimeNs(edge));
}

}  // namespace pc
