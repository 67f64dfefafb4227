// A declared wait is its loop of reads: each case runs once with the loop written out, read by
// read, and once declared, from the same machine state, and the two must give the same bus trace
// (every port read and write and every interrupt, at its nanosecond), the same number of reads,
// the same last answer and the same end. The declared wait runs once more untraced, as a
// headless run makes it, and must end at the same moment with the same answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine_helpers.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"
#include "vga/vga_test_util.h"

namespace {

using platform::WaitUntil;

// Which way the waits of the run in progress are made, handlers' waits included.
bool g_declared = false;

uint8_t WaitPort(uint16_t port, uint8_t mask, WaitUntil until, uint8_t value) {
    if (g_declared) return platform::WaitIn8(port, mask, until, value);
    uint8_t answer = 0;
    do {
        answer = platform::In8(port);
    } while (((answer & mask) == value) != (until == WaitUntil::kEqual));
    return answer;
}

uint16_t WaitVideoWord(uint16_t offset, uint16_t value) {
    if (g_declared) return platform::WaitPeekW(0xa000, offset, 0xffff, WaitUntil::kEqual, value);
    uint16_t answer = 0;
    do {
        answer = platform::PeekW(0xa000, offset);
    } while (answer != value);
    return answer;
}

void SetTimerDivisor(uint16_t divisor) {
    platform::Out8(0x43, 0x36);
    platform::Out8(0x40, static_cast<uint8_t>(divisor));
    platform::Out8(0x40, static_cast<uint8_t>(divisor >> 8));
}

void TimerHandler(void (*handler)()) {
    platform::DisableInterrupts();
    platform::DosSetVector(0x08, platform::RegisterInterruptHandler(handler));
    platform::EnableInterrupts();
}

// Timer handlers: the end of interrupt alone; a direct DSP output that waits for the DSP's write
// status first (a handler that itself waits); a handler longer than many reads; a store into
// video memory.
void EoiOnly() { platform::Out8(0x20, 0x20); }

uint8_t g_sample = 0;
void DspOutput() {
    platform::Out8(0x22c, 0x10);
    WaitPort(0x22c, 0x80, WaitUntil::kEqual, 0);
    platform::Out8(0x22c, g_sample++);
    platform::Out8(0x20, 0x20);
}

void LongHandler() {
    for (int i = 0; i < 25; ++i) platform::Out8(0x80, static_cast<uint8_t>(i));
    platform::Out8(0x20, 0x20);
}

uint16_t g_stores = 0;
void VideoStore() {
    platform::PokeW(0xa000, 0x100, ++g_stores);
    platform::Out8(0x20, 0x20);
}

bool g_break_noted = false;
void NoteBreak() { g_break_noted = true; }

struct Case {
    std::string name;
    std::function<void(pc::Machine&)> setup;  // the same for both runs
    std::function<uint32_t()> wait;           // the wait, made the way g_declared says
    uint16_t port = 0x3da;                    // whose reads are counted
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct Outcome {
    std::vector<pc::BusEvent> trace;
    int reads = 0;
    uint32_t value = 0;
    pc::TimeNs start_ns = 0;
    pc::TimeNs end_ns = 0;
};

Outcome RunCase(const Case& c, bool declared, bool traced) {
    pc::Machine machine(test::QuietConfig());
    g_declared = false;
    g_sample = 0;
    g_stores = 0;
    g_break_noted = false;
    c.setup(machine);
    g_declared = declared;
    Outcome out;
    machine.EnableTrace(traced, false);
    out.start_ns = machine.Now();
    out.value = c.wait();
    out.end_ns = machine.Now();
    out.trace = machine.Trace();
    for (const pc::BusEvent& e : out.trace) {
        out.reads += e.kind == pc::BusEvent::Kind::kPortRead && e.address == c.port;
    }
    return out;
}

class DeclaredWaitTest : public testing::TestWithParam<Case> {};

TEST_P(DeclaredWaitTest, IsItsLoopOfReads) {
    const Case& c = GetParam();
    const Outcome plain = RunCase(c, false, true);
    const Outcome declared = RunCase(c, true, true);
    const Outcome fast = RunCase(c, true, false);
    EXPECT_EQ(declared.start_ns, plain.start_ns);
    EXPECT_EQ(declared.value, plain.value);
    EXPECT_EQ(declared.end_ns, plain.end_ns);
    EXPECT_EQ(declared.reads, plain.reads);
    ASSERT_EQ(declared.trace.size(), plain.trace.size());
    for (size_t i = 0; i < plain.trace.size(); ++i) {
        ASSERT_EQ(declared.trace[i], plain.trace[i])
            << "event " << i << " at " << plain.trace[i].time_ns << " ns";
    }
    EXPECT_EQ(fast.value, plain.value);
    EXPECT_EQ(fast.end_ns, plain.end_ns);
    EXPECT_GT(plain.end_ns, plain.start_ns);
}

void Mode13h(pc::Machine&) {
    platform::BiosSetVideoMode(0x13);
    vga_test::WaitRetrace();
    platform::DelayMs(3);  // into the displayed lines
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeclaredWaitTest,
    testing::Values(
        // The retrace waits of the kit, with the BIOS's 18.2 Hz timer on the way.
        Case{"RetraceStartInMode13h", Mode13h,
             [] { return WaitPort(0x3da, 0x08, WaitUntil::kDiffer, 0); }},
        Case{"RetraceEndFromInsideTheRetrace",
             [](pc::Machine&) {
                 platform::BiosSetVideoMode(0x13);
                 vga_test::WaitRetrace();
             },
             [] { return WaitPort(0x3da, 0x08, WaitUntil::kEqual, 0); }},
        Case{"RetraceStartInTextMode", [](pc::Machine&) { platform::DelayMs(5); },
             [] { return WaitPort(0x3da, 0x08, WaitUntil::kDiffer, 0); }},
        Case{"RetraceStartIn360x480WithAnInterruptEvery92us",
             [](pc::Machine&) {
                 vga_test::SetModeYProgram();
                 vga_test::WaitRetrace();
                 SetTimerDivisor(110);
                 TimerHandler(&EoiOnly);
             },
             [] { return WaitPort(0x3da, 0x08, WaitUntil::kDiffer, 0); }},
        // Bit 0: the display enabled again, or the blanking after it; both bits at once.
        Case{"DisplayEnableFromTheBlanking",
             [](pc::Machine& m) {
                 Mode13h(m);
                 WaitPort(0x3da, 0x01, WaitUntil::kDiffer, 0);
             },
             [] { return WaitPort(0x3da, 0x01, WaitUntil::kEqual, 0); }},
        Case{"BlankingFromTheDisplay", Mode13h,
             [] { return WaitPort(0x3da, 0x01, WaitUntil::kEqual, 1); }},
        Case{"RetraceAndBlankBothSet", Mode13h,
             [] { return WaitPort(0x3da, 0x09, WaitUntil::kEqual, 0x09); }},
        Case{"AlreadyMetAtTheFirstRead", Mode13h,
             [] { return WaitPort(0x3da, 0x08, WaitUntil::kEqual, 0); }},
        // Interrupts in the middle: a handler that itself waits for the DSP, one that outlasts
        // many reads (the grid of reads starts anew after it), with interrupts disabled (the
        // timer's request waits) and with its line masked (latched but never taken).
        Case{"TimerHandlerThatWaitsForTheDsp",
             [](pc::Machine& m) {
                 Mode13h(m);
                 SetTimerDivisor(108);
                 TimerHandler(&DspOutput);
             },
             [] { return WaitPort(0x3da, 0x08, WaitUntil::kDiffer, 0); }},
        Case{"TimerHandlerLongerThanTheReads",
             [](pc::Machine& m) {
                 Mode13h(m);
                 SetTimerDivisor(300);
                 TimerHandler(&LongHandler);
             },
             [] { return WaitPort(0x3da, 0x08, WaitUntil::kDiffer, 0); }},
        Case{"InterruptsDisabled",
             [](pc::Machine& m) {
                 Mode13h(m);
                 SetTimerDivisor(200);
                 TimerHandler(&EoiOnly);
                 platform::DisableInterrupts();
             },
             [] {
                 const uint32_t value = WaitPort(0x3da, 0x08, WaitUntil::kDiffer, 0);
                 platform::EnableInterrupts();
                 return value;
             }},
        Case{"TimerLineMasked",
             [](pc::Machine& m) {
                 Mode13h(m);
                 SetTimerDivisor(200);
                 TimerHandler(&EoiOnly);
                 platform::Out8(0x21, 0x01);
             },
             [] { return WaitPort(0x3da, 0x08, WaitUntil::kDiffer, 0); }},
        // Other ports: the DSP's write status after a command, its read status after a reset,
        // and a port nothing answers (FFh at once).
        Case{"DspWriteStatusAfterACommand", [](pc::Machine&) { platform::Out8(0x22c, 0xd1); },
             [] { return WaitPort(0x22c, 0x80, WaitUntil::kEqual, 0); }, 0x22c},
        Case{"DspReadStatusAfterAReset",
             [](pc::Machine&) {
                 platform::Out8(0x226, 1);
                 platform::Out8(0x226, 0);
             },
             [] { return WaitPort(0x22e, 0x80, WaitUntil::kDiffer, 0); }, 0x22e},
        Case{"APortNothingAnswers", [](pc::Machine&) {},
             [] { return WaitPort(0x2f0, 0x80, WaitUntil::kDiffer, 0); }, 0x2f0},
        // A word of video memory that a timer handler stores (reads at a video access each).
        Case{"VideoWordAHandlerStores",
             [](pc::Machine&) {
                 platform::BiosSetVideoMode(0x13);
                 SetTimerDivisor(1000);
                 TimerHandler(&VideoStore);
             },
             [] { return WaitVideoWord(0x100, 40); }, 0},
        // The key status services, with a key pressed (and Ctrl-C, which DOS takes as a break
        // and hands to the program's interrupt 23h handler).
        Case{"BiosKeyStatus",
             [](pc::Machine& m) {
                 m.Events().Schedule(m.Now() + 30 * pc::kNsPerMs,
                                     [&m] { m.Keyboard().Press(test::kA); });
             },
             [] {
                 uint16_t key = 0;
                 if (g_declared) {
                     platform::BiosWaitKeyStatus(&key);
                 } else {
                     while (!platform::BiosKeyStatus(&key)) {
                     }
                 }
                 return uint32_t{key};
             },
             0},
        Case{"DosInputStatusAndABreak",
             [](pc::Machine& m) {
                 platform::DosSetVector(0x23, platform::RegisterInterruptHandler(&NoteBreak));
                 m.Events().Schedule(m.Now() + 20 * pc::kNsPerMs, [&m] {
                     m.Keyboard().Press(test::kCtrl);
                     m.Keyboard().Press(test::kC);
                 });
             },
             [] {
                 uint8_t status = 0;
                 do {
                     status =
                         g_declared ? platform::DosWaitInputStatus() : platform::DosInputStatus();
                 } while (status != 0xff && !g_break_noted);
                 return uint32_t{status} | (g_break_noted ? 0x100u : 0u);
             },
             0}));

}  // namespace
