/*
 * Builds one record for each frame of a running machine. Attach opens a record through Begin, the
 * tap's callbacks add writes, interrupts, waits and level changes to m_current, and OnFrame
 * completes it from the machine's state, swaps it into m_last and opens the next. A shadow of the
 * registers and palette follows the writes, so that a write of a new value can be told from a
 * repeat. Sound comes on its own path: OnAudio stores samples by their number in the run, and
 * TakeSound picks out a frame's share, often after that frame has ended.
 */
#include "host/inspect/inspector.h"

#include <algorithm>

#include "platform/pc/board/dma8237.h"
#include "platform/pc/board/pit8254.h"
#include "platform/pc/sound/pc_speaker.h"
#include "platform/pc/sound/sb_dsp.h"
#include "platform/pc/vga/vga.h"

namespace host {

namespace {

constexpr uint16_t kInputStatus1 = 0x3da;  // the port a program waits on for the retrace
constexpr int kDspDmaChannel = 1;
constexpr pc::TimeNs kHistoryNs = pc::kNsPerSecond;

PaletteEntries PaletteOf(const pc::VgaDac& dac) {
    PaletteEntries entries{};
    for (int i = 0; i < 256; ++i) entries[static_cast<size_t>(i)] = dac.Entry(i);
    return entries;
}

// The beam's line as the line counter counts it.
int CounterLine(int64_t beam_line, const pc::VgaTiming& timing) {
    const int64_t total = std::max(timing.total_lines, 1);
    return static_cast<int>(((beam_line % total) + total) % total);
}

}  // namespace

void Inspector::Attach(pc::Machine& machine) {
    // Attaching the same machine again keeps the frame in progress and the history. Another
    // machine goes through Detach first, so the old one no longer calls this tap.
    if (m_machine == &machine) return;
    Detach();
    m_machine = &machine;
    const pc::Vga& vga = machine.Vga();
    m_next_display_start = vga.LatchedStart();
    m_next_byte_panning = vga.LatchedBytePanning();
    m_last = FrameInspection{};
    m_past.clear();
    m_kept.clear();
    // Sample numbers run on through the whole run, so the emptied store begins at the number of
    // the next sample to come, not at 0.
    m_kept_first = m_samples_total;
    // Begin reads m_machine and the two latched values, so they are set first. The frame is not
    // whole, as writes between its start and this moment went unseen.
    Begin(vga.LastFrame().time_ns, false);
    machine.SetTap(this);
}

void Inspector::Detach() {
    if (!m_machine) return;
    m_machine->SetTap(nullptr);
    m_machine = nullptr;
}

void Inspector::Begin(pc::TimeNs start_ns, bool whole) {
    const pc::Vga& vga = m_machine->Vga();
    FrameInspection& f = m_current;
    f.program = m_program;
    f.start_ns = start_ns;
    f.whole = whole;
    f.start = VgaRegisters::Of(vga);
    f.palette_start = PaletteOf(vga.Dac());
    // After the swap in OnFrame this record still holds an older frame's data, so everything the
    // callbacks add to is cleared here.
    f.register_writes.assign(AllRegisters().size(), 0);
    f.register_changed.assign(AllRegisters().size(), false);
    f.field_changed.fill(false);
    f.palette_writes.fill(0);
    f.palette_changed.fill(false);
    f.writes.clear();
    f.writes_left_out = 0;
    f.display_start = m_next_display_start;
    f.display_byte_panning = m_next_byte_panning;
    f.sound = FrameSound{};
    f.budget = FrameBudget{};
    // The shadows start out equal to the frame's first state, and each write is then compared with
    // what the writes before it left.
    m_shadow = f.start;
    m_shadow_palette = f.palette_start;
}

void Inspector::Note(InspectedWrite write, const Moment& at) {
    write.time_ns = at.time_ns;
    write.beam_line = static_cast<int>(at.line);
    write.line = CounterLine(at.line, m_machine->Vga().Timing());
    // Past the limit a write is only counted. The callers raise their per-register and per-entry
    // counts before they call Note, so those totals include the writes left out.
    if (m_current.writes.size() < FrameInspection::kMaxWrites) {
        m_current.writes.push_back(write);
    } else {
        ++m_current.writes_left_out;
    }
}

void Inspector::OnRegisterWrite(VgaUnit unit, uint8_t index, uint8_t value, const Moment& at) {
    uint8_t* shadow = m_shadow.Find(unit, index);
    if (!shadow) return;  // a register the unit does not have
    // Compared before the shadow takes the new value; a repeated value still counts as a write
    // below, but not as a change.
    const bool changed = *shadow != value;
    const int slot = RegisterSlot(unit, index);
    ++m_current.register_writes[static_cast<size_t>(slot)];
    if (changed) {
        m_current.register_changed[static_cast<size_t>(slot)] = true;
        for (const FieldInfo& field : AllFields()) {
            if (!FieldUses(field.field, unit, index)) continue;
            const int64_t before = FieldValue(field.field, m_shadow);
            *shadow = value;
            if (FieldValue(field.field, m_shadow) != before)
                m_current.field_changed[static_cast<size_t>(field.field)] = true;
        }
        *shadow = value;
    }
    InspectedWrite write;
    write.kind = InspectedWrite::Kind::kRegister;
    write.unit = unit;
    write.index = index;
    write.value = value;
    write.changed = changed;
    Note(write, at);
}

void Inspector::OnPaletteWrite(uint8_t entry, const std::array<uint8_t, 3>& rgb, const Moment& at) {
    const bool changed = m_shadow_palette[entry] != rgb;
    m_shadow_palette[entry] = rgb;
    ++m_current.palette_writes[entry];
    if (changed) m_current.palette_changed[entry] = true;
    InspectedWrite write;
    write.kind = InspectedWrite::Kind::kPalette;
    write.index = entry;
    write.rgb = rgb;
    write.changed = changed;
    Note(write, at);
}

void Inspector::OnInterrupt(int irq, pc::TimeNs) {
    // The array has 16 places, so a number outside 0 to 15 is ignored.
    if (irq >= 0 && irq < 16) ++m_current.sound.interrupts[static_cast<size_t>(irq)];
}

void Inspector::OnWaitBegin(WaitKind kind, uint32_t where, pc::TimeNs time_ns) {
    FrameBudget& budget = m_current.budget;
    // The program's own waits end its work: for the retrace, the timer's tick count or a key.
    // A wait on a device it writes to (the DSP's busy status) is part of the writing.
    if (budget.waited || (kind == WaitKind::kPort && where != kInputStatus1)) return;
    // Only the first wait of a frame sets the work time. In a frame that starts at 1,000,000 ns
    // with waits at 6,000,000 and 9,000,000 ns, the work is 5,000,000 ns.
    budget.waited = true;
    budget.work_ns = time_ns - m_current.start_ns;
}

void Inspector::OnSoundLevel(pc::Mixer::Source source, pc::TimeNs at_ns) {
    // A source that catches up late tells of changes in the frame before; they are that
    // frame's, as its sound is.
    FrameSound& sound = at_ns < m_current.start_ns && HasFrame() && at_ns >= m_last.start_ns
                            ? m_last.sound
                            : m_current.sound;
    if (source == pc::Mixer::Source::kSpeaker) {
        ++sound.speaker_changes;
    } else {
        ++sound.dac_changes;
    }
}

void Inspector::OnFrame(const pc::Frame& frame) {
    if (!m_machine) return;
    const pc::Vga& vga = m_machine->Vga();
    FrameInspection& f = m_current;
    f.number = frame.number;
    f.end_ns = frame.time_ns;
    f.width = frame.width;
    f.height = frame.height;
    f.resyncing = frame.resyncing;
    f.timing = vga.Timing();
    f.end = VgaRegisters::Of(vga);
    f.palette_end = PaletteOf(vga.Dac());
    // What changed without a write the tap saw (a mode set of the BIOS loads its registers and
    // colours at once) changed all the same.
    for (const RegisterInfo& info : AllRegisters()) {
        if (f.start.Get(info.unit, info.index) != f.end.Get(info.unit, info.index))
            f.register_changed[static_cast<size_t>(RegisterSlot(info.unit, info.index))] = true;
    }
    for (const FieldInfo& field : AllFields()) {
        if (FieldValue(field.field, f.start) != FieldValue(field.field, f.end))
            f.field_changed[static_cast<size_t>(field.field)] = true;
    }
    for (size_t i = 0; i < 256; ++i) {
        if (f.palette_start[i] != f.palette_end[i]) f.palette_changed[i] = true;
    }
    // A copy of all four planes, because the machine goes on writing to its memory while the
    // record must keep the frame's end state.
    const uint8_t* cells = vga.VideoMemory().Cells();
    f.video_memory.assign(cells, cells + 4 * pc::VgaMemory::kPlaneBytes);
    f.budget.length_ns = f.end_ns - f.start_ns;
    // A frame without a wait counts as work for its whole length. Both values must be set before
    // TakeHistory, which stores them.
    if (!f.budget.waited) f.budget.work_ns = f.budget.length_ns;
    TakeDevices(f.sound);
    TakeHistory(f);
    TakeSound(f);
    // The last frame's vectors are taken over by the next (no allocation per frame).
    std::swap(m_last, m_current);
    // The start address and byte panning were latched at this retrace, for the next frame.
    m_next_display_start = vga.LatchedStart();
    // Begin copies this and the display start into the new record, so both are updated before it
    // runs.
    m_next_byte_panning = vga.LatchedBytePanning();
    // The new frame starts at the very time the last one ended, so no time falls between them, and
    // it is whole because the tap was there from its start.
    Begin(frame.time_ns, true);
}

void Inspector::TakeDevices(FrameSound& sound) const {
    pc::Machine& m = *m_machine;
    const pc::PitChannel& timer0 = m.Pit().Channel(0);
    const pc::PitChannel& timer2 = m.Pit().Channel(2);
    sound.timer0_mode = static_cast<int>(timer0.Mode());
    sound.timer0_divisor = timer0.Reload();
    sound.timer2_mode = static_cast<int>(timer2.Mode());
    sound.timer2_divisor = timer2.Reload();
    sound.port61 = m.Speaker().Control();
    const pc::SbDsp* dsp = m.Dsp();
    sound.sound_blaster = dsp != nullptr;
    const pc::Dma8237& dma = m.Dma();
    uint32_t due = 0;
    // Without a DSP these fields keep the values Begin gave them, and due stays 0, so the
    // controller's address and count are reported unadjusted.
    if (dsp) {
        const pc::SbDsp::DmaBlock block = dsp->Block(m.Now());
        sound.dsp_speaker_on = dsp->SpeakerEnabled();
        sound.dac_byte = dsp->DacByte();
        sound.time_constant = dsp->TimeConstant();
        sound.dma_active = block.active;
        sound.dma_paused = block.paused;
        sound.dma_stalled = block.stalled;
        sound.dma_bytes_left = block.bytes_left;
        // A time constant of 156 gives 1,000,000 / 100 = 10,000 Hz.
        sound.dma_rate_hz = 1'000'000 / (256 - sound.time_constant);
        due = block.bytes_due;
    }
    // The controller's address and count as they will be once the DSP has taken the bytes
    // that are due (it takes them when it next catches up).
    const uint16_t address =
        static_cast<uint16_t>(dma.CurrentAddress(kDspDmaChannel) + static_cast<uint16_t>(due));
    // The address was added up in 16 bits, so it wraps inside its page without a carry: page 3 and
    // address 0xfffe with 4 bytes due give 0x30002.
    sound.dma_address = uint32_t{dma.Page(kDspDmaChannel)} << 16 | address;
    sound.dma_count =
        static_cast<uint16_t>(dma.CurrentCount(kDspDmaChannel) - static_cast<uint16_t>(due));
    sound.dma_masked = dma.Masked(kDspDmaChannel);
    sound.dma_mode = dma.Mode(kDspDmaChannel);
}

void Inspector::TakeHistory(FrameInspection& f) {
    // The frame joins the history before the sums, so the longest work and the rates include it.
    // Frames that ended a second or more before this one's end are then dropped.
    m_past.push_back(Past{f.end_ns, f.budget.length_ns, f.budget.work_ns, f.sound.interrupts});
    while (!m_past.empty() && m_past.front().end_ns <= f.end_ns - kHistoryNs) m_past.pop_front();
    pc::TimeNs covered_ns = 0;
    std::array<uint64_t, 16> counts{};
    for (const Past& past : m_past) {
        // The history runs from oldest to newest, so of two frames with equal work the newer one
        // gives the length.
        if (past.work_ns >= f.budget.longest_work_ns) {
            f.budget.longest_work_ns = past.work_ns;
            f.budget.longest_length_ns = past.length_ns;
        }
        covered_ns += past.length_ns;
        for (size_t i = 0; i < 16; ++i) counts[i] += past.interrupts[i];
    }
    // Divided by the time the frames really cover, not by a fixed second, so rates hold soon after
    // attaching: 9 interrupts in 500,000,000 ns give 18 per second.
    for (size_t i = 0; i < 16; ++i) {
        f.sound.interrupts_per_second[i] =
            covered_ns > 0 ? static_cast<double>(counts[i]) * 1e9 / static_cast<double>(covered_ns)
                           : 0.0;
    }
}

void Inspector::TakeSound(FrameInspection& f) const {
    FrameSound& sound = f.sound;
    // Both ends are rounded the same way, so one frame's end_sample is the next one's first_sample
    // and no sample is lost or taken twice. A negative start is raised to 0 before the unsigned
    // cast.
    sound.first_sample = static_cast<uint64_t>(
        pc::NsToCyclesCeil(std::max<pc::TimeNs>(f.start_ns, 0), FrameSound::kRateHz));
    sound.end_sample = static_cast<uint64_t>(pc::NsToCyclesCeil(f.end_ns, FrameSound::kRateHz));
    sound.samples.clear();
    const uint64_t kept_end = m_kept_first + m_kept.size();
    const uint64_t from = std::max(sound.first_sample, m_kept_first);
    // Sound that has not come yet is cut off here. For samples 1000 to 1800 with 900 to 1500 kept,
    // ends excluded, 1000 to 1499 are copied, and OnAudio calls again when more arrive.
    const uint64_t to = std::min(sound.end_sample, kept_end);
    if (from != sound.first_sample) return;  // the start was not kept: none rather than a part
    for (uint64_t n = from; n < to; ++n)
        sound.samples.push_back(m_kept[static_cast<size_t>(n - m_kept_first)]);
}

void Inspector::OnAudio(const int16_t* samples, size_t count) {
    // Counted even when detached, or the sample numbers would fall behind the machine's time.
    m_samples_total += count;
    if (!m_machine) return;
    m_kept.insert(m_kept.end(), samples, samples + count);
    if (m_kept.size() > kKeptSamples) {
        const size_t drop = m_kept.size() - kKeptSamples;
        m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(drop));
        // Moves on by as many samples as were dropped, so that m_kept[0] is still sample
        // m_kept_first, which TakeSound's indexing relies on.
        m_kept_first += drop;
    }
    // The last frame's sound comes after it.
    if (HasFrame() && !m_last.sound.Complete()) TakeSound(m_last);
}

}  // namespace host
