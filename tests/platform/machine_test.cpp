#include "platform/pc/machine.h"

#include <gtest/gtest.h>

#include "platform/pc/bios.h"
#include "platform/platform.h"

namespace {

TEST(Machine, BiosTickCountAdvancesAtTheTimerRate) {
    pc::MachineConfig config;
    config.clock_seconds = 0;
    pc::Machine machine(config);
    // Poll the tick count for ten seconds of machine time, as Opaline's WaitTicks does.
    const int64_t until = 10 * pc::kNsPerSecond;
    uint16_t last = platform::PeekW(0x40, 0x6c);
    int changes = 0;
    while (machine.Now() < until) {
        const uint16_t now = platform::PeekW(0x40, 0x6c);
        if (now != last) ++changes;
        last = now;
    }
    // 1193180 / 65536 = 18.2065 ticks a second.
    EXPECT_EQ(changes, 182);
}

}  // namespace
