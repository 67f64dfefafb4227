// The VGA: registers, 256 KB of planar video memory behind the A000h window and the text buffer
// at B800h, and the scan-line renderer. Its BIOS (interrupt 10h) is firmware/vga_bios.
//
// Ports (IBM VGA technical reference; FreeVGA):
//   3C0h attribute index/data (one flip-flop), 3C1h attribute data read
//   3C2h write: Miscellaneous Output; read: Input Status 0
//   3C4h/3C5h sequencer            3C6h pel mask      3C7h DAC read index / DAC state
//   3C8h DAC write index           3C9h DAC data
//   3CAh read: feature control     3CCh read: Miscellaneous Output
//   3CEh/3CFh graphics controller  3D4h/3D5h CRT controller
//   3DAh read: Input Status 1 (bit 0 display disabled, bit 3 vertical retrace; resets the
//        attribute flip-flop); write: feature control
// Miscellaneous Output: bit 0 colour I/O addresses, bit 1 memory enabled, bits 2-3 clock
// select (0 = 25.175 MHz, 1 = 28.322 MHz), bit 5 odd/even page, bits 6-7 sync polarity.
//
// Each scan line is rendered from the state at the moment the beam reaches it: before any
// register, memory or DAC change, the lines the beam has passed are rendered; one event, at
// the start of each vertical retrace, finishes the frame and hands it to the frame sink (the
// host). A frame during which the sync timing changes (the dot clock, the dots per character,
// a total) is handed over black, as a monitor that loses its sync shows it (docs/vga.md).
#pragma once

#include <cstdint>

#include "platform/pc/board/memory.h"
#include "platform/pc/board/port_bus.h"
#include "platform/pc/clock.h"
#include "platform/pc/frame.h"
#include "platform/pc/vga/vga_attribute.h"
#include "platform/pc/vga/vga_beam.h"
#include "platform/pc/vga/vga_crtc.h"
#include "platform/pc/vga/vga_dac.h"
#include "platform/pc/vga/vga_graphics.h"
#include "platform/pc/vga/vga_memory.h"
#include "platform/pc/vga/vga_ports.h"
#include "platform/pc/vga/vga_renderer.h"
#include "platform/pc/vga/vga_sequencer.h"
#include "platform/pc/vga/vga_tap.h"
#include "platform/pc/video_window.h"

namespace pc {

struct VgaModeTable;

class Vga : public PortHandler, public VideoWindow {
public:
    Vga(Clock& clock, FrameSink& frames);
    ~Vga() override;
    Vga(const Vga&) = delete;
    Vga& operator=(const Vga&) = delete;
    // Takes ports 3C0h-3DFh, with the fast ways of Input Status 1 and of the Map Mask and Read
    // Map Select pairs (port_bus.h), and the video window with its direct way (video_window.h).
    void Attach(PortBus& bus, Memory& memory);
    // Power-on: every unit cleared and the beam stopped until the BIOS sets the first mode.
    void Reset();

    // A mode set of the video BIOS: the lines the beam has passed are rendered, the BIOS loads
    // the registers, the DAC and the planes at once, and the new timing takes effect at the end.
    void BeginModeLoad();
    void LoadRegisters(const VgaModeTable& table);
    VgaDac& DacToLoad() { return m_dac; }
    VgaMemory& PlanesToLoad() { return m_memory; }
    void EndModeLoad();

    // The last finished frame (the frame sink has it too: the host reads it from there), and
    // the number of frames finished since power-on.
    const Frame& LastFrame() const { return m_frame; }
    // For the end of a run: when the last finished frame was not drawn (nobody looked at it),
    // draws the picture of the present state in its place, with its number and time; hands the
    // last frame to the sink again (FrameSink::OnDisplayState).
    void DrawLastFrame();
    // For the end of a run in a window: draws the picture that the present registers and memory
    // give into `frame` (the text a program wrote after the last retrace included), with the last
    // finished frame's number and time. False, with nothing drawn, before the first mode set.
    bool DrawPresentState(Frame& frame);
    uint64_t FrameCount() const { return m_frames; }

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;
    void WritePort16(uint16_t port, uint16_t value) override;
    // Input Status 1 from the beam; the DAC data port counts its reads; every other port
    // changes only through the bus.
    bool FindAnswer(uint16_t port, TimeNs from_ns, TimeNs until_ns, const WaitCondition& condition,
                    AnswerSpan& span) override;
    uint8_t ReadVideo(uint32_t linear) override;
    void WriteVideo(uint32_t linear, uint8_t value) override;
    // For tests and tools: the units as they stand.
    const VgaTiming& Timing() const { return m_beam.Timing(); }
    const VgaDac& Dac() const { return m_dac; }
    const VgaMemory& VideoMemory() const { return m_memory; }
    const VgaSequencer& Sequencer() const { return m_seq; }
    const VgaCrtc& Crtc() const { return m_crtc; }
    const VgaGraphics& Graphics() const { return m_gc; }
    const VgaAttribute& Attribute() const { return m_attr; }
    uint8_t MiscOutput() const { return m_misc; }
    // The start address and byte panning that the frame in progress shows (taken at the last
    // vertical retrace).
    uint16_t LatchedStart() const { return m_latched_start; }
    int LatchedBytePanning() const { return m_latched_byte_panning; }
    VgaBeam::Position Beam() const;

    // An observer of the register and palette writes (none: nullptr). The port bus's own way
    // into the Map Mask and Read Map Select pairs tells nobody: the pairs are dropped while one
    // watches, and their writes take WritePort16, which tells it.
    void SetTap(VgaTap* tap);

private:
    // The Map Mask and Read Map Select as pairs that the port bus sets itself.
    void RegisterPairs();
    // A read of Input Status 1: it resets the attribute flip-flop and gives the beam's status.
    uint8_t ReadInputStatus1() {
        m_attr.ResetFlipFlop();
        return m_beam.Status(Now());
    }
    // A 16-bit write of index (low byte) and data (high byte) to port: true when it was the Map
    // Mask or Read Map Select and is done; false when the two byte writes must take it.
    bool WritePair(uint16_t port, uint16_t value) {
        const auto index = static_cast<uint8_t>(value);
        const auto data = static_cast<uint8_t>(value >> 8);
        if (port == kSeqIndex && index == kSeqMapMask) {
            // The mask from the data itself: a read back through the sequencer would wait for the
            // store just made.
            m_seq.WriteIndex(index);
            m_seq.Set(index, data);
            m_direct.mask = VgaSequencer::MapMaskOf(data);
            return true;
        }
        if (port == kGcIndex && index == kGcReadMapSelect) {
            m_gc.WriteIndex(index);
            m_gc.Set(index, data);
            m_direct.read_plane = static_cast<uint8_t>(VgaGraphics::ReadMapOf(data));
            return true;
        }
        return false;
    }
    // Renders the lines the beam has passed, when there are any.
    void CatchUp() {
        if (Now() >= m_direct.next_line_ns) CatchUpSlow();
    }
    void CatchUpSlow();
    void DecideDrawing();
    // Before a change of registers, video memory or the DAC.
    void BeforeChange() {
        CatchUp();
        m_renderer.NoteChange();
    }
    void RenderNextLine();
    void UpdateNextLine();
    void Retime();
    void ScheduleRetrace();
    void OnRetraceStart();
    void FinishFrame();
    void WriteAttribute(uint8_t value);
    void UpdateDirectAccess();
    // Direct writes since the last line was drawn: the renderer's repeats are stale.
    void TakeDirectChanges() {
        if (m_direct.changed) {
            m_renderer.NoteChange();
            m_direct.changed = false;
        }
    }
    void WriteMisc(uint8_t value);
    // A write to a register port, without telling anyone (WritePort's own code).
    [[gnu::always_inline]] inline void WriteRegister(uint16_t port, uint8_t value);
    // The write, then what it left told to the tap: the register's value, or the palette entry
    // that a write to the DAC's data port completed. Kept out of WritePort's own code (cold,
    // not inlined), so that a write without a tap costs what it did before there was one:
    // inlined, the tap's part made WritePort save more registers at every call (Opaline's
    // palette writes took 11 % more instructions).
    [[gnu::cold, gnu::noinline]] void WriteWatched(uint16_t port, uint8_t value);
    // Tells the tap what a write to a register port left.
    [[gnu::cold, gnu::noinline]] void NoteWrite(uint16_t port, uint8_t value);
    TimeNs Now() const { return m_clock.Now(); }

    Clock& m_clock;
    FrameSink& m_frames_out;
    PortRange m_ports;
    PortBus* m_bus = nullptr;  // the bus of the ports, once attached
    VgaSequencer m_seq;
    VgaCrtc m_crtc;
    VgaGraphics m_gc;
    VgaAttribute m_attr;
    VgaDac m_dac;
    VgaMemory m_memory;
    VgaRenderer m_renderer;
    VgaBeam m_beam;
    uint8_t m_misc = 0;
    uint8_t m_feature = 0;
    bool m_beam_started = false;

    Frame m_frame;  // the last finished frame
    Frame m_back;   // the frame being scanned out
    uint64_t m_frames = 0;
    uint64_t m_drawn_frame = 0;  // the frame whose picture m_frame holds
    EventId m_retrace_event = kNoEvent;
    // Whether the host looks at the frame in progress; an unwatched frame is not drawn and the
    // last drawn picture stands for it.
    bool m_draw = true;
    int m_next_line = 0;             // the next line of the frame to render (m_direct has when)
    uint16_t m_latched_start = 0;    // start address taken at the last retrace
    int m_latched_byte_panning = 0;  // byte panning (08h bits 5-6), taken with the start address
    // Whether the sync timing changed during the frame in progress: it is shown black, and its
    // lines are not drawn from then on.
    bool m_resync = false;
    // The processor's direct way into video memory, kept up to date here and registered with
    // the memory beside the window.
    VideoDirectWay m_direct;
    VgaTap* m_tap = nullptr;
};

}  // namespace pc
