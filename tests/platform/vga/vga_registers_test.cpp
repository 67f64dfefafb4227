// The VGA's registers and video memory through the ports and the window.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "tests/platform/vga/vga_test_util.h"

namespace {

using namespace vga_test;

TEST(VgaCrtc, ProtectBitLocksTheTimingRegistersButLineCompareBit8) {
    pc::Machine machine;
    platform::BiosSetVideoMode(0x13);
    ASSERT_EQ(GetCrtc(0x11) & 0x80, 0x80);  // the BIOS leaves 00h-07h protected
    SetCrtc(0x00, 0x12);
    SetCrtc(0x06, 0x34);
    SetCrtc(0x07, 0x00);
    EXPECT_EQ(GetCrtc(0x00), 0x5f);
    EXPECT_EQ(GetCrtc(0x06), 0xbf);
    EXPECT_EQ(GetCrtc(0x07), 0x0f);  // only bit 4 (line compare bit 8) was taken
    EXPECT_EQ(machine.Vga().Timing().line_chars, 100);
    EXPECT_EQ(machine.Vga().Timing().total_lines, 449);
    SetCrtc(0x11, GetCrtc(0x11) & 0x7f);
    SetCrtc(0x00, 0x12);
    SetCrtc(0x06, 0x34);
    EXPECT_EQ(GetCrtc(0x00), 0x12);
    EXPECT_EQ(GetCrtc(0x06), 0x34);
    EXPECT_EQ(machine.Vga().Timing().line_chars, 0x12 + 5);
    // Registers 08h-18h were never locked, and every register reads back.
    SetCrtc(0x13, 0x2d);
    SetCrtc(0x18, 0x3c);
    EXPECT_EQ(GetCrtc(0x13), 0x2d);
    EXPECT_EQ(GetCrtc(0x18), 0x3c);
    platform::Out8(0x3d4, 0x18);
    EXPECT_EQ(platform::In8(0x3d4), 0x18);  // the index port reads back
}

TEST(VgaRegisters, IndexedRegistersReadBack) {
    pc::Machine machine;
    struct Case {
        uint16_t index_port;
        uint8_t index;
        uint8_t value;
    };
    const Case cases[] = {{0x3c4, 0x02, 0x05}, {0x3c4, 0x04, 0x06}, {0x3ce, 0x04, 0x02},
                          {0x3ce, 0x08, 0x3c}, {0x3ce, 0x05, 0x40}, {0x3d4, 0x0c, 0xab}};
    for (const Case& c : cases) {
        platform::Out16(c.index_port, static_cast<uint16_t>(c.value << 8 | c.index));
        platform::Out8(c.index_port, c.index);
        EXPECT_EQ(platform::In8(static_cast<uint16_t>(c.index_port + 1)), c.value)
            << std::hex << c.index_port << " " << int{c.index};
    }
    platform::Out8(0x3c2, 0xe7);
    EXPECT_EQ(platform::In8(0x3cc), 0xe7);
    EXPECT_EQ(machine.Vga().Timing().dot_hz, 28'322'000);
    platform::Out8(0x3c2, 0x63);
    EXPECT_EQ(machine.Vga().Timing().dot_hz, 25'175'000);
}

TEST(VgaAttribute, InputStatusReadResetsTheFlipFlop) {
    pc::Machine machine;
    platform::BiosSetVideoMode(0x13);
    platform::In8(0x3da);
    platform::Out8(0x3c0, 0x33);  // index 13h, display kept on
    platform::Out8(0x3c0, 0x04);
    EXPECT_EQ(platform::In8(0x3c0), 0x33);
    EXPECT_EQ(platform::In8(0x3c1), 0x04);
    // A write now is an index; a read of 3DAh puts the flip-flop back to "index" in any case.
    platform::Out8(0x3c0, 0x30);
    platform::In8(0x3da);
    platform::Out8(0x3c0, 0x33);
    platform::Out8(0x3c0, 0x06);
    platform::Out8(0x3c0, 0x33);
    EXPECT_EQ(platform::In8(0x3c1), 0x06);
    EXPECT_EQ(platform::In8(0x3c0), 0x33);
}

TEST(VgaDac, IndexesAdvanceAfterEveryThirdByteAndWrap) {
    pc::Machine machine;
    platform::Out8(0x3c8, 0xff);
    EXPECT_EQ(platform::In8(0x3c7), 0);  // after a write index
    const uint8_t bytes[] = {0xff, 0x40, 0x3f, 1, 2, 3};
    for (const uint8_t b : bytes) platform::Out8(0x3c9, b);
    EXPECT_EQ(platform::In8(0x3c8), 1);  // 255 wrapped to 0, then 0 advanced to 1
    const auto entry255 = machine.Vga().Dac().Entry(255);
    EXPECT_EQ(entry255[0], 63);  // the low six bits are kept, not shifted
    EXPECT_EQ(entry255[1], 0);
    EXPECT_EQ(entry255[2], 63);
    platform::Out8(0x3c7, 0xff);
    EXPECT_EQ(platform::In8(0x3c7), 3);  // after a read index
    uint8_t read[6];
    for (uint8_t& r : read) r = platform::In8(0x3c9);
    const uint8_t expected[] = {63, 0, 63, 1, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(read[i], expected[i]) << i;
    // The shown colour of a 6-bit value c is (c x 255 + 31) / 63.
    EXPECT_EQ(machine.Vga().Dac().Shown()[0], Rgb(1, 2, 3));
    EXPECT_EQ(Rgb(1, 2, 3), 0x04080cu);
    EXPECT_EQ(machine.Vga().Dac().Shown()[255], 0xff00ffu);
}

TEST(VgaMemory, ModeYPlanesFollowMapMaskAndReadMapSelect) {
    pc::Machine machine;
    SetModeYProgram();
    platform::Out16(0x3c4, 0x0f02);
    platform::PokeB(0xa000, 100, 0x11);  // all planes
    platform::Out16(0x3c4, 0x0402);
    platform::PokeB(0xa000, 100, 0x22);  // plane 2 only
    platform::Out16(0x3c4, 0x0002);
    platform::PokeB(0xa000, 100, 0x33);  // no plane
    const uint8_t expected[] = {0x11, 0x11, 0x22, 0x11};
    for (int plane = 0; plane < 4; ++plane) {
        platform::Out16(0x3ce, static_cast<uint16_t>(plane << 8 | 0x04));
        EXPECT_EQ(platform::PeekB(0xa000, 100), expected[plane]) << plane;
        EXPECT_EQ(machine.Vga().VideoMemory().Plane(plane, 100), expected[plane]);
    }
}

// The Map Mask and Read Map Select written as one word take a short way in the machine when
// nothing traces the bus, and the port handler's way when something does; both must leave what
// the index and data written one byte at a time leave: the registers, the planes each store
// reaches and the plane each load gives. A word to another index (the Bit Mask) must still take
// the full way: with a Bit Mask of 0Fh a store keeps the high four bits of the latches.
TEST(VgaMemory, WordWritesOfTheDrawingRegistersActAsTheirTwoBytes) {
    enum class Way { kWordsShort, kWordsTraced, kBytes };
    struct Step {
        uint8_t mask;
        uint8_t read_plane;
        uint8_t value;
    };
    const Step steps[] = {{0x0f, 0, 0x5a}, {0x01, 1, 0x11}, {0x06, 2, 0x26},
                          {0x08, 3, 0x38}, {0x00, 0, 0x77}, {0x0a, 3, 0x4a}};
    constexpr uint16_t kFirst = 200;
    struct Result {
        std::vector<int> seen;  // the loads, then each register read back
        std::vector<uint8_t> planes;
    };
    auto run = [&](Way way) {
        pc::Machine machine;
        SetModeYProgram();
        if (way == Way::kWordsTraced) machine.EnableTrace(true, false);
        auto set = [way](uint16_t port, uint8_t index, uint8_t data) {
            if (way == Way::kBytes) {
                platform::Out8(port, index);
                platform::Out8(static_cast<uint16_t>(port + 1), data);
            } else {
                platform::Out16(port, static_cast<uint16_t>(data << 8 | index));
            }
        };
        // The offsets start clear in every plane.
        platform::Out8(0x3c4, 0x02);
        platform::Out8(0x3c5, 0x0f);
        for (uint16_t i = 0; i <= 10; ++i) platform::PokeB(0xa000, kFirst + i, 0);
        Result r;
        for (uint16_t i = 0; i < std::size(steps); ++i) {
            const Step& step = steps[i];
            set(0x3c4, 0x02, step.mask);
            platform::PokeB(0xa000, static_cast<uint16_t>(kFirst + i), step.value);
            set(0x3ce, 0x04, step.read_plane);
            r.seen.push_back(platform::PeekB(0xa000, static_cast<uint16_t>(kFirst + i)));
            r.seen.push_back(platform::In8(0x3c4));
            r.seen.push_back(platform::In8(0x3c5));
            r.seen.push_back(platform::In8(0x3ce));
            r.seen.push_back(platform::In8(0x3cf));
        }
        // A load of the first offset fills the latches (5Ah in every plane); with the Bit
        // Mask at 0Fh the store takes its low four bits and the latches' high four.
        set(0x3c4, 0x02, 0x0f);
        r.seen.push_back(platform::PeekB(0xa000, kFirst));
        set(0x3ce, 0x08, 0x0f);
        platform::PokeB(0xa000, kFirst + 10, 0xff);
        set(0x3ce, 0x08, 0xff);
        for (uint16_t i = 0; i <= 10; ++i) {
            for (int plane = 0; plane < 4; ++plane)
                r.planes.push_back(machine.Vga().VideoMemory().Plane(plane, kFirst + i));
        }
        EXPECT_EQ(machine.Trace().empty(), way != Way::kWordsTraced);
        return r;
    };
    const Result bytes = run(Way::kBytes);
    for (const Way way : {Way::kWordsShort, Way::kWordsTraced}) {
        const Result words = run(way);
        EXPECT_EQ(words.seen, bytes.seen) << static_cast<int>(way);
        EXPECT_EQ(words.planes, bytes.planes) << static_cast<int>(way);
    }
    // What the steps must leave, plane by plane.
    for (size_t i = 0; i < std::size(steps); ++i) {
        for (int plane = 0; plane < 4; ++plane) {
            const uint8_t expected = (steps[i].mask >> plane) & 1 ? steps[i].value : 0;
            EXPECT_EQ(bytes.planes[i * 4 + static_cast<size_t>(plane)], expected) << i;
        }
        const size_t at = i * 5;
        const Step& step = steps[i];
        const int loaded = (step.mask >> step.read_plane) & 1 ? step.value : 0;
        EXPECT_EQ(bytes.seen[at], loaded) << i;
        EXPECT_EQ(bytes.seen[at + 1], 0x02);
        EXPECT_EQ(bytes.seen[at + 2], step.mask);
        EXPECT_EQ(bytes.seen[at + 3], 0x04);
        EXPECT_EQ(bytes.seen[at + 4], step.read_plane);
    }
    for (int plane = 0; plane < 4; ++plane) {
        EXPECT_EQ(bytes.planes[10 * 4 + static_cast<size_t>(plane)], 0x5f) << plane;
    }
}

TEST(VgaMemory, Chain4ReachesPlaneAddressMod4AtTheAddressWithLowBitsCleared) {
    pc::Machine machine;
    platform::BiosSetVideoMode(0x13);
    for (uint16_t a = 0; a < 8; ++a)
        platform::PokeB(0xa000, static_cast<uint16_t>(1000 + a), static_cast<uint8_t>(0x80 + a));
    const pc::VgaMemory& memory = machine.Vga().VideoMemory();
    for (uint32_t a = 0; a < 8; ++a) {
        EXPECT_EQ(memory.Plane(static_cast<int>((1000 + a) & 3), (1000 + a) & ~3u), 0x80 + a) << a;
        EXPECT_EQ(platform::PeekB(0xa000, static_cast<uint16_t>(1000 + a)), 0x80 + a);
    }
    EXPECT_EQ(memory.Plane(1, 1001), 0);  // no plane byte at an unaligned offset was touched
    // Unchained, the same bytes appear as plane p at offsets 1000 and 1004.
    platform::Out16(0x3c4, 0x0604);
    platform::Out16(0x3ce, 0x0304);
    EXPECT_EQ(platform::PeekB(0xa000, 1004), 0x87);
}

TEST(VgaMemory, WriteModeZeroTakesSetResetAndBitMaskWithTheLatches) {
    pc::Machine machine;
    SetModeYProgram();
    platform::Out16(0x3c4, 0x0f02);
    platform::PokeB(0xa000, 7, 0xf0);
    platform::PeekB(0xa000, 7);      // loads the latches: f0h in every plane
    platform::Out16(0x3ce, 0x0500);  // set/reset: planes 0 and 2 all ones
    platform::Out16(0x3ce, 0x0101);  // enable set/reset for plane 0 only
    platform::Out16(0x3ce, 0x3c08);  // bit mask 00111100b
    platform::PokeB(0xa000, 7, 0x00);
    const uint8_t expected[] = {0xfc, 0xc0, 0xc0, 0xc0};  // plane 0 set/reset, others the data
    for (int plane = 0; plane < 4; ++plane) {
        EXPECT_EQ(machine.Vga().VideoMemory().Plane(plane, 7), expected[plane]) << plane;
    }
}

TEST(VgaMemory, TextBufferIsOddEvenOverPlanesZeroAndOne) {
    pc::Machine machine;
    platform::PokeW(0xb800, 2 * 81, 0x1f41);  // 'A' white on blue at row 1, column 1
    const pc::VgaMemory& memory = machine.Vga().VideoMemory();
    EXPECT_EQ(memory.Plane(0, 162), 0x41);
    EXPECT_EQ(memory.Plane(1, 162), 0x1f);
    EXPECT_EQ(platform::PeekW(0xb800, 162), 0x1f41);
    EXPECT_EQ(platform::PeekB(0xa000, 0), 0xff);  // A000h is not mapped in text mode
}

}  // namespace
