// The emulated PC: memory, the port bus, the clock and its event queue, the processor's
// interrupt flag and the devices, wired together by signals. The platform interface
// (platform/platform.h) runs every operation against the machine that is running, through
// Machine::Current().
//
// Time passes only in platform operations: each one costs the machine time of the access it
// stands for (time.h, Costs). After every operation the machine runs the events that have come
// due and, while the interrupt flag is set, delivers every pending unmasked interrupt by reading
// its vector from the table in memory and calling the code at that far address.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/pc/board/memory.h"
#include "platform/pc/board/pic8259.h"
#include "platform/pc/board/port_bus.h"
#include "platform/pc/clock.h"
#include "platform/pc/host_hooks.h"
#include "platform/pc/machine_config.h"
#include "platform/pc/machine_tap.h"
#include "platform/pc/run_control.h"
#include "platform/pc/time.h"
#include "platform/pc/vga_state.h"
#include "platform/pc/wait_condition.h"
#include "platform/platform.h"

namespace pc {

class Pit8254;
class Keyboard;
class Dma8237;
class Vga;
class PcSpeaker;
class SbDsp;
class FmTimers;
class AudioOut;
class Bios;
class Dos;
class Processor;
class VgaBios;

// One bus access or service call as the trace records it.
struct BusEvent {
    enum class Kind : uint8_t { kPortRead, kPortWrite, kMemRead, kMemWrite, kInterrupt };
    TimeNs time_ns = 0;
    Kind kind = Kind::kPortRead;
    uint8_t width = 8;     // 8 or 16 bits
    uint32_t address = 0;  // port, linear address, or interrupt vector
    uint32_t value = 0;
    friend bool operator==(const BusEvent&, const BusEvent&) = default;
};

class Machine {
public:
    explicit Machine(MachineConfig config = {}, HostHooks* host = nullptr);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine that the platform interface drives; set while a ScopedMachine lives.
    static Machine& Current() {
        if (!s_current) NoCurrentMachine();
        return *s_current;
    }
    static bool HasCurrent();

    // Runs a program's main routine on this machine and returns the run's exit status: the
    // program's exit code, 0 when the host powered the machine off, or the status of a restart
    // or machine fault (which are reported on standard error).
    int Run(const std::function<void()>& program_main);

    // ---- clock and events
    TimeNs Now() const { return m_clock.Now(); }
    pc::Clock& Clock() { return m_clock; }
    Scheduler& Events() { return m_clock.Events(); }
    // The cost of one operation: time passes, due events run, due interrupts are delivered. The
    // quiet case (no event on the way, no interrupt due) inline, the rest out of line.
    void Advance(TimeNs cost_ns) {
        const TimeNs target = Now() + cost_ns;
        if (target < m_clock.NextEventNs()) [[likely]] {
            m_clock.MoveTo(target);
            DeliverIfEnabled();
            return;
        }
        AdvanceThroughEvents(target);
    }
    // Lets time pass until `until_ns` (events and interrupts run on the way).
    void RunUntil(TimeNs until_ns);
    // Lets time pass, event to event, until done() holds; interrupts are taken meanwhile as a
    // BIOS wait loop does (with the interrupt flag set for the wait).
    void WaitUntil(const std::function<bool()>& done);
    // Ends the run at the given machine time (the host's --seconds and --frames).
    void SchedulePowerOff(TimeNs at_ns);
    // Calls HostHooks::OnSync every period_ns of machine time (0: never).
    void SetSyncPeriod(TimeNs period_ns);

    // ---- processor
    bool InterruptFlag() const { return m_interrupt_flag; }
    void SetInterruptFlag(bool enabled);
    // Places code at a far address (a BIOS routine or a program's interrupt handler).
    void PlaceCode(platform::FarPtr address, std::function<void()> code);
    bool HasCode(platform::FarPtr address) const;
    // pushf; call far address: runs the code there with the flags as they are, restoring them
    // on its return.
    void CallFar(platform::FarPtr address);
    // INT n: the vector from the table, interrupt flag cleared for the handler.
    void SoftwareInterrupt(uint8_t vector);
    platform::FarPtr ReadVector(uint8_t vector);
    void WriteVector(uint8_t vector, platform::FarPtr address);
    // A program handler's far address: the next free slot of the program's code segment.
    platform::FarPtr RegisterProgramHandler(platform::InterruptHandler handler);

    // ---- bus accesses with their costs and the trace
    //
    // Each access is one body: its time passes (Advance: the quiet case inline, events and
    // interrupts on the way out of line), the access is made, and it is recorded when the bus is
    // traced (out of line). A port goes to its chip through the bus (its fast way or register
    // pair where the chip registered one); video memory goes the window's direct way
    // (video_window.h) where that takes the address, the window handler's way elsewhere. An
    // access that is surely quiet (QuietUntil) is taken inline with nothing on its way but its
    // time and its effect; any other goes its body out of line (ReadPort8, WritePort8,
    // WritePort16, ReadVideo8, WriteVideo8), so that the inline part keeps no register across a
    // call of its own.
    uint8_t In8(uint16_t port) {
        const TimeNs target = Now() + Costs::kPortAccessNs;
        if (QuietUntil(target)) [[likely]] {
            m_clock.MoveTo(target);
            return m_ports.Read(port);
        }
        return ReadPort8(port);
    }
    uint16_t In16(uint16_t port);
    void Out8(uint16_t port, uint8_t value) {
        const TimeNs target = Now() + Costs::kPortAccessNs;
        if (QuietUntil(target)) [[likely]] {
            m_clock.MoveTo(target);
            m_ports.Write(port, value);
            DeliverIfEnabled();  // an unmasked line or an end of interrupt takes effect at once
            return;
        }
        WritePort8(port, value);
    }
    void Out16(uint16_t port, uint16_t value) {
        const TimeNs target = Now() + 2 * Costs::kPortAccessNs;
        if (QuietUntil(target)) [[likely]] {
            m_clock.MoveTo(target);
            // A register pair that its chip lets the bus set changes no interrupt line.
            if (m_ports.WritePair(port, value)) return;
            m_ports.Write16(port, value);
            DeliverIfEnabled();
            return;
        }
        WritePort16(port, value);
    }
    uint8_t Read8(uint32_t linear) {
        linear &= kMemorySize - 1;
        if (!Memory::IsVideo(linear)) {
            // Conventional memory and ROM cost nothing.
            NoteFreeRead(linear);
            const uint8_t value = m_memory.Raw()[linear];
            Record(BusEvent::Kind::kMemRead, 8, linear, value);
            return value;
        }
        // The quiet case at once: the access's end brings nothing due and the direct way takes
        // it (a load, which needs no time of its own).
        const TimeNs target = Now() + Costs::kVideoAccessNs;
        uint8_t value = 0;
        if (QuietUntil(target) && m_memory.Direct().Read(linear - kVideoWindowFirst, value))
            [[likely]] {
            m_clock.MoveTo(target);
            return value;
        }
        return ReadVideo8(linear);
    }
    uint16_t Read16(uint32_t linear);
    [[gnu::always_inline]] void Write8(uint32_t linear, uint8_t value) {
        linear &= kMemorySize - 1;
        if (!Memory::IsVideo(linear)) {
            m_free_reads = 0;
            Record(BusEvent::Kind::kMemWrite, 8, linear, value);
            m_memory.Write8(linear, value);
            return;
        }
        // The quiet case at once, as ReadVideo8's; the store is made at the access's end.
        const TimeNs target = Now() + Costs::kVideoAccessNs;
        if (QuietUntil(target) &&
            m_memory.Direct().Write(linear - kVideoWindowFirst, target, value)) [[likely]] {
            m_clock.MoveTo(target);
            return;
        }
        WriteVideo8(linear, value);
    }
    void Write16(uint32_t linear, uint16_t value);
    // `units` accesses of `width` bytes (1: bytes, 2: little-endian words) from `bytes`, written
    // to video memory at linear as that many Write8 or Write16 would write them, as far as that
    // can go at once: while no event, interrupt or scan line comes due and nothing traces
    // memory. Returns the accesses made (0: use Write8 or Write16).
    uint32_t WriteVideoRun(uint32_t linear, const uint8_t* bytes, uint32_t units, uint32_t width) {
        linear &= kMemorySize - 1;
        VideoDirectWay& direct = m_memory.Direct();
        const uint32_t offset = linear - kVideoWindowFirst;
        // Outside the part of the window that the direct way takes (below it too: the
        // difference wraps), traced, or with an interrupt to take after the first access (that
        // one goes alone): none at once.
        if (m_trace_memory || offset >= direct.write_size || InterruptDue()) return 0;
        // Access i (from 1) ends at now + i x its cost; every access that ends before the next
        // event or scan line has nothing on its way.
        const TimeNs limit = std::min(m_clock.NextEventNs(), direct.next_line_ns);
        if (limit <= Now()) return 0;
        const TimeNs room = (limit - Now() - 1) / Costs::kVideoAccessNs;
        const auto fit = static_cast<uint32_t>(std::min<TimeNs>(room, units));
        if (fit == 0) return 0;
        const uint32_t done = direct.StoreRun(offset, bytes, fit, width);
        m_clock.MoveTo(Now() + TimeNs{done} * Costs::kVideoAccessNs);
        return done;
    }

    // ---- declared waits (docs/machine.md, "Waiting")
    //
    // Each has exactly the effect of the loop of accesses it stands for: the same reads at the
    // same times, each at its own cost, the interrupts taken between them as the loop takes
    // them, the same end and the same last answer; and when the bus is traced, the same trace.
    // Between two events nothing but a device's own timing changes an answer, so the reads that
    // cannot meet the condition before the next event are left out and the clock moves over
    // them (when reads are traced, each is still made and recorded at its moment).
    //
    // do value = In8(port); while (!condition.Holds(value)); return value;
    uint8_t WaitIn8(uint16_t port, const WaitCondition& condition);
    // The same for the word at low_linear (its high byte at high_linear: low_linear + 1, or the
    // start of the segment for a word at offset FFFFh). Reads of conventional memory cost
    // nothing, so a loop of them reads at every moment: after a read that does not meet the
    // condition, time passes to the next event (its interrupts taken), and the word is read
    // again; the wait ends when the handler or event that changed it is done.
    uint16_t WaitWord(uint32_t low_linear, uint32_t high_linear, const WaitCondition& condition);
    // A status service called again and again: call() makes one call, its cost included (as
    // the platform's service operations charge it), and returns true when the wait is over.
    // The answer of a BIOS or DOS status call changes only with what an interrupt handler or an
    // event does, so the calls before the next event are left out.
    template <typename Call>
    void RepeatCall(TimeNs call_ns, Call&& call) {
        while (!call()) MoveOverQuietSteps(call_ns);
    }

    // ---- an observer of what the machine does (the host's inspector; none: nullptr)
    //
    // While one watches, the Map Mask and Read Map Select pair and the reads of Input Status 1
    // go through the port bus to the VGA instead of the machine's direct way, so that the VGA
    // sees every write to tell; both ways give the same times and state.
    void SetTap(MachineTap* tap);
    // What an observer reads of the VGA when it asks (at a retrace, say): a snapshot in the
    // machine's own types (vga_state.h), and the beam's timing alone (for each write the tap
    // tells of).
    VgaState ReadVga() const;
    const VgaTiming& BeamTiming() const;
    // A declared wait of a BIOS or DOS key service begins (platform.cpp calls it).
    void NoteKeyWait() {
        if (m_tap) m_tap->OnWaitBegin(MachineTap::WaitKind::kKeyService, 0, Now());
    }

    // ---- trace of bus traffic, for tests
    void EnableTrace(bool ports, bool memory);
    const std::vector<BusEvent>& Trace() const { return m_trace; }
    bool TracingMemory() const { return m_trace_memory; }
    void ClearTrace() { m_trace.clear(); }

    // ---- parts, each named after what it is
    pc::Memory& Memory() { return m_memory; }
    PortBus& Ports() { return m_ports; }
    PicPair& Pics() { return m_pics; }
    Pit8254& Pit() { return *m_pit; }
    pc::Keyboard& Keyboard() { return *m_keyboard; }
    Dma8237& Dma() { return *m_dma; }
    pc::Vga& Vga() { return *m_vga; }
    PcSpeaker& Speaker() { return *m_speaker; }
    SbDsp* Dsp() { return m_dsp.get(); }   // null without a Sound Blaster
    FmTimers* Fm() { return m_fm.get(); }  // null without a Sound Blaster
    AudioOut& Audio() { return *m_audio; }
    pc::Bios& Bios() { return *m_bios; }
    pc::Dos& Dos() { return *m_dos; }
    pc::VgaBios& VgaBios() { return *m_vga_bios; }
    const MachineConfig& Config() const { return m_config; }
    HostHooks& Host() { return *m_host; }

    // Vertical retraces since power-on.
    uint64_t RetraceCount() const;

    // ---- the display, for a moment the run never reaches (frames reach the host through its
    // FrameSink hooks, as the display finishes them)
    //
    // The end of a run, for an output owed at a moment after it (a screenshot): when the last
    // finished frame was not drawn (nobody looked at it), the display draws the present state
    // in its place, with its number and time; either way it hands the last frame to the host
    // again (FrameSink::OnDisplayState).
    void DrawLastFrame();
    // The end of a run in a window: draws the picture that the display's present registers and
    // memory give into `frame` (the text a program wrote after the last retrace included), with
    // the last finished frame's number and time. False, with nothing drawn, before the first
    // mode set.
    bool DrawPresentState(Frame& frame);

private:
    friend class ScopedMachine;
    static Machine* s_current;
    [[noreturn]] static void NoCurrentMachine();

    void WireDevices();
    void WireSoundBlaster();
    void DeliverInterrupts();
    // Whether an interrupt is due: the interrupt flag is set and some line's request is
    // deliverable (unmasked, and not held back by a line of higher priority in service). A
    // masked line cannot interrupt, however long its request stays latched. The controllers
    // keep their deliverable line, so the test is two loads.
    bool InterruptDue() const { return m_interrupt_flag && m_pics.PendingIrq() >= 0; }
    // Whether an access that ends at target surely has nothing on its way: no event due by
    // then, no trace to keep, and no interrupt due. Such an access needs no more than its time
    // and its own effect, and the video accesses take it inline; any other goes their whole body.
    bool QuietUntil(TimeNs target) const {
        return target < m_clock.NextEventNs() && !m_tracing && !InterruptDue();
    }
    // The whole body of a video read or write: its time passes (Advance), it is recorded, and
    // the direct way takes it, or the window handler's way where that refuses it.
    // The whole body of a port access: its time passes (Advance), it is made and recorded.
    [[gnu::noinline]] uint8_t ReadPort8(uint16_t port);
    [[gnu::noinline]] void WritePort8(uint16_t port, uint8_t value);
    [[gnu::noinline]] void WritePort16(uint16_t port, uint16_t value);
    [[gnu::noinline]] uint8_t ReadVideo8(uint32_t linear);
    [[gnu::noinline]] void WriteVideo8(uint32_t linear, uint8_t value);
    void DeliverIfEnabled() {
        if (InterruptDue()) [[unlikely]]
            DeliverInterrupts();
    }
    // A read of conventional memory, which takes no time: a loop of nothing but such reads can
    // never see anything change, and after more than any bounded loop makes at one moment it is
    // a machine fault, not a silent hang.
    void NoteFreeRead(uint32_t linear) {
        if (Now() != m_free_reads_ns) {
            m_free_reads_ns = Now();
            m_free_reads = 0;
        }
        if (++m_free_reads >= m_config.max_reads_at_one_moment) [[unlikely]] {
            FreeReadsFault(linear);
        }
    }
    [[noreturn]] void FreeReadsFault(uint32_t linear);
    // A declared wait's steps of step_ns each from now: the number that end before the next
    // event with no interrupt to take first, whose answers nothing can change (0 when the next
    // step must be made as it comes).
    int64_t QuietSteps(TimeNs step_ns) const;
    void MoveOverQuietSteps(TimeNs step_ns);
    // After a read of port that did not meet condition: moves the clock over the reads that
    // cannot meet it before the next event, to the one before the first that can.
    void SkipFailingReads(uint16_t port, const WaitCondition& condition);
    void CallCode(platform::FarPtr address);
    void Record(BusEvent::Kind kind, uint8_t width, uint32_t address, uint32_t value) {
        if (m_tracing) [[unlikely]]
            RecordTraced(kind, width, address, value);
    }
    void RecordTraced(BusEvent::Kind kind, uint8_t width, uint32_t address, uint32_t value);
    void AdvanceThroughEvents(TimeNs target);
    void ScheduleSync();

    MachineConfig m_config;
    HostHooks m_null_host;
    HostHooks* m_host;
    pc::Clock m_clock;
    pc::Memory m_memory;
    PortBus m_ports;
    PicPair m_pics;
    std::unique_ptr<Pit8254> m_pit;
    std::unique_ptr<pc::Keyboard> m_keyboard;
    std::unique_ptr<Dma8237> m_dma;
    std::unique_ptr<pc::Vga> m_vga;
    std::unique_ptr<AudioOut> m_audio;
    std::unique_ptr<PcSpeaker> m_speaker;
    std::unique_ptr<SbDsp> m_dsp;
    std::unique_ptr<FmTimers> m_fm;
    std::unique_ptr<Processor> m_processor;  // what the BIOS and DOS see of the machine
    std::unique_ptr<pc::Bios> m_bios;
    std::unique_ptr<pc::Dos> m_dos;
    std::unique_ptr<pc::VgaBios> m_vga_bios;
    MachineTap* m_tap = nullptr;

    // Code placed at a far address. A piece of code that is running when it is replaced (a
    // handler that re-registers itself) lives on until it returns.
    struct Code {
        std::function<void()> run;
        int running = 0;
    };
    Code* FindCode(uint32_t linear);

    bool m_interrupt_flag = true;
    std::unordered_map<uint32_t, std::unique_ptr<Code>> m_code;  // by linear address
    std::vector<std::unique_ptr<Code>> m_replaced;               // replaced while running
    // The last addresses called, so that an interrupt's handler is found without a lookup.
    struct CodeCacheEntry {
        uint32_t linear = 0xffffffffu;
        Code* code = nullptr;
    };
    std::array<CodeCacheEntry, 16> m_code_cache{};
    std::vector<platform::InterruptHandler> m_program_handlers;
    int m_call_depth = 0;
    static constexpr int kMaxCallDepth = 64;
    // Reads of conventional memory made at m_free_reads_ns with no write of memory since.
    TimeNs m_free_reads_ns = 0;
    uint64_t m_free_reads = 0;

    bool m_trace_ports = false;
    bool m_trace_memory = false;
    bool m_tracing = false;  // either of the two
    std::vector<BusEvent> m_trace;

    TimeNs m_sync_period_ns = 0;
    EventId m_sync_event = kNoEvent;
    TimeNs m_next_sync_ns = 0;  // when the sync event is due
    Machine* m_previous = nullptr;
};

// Binds the platform interface to a machine for the lifetime of this object. Machine's own
// constructor does this too; the class exists for code that holds several machines.
class ScopedMachine {
public:
    explicit ScopedMachine(Machine& machine);
    ~ScopedMachine();
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;

private:
    Machine* m_previous;
};

// Far addresses of the program's code segment, where RegisterProgramHandler places handlers.
constexpr uint16_t kProgramCodeSegment = 0x1000;

}  // namespace pc
