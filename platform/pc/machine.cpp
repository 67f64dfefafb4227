#include "platform/pc/machine.h"

#include <algorithm>
#include <cstdio>

#include "platform/pc/board/dma8237.h"
#include "platform/pc/board/keyboard.h"
#include "platform/pc/board/pit8254.h"
#include "platform/pc/firmware/bios.h"
#include "platform/pc/firmware/dos.h"
#include "platform/pc/firmware/vga_bios.h"
#include "platform/pc/signals.h"
#include "platform/pc/sound/audio_out.h"
#include "platform/pc/sound/fm_timers.h"
#include "platform/pc/sound/pc_speaker.h"
#include "platform/pc/sound/sb_dsp.h"
#include "platform/pc/vga/vga.h"

namespace pc {

namespace {

Machine* g_current = nullptr;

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

}  // namespace

Machine::Machine(MachineConfig config, HostHooks* host)
    : m_config(std::move(config)), m_host(host ? host : &m_null_host) {
    m_previous = g_current;
    g_current = this;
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
// lines and their sinks, never the machine.
void Machine::WireDevices() {
    m_pit = std::make_unique<Pit8254>(m_clock, IrqLine([this] { m_pics.Request(kTimerIrq); }));
    m_keyboard =
        std::make_unique<pc::Keyboard>(m_clock, IrqLine([this] { m_pics.Request(kKeyboardIrq); }));
    m_dma = std::make_unique<Dma8237>(m_memory);
    m_vga = std::make_unique<pc::Vga>(m_clock, *m_host);
    m_audio = std::make_unique<AudioOut>(m_clock, *m_host);

    // Port 61h gates timer channel 2 and lets its output reach the loudspeaker. The timer lets
    // the speaker catch up before channel 2's timeline changes, so every edge keeps its time.
    m_speaker = std::make_unique<PcSpeaker>(
        m_clock, TimerChannel2(*m_pit), [this](TimeNs at_ns, bool high) {
            m_audio->SetLevel(Mixer::Source::kSpeaker, at_ns, high ? kSpeakerHighLevel : 0);
        });
    m_pit->SetChannel2Observer([this](TimeNs now_ns) {
        m_speaker->SyncTo(now_ns);
        m_audio->FlushIfBehind();
    });
    m_audio->AddCatchUp([this](TimeNs now_ns) { m_speaker->SyncTo(now_ns); });
    if (m_config.sound_blaster) WireSoundBlaster();

    m_bios = std::make_unique<pc::Bios>(*this);
    m_dos = std::make_unique<pc::Dos>(*this);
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

// The card: the DSP on IRQ 7 and DMA channel 1, its DAC into the mixer, and the FM chip's
// timers. The DMA controller lets the DSP catch up before any of its registers changes.
void Machine::WireSoundBlaster() {
    SbDsp::Wiring wiring;
    wiring.irq = IrqLine([this] {
        m_pics.Request(kSoundBlasterIrq);
        m_audio->FlushIfBehind();
    });
    wiring.dac_out = [this](TimeNs at_ns, int32_t level) {
        m_audio->SetLevel(Mixer::Source::kDac, at_ns, level);
    };
    wiring.dma = m_dma.get();
    wiring.dma_channel = kSoundBlasterDmaChannel;
    m_dsp = std::make_unique<SbDsp>(m_clock, std::move(wiring));
    m_fm = std::make_unique<FmTimers>(m_clock);
    m_dma->SetObservers([this] { m_dsp->SyncTo(Now()); }, [this] { m_dsp->OnDmaChanged(); });
    m_audio->AddCatchUp([this](TimeNs now_ns) { m_dsp->SyncTo(now_ns); });
}

Machine::~Machine() {
    if (g_current == this) g_current = m_previous;
}

uint64_t Machine::RetraceCount() const { return m_vga->FrameCount(); }

Machine& Machine::Current() {
    if (!g_current) throw MachineFault("no machine is running");
    return *g_current;
}

bool Machine::HasCurrent() { return g_current != nullptr; }

ScopedMachine::ScopedMachine(Machine& machine) : m_previous(g_current) { g_current = &machine; }
ScopedMachine::~ScopedMachine() { g_current = m_previous; }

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
        std::fprintf(stderr, "Ctrl-Alt-Del: the machine restarted; the run ends here.\n");
        status = 3;
    } catch (const MachineFault& fault) {
        m_dos->Console().Flush();
        std::fprintf(stderr, "machine fault: %s\n", fault.what());
        status = 4;
    }
    m_dos->Console().Flush();
    m_audio->Flush();
    return status;
}

// ---- clock ----------------------------------------------------------------------------------

void Machine::Advance(TimeNs cost_ns) {
    const TimeNs target = Now() + cost_ns;
    if (m_clock.NextEventNs() > target) {  // the common case: no event on the way
        m_clock.MoveTo(target);
        DeliverIfEnabled();
        return;
    }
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
    const TimeNs next = (Now() / m_sync_period_ns + 1) * m_sync_period_ns;
    m_sync_event = m_clock.Schedule(next, [this] {
        m_sync_event = kNoEvent;
        ScheduleSync();
        m_audio->Flush();
        m_host->OnSync(Now());
    });
}

// ---- processor ------------------------------------------------------------------------------

void Machine::SetInterruptFlag(bool enabled) {
    m_interrupt_flag = enabled;
    m_polls.Break();
    DeliverIfEnabled();
}

void Machine::DeliverInterrupts() {
    while (m_interrupt_flag) {
        const int irq = m_pics.PendingIrq();
        if (irq < 0) return;
        const uint8_t vector = m_pics.AcknowledgeIrq(irq);
        Record(BusEvent::Kind::kInterrupt, 8, vector, static_cast<uint32_t>(irq));
        m_clock.RunUntil(Now() + Costs::kInterruptEntryNs);
        SoftwareInterrupt(vector);
    }
}

void Machine::PlaceCode(platform::FarPtr address, std::function<void()> code) {
    m_code[platform::Linear(address)] = std::move(code);
}

bool Machine::HasCode(platform::FarPtr address) const {
    return m_code.count(platform::Linear(address)) != 0;
}

void Machine::CallFar(platform::FarPtr address) {
    auto it = m_code.find(platform::Linear(address));
    if (it == m_code.end()) {
        throw MachineFault("a call to " + FarText(address) + ", where there is no code");
    }
    if (++m_call_depth > 64) throw MachineFault("interrupt handlers nest without end");
    m_polls.Break();
    const bool saved = m_interrupt_flag;
    // Copy: the code may replace itself (a handler that re-registers).
    const std::function<void()> code = it->second;
    try {
        code();
    } catch (...) {
        --m_call_depth;
        throw;
    }
    --m_call_depth;
    m_interrupt_flag = saved;
    m_polls.Break();
}

void Machine::SoftwareInterrupt(uint8_t vector) {
    const bool saved = m_interrupt_flag;
    m_interrupt_flag = false;
    CallFar(ReadVector(vector));
    m_interrupt_flag = saved;
}

platform::FarPtr Machine::ReadVector(uint8_t vector) {
    const uint32_t at = uint32_t{vector} * 4;
    return platform::FarPtr{m_memory.Read16(at), m_memory.Read16(at + 2)};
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

void Machine::Record(BusEvent::Kind kind, uint8_t width, uint32_t address, uint32_t value) {
    const bool port = kind == BusEvent::Kind::kPortRead || kind == BusEvent::Kind::kPortWrite ||
                      kind == BusEvent::Kind::kInterrupt;
    if (port ? m_trace_ports : m_trace_memory) {
        m_trace.push_back(BusEvent{Now(), kind, width, address, value});
    }
}

void Machine::EnableTrace(bool ports, bool memory) {
    m_trace_ports = ports;
    m_trace_memory = memory;
}

void Machine::NoteRead(PollDetector::Kind kind, uint32_t address, uint32_t value,
                       TimeNs stable_until_ns) {
    const std::optional<TimeNs> stable = m_polls.NoteRead(kind, address, value, stable_until_ns);
    if (!stable) return;
    // A poll loop: none of its answers can change before the next event or the earliest moment
    // one of its reads itself changes, so the clock goes straight there.
    const TimeNs target = std::min(*stable, m_clock.NextEventNs());
    if (target == kNever) throw MachineFault("the program polls for a change that never comes");
    if (target > Now()) {
        m_polls.Break();
        Advance(target - Now());
    }
}

void Machine::NoteServicePoll(uint32_t service, uint32_t answer) {
    NoteRead(PollDetector::Kind::kService, service, answer, kNever);
}

uint8_t Machine::In8(uint16_t port) {
    Advance(Costs::kPortAccessNs);
    const uint8_t value = m_ports.Read(port);
    Record(BusEvent::Kind::kPortRead, 8, port, value);
    NoteRead(PollDetector::Kind::kPort8, port, value, m_ports.ReadStableUntilNs(port, Now()));
    return value;
}

uint16_t Machine::In16(uint16_t port) {
    Advance(2 * Costs::kPortAccessNs);
    const uint8_t low = m_ports.Read(port);
    const uint8_t high = m_ports.Read(static_cast<uint16_t>(port + 1));
    const auto value = static_cast<uint16_t>(low | high << 8);
    Record(BusEvent::Kind::kPortRead, 16, port, value);
    const TimeNs stable =
        std::min(m_ports.ReadStableUntilNs(port, Now()),
                 m_ports.ReadStableUntilNs(static_cast<uint16_t>(port + 1), Now()));
    NoteRead(PollDetector::Kind::kPort16, port, value, stable);
    return value;
}

void Machine::Out8(uint16_t port, uint8_t value) {
    m_polls.Break();
    Advance(Costs::kPortAccessNs);
    Record(BusEvent::Kind::kPortWrite, 8, port, value);
    m_ports.Write(port, value);
    DeliverIfEnabled();  // an unmasked line or an end of interrupt takes effect at once
}

void Machine::Out16(uint16_t port, uint16_t value) {
    m_polls.Break();
    Advance(2 * Costs::kPortAccessNs);
    Record(BusEvent::Kind::kPortWrite, 16, port, value);
    m_ports.Write(port, static_cast<uint8_t>(value));
    m_ports.Write(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    DeliverIfEnabled();
}

uint8_t Machine::Read8(uint32_t linear) {
    linear &= kMemorySize - 1;
    const bool video = Memory::IsVideo(linear);
    if (video) Advance(Costs::kVideoAccessNs);
    const uint8_t value = m_memory.Read8(linear);
    Record(BusEvent::Kind::kMemRead, 8, linear, value);
    NoteRead(PollDetector::Kind::kMem8, linear, value, kNever);
    return value;
}

uint16_t Machine::Read16(uint32_t linear) {
    linear &= kMemorySize - 1;
    if (Memory::IsVideo(linear)) Advance(Costs::kVideoAccessNs);
    const uint16_t value = m_memory.Read16(linear);
    Record(BusEvent::Kind::kMemRead, 16, linear, value);
    NoteRead(PollDetector::Kind::kMem16, linear, value, kNever);
    return value;
}

void Machine::Write8(uint32_t linear, uint8_t value) {
    linear &= kMemorySize - 1;
    m_polls.Break();
    if (Memory::IsVideo(linear)) Advance(Costs::kVideoAccessNs);
    Record(BusEvent::Kind::kMemWrite, 8, linear, value);
    m_memory.Write8(linear, value);
}

void Machine::Write16(uint32_t linear, uint16_t value) {
    linear &= kMemorySize - 1;
    m_polls.Break();
    if (Memory::IsVideo(linear)) Advance(Costs::kVideoAccessNs);
    Record(BusEvent::Kind::kMemWrite, 16, linear, value);
    m_memory.Write16(linear, value);
}

}  // namespace pc
