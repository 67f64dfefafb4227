// The mode 13h switch and the scan-line height of its pixel rows.
#include "kit/graphics/mode13.h"

#include <gtest/gtest.h>

#include "platform/pc/machine.h"
#include "platform/platform.h"
#include "tests/kit/graphics/vga_trace.h"

namespace {

using kit_test::PortWrite;
using kit_test::Timeless;

TEST(Mode13, SetMode13ReportsTheModeTheBiosShows) {
    struct Case {
        pc::DisplayAdapter adapter;
        bool switched;
    };
    // An EGA's BIOS has no mode 13h and still reports text mode 03h afterwards.
    for (const Case c :
         {Case{pc::DisplayAdapter::kVga, true}, Case{pc::DisplayAdapter::kMcga, true},
          Case{pc::DisplayAdapter::kEga, false}}) {
        pc::MachineConfig config;
        config.display = c.adapter;
        pc::Machine machine(config);
        EXPECT_EQ(kit::graphics::SetMode13(), c.switched);
        EXPECT_EQ(platform::BiosGetVideoMode(), c.switched ? 0x13 : 0x03);
    }
}

TEST(Mode13, SetMaxScanLineWritesRegister09hWhole) {
    pc::Machine machine;
    ASSERT_TRUE(kit::graphics::SetMode13());
    for (const uint8_t v : {uint8_t{1}, uint8_t{24}, uint8_t{0}}) {
        machine.ClearTrace();
        machine.EnableTrace(true, false);
        kit::graphics::SetMaxScanLine(v);
        machine.EnableTrace(false, false);
        const auto events = kit_test::VgaPortEvents(machine.Trace());
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(Timeless(events[0]), PortWrite(0x3d4, 0x09));
        EXPECT_EQ(Timeless(events[1]), PortWrite(0x3d5, v));
    }
}

}  // namespace
