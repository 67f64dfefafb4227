// What the machine hands an observer of its VGA (Machine::ReadVga): every register file, the
// palette, the timing, the latches of the last retrace and the video memory, each as the VGA
// holds it.
#include "platform/pc/vga_state.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/platform/vga/vga_test_util.h"

namespace {

using namespace vga_test;

// Sets distinctive values through the ports, then checks the snapshot twice: against the numbers
// written, and entry by entry against the VGA's own units. The order of the writes matters, since
// the start address and byte panning must precede the retrace that latches them.
TEST(VgaState, TheSnapshotHoldsWhatTheVgaHolds) {
    pc::Machine machine;
    SetModeYProgram();  // 28 MHz, unchained, 480 lines: a register of every file off its default
    SetStartAddress(0x1234);
    // Byte panning sits in bits 5 and 6: 0x40 >> 5 = 2.
    SetCrtc(0x08, 0x40);  // byte panning 2
    WaitRetrace();        // latches both
    SetPanning(0x03);
    platform::Out8(0x3c6, 0x7e);
    // Selects entry 200; the three data writes that follow are its red, green and blue.
    platform::Out8(0x3c8, 200);
    for (int c = 1; c <= 3; ++c) platform::Out8(0x3c9, static_cast<uint8_t>(c));
    platform::Out16(0x3c4, 0x0402);  // plane 2 only
    platform::PokeB(0xa000, 100, 0x5a);
    // Changed only after the poke, so the register reads 05h while the byte went to plane 2 alone.
    platform::Out16(0x3c4, 0x0502);
    // Also after the poke: a Bit Mask of 3Ch would have let only bits 2 to 5 of 5Ah through.
    platform::Out16(0x3ce, 0x3c08);  // Bit Mask

    const pc::VgaState state = machine.ReadVga();
    const pc::Vga& vga = machine.Vga();
    const pc::VgaRegisters& r = state.registers;
    EXPECT_EQ(r.misc, 0xe7);
    EXPECT_EQ(r.pel_mask, 0x7e);
    EXPECT_EQ(r.seq[0x02], 0x05);
    EXPECT_EQ(r.seq[0x04], 0x06);
    EXPECT_EQ(r.crtc[0x0c], 0x12);
    EXPECT_EQ(r.crtc[0x0d], 0x34);
    EXPECT_EQ(r.crtc[0x13], 0x2d);
    EXPECT_EQ(r.gc[0x08], 0x3c);
    EXPECT_EQ(r.attr[0x13], 0x03);
    for (size_t i = 0; i < r.seq.size(); ++i)
        EXPECT_EQ(r.seq[i], vga.Sequencer().Get(static_cast<int>(i))) << i;
    for (size_t i = 0; i < r.crtc.size(); ++i)
        EXPECT_EQ(r.crtc[i], vga.Crtc().Get(static_cast<int>(i))) << i;
    for (size_t i = 0; i < r.gc.size(); ++i)
        EXPECT_EQ(r.gc[i], vga.Graphics().Get(static_cast<int>(i))) << i;
    for (size_t i = 0; i < r.attr.size(); ++i)
        EXPECT_EQ(r.attr[i], vga.Attribute().Get(static_cast<int>(i))) << i;

    EXPECT_EQ(state.palette[200], (std::array<uint8_t, 3>{1, 2, 3}));
    for (size_t i = 0; i < state.palette.size(); ++i)
        EXPECT_EQ(state.palette[i], vga.Dac().Entry(static_cast<int>(i))) << i;

    EXPECT_EQ(state.timing, vga.Timing());
    EXPECT_EQ(state.timing.dot_hz, 28'322'000);
    // Vertical display end is DFh with bit 8 set in the overflow register 3Eh: 1DFh = 479, and one
    // more makes 480 lines.
    EXPECT_EQ(state.timing.display_lines, 480);
    EXPECT_EQ(machine.BeamTiming(), vga.Timing());

    EXPECT_EQ(state.latched_start, 0x1234);
    EXPECT_EQ(state.latched_byte_panning, 2);
    EXPECT_GT(state.frame_start_ns, 0);
    EXPECT_EQ(state.frame_start_ns, vga.LastFrame().time_ns);

    // The VGA's own memory, plane 0 first at each offset.
    ASSERT_EQ(state.video_memory.size(), pc::VgaState::kVideoMemoryBytes);
    // Equal addresses show that the snapshot refers to the VGA's cells and does not copy them, so
    // later writes to video memory show through it.
    EXPECT_EQ(state.video_memory.data(), vga.VideoMemory().Cells());
    // Offset 100 of plane 2 is cell 402; its neighbour 401, in plane 1, was shut out by the Map
    // Mask.
    EXPECT_EQ(state.video_memory[100 * 4 + 2], 0x5a);
    EXPECT_EQ(state.video_memory[100 * 4 + 1], 0);
}

TEST(VgaState, RegistersFindEachUnitsOwnAndNothingPastIt) {
    pc::VgaRegisters r;
    struct Case {
        pc::VgaUnit unit;
        uint8_t last;  // the unit's last index
        const uint8_t* expected;
    };
    // Each expected pointer leads into r itself, so Find must return the register's own address,
    // not that of a copy.
    const Case cases[] = {
        {pc::VgaUnit::kSequencer, 0x04, &r.seq[0x04]},
        {pc::VgaUnit::kCrtc, 0x18, &r.crtc[0x18]},
        {pc::VgaUnit::kGraphics, 0x08, &r.gc[0x08]},
        {pc::VgaUnit::kAttribute, 0x14, &r.attr[0x14]},
        {pc::VgaUnit::kMisc, 0x00, &r.misc},
        {pc::VgaUnit::kPelMask, 0x00, &r.pel_mask},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.Find(c.unit, c.last), c.expected) << static_cast<int>(c.unit);
        EXPECT_EQ(r.Find(c.unit, static_cast<uint8_t>(c.last + 1)), nullptr)
            << static_cast<int>(c.unit);
        EXPECT_EQ(r.Get(c.unit, static_cast<uint8_t>(c.last + 1)), 0);
    }
    // A value other than 0 tells a real read from the 0 that Get returns past a unit's end.
    r.pel_mask = 0x7e;
    EXPECT_EQ(r.Get(pc::VgaUnit::kPelMask, 0), 0x7e);
}

}  // namespace
