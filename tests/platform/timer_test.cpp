// Timer channel 0 on IRQ 0 and the BIOS tick: rates, exactness over long runs, the tick count.
#include <gtest/gtest.h>

#include <ostream>

#include "machine_helpers.h"
#include "platform/pc/firmware/bios.h"
#include "platform/pc/time.h"

namespace {

using platform::Out8;

int64_t g_irq0_count = 0;
pc::TimeNs g_last_irq0_ns = 0;

void CountingTimerHandler() {
    ++g_irq0_count;
    g_last_irq0_ns = pc::Machine::Current().Now();
    Out8(0x20, 0x20);
}

// As the timer-driven player does: mode 3, low byte then high byte.
void SetTimerDivisor(uint16_t divisor) {
    Out8(0x43, 0x36);
    Out8(0x40, static_cast<uint8_t>(divisor));
    Out8(0x40, static_cast<uint8_t>(divisor >> 8));
}

void InstallCountingHandler() {
    g_irq0_count = 0;
    platform::DisableInterrupts();
    const platform::FarPtr handler = platform::RegisterInterruptHandler(&CountingTimerHandler);
    platform::PokeW(0, 0x20, handler.offset);
    platform::PokeW(0, 0x22, handler.segment);
    platform::EnableInterrupts();
}

struct RateCase {
    uint16_t divisor;  // as written; 0 counts 65536
    int64_t seconds;
};

void PrintTo(const RateCase& c, std::ostream* out) {
    *out << "divisor " << c.divisor << " for " << c.seconds << " s";
}

class TimerRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(TimerRateTest, DivisorGivesInputClockOverDivisorInterruptsASecond) {
    const RateCase c = GetParam();
    pc::Machine machine(test::QuietConfig());
    test::KeepOnlyTheTimer(machine);
    InstallCountingHandler();
    SetTimerDivisor(c.divisor);
    const pc::TimeNs start_ns = machine.Now();
    test::Wait(machine, c.seconds * pc::kNsPerSecond);
    const int64_t period = c.divisor == 0 ? 65536 : c.divisor;
    const int64_t expected = c.seconds * 1'193'180 / period;
    EXPECT_NEAR(static_cast<double>(g_irq0_count), static_cast<double>(expected), 1.0);
    // No drift: the last interrupt came when its count of input clocks had run, to the
    // microsecond (the interrupt entry), however many periods lie before it.
    const pc::TimeNs ideal_ns = start_ns + pc::CyclesToNs(g_irq0_count * period, 1'193'180);
    EXPECT_GE(g_last_irq0_ns, ideal_ns);
    EXPECT_LE(g_last_irq0_ns, ideal_ns + 5 * pc::kNsPerUs);
}

INSTANTIATE_TEST_SUITE_P(Rates, TimerRateTest,
                         ::testing::Values(RateCase{0, 60}, RateCase{11932, 3600},
                                           RateCase{1193, 20}, RateCase{108, 5}, RateCase{20, 1}));

TEST(Timer, BiosTickCountOverOneHourIsExact) {
    pc::Machine machine(test::QuietConfig());
    test::KeepOnlyTheTimer(machine);
    const pc::TimeNs start_ns = machine.Now();
    machine.RunUntil(start_ns + 3600 * pc::kNsPerSecond);
    // 3600 s x 1193180 / 65536 = 65543.7: the 65543rd tick has come, the 65544th not yet.
    EXPECT_EQ(machine.Bios().TickCount(), 65543u);
    EXPECT_EQ(platform::PeekW(0x40, 0x6c), 65543u & 0xffff);
    EXPECT_EQ(platform::PeekW(0x40, 0x6e), 65543u >> 16);
}

TEST(Timer, TickCountStartsAtTheConfiguredClockAndWrapsAtMidnight) {
    pc::MachineConfig config;
    config.clock_seconds = 86399.0;  // one second before midnight
    pc::Machine machine(config);
    const uint32_t start = machine.Bios().TickCount();
    EXPECT_EQ(start, static_cast<uint32_t>(86399.0 * 1193180 / 65536));
    test::Wait(machine, 3 * pc::kNsPerSecond);
    EXPECT_LT(machine.Bios().TickCount(), 60u);
    EXPECT_EQ(platform::PeekB(0x40, 0x70), 1) << "the midnight flag";
}

TEST(Timer, PollingTheTickCountSeesEveryTickOnce) {
    pc::Machine machine(test::QuietConfig());
    // Wait for each change of the tick count for ten seconds of machine time, as Opaline's tick
    // waits do.
    uint16_t last = platform::PeekW(0x40, 0x6c);
    int changes = 0;
    for (;;) {
        const uint16_t now =
            platform::WaitPeekW(0x40, 0x6c, 0xffff, platform::WaitUntil::kDiffer, last);
        if (machine.Now() >= 10 * pc::kNsPerSecond) break;
        EXPECT_EQ(now, static_cast<uint16_t>(last + 1));
        ++changes;
        last = now;
    }
    EXPECT_EQ(changes, 182);  // 10 x 18.2065
}

TEST(Timer, TheBiosTickCallsTheUserTimerVector) {
    pc::Machine machine(test::QuietConfig());
    g_irq0_count = 0;
    platform::DosSetVector(0x1c, platform::RegisterInterruptHandler([] { ++g_irq0_count; }));
    test::Wait(machine, 10 * pc::kNsPerSecond);
    EXPECT_EQ(g_irq0_count, 182);
}

// (A count written alone while counting waits for the running half period: the timer's own
// test, TimerChannel0 in sound/timer_speaker_test.cpp.) A control word first restarts the
// channel with the new count at once.
TEST(Timer, AControlWordRestartsTheChannelWithTheNewCountAtOnce) {
    pc::Machine machine(test::QuietConfig());
    InstallCountingHandler();
    SetTimerDivisor(1193);  // 1000 Hz
    test::Wait(machine, 2'300 * pc::kNsPerUs);
    SetTimerDivisor(11932);  // 100 Hz: the first rise comes 10 ms after the control word
    const int64_t before = g_irq0_count;
    test::Wait(machine, 9 * pc::kNsPerMs);
    EXPECT_EQ(g_irq0_count, before);
    test::Wait(machine, 2 * pc::kNsPerMs);
    EXPECT_EQ(g_irq0_count, before + 1);
}

}  // namespace
