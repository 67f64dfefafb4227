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

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/pc/host_hooks.h"
#include "platform/pc/machine_config.h"
#include "platform/pc/board/memory.h"
#include "platform/pc/board/pic8259.h"
#include "platform/pc/board/port_bus.h"
#include "platform/pc/run_control.h"
#include "platform/pc/scheduler.h"
#include "platform/pc/time.h"
#include "platform/platform.h"

namespace pc {

class Pit8254;
class Keyboard;
class Bios;
class Dos;
class Vga;
class SoundDevices;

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
    static Machine& Current();
    static bool HasCurrent();

    // Runs a program's main routine on this machine and returns the run's exit status: the
    // program's exit code, 0 when the host powered the machine off, or the status of a restart
    // or machine fault (which are reported on standard error).
    int Run(const std::function<void()>& program_main);

    // ---- clock and events
    TimeNs Now() const { return m_now_ns; }
    Scheduler& Events() { return m_events; }
    // The cost of one operation: time passes, due events run, pending interrupts are delivered.
    void Advance(TimeNs cost_ns);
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

    // ---- bus accesses with their costs, the trace and poll detection
    uint8_t In8(uint16_t port);
    uint16_t In16(uint16_t port);
    void Out8(uint16_t port, uint8_t value);
    void Out16(uint16_t port, uint16_t value);
    uint8_t Read8(uint32_t linear);
    uint16_t Read16(uint32_t linear);
    void Write8(uint32_t linear, uint8_t value);
    void Write16(uint32_t linear, uint16_t value);
    // A status query of a BIOS or DOS service; counts for poll detection like a read.
    void NoteServicePoll(uint32_t service, uint32_t answer);

    // ---- trace of bus traffic, for tests
    void EnableTrace(bool ports, bool memory);
    const std::vector<BusEvent>& Trace() const { return m_trace; }
    bool TracingMemory() const { return m_trace_memory; }
    void ClearTrace() { m_trace.clear(); }

    // ---- parts
    pc::Memory& Memory() { return m_memory; }
    PortBus& Ports() { return m_ports; }
    PicPair& Pics() { return m_pics; }
    Pit8254& Pit() { return *m_pit; }
    pc::Keyboard& Keyboard() { return *m_keyboard; }
    pc::Bios& Bios() { return *m_bios; }
    pc::Dos& Dos() { return *m_dos; }
    pc::Vga& Vga() { return *m_vga; }
    SoundDevices& Sound() { return *m_sound; }
    const MachineConfig& Config() const { return m_config; }
    HostHooks& Host() { return *m_host; }

    uint64_t RetraceCount() const { return m_retrace_count; }
    // The VGA calls this at the start of every vertical retrace with the finished frame.
    void OnVerticalRetrace(const Frame& frame);

private:
    void RunDueEvents(TimeNs limit_ns);
    void DeliverInterrupts();
    void DeliverIfEnabled() {
        if (m_interrupt_flag && m_pics.HasRequest()) DeliverInterrupts();
    }
    void NoteRead(uint8_t kind, uint32_t address, uint32_t value, TimeNs stable_until_ns);
    bool PollPeriodFound(int period) const;
    void BreakPoll() { m_poll_count = 0; }
    void Record(BusEvent::Kind kind, uint8_t width, uint32_t address, uint32_t value);
    void ScheduleSync();

    MachineConfig m_config;
    HostHooks m_null_host;
    HostHooks* m_host;
    TimeNs m_now_ns = 0;
    Scheduler m_events;
    pc::Memory m_memory;
    PortBus m_ports;
    PicPair m_pics;
    std::unique_ptr<Pit8254> m_pit;
    std::unique_ptr<pc::Keyboard> m_keyboard;
    std::unique_ptr<pc::Bios> m_bios;
    std::unique_ptr<pc::Dos> m_dos;
    std::unique_ptr<pc::Vga> m_vga;
    std::unique_ptr<SoundDevices> m_sound;

    bool m_interrupt_flag = true;
    std::unordered_map<uint32_t, std::function<void()>> m_code;  // by linear address
    std::vector<platform::InterruptHandler> m_program_handlers;
    int m_call_depth = 0;

    // Poll detection: the reads since the last write or call, newest first. A loop of up to
    // kPollMaxPeriod reads that repeats kPollRounds times with the same answers is a poll loop.
    struct PollRead {
        uint8_t kind = 0;
        uint32_t address = 0;
        uint32_t value = 0;
        TimeNs stable_until_ns = 0;
    };
    static constexpr int kPollMaxPeriod = 4;
    static constexpr int kPollRounds = 3;
    static constexpr int kPollBuffer = 16;  // a power of two, at least the longest loop's reads
    static_assert(kPollBuffer >= kPollMaxPeriod * kPollRounds);
    std::array<PollRead, kPollBuffer> m_poll_reads{};
    int m_poll_count = 0;  // valid entries in m_poll_reads
    unsigned m_poll_newest = 0; // index of the newest entry

    bool m_trace_ports = false;
    bool m_trace_memory = false;
    std::vector<BusEvent> m_trace;

    TimeNs m_sync_period_ns = 0;
    EventId m_sync_event = kNoEvent;
    uint64_t m_retrace_count = 0;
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
