// The string operations (CopyB, CopyW, FillB, FillW, WriteFar) against their loops of single
// accesses through the platform, which are what they mean: the same memory and planes after
// them, the same time, the same bus trace, a timer interrupt that falls inside them between the
// same two accesses, and the same picture, whether the bus is traced or not and whether the
// frames are drawn or not; and the same count of reads of conventional memory at one moment,
// whose limit stops a run at the same read.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/vga/vga.h"
#include "platform/platform.h"
#include "tests/platform/machine_helpers.h"

namespace {

using platform::FarPtr;
using platform::MakeFar;

enum class Op { kCopyB, kCopyW, kFillB, kFillW, kWriteFar };

enum class Screen {
    kText,       // no mode set: plain memory only
    kMode13h,    // chain-4
    kUnchained,  // unchained planes, Map Mask 0101b
    kLatchCopy,  // unchained, write mode 1: each write stores the latches of the last read
    kReadMode1,  // unchained, read mode 1: each read gives the colour comparison
};

struct Case {
    const char* name;
    Screen screen;
    Op op;
    FarPtr dst;
    FarPtr src;      // copies
    uint32_t count;  // accesses: bytes, or words for CopyW and FillW
};

constexpr uint16_t kFillWord = 0x5aa5;
constexpr uint8_t kFillByte = 0x3c;

uint32_t Width(Op op) { return op == Op::kCopyW || op == Op::kFillW ? 2 : 1; }

// The program's own variable that WriteFar writes from.
std::vector<uint8_t> HostBytes(uint32_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    return bytes;
}

// The meaning: one access after another, ascending, the offsets wrapping in their segments.
void ByAccesses(const Case& c, const std::vector<uint8_t>& host) {
    for (uint32_t i = 0; i < c.count; ++i) {
        const auto to = static_cast<uint16_t>(c.dst.offset + Width(c.op) * i);
        const auto from = static_cast<uint16_t>(c.src.offset + Width(c.op) * i);
        switch (c.op) {
            case Op::kCopyB:
                platform::PokeB(c.dst.segment, to, platform::PeekB(c.src.segment, from));
                break;
            case Op::kCopyW:
                platform::PokeW(c.dst.segment, to, platform::PeekW(c.src.segment, from));
                break;
            case Op::kFillB:
                platform::PokeB(c.dst.segment, to, kFillByte);
                break;
            case Op::kFillW:
                platform::PokeW(c.dst.segment, to, kFillWord);
                break;
            case Op::kWriteFar:
                platform::PokeB(c.dst.segment, to, host[i]);
                break;
        }
    }
}

void AtOnce(const Case& c, const std::vector<uint8_t>& host) {
    switch (c.op) {
        case Op::kCopyB:
            platform::CopyB(c.dst, c.src, c.count);
            break;
        case Op::kCopyW:
            platform::CopyW(c.dst, c.src, c.count);
            break;
        case Op::kFillB:
            platform::FillB(c.dst.segment, c.dst.offset, kFillByte, c.count);
            break;
        case Op::kFillW:
            platform::FillW(c.dst.segment, c.dst.offset, kFillWord, c.count);
            break;
        case Op::kWriteFar:
            platform::WriteFar(c.dst, host.data(), c.count);
            break;
    }
}

// What the timer interrupt sees when it falls inside the operation: its time and the bytes of
// the destination as they stand (in video memory, the four planes of each byte's cell).
struct Observation {
    pc::TimeNs time_ns = 0;
    uint64_t destination = 0;
    friend bool operator==(const Observation&, const Observation&) = default;
};

struct Watch {
    pc::Machine* machine = nullptr;
    std::vector<uint32_t> linear;  // the destination's bytes
    bool chained = false;
    bool active = false;
    std::vector<Observation> seen;
};
Watch g_watch;

uint64_t DestinationHash() {
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](uint8_t b) { h = (h ^ b) * 0x100000001b3ull; };
    const uint8_t* ram = g_watch.machine->Memory().Raw();
    const uint8_t* cells = g_watch.machine->Vga().VideoMemory().Cells();
    for (const uint32_t linear : g_watch.linear) {
        if (!pc::Memory::IsVideo(linear)) {
            mix(ram[linear]);
            continue;
        }
        const uint32_t offset = (linear - pc::kVideoWindowFirst) & 0xffff;
        const uint32_t cell = g_watch.chained ? offset & ~3u : offset;
        for (int plane = 0; plane < 4; ++plane) mix(cells[cell * 4 + plane]);
    }
    return h;
}

void TimerHandler() {
    if (g_watch.active) g_watch.seen.push_back({g_watch.machine->Now(), DestinationHash()});
    platform::Out8(0x20, 0x20);
}

void SetScreen(pc::Machine& machine, Screen screen) {
    if (screen == Screen::kText) return;
    platform::BiosSetVideoMode(0x13);
    if (screen != Screen::kMode13h) platform::Out16(0x3c4, 0x0604);  // chain-4 and odd/even off
    if (screen == Screen::kUnchained) platform::Out16(0x3c4, 0x0502);
    if (screen == Screen::kLatchCopy) platform::Out16(0x3ce, 0x4105);
    if (screen == Screen::kReadMode1) {
        platform::Out16(0x3ce, 0x4805);  // read mode 1
        platform::Out16(0x3ce, 0x0a02);  // colour compare 1010b
        platform::Out16(0x3ce, 0x0e07);  // planes 1 to 3 compared
    }
    pc::VgaMemory& planes = machine.Vga().PlanesToLoad();
    for (uint32_t offset = 0; offset < pc::VgaMemory::kPlaneBytes; ++offset) {
        for (int plane = 0; plane < 4; ++plane) {
            planes.SetPlane(plane, offset, static_cast<uint8_t>(offset * 3 + plane * 0x41 + 1));
        }
    }
}

// Timer channel 0 at about 23.9 kHz, a tick every 42 us, into handler.
void StartTimer(void (*handler)()) {
    platform::DisableInterrupts();
    platform::DosSetVector(0x08, platform::RegisterInterruptHandler(handler));
    platform::Out8(0x43, 0x34);
    platform::Out8(0x40, 50);
    platform::Out8(0x40, 0);
    platform::EnableInterrupts();
}

// The source bytes of the copies.
void FillSources(pc::Machine& machine) {
    uint8_t* ram = machine.Memory().Raw();
    for (uint32_t i = 0x30000; i < 0x50000; ++i) ram[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
}

enum class Tracing { kNone, kPorts, kPortsAndMemory };

struct Outcome {
    std::vector<uint8_t> ram;
    std::vector<uint8_t> cells;
    pc::TimeNs end_ns = 0;
    std::vector<Observation> seen;
    std::vector<pc::BusEvent> trace;
    std::vector<uint32_t> picture;
    uint64_t frame = 0;
};

// A host that looks at no frame: the VGA draws none.
struct NoPictures : pc::HostHooks {
    bool WantsFramePicture(uint64_t, pc::TimeNs) override { return false; }
};

Outcome RunCase(const Case& c, bool reference, Tracing tracing, bool drawn) {
    NoPictures no_pictures;
    pc::Machine machine(test::QuietConfig(), drawn ? nullptr : &no_pictures);
    SetScreen(machine, c.screen);
    FillSources(machine);
    const uint8_t* ram = machine.Memory().Raw();

    g_watch = Watch{};
    g_watch.machine = &machine;
    g_watch.chained = c.screen == Screen::kMode13h;
    const uint32_t bytes = Width(c.op) * c.count;
    for (uint32_t i = 0; i < bytes; ++i) {
        g_watch.linear.push_back(
            platform::Linear(FarPtr{static_cast<uint16_t>(c.dst.offset + i), c.dst.segment}));
    }
    StartTimer(&TimerHandler);
    machine.EnableTrace(tracing != Tracing::kNone, tracing == Tracing::kPortsAndMemory);

    const std::vector<uint8_t> host = HostBytes(c.count);
    g_watch.active = true;
    if (reference) {
        ByAccesses(c, host);
    } else {
        AtOnce(c, host);
    }
    g_watch.active = false;

    Outcome o;
    o.end_ns = machine.Now();
    o.ram.assign(ram, ram + pc::kVideoWindowFirst);
    const uint8_t* cells = machine.Vga().VideoMemory().Cells();
    o.cells.assign(cells, cells + 4 * pc::VgaMemory::kPlaneBytes);
    o.seen = g_watch.seen;
    o.trace = machine.Trace();
    // The frame that was on its way during the operation.
    machine.RunUntil(machine.Now() + 30 * pc::kNsPerMs);
    const pc::Frame& frame = machine.Vga().LastFrame();
    const std::span<const uint32_t> rgb = frame.pixels.Rgb();
    o.picture.assign(rgb.begin(), rgb.end());
    o.frame = frame.number;
    g_watch = Watch{};
    return o;
}

// clang-format off
const Case kCases[] = {
    // name, screen, operation, destination, source, accesses
    {"apart", Screen::kText, Op::kCopyB, MakeFar(0x3000, 0x8000), MakeFar(0x3000, 0), 3000},
    {"overlapping down", Screen::kText, Op::kCopyB,
        MakeFar(0x3000, 0x100), MakeFar(0x3000, 0x103), 3000},
    {"overlapping up: the first three bytes repeated", Screen::kText, Op::kCopyB,
        MakeFar(0x3000, 0x103), MakeFar(0x3000, 0x100), 3000},
    {"words overlapping up by a byte", Screen::kText, Op::kCopyW,
        MakeFar(0x3000, 0x101), MakeFar(0x3000, 0x100), 1500},
    {"words overlapping down by a byte", Screen::kText, Op::kCopyW,
        MakeFar(0x3000, 0x100), MakeFar(0x3000, 0x101), 1500},
    {"the same block through another segment", Screen::kText, Op::kCopyB,
        MakeFar(0x3010, 0x100), MakeFar(0x3000, 0x200), 500},
    {"across both segments' ends, at different points", Screen::kText, Op::kCopyB,
        MakeFar(0x3000, 0xff00), MakeFar(0x4000, 0xfe80), 0x300},
    {"words straddling both segments' ends", Screen::kText, Op::kCopyW,
        MakeFar(0x3000, 0xfe01), MakeFar(0x4000, 0xff81), 0x200},
    {"into ROM, which ignores the writes", Screen::kText, Op::kCopyB,
        MakeFar(0xc000, 0), MakeFar(0x3000, 0), 300},
    {"a byte fill across the segment's end", Screen::kText, Op::kFillB,
        MakeFar(0x3000, 0xfff0), {}, 0x40},
    {"a word fill at an odd offset", Screen::kText, Op::kFillW, MakeFar(0x3000, 1), {}, 1000},
    {"variables into memory across the segment's end", Screen::kText, Op::kWriteFar,
        MakeFar(0x3000, 0xff00), {}, 0x200},

    {"mode 13h: bytes into the window", Screen::kMode13h, Op::kCopyB,
        MakeFar(0xa000, 0x41), MakeFar(0x3000, 7), 2000},
    {"mode 13h: words into the window", Screen::kMode13h, Op::kCopyW,
        MakeFar(0xa000, 0x100), MakeFar(0x3000, 1), 1000},
    {"mode 13h: words across the window's end", Screen::kMode13h, Op::kCopyW,
        MakeFar(0xa000, 0xff00), MakeFar(0x3000, 0), 0x100},
    {"mode 13h: bytes out of the window", Screen::kMode13h, Op::kCopyB,
        MakeFar(0x3000, 0), MakeFar(0xa000, 0x10), 2000},
    {"mode 13h: within the window, overlapping up", Screen::kMode13h, Op::kCopyB,
        MakeFar(0xa000, 0x101), MakeFar(0xa000, 0x100), 1000},
    {"mode 13h: a block over the boundary of the window", Screen::kMode13h, Op::kCopyB,
        MakeFar(0x9ff0, 0), MakeFar(0x3000, 0), 0x400},
    {"mode 13h: a byte fill", Screen::kMode13h, Op::kFillB, MakeFar(0xa000, 3), {}, 3000},
    {"mode 13h: a word fill straddling the window's end", Screen::kMode13h, Op::kFillW,
        MakeFar(0xa000, 0xfe01), {}, 0x200},
    {"mode 13h: variables across the window's end", Screen::kMode13h, Op::kWriteFar,
        MakeFar(0xa000, 0xff80), {}, 0x200},

    {"unchained: bytes into planes 0 and 2", Screen::kUnchained, Op::kCopyB,
        MakeFar(0xa000, 0x40), MakeFar(0x3000, 0), 2000},
    {"unchained: a byte fill", Screen::kUnchained, Op::kFillB, MakeFar(0xa000, 0x1000), {}, 2000},
    {"unchained, write mode 1: a latch copy one byte up", Screen::kLatchCopy, Op::kCopyB,
        MakeFar(0xa000, 1), MakeFar(0xa000, 0), 1500},
    {"unchained, read mode 1: colour comparisons out of the window", Screen::kReadMode1, Op::kCopyB,
        MakeFar(0x3000, 0), MakeFar(0xa000, 0), 1000},
};
// clang-format on

TEST(StringOps, GiveWhatTheirSingleAccessesGive) {
    for (const Case& c : kCases) {
        for (const Tracing tracing : {Tracing::kNone, Tracing::kPorts, Tracing::kPortsAndMemory}) {
            for (const bool drawn : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", tracing " << static_cast<int>(tracing)
                             << (drawn ? ", every frame drawn" : ", no frame drawn"));
                const Outcome want = RunCase(c, true, tracing, drawn);
                const Outcome got = RunCase(c, false, tracing, drawn);
                EXPECT_EQ(got.end_ns, want.end_ns);
                EXPECT_TRUE(got.ram == want.ram);
                EXPECT_TRUE(got.cells == want.cells);
                EXPECT_EQ(got.seen, want.seen);
                EXPECT_TRUE(got.trace == want.trace);
                EXPECT_TRUE(got.picture == want.picture);
                EXPECT_EQ(got.frame, want.frame);
            }
        }
    }
}

// The table's cases are what they say: a copy into video memory takes its time, with the timer
// interrupts that fall inside it; an overlapping move up repeats its first bytes.
const Case& Named(std::string_view name) {
    for (const Case& c : kCases) {
        if (c.name == name) return c;
    }
    throw std::invalid_argument("no such case");
}

TEST(StringOps, TheCasesShowWhatTheyAreAbout) {
    const Outcome into_window =
        RunCase(Named("mode 13h: bytes into the window"), false, Tracing::kNone, true);
    EXPECT_GE(into_window.seen.size(), 10u) << "2000 video writes take 500 us: about 12 ticks";
    const Outcome pattern = RunCase(Named("overlapping up: the first three bytes repeated"), false,
                                    Tracing::kNone, false);
    for (uint32_t i = 0; i < 3000; ++i) {
        ASSERT_EQ(pattern.ram[0x30103 + i], pattern.ram[0x30100 + i % 3]) << i;
    }
    EXPECT_TRUE(pattern.seen.empty()) << "plain memory takes no time";
}

// The machine counts the reads of conventional memory at one moment with no write of memory
// between them, and stops the run at its limit with a fault that names the count, the moment and
// the address. A run makes `before` reads at the moment the operation starts, the operation, and
// `after` reads; where the operation takes time, a timer handler makes `handler_reads` reads after
// its end of interrupt, at the moment the loop's next access comes.
struct Counted {
    uint64_t limit;
    int before;
    int after;
    int handler_reads;
};

struct CountedOutcome {
    int status = 0;
    std::string error;
    pc::TimeNs end_ns = 0;
    std::vector<uint8_t> ram;
    std::vector<uint8_t> cells;
};

int g_handler_reads = 0;

void ReadingTimerHandler() {
    platform::Out8(0x20, 0x20);
    for (int i = 0; i < g_handler_reads; ++i) platform::PeekB(0x2000, 0);
}

CountedOutcome RunCounted(const Case& c, bool reference, const Counted& counted) {
    pc::MachineConfig config = test::QuietConfig();
    config.max_reads_at_one_moment = counted.limit;
    pc::Machine machine(config);
    SetScreen(machine, c.screen);
    FillSources(machine);
    g_handler_reads = counted.handler_reads;
    StartTimer(&ReadingTimerHandler);
    const std::vector<uint8_t> host = HostBytes(c.count);
    CountedOutcome o;
    testing::internal::CaptureStderr();
    o.status = machine.Run([&] {
        for (int i = 0; i < counted.before; ++i) platform::PeekB(0x2000, 0);
        if (reference) {
            ByAccesses(c, host);
        } else {
            AtOnce(c, host);
        }
        for (int i = 0; i < counted.after; ++i) platform::PeekB(0x2000, 1);
    });
    o.error = testing::internal::GetCapturedStderr();
    o.end_ns = machine.Now();
    const uint8_t* ram = machine.Memory().Raw();
    o.ram.assign(ram, ram + pc::kVideoWindowFirst);
    const uint8_t* cells = machine.Vga().VideoMemory().Cells();
    o.cells.assign(cells, cells + 4 * pc::VgaMemory::kPlaneBytes);
    return o;
}

TEST(StringOps, CountTheirReadsAtOneMomentAsTheirLoopsDo) {
    const char* const names[] = {
        "apart",
        "overlapping up: the first three bytes repeated",
        "words overlapping down by a byte",
        "into ROM, which ignores the writes",
        "a byte fill across the segment's end",
        "variables into memory across the segment's end",
        "mode 13h: bytes into the window",
        "mode 13h: words into the window",
        "mode 13h: a block over the boundary of the window",
        "mode 13h: variables across the window's end",
    };
    int faults = 0;
    int runs = 0;
    for (const char* name : names) {
        for (const uint64_t limit : {uint64_t{1}, uint64_t{2}, uint64_t{40}}) {
            const int most = static_cast<int>(limit) - 1;  // reads that the limit allows
            for (const int before : {0, most}) {
                for (const int after : {most, most + 1}) {
                    for (const int handler_reads : {0, most}) {
                        const Counted counted{limit, before, after, handler_reads};
                        SCOPED_TRACE(testing::Message()
                                     << name << ", limit " << limit << ", " << before
                                     << " reads before, " << after << " after, " << handler_reads
                                     << " in the handler");
                        const CountedOutcome want = RunCounted(Named(name), true, counted);
                        const CountedOutcome got = RunCounted(Named(name), false, counted);
                        EXPECT_EQ(got.status, want.status);
                        EXPECT_EQ(got.error, want.error);
                        EXPECT_EQ(got.end_ns, want.end_ns);
                        EXPECT_TRUE(got.ram == want.ram);
                        EXPECT_TRUE(got.cells == want.cells);
                        faults += want.status == 4;
                        ++runs;
                    }
                }
            }
        }
    }
    EXPECT_GT(faults, 0);
    EXPECT_LT(faults, runs);
}

// The counts that the table above compares are the ones it is about: a copy's first read counts
// on from the reads before it; every later read follows a write, so the count after the copy
// starts anew; and in a copy into video memory, a read after a timer handler's reads counts on
// from them.
TEST(StringOps, TheCountsShowWhatTheyAreAbout) {
    const Case& apart = Named("apart");
    EXPECT_EQ(RunCounted(apart, false, {40, 39, 0, 0}).status, 4);
    EXPECT_EQ(RunCounted(apart, false, {40, 38, 39, 0}).status, 0);
    EXPECT_EQ(RunCounted(apart, false, {40, 0, 40, 0}).status, 4);
    const Case& into_window = Named("mode 13h: bytes into the window");
    EXPECT_EQ(RunCounted(into_window, false, {40, 0, 0, 38}).status, 0);
    const CountedOutcome fault = RunCounted(into_window, false, {40, 0, 0, 39});
    EXPECT_EQ(fault.status, 4);
    EXPECT_NE(fault.error.find("the last at 30"), std::string::npos)
        << "a read of the copy's source: " << fault.error;
}

}  // namespace
