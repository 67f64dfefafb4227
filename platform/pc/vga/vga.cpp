#include "platform/pc/vga/vga.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/pc/vga/vga_mode_tables.h"
#include "platform/pc/vga/vga_ports.h"

namespace pc {

namespace {

// Whether a monitor sees another timing: the length of a line in time (the dot clock, the dots
// per character, the horizontal total) or the number of lines of a frame (the vertical total).
// The display end and the retrace position change neither frequency the monitor locks to.
bool SyncChanges(const VgaTiming& a, const VgaTiming& b) {
    return a.dot_hz != b.dot_hz || a.char_dots != b.char_dots || a.line_chars != b.line_chars ||
           a.total_lines != b.total_lines;
}

}  // namespace

Vga::Vga(Clock& clock, FrameSink& frames)
    : m_clock(clock), m_frames_out(frames), m_renderer(m_seq, m_crtc, m_attr, m_dac, m_memory) {
    m_direct.cells = m_memory.MutableCells();
    m_direct.latch = m_memory.Latch();
}

// The pending event's callback holds this.
Vga::~Vga() { m_clock.Cancel(m_retrace_event); }

void Vga::Attach(PortBus& bus, Memory& memory) {
    m_ports = bus.Register(kVgaFirstPort, kVgaLastPort, this);
    m_bus = &bus;
    // The retrace poll: the port handler's own read, called without its switch.
    bus.RegisterFastWay(kInputStatus1, this, {.read = [](PortHandler& chip, uint16_t) {
                            return static_cast<Vga&>(chip).ReadInputStatus1();
                        }});
    if (m_tap == nullptr) RegisterPairs();
    memory.AttachVideo(this, &m_direct);
}

// The two pairs that drawing sets for each pixel, as WritePair sets them.
void Vga::RegisterPairs() {
    m_bus->RegisterPair(kSeqIndex, this,
                        {.index = m_seq.IndexByte(),
                         .data = m_seq.RegisterByte(kSeqMapMask),
                         .derived = &m_direct.mask,
                         .index_value = kSeqMapMask,
                         .derived_mask = VgaSequencer::kMapMaskPlanes});
    m_bus->RegisterPair(kGcIndex, this,
                        {.index = m_gc.IndexByte(),
                         .data = m_gc.RegisterByte(kGcReadMapSelect),
                         .derived = &m_direct.read_plane,
                         .index_value = kGcReadMapSelect,
                         .derived_mask = VgaGraphics::kReadMapPlane});
}

void Vga::SetTap(VgaTap* tap) {
    m_tap = tap;
    if (m_bus == nullptr) return;
    if (tap == nullptr) {
        RegisterPairs();
    } else {
        m_bus->DropPair(kSeqIndex);
        m_bus->DropPair(kGcIndex);
    }
}

void Vga::Reset() {
    m_seq.Reset();
    m_crtc.Reset();
    m_gc.Reset();
    m_attr.Reset();
    m_dac.Reset();
    m_memory.Reset();
    m_misc = 0;
    m_feature = 0;
    UpdateDirectAccess();
    m_frames = 0;
    m_drawn_frame = 0;
    DecideDrawing();
    m_latched_start = 0;
    m_latched_byte_panning = 0;
    m_resync = false;
    m_next_line = 0;
    m_frame = Frame{};
    m_frame.width = 720;
    m_frame.height = 400;
    m_frame.pixels.BeginRgb(720 * 400, 0);
    m_back = Frame{};
    m_clock.Cancel(m_retrace_event);
    m_retrace_event = kNoEvent;
    m_direct.next_line_ns = kNever;
    m_direct.changed = false;
    m_beam_started = false;
    // Until the first retrace the display shows black.
    m_frames_out.OnDisplayState(m_frame);
}

// ---- mode sets ------------------------------------------------------------------------------

void Vga::BeginModeLoad() { BeforeChange(); }

// Sets the registers without retiming after each one, so the beam does not see a half-loaded mode.
// It belongs between BeginModeLoad and EndModeLoad, which settles the timing and the direct state.
void Vga::LoadRegisters(const VgaModeTable& table) {
    m_misc = table.misc;
    for (int i = 0; i < VgaSequencer::kRegisters; ++i) m_seq.Set(i, table.seq[i]);
    for (int i = 0; i < VgaCrtc::kRegisters; ++i) m_crtc.Set(i, table.crtc[i]);
    for (int i = 0; i < VgaGraphics::kRegisters; ++i) m_gc.Set(i, table.gc[i]);
    for (int i = 0; i < VgaAttribute::kRegisters; ++i) m_attr.Set(i, table.ac[i]);
    m_attr.SetIndex(0x20);  // palette back to the display
    m_attr.ResetFlipFlop();
}

void Vga::EndModeLoad() {
    UpdateDirectAccess();
    if (!m_beam_started) {
        // The first mode set after power-on starts the beam.
        m_beam.Start(TimingFromRegisters(m_misc, m_seq, m_crtc), Now());
        m_beam_started = true;
        ScheduleRetrace();
    } else {
        Retime();
    }
    // Needed in both cases: the first start does not set the next line's time, and Retime returns
    // early when the timing is unchanged.
    UpdateNextLine();
}

// ---- ports ----------------------------------------------------------------------------------

uint8_t Vga::ReadPort(uint16_t port) {
    switch (port) {
        case kAttributePort:
            return m_attr.ReadIndex();
        case kAttributeRead:
            return m_attr.ReadData();
        case kMiscWrite:
            return 0x10;  // Input Status 0: switch sense
        case kSeqIndex:
            return m_seq.ReadIndex();
        case kSeqData:
            return m_seq.ReadData();
        case kPelMaskPort:
            return m_dac.PelMask();
        case kDacReadIndex:
            return m_dac.ReadState();
        case kDacWriteIndex:
            return m_dac.ReadWriteIndex();
        case kDacData:
            return m_dac.ReadData();
        case kFeatureRead:
            return m_feature;
        case kMiscRead:
            return m_misc;
        case kGcIndex:
            return m_gc.ReadIndex();
        case kGcData:
            return m_gc.ReadData();
        case kCrtcIndex:
            return m_crtc.ReadIndex();
        case kCrtcData:
            return m_crtc.ReadData();
        case kInputStatus1:
            return ReadInputStatus1();
        default:
            return 0xff;
    }
}

inline void Vga::WriteRegister(uint16_t port, uint8_t value) {
    switch (port) {
        case kAttributePort:
            WriteAttribute(value);
            break;
        case kMiscWrite:
            WriteMisc(value);
            break;
        case kSeqIndex:
            m_seq.WriteIndex(value);
            break;
        case kSeqData:
            // Only the clocking mode (and registers the sequencer does not have) can change the
            // picture; the Map Mask and the memory mode concern the processor's writes.
            if (m_seq.ReadIndex() == 0x01 || m_seq.ReadIndex() >= VgaSequencer::kRegisters) {
                BeforeChange();
            }
            if (m_seq.WriteData(value)) Retime();
            if (m_seq.ReadIndex() == kSeqMapMask) {
                m_direct.mask = m_seq.MapMask();  // the common write: all the direct way needs
            } else {
                UpdateDirectAccess();
            }
            break;
        case kPelMaskPort:
            BeforeChange();
            m_dac.WritePelMask(value);
            break;
        case kDacReadIndex:
            m_dac.WriteReadIndex(value);
            break;
        case kDacWriteIndex:
            m_dac.WriteWriteIndex(value);
            break;
        case kDacData:
            BeforeChange();
            m_dac.WriteData(value);
            break;
        case kGcIndex:
            m_gc.WriteIndex(value);
            break;
        case kGcData:
            m_gc.WriteData(value);
            UpdateDirectAccess();
            break;
        case kCrtcIndex:
            m_crtc.WriteIndex(value);
            break;
        case kCrtcData:
            BeforeChange();
            if (m_crtc.WriteData(value)) Retime();
            UpdateNextLine();
            break;
        case kInputStatus1:
            m_feature = value;
            break;
        default:
            break;
    }
}

void Vga::WritePort(uint16_t port, uint8_t value) {
    if (m_tap) [[unlikely]] {
        WriteWatched(port, value);
        return;
    }
    WriteRegister(port, value);
}

void Vga::WriteWatched(uint16_t port, uint8_t value) {
    const uint8_t entry = m_dac.ReadWriteIndex();
    WriteRegister(port, value);
    // A write to the DAC's data port completes an entry when the index moves on (after the
    // entry's third byte).
    if (port == kDacData && m_dac.ReadWriteIndex() != entry) {
        m_tap->OnPaletteWrite(entry, m_dac.Entry(entry), {Now(), m_beam.At(Now()).line});
    }
    NoteWrite(port, value);
}

void Vga::NoteWrite(uint16_t port, uint8_t value) {
    const VgaTap::Moment at{Now(), m_beam.At(Now()).line};
    switch (port) {
        case kAttributePort:
            // The flip-flop is back at "index" after a data write.
            if (!m_attr.ExpectsData()) {
                m_tap->OnRegisterWrite(VgaTap::Unit::kAttribute, m_attr.ReadIndex() & 0x1f,
                                       m_attr.ReadData(), at);
            }
            break;
        case kMiscWrite:
            m_tap->OnRegisterWrite(VgaTap::Unit::kMisc, 0, m_misc, at);
            break;
        case kSeqData:
            m_tap->OnRegisterWrite(VgaTap::Unit::kSequencer, m_seq.ReadIndex(), m_seq.ReadData(),
                                   at);
            break;
        case kPelMaskPort:
            m_tap->OnRegisterWrite(VgaTap::Unit::kPelMask, 0, value, at);
            break;
        case kGcData:
            m_tap->OnRegisterWrite(VgaTap::Unit::kGraphics, m_gc.ReadIndex(), m_gc.ReadData(), at);
            break;
        case kCrtcData:
            m_tap->OnRegisterWrite(VgaTap::Unit::kCrtc, m_crtc.ReadIndex(), m_crtc.ReadData(), at);
            break;
        default:
            break;
    }
}

// An index and its data register in one output. The two registers that the drawing of single
// pixels sets for each pixel, the Map Mask and the Read Map Select, are set at once: neither
// changes the picture, and the direct way only through its mask and read plane.
void Vga::WritePort16(uint16_t port, uint16_t value) {
    if (WritePair(port, value)) {
        if (m_tap) NoteWrite(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
        return;
    }
    WritePort(port, static_cast<uint8_t>(value));
    WritePort(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

bool Vga::FindAnswer(uint16_t port, TimeNs from_ns, TimeNs until_ns, const WaitCondition& condition,
                     AnswerSpan& span) {
    if (port == kInputStatus1) {
        if (!m_beam_started) return false;
        const std::optional<AnswerSpan> found = m_beam.FindStatus(from_ns, until_ns, condition);
        if (found) span = *found;
        return found.has_value();
    }
    if (port == kDacData) return false;
    span = condition.Holds(ReadPort(port)) ? AnswerSpan{from_ns, kNever} : AnswerSpan{};
    return true;
}

void Vga::UpdateDirectAccess() {
    // Unchained or chain-4 addressing (not odd/even) and the window at A0000h; for writes, a
    // byte the graphics controller passes as it is; for reads, read mode 0.
    const bool addressing = (m_seq.Chain4() || !m_seq.OddEven()) && m_gc.MemoryMap() <= 1;
    // A size of 0 closes the direct way, because no offset lies below it. Reads and writes are
    // opened separately.
    m_direct.write_size = addressing && m_gc.PlainWrites() ? VgaMemory::kPlaneBytes : 0;
    m_direct.read_size = addressing && m_gc.ReadMode() == 0 ? VgaMemory::kPlaneBytes : 0;
    m_direct.mask = m_seq.MapMask();
    m_direct.read_plane = static_cast<uint8_t>(m_gc.ReadMap());
    m_direct.chain4 = m_seq.Chain4();
}

void Vga::WriteAttribute(uint8_t value) {
    // Port 3C0h takes both index and data. An index write matters to the picture as well, since
    // bit 5 gives the palette to the display or takes it away.
    BeforeChange();
    m_attr.Write(value);
}

void Vga::WriteMisc(uint8_t value) {
    BeforeChange();
    m_misc = value;
    // The miscellaneous register is one of the inputs of TimingFromRegisters.
    Retime();
}

// ---- video memory ---------------------------------------------------------------------------

uint8_t Vga::ReadVideo(uint32_t linear) { return m_memory.Read(linear, m_seq, m_gc); }

void Vga::WriteVideo(uint32_t linear, uint8_t value) {
    BeforeChange();
    m_memory.Write(linear, value, m_seq, m_gc);
}

// ---- beam and frames ------------------------------------------------------------------------

VgaBeam::Position Vga::Beam() const { return m_beam.At(Now()); }

void Vga::Retime() {
    const VgaTiming timing = TimingFromRegisters(m_misc, m_seq, m_crtc);
    if (timing == m_beam.Timing()) return;
    // The monitor loses its sync: the frame in progress is shown black (FinishFrame).
    if (SyncChanges(timing, m_beam.Timing())) m_resync = true;
    m_beam.Retime(timing, Now());
    ScheduleRetrace();
    UpdateNextLine();
}

void Vga::ScheduleRetrace() {
    // After a change of timing the frame's retrace may already lie in the past; it then happens
    // now.
    const TimeNs at_ns = std::max(m_beam.RetraceStartNs(), Now());
    // Moves the pending event if there is one, so that two retrace events are not queued;
    // otherwise a new one is scheduled.
    if (m_clock.Rearm(m_retrace_event, at_ns)) return;
    m_retrace_event = m_clock.Schedule(at_ns, [this] { OnRetraceStart(); });
}

void Vga::UpdateNextLine() {
    const int limit = m_beam.Timing().display_lines;
    const bool drawn = m_draw && !m_resync && m_next_line < limit;
    m_direct.next_line_ns = drawn ? m_beam.TimeOf(m_next_line, 0) : kNever;
}

void Vga::DecideDrawing() { m_draw = m_frames_out.WantsFramePicture(m_frames + 1, Now()); }

void Vga::CatchUpSlow() {
    const VgaBeam::Position p = m_beam.At(Now());
    const int64_t last = std::min<int64_t>(p.line, m_beam.Timing().display_lines - 1);
    while (m_next_line <= last) RenderNextLine();
    UpdateNextLine();
}

void Vga::RenderNextLine() {
    TakeDirectChanges();
    if (m_next_line == 0) {
        m_renderer.BeginFrame(m_back, m_latched_start, m_latched_byte_panning,
                              m_beam.Timing().display_lines);
    }
    m_renderer.RenderLine(m_back, m_next_line);
    ++m_next_line;
}

void Vga::FinishFrame() {
    const int height = m_beam.Timing().display_lines;
    if (m_resync) {
        // Black, whoever looks at it, at the size of the timing in force now: the size the
        // frames that follow have.
        m_back.width = m_renderer.PictureWidth();
        m_back.height = height;
        m_back.pixels.BeginBlack(m_back.width, height);
    } else if (!m_draw) {
        m_frame.number = ++m_frames;
        m_frame.time_ns = Now();
        m_frame.resyncing = false;
        return;
    } else {
        while (m_next_line < height) RenderNextLine();
        m_back.height = height;
        m_back.pixels.SetRows(height);
    }
    m_back.resyncing = m_resync;
    std::swap(m_frame, m_back);
    m_frame.number = ++m_frames;
    m_frame.time_ns = Now();
    m_drawn_frame = m_frames;
}

void Vga::DrawLastFrame() {
    if (m_drawn_frame != m_frames && DrawPresentState(m_back)) {
        std::swap(m_frame, m_back);
        m_drawn_frame = m_frames;
    }
    m_frames_out.OnDisplayState(m_frame);
}

bool Vga::DrawPresentState(Frame& frame) {
    if (!m_beam_started) return false;
    // The frame the present registers and memory give, from the start address the next retrace
    // would latch.
    const int height = m_beam.Timing().display_lines;
    TakeDirectChanges();
    m_renderer.BeginFrame(frame, m_crtc.StartAddress(), m_crtc.BytePanning(), height);
    for (int line = 0; line < height; ++line) m_renderer.RenderLine(frame, line);
    frame.height = height;
    frame.pixels.SetRows(height);
    frame.resyncing = false;
    frame.number = m_frame.number;
    frame.time_ns = m_frame.time_ns;
    return true;
}

void Vga::OnRetraceStart() {
    CatchUp();
    FinishFrame();
    m_resync = false;
    // The start address and the byte panning are latched here, for the next frame (see
    // docs/vga.md).
    m_latched_start = m_crtc.StartAddress();
    m_latched_byte_panning = m_crtc.BytePanning();
    m_beam.NextFrame(Now());
    m_next_line = 0;
    DecideDrawing();
    UpdateNextLine();
    ScheduleRetrace();
    m_frames_out.OnFrame(m_frame);
}

}  // namespace pc
