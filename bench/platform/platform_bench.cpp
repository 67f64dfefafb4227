// Platform operations per second, and the wall time that waiting costs: a declared wait over
// minutes of machine time must take milliseconds, because the machine goes from event to event;
// a loop of reads written out costs a read each.
// The machines have a host that neither looks nor listens, so that an operation's figure is not
// the drawing of the frames that go by meanwhile.
#include <benchmark/benchmark.h>

#include "host/headless/headless_host.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"

namespace {

// A host that neither looks nor listens, as a headless run without outputs: the machine's own
// work is measured, not the drawing of frames nobody sees.
class QuietHost : public pc::HostHooks {
public:
    bool WantsFramePicture(uint64_t, pc::TimeNs) override { return false; }
    bool WantsAudio() override { return false; }
};

pc::MachineConfig Config() {
    pc::MachineConfig config;
    config.clock_seconds = 0;
    return config;
}

void BM_PortWrite(benchmark::State& state) {
    QuietHost host;
    pc::Machine machine(Config(), &host);
    for (auto _ : state) platform::Out8(0x3c9, 0x3f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PortWrite);

void BM_PortReadTimerCounter(benchmark::State& state) {
    QuietHost host;
    pc::Machine machine(Config(), &host);
    for (auto _ : state) benchmark::DoNotOptimize(platform::In8(0x40));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PortReadTimerCounter);

void BM_VideoMemoryByteStore(benchmark::State& state) {
    QuietHost host;
    pc::Machine machine(Config(), &host);
    uint16_t offset = 0;
    for (auto _ : state) platform::PokeB(0xa000, offset++, 0x0f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VideoMemoryByteStore);

void BM_ConventionalMemoryWordRead(benchmark::State& state) {
    QuietHost host;
    pc::Machine machine(Config(), &host);
    uint16_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::PeekW(0x2000, offset));
        offset = static_cast<uint16_t>(offset + 2);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConventionalMemoryWordRead);

// 32 000 words into A000h, and 64 000 bytes from the heap there: in text mode, where the window
// is not mapped and every write goes the VGA's whole way to be ignored, and in mode 13h, where
// the window holds the picture.
void FillVideoWindow(benchmark::State& state, bool mode_13h) {
    QuietHost host;
    pc::Machine machine(Config(), &host);
    if (mode_13h) platform::BiosSetVideoMode(0x13);
    for (auto _ : state) platform::FillW(0xa000, 0, 0, 32000);
    state.SetItemsProcessed(state.iterations() * 32000);
    state.SetLabel("words");
}

void CopyPicture(benchmark::State& state, bool mode_13h) {
    QuietHost host;
    pc::Machine machine(Config(), &host);
    if (mode_13h) platform::BiosSetVideoMode(0x13);
    const platform::FarPtr block = platform::HeapAllocate(64000);
    for (auto _ : state) platform::CopyB(platform::MakeFar(0xa000, 0), block, 64000);
    state.SetItemsProcessed(state.iterations() * 64000);
    state.SetLabel("bytes");
}

void BM_FillVideoWindow(benchmark::State& state) { FillVideoWindow(state, false); }
BENCHMARK(BM_FillVideoWindow);

void BM_CopyPicture(benchmark::State& state) { CopyPicture(state, false); }
BENCHMARK(BM_CopyPicture);

void BM_FillVideoWindowMode13h(benchmark::State& state) { FillVideoWindow(state, true); }
BENCHMARK(BM_FillVideoWindowMode13h);

void BM_CopyPictureMode13h(benchmark::State& state) { CopyPicture(state, true); }
BENCHMARK(BM_CopyPictureMode13h);

// Colossus's strip shift: 318 bytes of a row two to the left, in plain memory.
void BM_CopyRowLeftInPlainMemory(benchmark::State& state) {
    QuietHost host;
    pc::Machine machine(Config(), &host);
    const platform::FarPtr block = platform::HeapAllocate(320);
    const platform::FarPtr from{static_cast<uint16_t>(block.offset + 2), block.segment};
    for (auto _ : state) platform::CopyB(block, from, 318);
    state.SetItemsProcessed(state.iterations() * 318);
    state.SetLabel("bytes");
}
BENCHMARK(BM_CopyRowLeftInPlainMemory);

void BM_DosInputStatus(benchmark::State& state) {
    QuietHost host;
    pc::Machine machine(Config(), &host);
    platform::Out8(0x21, 0xff);  // no interrupts
    for (auto _ : state) {
        // A call and a port write, as this benchmark has always measured it (the write once kept
        // the machine from skipping the calls as a poll).
        benchmark::DoNotOptimize(platform::DosInputStatus());
        platform::Out8(0x80, 0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DosInputStatus);

int g_ticks = 0;
void CountTick() {
    ++g_ticks;
    platform::Out8(0x20, 0x20);
}

// The cost of one timer interrupt with an 11 kHz handler that only sends the end of interrupt,
// as the timer-driven player runs it, while the main program waits in a delay: the timer's
// event, the interrupt controllers, the delivery and the handler's port write. The display runs
// too, undrawn, as in a headless run.
void BM_TimerInterrupts11kHz(benchmark::State& state) {
    QuietHost host;
    pc::Machine machine(Config(), &host);
    platform::DosSetVector(0x08, platform::RegisterInterruptHandler(&CountTick));
    platform::Out8(0x43, 0x36);
    platform::Out8(0x40, 108);
    platform::Out8(0x40, 0);
    g_ticks = 0;
    for (auto _ : state) platform::DelayMs(100);
    state.SetItemsProcessed(g_ticks);
    // Seconds of wall time per interrupt.
    state.counters["per_interrupt"] = benchmark::Counter(
        static_cast<double>(g_ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("interrupts");
}
BENCHMARK(BM_TimerInterrupts11kHz)->Unit(benchmark::kMillisecond);

// The wall time of waiting: a headless run whose program waits for each tick of the BIOS tick
// count through ten minutes of machine time (the timer, the display's retraces and the host's
// sync events all run).
void PollTicksForTenMinutes() {
    const uint32_t until = 10 * 60 * 1193180 / 65536;
    for (uint16_t ticks = platform::PeekW(0x40, 0x6c); ticks < until;) {
        ticks = platform::WaitPeekW(0x40, 0x6c, 0xffff, platform::WaitUntil::kDiffer, ticks);
    }
}

// Runs program headless, its clock starting at midnight (so that the tick count starts at 0),
// as often as the benchmark asks.
void RunHeadlessFromMidnight(benchmark::State& state, void (*main)()) {
    const host::ProgramInfo program{"wait", "WAIT", main, 0};
    host::HostOptions options;
    options.headless = true;
    options.machine.clock_seconds = 0;
    std::string text;
    host::HeadlessObserver observer;
    observer.text = &text;
    for (auto _ : state) benchmark::DoNotOptimize(host::RunHeadless(program, options, observer));
    state.SetLabel("wall time for 600 s of machine time");
}

void BM_HeadlessTickPollTenMinutes(benchmark::State& state) {
    RunHeadlessFromMidnight(state, &PollTicksForTenMinutes);
}
BENCHMARK(BM_HeadlessTickPollTenMinutes)->Unit(benchmark::kMillisecond);

// The machine core's part of that wait: the same wait with only the timer left (no display
// refresh, no host sync and so no mixing), so that what is measured is the wait going from event
// to event.
void BM_TickPollTenMinutesMachineCoreOnly(benchmark::State& state) {
    for (auto _ : state) {
        pc::Machine machine(Config());
        machine.Events().Clear();
        platform::Out8(0x43, 0x36);
        platform::Out8(0x40, 0);
        platform::Out8(0x40, 0);
        PollTicksForTenMinutes();
        benchmark::DoNotOptimize(machine.Now());
    }
    state.SetLabel("wall time for 600 s of machine time");
}
BENCHMARK(BM_TickPollTenMinutesMachineCoreOnly)->Unit(benchmark::kMillisecond);

// The same with the retrace bit: wait for the start of each vertical retrace for ten minutes.
void WaitRetracesForTenMinutes() {
    pc::Machine& machine = pc::Machine::Current();
    while (machine.Now() < 600 * pc::kNsPerSecond) {
        platform::WaitIn8(0x3da, 8, platform::WaitUntil::kEqual, 0);
        platform::WaitIn8(0x3da, 8, platform::WaitUntil::kDiffer, 0);
    }
}

void BM_HeadlessRetraceWaitTenMinutes(benchmark::State& state) {
    RunHeadlessFromMidnight(state, &WaitRetracesForTenMinutes);
}
BENCHMARK(BM_HeadlessRetraceWaitTenMinutes)->Unit(benchmark::kMillisecond);

// A loop of reads written out, which the machine makes read by read: a frame of mode 13h counted
// by the edges of bit 0 of Input Status 1 (800 of them, two a displayed line), with the frame
// itself and the BIOS timer running undrawn as in a headless run. Its figure is the cost of one
// read of the port (about 14 000 a frame).
void BM_CountingLoopOneFrame(benchmark::State& state) {
    QuietHost host;
    pc::Machine machine(Config(), &host);
    platform::BiosSetVideoMode(0x13);
    int64_t reads = 0;
    for (auto _ : state) {
        platform::WaitIn8(0x3da, 8, platform::WaitUntil::kDiffer, 0);  // a retrace begins
        uint8_t last = platform::In8(0x3da) & 1;
        int edges = 0;
        while (edges < 800) {  // to the display end of the last displayed line
            const uint8_t now = platform::In8(0x3da) & 1;
            edges += now != last;
            last = now;
            ++reads;
        }
        benchmark::DoNotOptimize(edges);
    }
    state.SetItemsProcessed(reads);
    state.SetLabel("reads");
}
BENCHMARK(BM_CountingLoopOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
