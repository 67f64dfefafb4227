// Loops of reads written out, as a program counts with them: every read is made at its own
// nanosecond and answers what the beam shows then. A loop that counts the edges of bit 0 of
// Input Status 1 counts two a displayed line; a raster bar placed by that count changes the
// palette at exactly the lines the count gives; a loop bounded to N reads ends after N reads, at
// the time they take.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/pc/machine.h"
#include "platform/platform.h"
#include "vga_test_util.h"

namespace {

using platform::WaitUntil;
using vga_test::Rgb;

constexpr uint16_t kStatus = 0x3da;

struct Mode {
    std::string name;
    std::function<void()> set;
    int displayed_lines = 0;  // scan lines of a frame
    int width = 0;            // of the frame's picture
    // Fills the screen with colour 1: spaces on background 1, or bytes of 1 in every plane.
    std::function<void()> fill_with_colour_1;
};

void FillPlanesWith1() {
    platform::Out16(0x3c4, 0x0f02);
    platform::FillW(0xa000, 0, 0x0101, 0x8000);
}

void PrintTo(const Mode& mode, std::ostream* os) { *os << mode.name; }

const Mode kModes[] = {
    {"Text", [] {}, 400, 720, [] { platform::FillW(0xb800, 0, 0x1020, 80 * 25); }},
    {"Mode13h", [] { platform::BiosSetVideoMode(0x13); }, 400, 320, &FillPlanesWith1},
    {"Mode360x480", &vga_test::SetModeYProgram, 480, 360, &FillPlanesWith1},
};

class CountingLoop : public testing::TestWithParam<Mode> {};

// From the start of one vertical retrace to the start of the next, reading nothing but 3DAh.
TEST_P(CountingLoop, CountsTwoEdgesOfBitZeroForEveryDisplayedLine) {
    pc::Machine machine;
    GetParam().set();
    vga_test::WaitRetrace();
    vga_test::WaitRetrace();
    const pc::TimeNs start_ns = machine.Now();
    const uint64_t frame = machine.RetraceCount();
    uint8_t last = platform::In8(kStatus);
    bool in_retrace = true;
    int edges = 0;
    int reads = 1;
    for (;;) {
        const uint8_t now = platform::In8(kStatus);
        ++reads;
        if (in_retrace && !(now & 0x08)) in_retrace = false;
        if (!in_retrace && (now & 0x08)) break;
        edges += (now ^ last) & 0x01;
        last = now;
    }
    EXPECT_EQ(edges, 2 * GetParam().displayed_lines);
    EXPECT_EQ(machine.RetraceCount(), frame + 1);
    // A read a microsecond: the frame, less the BIOS timer handler's time when its tick came.
    const pc::TimeNs frame_ns = machine.Vga().LastFrame().time_ns - start_ns;
    EXPECT_LE(reads, frame_ns / pc::Costs::kPortAccessNs + 2);
    EXPECT_GE(reads, frame_ns / pc::Costs::kPortAccessNs - 30);
}

INSTANTIATE_TEST_SUITE_P(Modes, CountingLoop, testing::ValuesIn(kModes));

// Waits, with reads of 3DAh only, for `count` edges of bit 0.
void CountEdges(int count) {
    uint8_t last = platform::In8(kStatus) & 0x01;
    while (count > 0) {
        const uint8_t now = platform::In8(kStatus) & 0x01;
        count -= now != last;
        last = now;
    }
}

void SetColour1(uint8_t r, uint8_t g, uint8_t b) {
    platform::Out8(0x3c8, 1);
    platform::Out8(0x3c9, r);
    platform::Out8(0x3c9, g);
    platform::Out8(0x3c9, b);
}

class RasterBar : public testing::TestWithParam<Mode> {};

// Every pixel shows colour 1. After the retrace, edge 1 is line 0's display and edge 2k its
// display end of line k - 1: counting 2 x first edges ends in the blanking after line first - 1,
// where four writes to the DAC (index and three values, four port accesses) make colour 1 red
// before line `first` is displayed; 2 x height edges later it goes back to black.
TEST_P(RasterBar, ChangesThePaletteAtTheLinesTheCountGives) {
    pc::Machine machine;
    GetParam().set();
    GetParam().fill_with_colour_1();
    SetColour1(0, 0, 0);
    constexpr int kFirst = 100;
    constexpr int kHeight = 37;
    vga_test::WaitRetrace();
    vga_test::WaitRetrace();
    platform::WaitIn8(kStatus, 0x08, WaitUntil::kEqual, 0);  // the retrace's end
    CountEdges(2 * kFirst);
    SetColour1(63, 0, 0);
    CountEdges(2 * kHeight);
    SetColour1(0, 0, 0);
    vga_test::WaitRetrace();
    const pc::Frame& frame = machine.Vga().LastFrame();
    ASSERT_EQ(frame.width, GetParam().width);
    ASSERT_EQ(frame.height, GetParam().displayed_lines);
    for (int y = 0; y < frame.height; ++y) {
        const bool bar = y >= kFirst && y < kFirst + kHeight;
        for (const int x : {0, frame.width / 2, frame.width - 1}) {
            ASSERT_EQ(frame.At(x, y), bar ? Rgb(63, 0, 0) : Rgb(0, 0, 0)) << "line " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RasterBar, testing::ValuesIn(kModes));

// A loop that gives up after N reads of a status bit that never comes (bit 7 of Input Status 1,
// the DSP's data-waiting bit with nothing offered): N reads, one a microsecond apart (interrupts
// masked, so that no handler runs between them), whatever events go by.
TEST(BoundedLoop, EndsAfterItsReadsAtTheTimeTheyTake) {
    for (const uint16_t port : {kStatus, uint16_t{0x22e}}) {
        pc::Machine machine;
        platform::Out8(0x21, 0xff);
        machine.EnableTrace(true, false);
        const pc::TimeNs start_ns = machine.Now();
        constexpr int kReads = 50'000;  // 50 ms: several frames and timer ticks
        int reads = 0;
        while (reads < kReads && !(platform::In8(port) & 0x80)) {
            ++reads;
        }
        EXPECT_EQ(reads, kReads) << port;
        EXPECT_EQ(machine.Now(), start_ns + kReads * pc::Costs::kPortAccessNs) << port;
        int traced = 0;
        for (const pc::BusEvent& e : machine.Trace()) {
            if (e.kind != pc::BusEvent::Kind::kPortRead || e.address != port) continue;
            ++traced;
            EXPECT_EQ(e.time_ns, start_ns + traced * pc::Costs::kPortAccessNs) << port;
        }
        EXPECT_EQ(traced, kReads) << port;
    }
}

}  // namespace
