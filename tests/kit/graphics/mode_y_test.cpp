// The mode-Y screen: the register program of the mode set, the stores of the pixel operations
// and the clear, hardware scrolling, and the retrace wait.
#include "kit/graphics/mode_y.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/platform.h"
#include "tests/kit/graphics/vga_trace.h"

namespace {

using kit_test::Kind;
using kit_test::MapMaskDecoder;
using kit_test::PortWrite;
using kit_test::Store;
using kit_test::Timeless;

class ModeYTest : public ::testing::Test {
protected:
    std::vector<pc::BusEvent> Traced(const std::function<void()>& operation) {
        m_machine.ClearTrace();
        m_machine.EnableTrace(true, true);
        operation();
        m_machine.EnableTrace(false, false);
        return m_machine.Trace();
    }

    pc::Machine m_machine;
};

TEST_F(ModeYTest, SetModeYWritesTheRegisterProgramInOrder) {
    const auto events = kit_test::VgaPortEvents(Traced(kit::graphics::SetModeY));
    EXPECT_EQ(platform::BiosGetVideoMode(), 0x13);
    ASSERT_EQ(events.size(), 23u);
    // The sequencer, the clock, then the unlock of CRTC 00h-07h: read 11h, write it back
    // without the protect bit.
    EXPECT_EQ(Timeless(events[0]), PortWrite(0x3c4, 0x0604, 16));
    EXPECT_EQ(Timeless(events[1]), PortWrite(0x3c4, 0x0f02, 16));
    EXPECT_EQ(Timeless(events[2]), PortWrite(0x3c2, 0xe7));
    EXPECT_EQ(Timeless(events[3]), PortWrite(0x3d4, 0x11));
    EXPECT_EQ(events[4].kind, Kind::kPortRead);
    EXPECT_EQ(events[4].address, 0x3d5u);
    EXPECT_EQ(Timeless(events[5]), PortWrite(0x3d5, events[4].value & 0x7f));
    const uint16_t crtc[17] = {0x6b00, 0x5901, 0x5a02, 0x8e03, 0x5e04, 0x8a05,
                               0x0d06, 0x3e07, 0x4009, 0xea10, 0xdf12, 0x2d13,
                               0x0014, 0xe715, 0x0616, 0xe317, 0xac11};
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(Timeless(events[6 + i]), PortWrite(0x3d4, crtc[i], 16)) << "CRTC write " << i;
    }
}

TEST_F(ModeYTest, PixelStoresFollowTheRingOfRows) {
    struct Case {
        int16_t x, y;
        uint8_t mask;
        uint16_t offset;
    };
    const Case cases[] = {
        {0, 0, 0x01, 0},          // the first pixel
        {359, 479, 0x08, 43199},  // the last visible pixel
        {64, 728, 0x01, 0},       // 728 x 90 + 16 = 65536 wraps to offset 0
        {360, 0, 0x01, 90},       // x past the row spills into pixel (0, 1)
        {0, -1, 0x01, 65446},     // the row before row 0 in the ring
        {6, 2, 0x04, 181},
    };
    kit::graphics::SetModeY();
    for (const Case& c : cases) {
        const MapMaskDecoder put(Traced([&] { kit::graphics::PutPixel(c.x, c.y, 0x5a); }));
        ASSERT_EQ(put.stores.size(), 1u) << c.x << "," << c.y;
        EXPECT_EQ(put.stores[0], (Store{c.mask, c.offset, 0x5a})) << c.x << "," << c.y;
        EXPECT_EQ(put.mask_writes, std::vector<uint8_t>{c.mask});
    }
}

TEST_F(ModeYTest, XorPixelSelectsThePlaneItReadsAndWritesBackTheExclusiveOr) {
    kit::graphics::SetModeY();
    const auto trace = Traced([] { kit::graphics::XorPixel(7, 3, 0x0f); });
    // Map Mask 08h, Read Map Select 3, a read and a store at 3 x 90 + 1.
    std::vector<pc::BusEvent> vga;
    for (const auto& e : trace) {
        if (kit_test::IsVgaPort(e) || (e.address >= 0xa0000 && e.address <= 0xaffff)) {
            vga.push_back(e);
        }
    }
    ASSERT_EQ(vga.size(), 4u);
    EXPECT_EQ(Timeless(vga[0]), PortWrite(0x3c4, 0x0802, 16));
    EXPECT_EQ(Timeless(vga[1]), PortWrite(0x3ce, 0x0304, 16));
    EXPECT_EQ(vga[2].kind, Kind::kMemRead);
    EXPECT_EQ(vga[2].address, 0xa0000u + 271);
    EXPECT_EQ(vga[3].kind, Kind::kMemWrite);
    EXPECT_EQ(vga[3].address, 0xa0000u + 271);
    EXPECT_EQ(vga[3].value, (vga[2].value ^ 0x0f) & 0xff);
}

TEST_F(ModeYTest, ClearScreenStoresEveryWordOfTheWindowAscending) {
    kit::graphics::SetModeY();
    const auto trace = Traced([] { kit::graphics::ClearScreen(7); });
    const MapMaskDecoder decoded(trace);
    EXPECT_EQ(decoded.mask_writes, std::vector<uint8_t>{0x0f});
    EXPECT_TRUE(decoded.stores.empty());
    uint32_t next = 0xa0000;
    int words = 0;
    for (const auto& e : trace) {
        if (!kit_test::IsWindowStore(e)) continue;
        ASSERT_EQ(e.width, 16);
        ASSERT_EQ(e.address, next);
        ASSERT_EQ(e.value, 0x0707u);
        next += 2;
        ++words;
    }
    EXPECT_EQ(words, 32768);
}

TEST_F(ModeYTest, SetScrollPositionWritesStartAddressLowHighThenPanning) {
    struct Case {
        int16_t x, y;
        uint16_t start;
        uint8_t panning;
    };
    const Case cases[] = {
        {0, 0, 0, 0},       {5, 10, 901, 2},  // one byte and one pixel to the right of row 10
        {0, 728, 65520, 0},  // the picture shows rows 728 to 1207 at their wrapped offsets
        {3, 1, 90, 6},      {0, -1, 65446, 0},
    };
    kit::graphics::SetModeY();
    for (const Case& c : cases) {
        const auto events =
            kit_test::VgaPortEvents(Traced([&] { kit::graphics::SetScrollPosition(c.x, c.y); }));
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(Timeless(events[0]), PortWrite(0x3d4, (c.start & 0xff) << 8 | 0x0d, 16));
        EXPECT_EQ(Timeless(events[1]), PortWrite(0x3d4, (c.start & 0xff00) | 0x0c, 16));
        EXPECT_EQ(Timeless(events[2]), PortWrite(0x3c0, 0x33));
        EXPECT_EQ(Timeless(events[3]), PortWrite(0x3c0, c.panning));
    }
}

TEST_F(ModeYTest, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
    kit::graphics::SetModeY();
    const uint64_t before = m_machine.RetraceCount();
    kit::graphics::WaitRetrace();
    EXPECT_EQ(m_machine.RetraceCount(), before + 1);
    EXPECT_TRUE(platform::In8(0x3da) & 0x08);
    // Called again while that retrace still runs: it waits for the next one, a frame later.
    const pc::TimeNs start_ns = m_machine.Now();
    kit::graphics::WaitRetrace();
    EXPECT_EQ(m_machine.RetraceCount(), before + 2);
    EXPECT_GT(m_machine.Now() - start_ns, 10 * pc::kNsPerMs);
    EXPECT_TRUE(platform::In8(0x3da) & 0x08);
}

}  // namespace
