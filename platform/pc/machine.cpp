#include "platform/pc/machine.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/pc/board/dma8237.h"
#include "platform/pc/board/keyboard.h"
#include "platform/pc/board/pit8254.h"
#include "platform/pc/firmware/bios.h"
#include "platform/pc/firmware/dos.h"
#include "platform/pc/firmware/vga_bios.h"
#include "platform/pc/processor.h"
#include "platform/pc/signals.h"
#include "platform/pc/sound/audio_out.h"
#include "platform/pc/sound/fm_timers.h"
#include "platform/pc/sound/pc_speaker.h"
#include "platform/pc/sound/sb_dsp.h"
#include "platform/pc/vga/vga.h"

namespace pc {

namespace {

// The PC/AT's interrupt lines and the Sound Blaster's resources (IBM PC/AT technical reference;
// the card's factory settings: base 220h, IRQ 7, DMA channel 1, the FM chip mirrored at
// base + 8 as well as at 388h).
constexpr int kTimerIrq = 0;
constexpr int kKeyboardIrq = 1;
constexpr int kSoundBlasterIrq = 7;
constexpr int kSoundBlasterDmaChannel = 1;
constexpr uint16_t kSoundBlasterFmMirrorOffset = 0x08;
// Level of the speaker line when high, on the 16-bit output scale (before its high-pass).
constexpr int32_t kSpeakerHighLevel = 16384;

char HexDigit(int v) { return "0123456789abcdef"[v & 15]; }

std::string FarText(platform::FarPtr p) {
    std::string s = "0000:0000";
    for (int i = 0; i < 4; ++i) {
        s[3 - i] = HexDigit(p.segment >> (4 * i));
        s[8 - i] = HexDigit(p.offset >> (4 * i));
    }
    return s;
}

// The machine's processor and bus as the firmware's routines use them.
class MachineProcessor final : public Processor {
public:
    explicit MachineProcessor(Machine& machine) : m_machine(machine) {}
    pc::Memory& Memory() override { return m_machine.Memory(); }
    const MachineConfig& Config() const override { return m_machine.Config(); }
    void Advance(TimeNs cost_ns) override { m_machine.Advance(cost_ns); }
    void WaitUntil(const std::function<bool()>& done) override { m_machine.WaitUntil(done); }
    void PlaceCode(platform::FarPtr address, std::function<void()> code) override {
        m_machine.PlaceCode(address, std::move(code));
    }
    void SoftwareInterrupt(uint8_t vector) override { m_machine.SoftwareInterrupt(vector); }
    platform::FarPtr ReadVector(uint8_t vector) override { return m_machine.ReadVector(vector); }
    void WriteVector(uint8_t vector, platform::FarPtr address) override {
        m_machine.WriteVector(vector, address);
    }
    uint8_t In8(uint16_t port) override { return m_machine.In8(port); }
    void Out8(uint16_t port, uint8_t value) override { m_machine.Out8(port, value); }
    void Write8(uint32_t linear, uint8_t value) override { m_machine.Write8(linear, value); }
    void Write16(uint32_t linear, uint16_t value) override { m_machine.Write16(linear, value); }

private:
    Machine& m_machine;
};

}  // namespace

Machine::Machine(MachineConfig config, HostHooks* host)
    : m_config(std::move(config)), m_host(host ? host : &m_null_host) {
    m_previous = s_current;
    s_current = this;
    WireDevices();

    // Power-on: the BIOS sets up the vectors and its data area, then the devices and the first
    // video mode, then DOS.
    m_memory.Reset();
    m_bios->Reset();
    m_pics.Reset();
    m_pit->Reset();
    m_keyboard->Reset();
    m_vga->Reset();
    m_vga_bios->Reset();
    m_audio->Reset();
    m_speaker->Reset();
    m_dma->Reset();
    if (m_dsp) m_dsp->Reset();
    if (m_fm) m_fm->Reset();
    m_dos->Reset();
    m_interrupt_flag = true;
}

// Every device is made and connected here, and only here: the chips see their clock, their
// lines and their sinks, never the machine. The connections, one a line: the chips first, then
// their lines to each other, then the firmware, then the ports.
void Machine::WireDevices() {
    m_pit = std::make_unique<Pit8254>(m_clock, IrqLine([this] { m_pics.Request(kTimerIrq); }));
    m_keyboard =
        std::make_unique<pc::Keyboard>(m_clock, IrqLine([this] { m_pics.Request(kKeyboardIrq); }));
    m_dma = std::make_unique<Dma8237>(m_clock, m_memory);
    m_vga = std::make_unique<pc::Vga>(m_clock, *m_host);
    m_audio = std::make_unique<AudioOut>(m_clock, *m_host);
    // Port 61h gates timer channel 2 and lets its output reach the loudspeaker.
    m_speaker =
        std::make_unique<PcSpeaker>(m_clock, m_pit->Channel2(), [this](TimeNs at_ns, bool high) {
            m_audio->SetLevel(Mixer::Source::kSpeaker, at_ns, high ? kSpeakerHighLevel : 0);
        });
    if (m_config.sound_blaster) WireSoundBlaster();

    // The catch-ups. Before channel 2's timeline changes the speaker emits its edges up to now
    // on the old one; only then may the output flush (it does once it is a second behind), with
    // those edges in.
    m_pit->BeforeChannel2Change().Connect(*m_speaker);
    m_pit->BeforeChannel2Change().Connect(*m_audio);
    // Before it mixes, the output catches up its sources: the speaker, then the DSP.
    m_audio->BeforeMix().Connect(*m_speaker);
    if (m_dsp) m_audio->BeforeMix().Connect(*m_dsp);

    m_processor = std::make_unique<MachineProcessor>(*this);
    m_bios = std::make_unique<pc::Bios>(*m_processor);
    m_dos = std::make_unique<pc::Dos>(*m_processor, *m_bios, *m_host);
    m_vga_bios = std::make_unique<pc::VgaBios>(*m_vga, m_memory, m_config.display);

    m_pics.Attach(m_ports);
    m_pit->Attach(m_ports);
    m_keyboard->Attach(m_ports);
    m_vga->Attach(m_ports, m_memory);
    m_speaker->Attach(m_ports);
    m_dma->Attach(m_ports);
    if (m_dsp) m_dsp->Attach(m_ports, kSbDefaultBase);
    if (m_fm) m_fm->Attach(m_ports, kSbDefaultBase + kSoundBlasterFmMirrorOffset);
}

void Machine::SetTap(MachineTap* tap) {
    m_tap = tap;
    m_vga->SetTap(tap);
    m_audio->SetTap(tap);
}

VgaState Machine::ReadVga() const {
    const pc::Vga& vga = *m_vga;
    VgaState state;
    VgaRegisters& r = state.registers;
    r.misc = vga.MiscOutput();
    r.pel_mask = vga.Dac().PelMask();
    for (size_t i = 0; i < r.seq.size(); ++i) r.seq[i] = vga.Sequencer().Get(static_cast<int>(i));
    for (size_t i = 0; i < r.crtc.size(); ++i) r.crtc[i] = vga.Crtc().Get(static_cast<int>(i));
    for (size_t i = 0; i < r.gc.size(); ++i) r.gc[i] = vga.Graphics().Get(static_cast<int>(i));
    for (size_t i = 0; i < r.attr.size(); ++i) r.attr[i] = vga.Attribute().Get(static_cast<int>(i));
    for (size_t i = 0; i < state.palette.size(); ++i)
        state.palette[i] = vga.Dac().Entry(static_cast<int>(i));
    state.timing = vga.Timing();
    state.latched_start = vga.LatchedStart();
    state.latched_byte_panning = vga.LatchedBytePanning();
    state.frame_start_ns = vga.LastFrame().time_ns;
    static_assert(VgaState::kVideoMemoryBytes == 4 * VgaMemory::kPlaneBytes);
    state.video_memory = {vga.VideoMemory().Cells(), VgaState::kVideoMemoryBytes};
    return state;
}

const VgaTiming& Machine::BeamTiming() const { return m_vga->Timing(); }

// The card: the DSP on IRQ 7 and DMA channel 1, its DAC into the mixer, and the FM chip's
// timers.
void Machine::WireSoundBlaster() {
    SbDsp::Wiring wiring;
    // A block's end also lets the output flush once it is a second behind, so that a run of DMA
    // blocks that no frame syncs still hands its sound over.
    wiring.irq = IrqLine([this] {
        m_pics.Request(kSoundBlasterIrq);
        m_audio->CatchUpTo(Now());
    });
    wiring.dac_out = [this](TimeNs at_ns, int32_t level) {
        m_audio->SetLevel(Mixer::Source::kDac, at_ns, level);
    };
    wiring.dac_run = [this](TimeNs first_ns, TimeNs period_ns, const int32_t* levels,
                            size_t count) {
        m_audio->SetLevels(Mixer::Source::kDac, first_ns, period_ns, levels, count);
    };
    wiring.dma = &m_dma->DeviceChannel(kSoundBlasterDmaChannel);
    m_dsp = std::make_unique<SbDsp>(m_clock, std::move(wiring));
    m_fm = std::make_unique<FmTimers>(m_clock);
    // The DSP catches up before any access to the DMA controller, and goes on after a write.
    m_dma->Connect(*m_dsp);
}

Machine::~Machine() {
    if (s_current == this) s_current = m_previous;
}

uint64_t Machine::RetraceCount() const { return m_vga->FrameCount(); }

void Machine::DrawLastFrame() { m_vga->DrawLastFrame(); }

bool Machine::DrawPresentState(Frame& frame) { return m_vga->DrawPresentState(frame); }

Machine* Machine::s_current = nullptr;

void Machine::NoCurrentMachine() { throw MachineFault("no machine is running"); }

bool Machine::HasCurrent() { return s_current != nullptr; }

ScopedMachine::ScopedMachine(Machine& machine) : m_previous(Machine::s_current) {
    Machine::s_current = &machine;
}
ScopedMachine::~ScopedMachine() { Machine::s_current = m_previous; }

int Machine::Run(const std::function<void()>& program_main) {
    ScopedMachine bind(*this);
    int status = 0;
    try {
        program_main();
    } catch (const ProgramExit& exit) {
        status = exit.code & 0xff;  // DOS keeps one byte of the exit code
    } catch (const PowerOff&) {
        status = 0;
    } catch (const MachineRestart&) {
        m_dos->Console().Flush();
        std::fprintf(stderr, "%s%sCtrl-Alt-Del: the machine restarted; the run ends here.\n",
                     m_config.program_name.c_str(), m_config.program_name.empty() ? "" : ": ");
        status = 3;
    } catch (const MachineFault& fault) {
        m_dos->Console().Flush();
        std::fprintf(stderr, "%s%smachine fault: %s\n", m_config.program_name.c_str(),
                     m_config.program_name.empty() ? "" : ": ", fault.what());
        status = 4;
    }
    m_dos->Console().Flush();
    m_audio->Flush();
    return status;
}

// ---- clock ----------------------------------------------------------------------------------

void Machine::AdvanceThroughEvents(TimeNs target) {
    // Event by event: an interrupt that an event raises is taken at the event's time, as the
    // processor takes it between two instructions, and not only at the end of a long operation.
    while (m_clock.RunNextDue(target)) DeliverIfEnabled();
    m_clock.MoveTo(target);
    DeliverIfEnabled();
}

void Machine::RunUntil(TimeNs until_ns) {
    if (until_ns > Now()) Advance(until_ns - Now());
    DeliverIfEnabled();
}

void Machine::WaitUntil(const std::function<bool()>& done) {
    const bool saved = m_interrupt_flag;
    m_interrupt_flag = true;
    DeliverIfEnabled();
    while (!done()) {
        const TimeNs next = m_clock.NextEventNs();
        if (next == kNever) throw MachineFault("the program waits for an event that never comes");
        Advance(std::max<TimeNs>(next - Now(), 0));
    }
    m_interrupt_flag = saved;
}

void Machine::SchedulePowerOff(TimeNs at_ns) {
    m_clock.Schedule(at_ns, [] { throw PowerOff{}; });
}

void Machine::SetSyncPeriod(TimeNs period_ns) {
    m_clock.Cancel(m_sync_event);
    m_sync_event = kNoEvent;
    m_sync_period_ns = period_ns;
    if (period_ns > 0) ScheduleSync();
}

void Machine::ScheduleSync() {
    // From the sync event at its moment, the next is a period on; otherwise the next multiple
    // of the period.
    const TimeNs next = m_sync_event != kNoEvent && Now() == m_next_sync_ns
                            ? m_next_sync_ns + m_sync_period_ns
                            : (Now() / m_sync_period_ns + 1) * m_sync_period_ns;
    m_next_sync_ns = next;
    if (m_clock.Rearm(m_sync_event, next)) return;
    m_sync_event = m_clock.Schedule(next, [this] {
        ScheduleSync();
        m_audio->Flush();
        m_host->OnSync(Now());
    });
}

// ---- processor ------------------------------------------------------------------------------

void Machine::SetInterruptFlag(bool enabled) {
    m_interrupt_flag = enabled;
    DeliverIfEnabled();
}

void Machine::DeliverInterrupts() {
    // Each due interrupt in turn, the highest priority first; a handler may make another due.
    while (InterruptDue()) {
        const int irq = m_pics.PendingIrq();
        const uint8_t vector = m_pics.AcknowledgeIrq(irq);
        Record(BusEvent::Kind::kInterrupt, 8, vector, static_cast<uint32_t>(irq));
        if (m_tap) m_tap->OnInterrupt(irq, Now());
        m_clock.RunUntil(Now() + Costs::kInterruptEntryNs);
        const bool saved = m_interrupt_flag;
        m_interrupt_flag = false;
        CallCode(ReadVector(vector));
        m_interrupt_flag = saved;
    }
}

void Machine::PlaceCode(platform::FarPtr address, std::function<void()> code) {
    const uint32_t linear = platform::Linear(address);
    std::unique_ptr<Code>& slot = m_code[linear];
    if (slot && slot->running > 0) m_replaced.push_back(std::move(slot));
    if (!slot) slot = std::make_unique<Code>();
    slot->run = std::move(code);
    m_code_cache.fill(CodeCacheEntry{});
}

bool Machine::HasCode(platform::FarPtr address) const {
    return m_code.count(platform::Linear(address)) != 0;
}

Machine::Code* Machine::FindCode(uint32_t linear) {
    CodeCacheEntry& cached = m_code_cache[(linear >> 4) & (m_code_cache.size() - 1)];
    if (cached.linear == linear) return cached.code;
    auto it = m_code.find(linear);
    if (it == m_code.end()) return nullptr;
    cached = CodeCacheEntry{linear, it->second.get()};
    return cached.code;
}

void Machine::CallFar(platform::FarPtr address) { CallCode(address); }

// Runs the code at address.
void Machine::CallCode(platform::FarPtr address) {
    Code* code = FindCode(platform::Linear(address));
    if (!code) throw MachineFault("a call to " + FarText(address) + ", where there is no code");
    if (m_call_depth >= kMaxCallDepth) throw MachineFault("interrupt handlers nest without end");
    ++m_call_depth;
    const bool saved = m_interrupt_flag;
    // The code runs where it is; if it replaces itself meanwhile, the old one is kept until it
    // returns.
    ++code->running;
    struct Return {
        Machine& m;
        Code* code;
        ~Return() {
            --code->running;
            if (--m.m_call_depth == 0) m.m_replaced.clear();
        }
    } on_return{*this, code};
    code->run();
    m_interrupt_flag = saved;
}

void Machine::SoftwareInterrupt(uint8_t vector) {
    const bool saved = m_interrupt_flag;
    m_interrupt_flag = false;
    CallFar(ReadVector(vector));
    m_interrupt_flag = saved;
}

platform::FarPtr Machine::ReadVector(uint8_t vector) {
    // The vector table is plain memory at 0000:0000.
    const uint8_t* table = m_memory.Raw() + uint32_t{vector} * 4;
    return platform::FarPtr{static_cast<uint16_t>(table[0] | table[1] << 8),
                            static_cast<uint16_t>(table[2] | table[3] << 8)};
}

void Machine::WriteVector(uint8_t vector, platform::FarPtr address) {
    const uint32_t at = uint32_t{vector} * 4;
    m_memory.Write16(at, address.offset);
    m_memory.Write16(at + 2, address.segment);
}

platform::FarPtr Machine::RegisterProgramHandler(platform::InterruptHandler handler) {
    size_t slot = 0;
    while (slot < m_program_handlers.size() && m_program_handlers[slot] != handler) ++slot;
    if (slot == m_program_handlers.size()) m_program_handlers.push_back(handler);
    const platform::FarPtr address{static_cast<uint16_t>(0x0100 + 16 * slot), kProgramCodeSegment};
    PlaceCode(address, [handler] { handler(); });
    return address;
}

// ---- bus ------------------------------------------------------------------------------------

void Machine::RecordTraced(BusEvent::Kind kind, uint8_t width, uint32_t address, uint32_t value) {
    const bool port = kind == BusEvent::Kind::kPortRead || kind == BusEvent::Kind::kPortWrite ||
                      kind == BusEvent::Kind::kInterrupt;
    if (port ? m_trace_ports : m_trace_memory) {
        m_trace.push_back(BusEvent{Now(), kind, width, address, value});
    }
}

void Machine::EnableTrace(bool ports, bool memory) {
    m_trace_ports = ports;
    m_trace_memory = memory;
    m_tracing = ports || memory;
}

uint8_t Machine::ReadPort8(uint16_t port) {
    Advance(Costs::kPortAccessNs);
    const uint8_t value = m_ports.Read(port);
    Record(BusEvent::Kind::kPortRead, 8, port, value);
    return value;
}

void Machine::WritePort8(uint16_t port, uint8_t value) {
    Advance(Costs::kPortAccessNs);
    Record(BusEvent::Kind::kPortWrite, 8, port, value);
    m_ports.Write(port, value);
    DeliverIfEnabled();
}

void Machine::WritePort16(uint16_t port, uint16_t value) {
    Advance(2 * Costs::kPortAccessNs);
    Record(BusEvent::Kind::kPortWrite, 16, port, value);
    if (m_ports.WritePair(port, value)) return;
    m_ports.Write16(port, value);
    DeliverIfEnabled();
}

uint16_t Machine::In16(uint16_t port) {
    Advance(2 * Costs::kPortAccessNs);
    const uint8_t low = m_ports.Read(port);
    const uint8_t high = m_ports.Read(static_cast<uint16_t>(port + 1));
    const auto value = static_cast<uint16_t>(low | high << 8);
    Record(BusEvent::Kind::kPortRead, 16, port, value);
    return value;
}

uint8_t Machine::ReadVideo8(uint32_t linear) {
    Advance(Costs::kVideoAccessNs);
    uint8_t value = 0;
    if (!m_memory.Direct().Read(linear - kVideoWindowFirst, value)) value = m_memory.Read8(linear);
    Record(BusEvent::Kind::kMemRead, 8, linear, value);
    return value;
}

void Machine::WriteVideo8(uint32_t linear, uint8_t value) {
    Advance(Costs::kVideoAccessNs);
    Record(BusEvent::Kind::kMemWrite, 8, linear, value);
    if (!m_memory.Direct().Write(linear - kVideoWindowFirst, Now(), value)) {
        m_memory.Write8(linear, value);
    }
}

uint16_t Machine::Read16(uint32_t linear) {
    linear &= kMemorySize - 1;
    if (Memory::IsVideo(linear)) {
        Advance(Costs::kVideoAccessNs);
    } else {
        NoteFreeRead(linear);
    }
    const uint16_t value = m_memory.Read16(linear);
    Record(BusEvent::Kind::kMemRead, 16, linear, value);
    return value;
}

void Machine::Write16(uint32_t linear, uint16_t value) {
    linear &= kMemorySize - 1;
    if (Memory::IsVideo(linear)) {
        Advance(Costs::kVideoAccessNs);
        Record(BusEvent::Kind::kMemWrite, 16, linear, value);
        const auto low = static_cast<uint8_t>(value);
        const auto high = static_cast<uint8_t>(value >> 8);
        const uint32_t next = (linear + 1) & (kMemorySize - 1);
        VideoDirectWay& direct = m_memory.Direct();
        if (!direct.Write(linear - kVideoWindowFirst, Now(), low)) m_memory.Write8(linear, low);
        if (!direct.Write(next - kVideoWindowFirst, Now(), high)) {
            m_memory.Write8(next, high);
        }
        return;
    }
    m_free_reads = 0;
    Record(BusEvent::Kind::kMemWrite, 16, linear, value);
    m_memory.Write16(linear, value);
}

// ---- declared waits -------------------------------------------------------------------------

namespace {

constexpr char kNeverComes[] = "the program waits for a change that never comes";

}  // namespace

int64_t Machine::QuietSteps(TimeNs step_ns) const {
    // An interrupt that waits now is taken at the end of the next step.
    if (InterruptDue()) return 0;
    const TimeNs next = m_clock.NextEventNs();
    if (next == kNever) return std::numeric_limits<int64_t>::max() / step_ns;
    return std::max<TimeNs>(next - Now() - 1, 0) / step_ns;
}

void Machine::MoveOverQuietSteps(TimeNs step_ns) {
    if (m_clock.NextEventNs() == kNever) throw MachineFault(kNeverComes);
    m_clock.MoveTo(Now() + QuietSteps(step_ns) * step_ns);
}

uint8_t Machine::WaitIn8(uint16_t port, const WaitCondition& condition) {
    if (m_tap) m_tap->OnWaitBegin(MachineTap::WaitKind::kPort, port, Now());
    for (;;) {
        const uint8_t value = In8(port);
        if (condition.Holds(value)) return value;
        SkipFailingReads(port, condition);
    }
}

// The loop's next reads end at start + k x the read's cost; those before the next event are
// quiet, and the port's handler says which of them is the first to meet the condition. The
// clock moves to the end of the read before that one, or of the last quiet read, and the loop
// makes its next read as it comes (through the event, when it is the one after the last quiet
// read).
void Machine::SkipFailingReads(uint16_t port, const WaitCondition& condition) {
    constexpr TimeNs kStepNs = Costs::kPortAccessNs;
    const int64_t quiet = QuietSteps(kStepNs);
    if (quiet == 0) return;
    const TimeNs start = Now();
    const bool no_event = m_clock.NextEventNs() == kNever;
    const TimeNs last = no_event ? kNever : start + quiet * kStepNs;
    TimeNs land = last;
    for (TimeNs from = start + kStepNs;;) {
        AnswerSpan span;
        if (!m_ports.FindAnswer(port, from, last, condition, span)) return;
        if (span.first_ns == kNever) break;
        // The first read at or after the moment the answer meets the condition.
        const TimeNs read = start + (span.first_ns - start + kStepNs - 1) / kStepNs * kStepNs;
        if (read > last) break;
        if (read < span.end_ns) {
            land = read - kStepNs;
            break;
        }
        from = span.end_ns;
    }
    if (land == kNever) throw MachineFault(kNeverComes);
    if (!m_trace_ports) {
        m_clock.MoveTo(land);
        return;
    }
    // Traced: each read left out is made at its moment and recorded, as the loop records it.
    for (TimeNs at = start + kStepNs; at <= land; at += kStepNs) {
        m_clock.MoveTo(at);
        Record(BusEvent::Kind::kPortRead, 8, port, m_ports.Read(port));
    }
}

uint16_t Machine::WaitWord(uint32_t low_linear, uint32_t high_linear,
                           const WaitCondition& condition) {
    const uint32_t low = low_linear & (kMemorySize - 1);
    const uint32_t high = high_linear & (kMemorySize - 1);
    const bool pair = high == ((low + 1) & (kMemorySize - 1));
    auto cost = [](uint32_t linear) { return Memory::IsVideo(linear) ? Costs::kVideoAccessNs : 0; };
    const TimeNs read_ns = pair ? cost(low) : cost(low) + cost(high);
    if (m_tap) m_tap->OnWaitBegin(MachineTap::WaitKind::kMemory, low, Now());
    for (;;) {
        const uint16_t value =
            pair ? Read16(low) : static_cast<uint16_t>(Read8(low) | Read8(high) << 8);
        if (condition.Holds(value)) return value;
        if (read_ns == 0) {
            // Reads that take no time: the next answer that can differ is the one after the
            // next event and the interrupts it brings.
            const TimeNs next = m_clock.NextEventNs();
            if (next == kNever) throw MachineFault(kNeverComes);
            Advance(std::max<TimeNs>(next - Now(), 0));
        } else if (!m_trace_memory) {
            // Video memory changes only through the bus: each read made read by read when
            // memory is traced, so that each is recorded.
            MoveOverQuietSteps(read_ns);
        }
    }
}

void Machine::FreeReadsFault(uint32_t linear) {
    char where[96];
    std::snprintf(where, sizeof where, "%llu reads at %lld ns, the last at %05xh",
                  static_cast<unsigned long long>(m_free_reads), static_cast<long long>(Now()),
                  static_cast<unsigned>(linear));
    throw MachineFault(std::string("the program reads memory without end at one moment (") + where +
                       ", with nothing written and nothing that takes time between them): reads "
                       "of conventional memory take no time, so such a loop never sees a change; "
                       "a wait for a word that an interrupt handler changes is declared "
                       "(platform::WaitPeekW)");
}

}  // namespace pc
