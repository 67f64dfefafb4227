#include "platform/pc/machine.h"

#include <cstdio>

#include "platform/pc/firmware/bios.h"
#include "platform/pc/firmware/bios_data.h"
#include "platform/pc/firmware/dos.h"
#include "platform/pc/board/keyboard.h"
#include "platform/pc/board/pit8254.h"
#include "platform/pc/sound/sound_devices.h"
#include "platform/pc/vga/vga.h"

namespace pc {

namespace {

Machine* g_current = nullptr;

// A read repeated this many times in a row with the same answer is a poll loop.
constexpr int kPollRepeats = 3;

enum PollKind : uint8_t { kNone = 0, kPort8, kPort16, kMem8, kMem16, kService };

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
    m_pit = std::make_unique<Pit8254>(*this);
    m_keyboard = std::make_unique<pc::Keyboard>(*this);
    m_bios = std::make_unique<pc::Bios>(*this);
    m_dos = std::make_unique<pc::Dos>(*this);
    m_vga = std::make_unique<pc::Vga>(*this);
    m_sound = std::make_unique<SoundDevices>(*this);

    m_pics.Attach(m_ports);
    m_pit->Attach(m_ports);
    m_keyboard->Attach(m_ports);
    m_vga->Attach(m_ports, m_memory);
    m_sound->Attach(m_ports);

    // Power-on: the BIOS sets up the vectors and its data area, then the devices, then DOS.
    m_memory.Reset();
    m_bios->Reset();
    m_pics.Reset();
    m_pit->Reset();
    m_keyboard->Reset();
    m_vga->Reset();
    m_sound->Reset();
    m_dos->Reset();
    m_interrupt_flag = true;
}

Machine::~Machine() {
    // Devices cancel nothing on the way out: the queue goes with the machine.
    m_sound.reset();
    m_vga.reset();
    if (g_current == this) g_current = m_previous;
}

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
    m_sound->Flush();
    return status;
}

// ---- clock ----------------------------------------------------------------------------------

void Machine::RunDueEvents(TimeNs limit_ns) {
    TimeNs at_ns = 0;
    Scheduler::Callback callback;
    while (m_events.PopDue(limit_ns, at_ns, callback)) {
        if (at_ns > m_now_ns) m_now_ns = at_ns;
        callback();
    }
    if (limit_ns > m_now_ns) m_now_ns = limit_ns;
}

void Machine::Advance(TimeNs cost_ns) {
    const TimeNs target = m_now_ns + cost_ns;
    if (m_events.NextEventNs() > target) {  // the common case: no event on the way
        m_now_ns = target;
        DeliverIfEnabled();
        return;
    }
    // Event by event: an interrupt that an event raises is taken at the event's time, as the
    // processor takes it between two instructions, and not only at the end of a long operation.
    TimeNs at_ns = 0;
    Scheduler::Callback callback;
    while (m_events.PopDue(target, at_ns, callback)) {
        if (at_ns > m_now_ns) m_now_ns = at_ns;
        callback();
        DeliverIfEnabled();
    }
    if (target > m_now_ns) m_now_ns = target;
    DeliverIfEnabled();
}

void Machine::RunUntil(TimeNs until_ns) {
    if (until_ns > m_now_ns) Advance(until_ns - m_now_ns);
    DeliverIfEnabled();
}

void Machine::WaitUntil(const std::function<bool()>& done) {
    const bool saved = m_interrupt_flag;
    m_interrupt_flag = true;
    DeliverIfEnabled();
    while (!done()) {
        const TimeNs next = m_events.NextEventNs();
        if (next == kNever) throw MachineFault("the program waits for an event that never comes");
        Advance(std::max<TimeNs>(next - m_now_ns, 0));
    }
    m_interrupt_flag = saved;
}

void Machine::SchedulePowerOff(TimeNs at_ns) {
    m_events.Schedule(at_ns, [] { throw PowerOff{}; });
}

void Machine::SetSyncPeriod(TimeNs period_ns) {
    m_events.Cancel(m_sync_event);
    m_sync_event = kNoEvent;
    m_sync_period_ns = period_ns;
    if (period_ns > 0) ScheduleSync();
}

void Machine::ScheduleSync() {
    const TimeNs next = (m_now_ns / m_sync_period_ns + 1) * m_sync_period_ns;
    m_sync_event = m_events.Schedule(next, [this] {
        m_sync_event = kNoEvent;
        ScheduleSync();
        m_sound->Flush();
        m_host->OnSync(m_now_ns);
    });
}

void Machine::OnVerticalRetrace(const Frame& frame) {
    ++m_retrace_count;
    m_host->OnFrame(frame);
}

// ---- processor ------------------------------------------------------------------------------

void Machine::SetInterruptFlag(bool enabled) {
    m_interrupt_flag = enabled;
    BreakPoll();
    DeliverIfEnabled();
}

void Machine::DeliverInterrupts() {
    while (m_interrupt_flag) {
        const int irq = m_pics.PendingIrq();
        if (irq < 0) return;
        const uint8_t vector = m_pics.AcknowledgeIrq(irq);
        Record(BusEvent::Kind::kInterrupt, 8, vector, static_cast<uint32_t>(irq));
        const TimeNs target = m_now_ns + Costs::kInterruptEntryNs;
        if (m_events.NextEventNs() <= target) RunDueEvents(target); else m_now_ns = target;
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
    BreakPoll();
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
    BreakPoll();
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
        m_trace.push_back(BusEvent{m_now_ns, kind, width, address, value});
    }
}

void Machine::EnableTrace(bool ports, bool memory) {
    m_trace_ports = ports;
    m_trace_memory = memory;
}

bool Machine::PollPeriodFound(int period) const {
    if (m_poll_count < kPollRounds * period) return false;
    constexpr unsigned mask = kPollBuffer - 1;
    for (int i = 0; i < (kPollRounds - 1) * period; ++i) {
        const PollRead& a = m_poll_reads[(m_poll_newest - static_cast<unsigned>(i)) & mask];
        const PollRead& b = m_poll_reads[(m_poll_newest - static_cast<unsigned>(i + period)) & mask];
        if (a.kind != b.kind || a.address != b.address || a.value != b.value) return false;
    }
    return true;
}

void Machine::NoteRead(uint8_t kind, uint32_t address, uint32_t value, TimeNs stable_until_ns) {
    constexpr unsigned mask = kPollBuffer - 1;
    m_poll_newest = (m_poll_newest + 1) & mask;
    m_poll_reads[m_poll_newest] = PollRead{kind, address, value, stable_until_ns};
    if (m_poll_count < kPollBuffer) ++m_poll_count;
    for (int period = 1; period <= kPollMaxPeriod; ++period) {
        if (m_poll_count < kPollRounds * period) return;
        // Most reads are no poll: the read one period back already differs.
        const PollRead& back = m_poll_reads[(m_poll_newest - static_cast<unsigned>(period)) & mask];
        if (back.kind != kind || back.address != address || back.value != value) continue;
        if (!PollPeriodFound(period)) continue;
        // A poll loop: the same reads with the same answers, nothing written in between. None
        // of its answers can change before the next event or the earliest moment one of the
        // reads itself changes, so the clock goes straight there.
        TimeNs target = m_events.NextEventNs();
        for (int i = 0; i < period; ++i) {
            target = std::min(target, m_poll_reads[(m_poll_newest - static_cast<unsigned>(i)) & mask].stable_until_ns);
        }
        if (target == kNever) throw MachineFault("the program polls for a change that never comes");
        if (target > m_now_ns) {
            BreakPoll();
            Advance(target - m_now_ns);
        }
        return;
    }
}

void Machine::NoteServicePoll(uint32_t service, uint32_t answer) {
    NoteRead(kService, service, answer, kNever);
}

uint8_t Machine::In8(uint16_t port) {
    Advance(Costs::kPortAccessNs);
    const uint8_t value = m_ports.Read(port);
    Record(BusEvent::Kind::kPortRead, 8, port, value);
    NoteRead(kPort8, port, value, m_ports.ReadStableUntilNs(port, m_now_ns));
    return value;
}

uint16_t Machine::In16(uint16_t port) {
    Advance(2 * Costs::kPortAccessNs);
    const uint8_t low = m_ports.Read(port);
    const uint8_t high = m_ports.Read(static_cast<uint16_t>(port + 1));
    const auto value = static_cast<uint16_t>(low | high << 8);
    Record(BusEvent::Kind::kPortRead, 16, port, value);
    const TimeNs stable = std::min(m_ports.ReadStableUntilNs(port, m_now_ns),
                                   m_ports.ReadStableUntilNs(static_cast<uint16_t>(port + 1), m_now_ns));
    NoteRead(kPort16, port, value, stable);
    return value;
}

void Machine::Out8(uint16_t port, uint8_t value) {
    BreakPoll();
    Advance(Costs::kPortAccessNs);
    Record(BusEvent::Kind::kPortWrite, 8, port, value);
    m_ports.Write(port, value);
    DeliverIfEnabled();  // an unmasked line or an end of interrupt takes effect at once
}

void Machine::Out16(uint16_t port, uint16_t value) {
    BreakPoll();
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
    NoteRead(kMem8, linear, value, kNever);
    return value;
}

uint16_t Machine::Read16(uint32_t linear) {
    linear &= kMemorySize - 1;
    if (Memory::IsVideo(linear)) Advance(Costs::kVideoAccessNs);
    const uint16_t value = m_memory.Read16(linear);
    Record(BusEvent::Kind::kMemRead, 16, linear, value);
    NoteRead(kMem16, linear, value, kNever);
    return value;
}

void Machine::Write8(uint32_t linear, uint8_t value) {
    linear &= kMemorySize - 1;
    BreakPoll();
    if (Memory::IsVideo(linear)) Advance(Costs::kVideoAccessNs);
    Record(BusEvent::Kind::kMemWrite, 8, linear, value);
    m_memory.Write8(linear, value);
}

void Machine::Write16(uint32_t linear, uint16_t value) {
    linear &= kMemorySize - 1;
    BreakPoll();
    if (Memory::IsVideo(linear)) Advance(Costs::kVideoAccessNs);
    Record(BusEvent::Kind::kMemWrite, 16, linear, value);
    m_memory.Write16(linear, value);
}

}  // namespace pc
