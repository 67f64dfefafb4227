// Timer channel 2, port 61h and the speaker line, through the ports.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kit/hardware.h"
#include "platform/pc/board/pit8254.h"
#include "platform/pc/sound/pc_speaker.h"
#include "tests/platform/device_bench.h"
#include "tests/platform/sound/sound_test_support.h"

namespace {

using sound_test::PitEdgeNs;

// The kit's names of a control word's fields are the timer's.
static_assert(static_cast<int>(kit::TimerAccess::kLowByte) ==
              static_cast<int>(pc::PitAccess::kLowByte));
static_assert(static_cast<int>(kit::TimerAccess::kHighByte) ==
              static_cast<int>(pc::PitAccess::kHighByte));
static_assert(static_cast<int>(kit::TimerAccess::kLowThenHigh) ==
              static_cast<int>(pc::PitAccess::kLowThenHigh));
static_assert(static_cast<int>(kit::TimerAccess::kLatch) ==
              static_cast<int>(pc::PitAccess::kLatch));

// The timer and port 61h on a bench, wired as on the main board: the speaker catches up before
// channel 2's timeline changes; channel 0's edges are counted, the speaker line's are kept.
class TimerBench : public test::DeviceBench {
public:
    struct LineEdge {
        pc::TimeNs at_ns;
        bool high;
        bool operator==(const LineEdge&) const = default;
    };
    TimerBench() {
        pit.Attach(bus);
        speaker.Attach(bus);
        pit.BeforeChannel2Change().Connect(speaker);
        pit.Reset();
        speaker.Reset();
    }
    pc::Pit8254& Pit() { return pit; }
    pc::PcSpeaker& Speaker() { return speaker; }

    int irq0_edges = 0;
    std::vector<LineEdge> line_edges;
    pc::Pit8254 pit{clock, CountingLine(irq0_edges)};
    pc::PcSpeaker speaker{clock, pit.Channel2(), [this](pc::TimeNs at_ns, bool high) {
                              line_edges.push_back({at_ns, high});
                          }};
};

constexpr uint8_t kOut2 = 0x20;

class TimerChannel2 : public ::testing::Test {
protected:
    // The cycle at which a count written now is loaded.
    int64_t LoadCycle() const { return pc::NsToCycles(machine.Now(), pc::kPitInputHz) + 1; }
    // Channel 2's output at exactly at_ns (times must not go back).
    bool Out2At(pc::TimeNs at_ns) {
        machine.RunUntil(at_ns);
        return machine.Pit().Output(2);
    }

    TimerBench machine;
};

TEST_F(TimerChannel2, Mode0OneByteCountsRestartTheOneShotOnEveryByte) {
    machine.Out8(0x61, 0x03);
    machine.Out8(0x43, 0x90);  // channel 2, low byte only, mode 0: the output goes low
    EXPECT_EQ(machine.In8(0x61) & kOut2, 0);
    machine.Out8(0x42, 40);
    const pc::TimeNs rise_ns = PitEdgeNs(LoadCycle() + 40);
    EXPECT_FALSE(Out2At(rise_ns - 1));
    EXPECT_TRUE(Out2At(rise_ns));
    EXPECT_TRUE(Out2At(rise_ns + 50 * pc::kNsPerUs)) << "the output stays high";

    // A new byte drives the output low at once and counts again from the new count.
    machine.Out8(0x42, 10);
    const int64_t reload = LoadCycle();
    EXPECT_EQ(machine.In8(0x61) & kOut2, 0);
    EXPECT_FALSE(Out2At(PitEdgeNs(reload + 10) - 1));
    EXPECT_TRUE(Out2At(PitEdgeNs(reload + 10)));
}

TEST_F(TimerChannel2, Mode0TwoByteCountStopsAtTheFirstByte) {
    machine.Out8(0x61, 0x01);
    machine.Out8(0x43, 0xb0);  // channel 2, low then high byte, mode 0
    machine.Out8(0x42, 0x05);
    machine.Out8(0x42, 0x00);
    machine.RunUntil(machine.Now() + 100 * pc::kNsPerUs);
    EXPECT_NE(machine.In8(0x61) & kOut2, 0) << "count 5 ran out";
    machine.Out8(0x42, 0x00);  // the low byte of a new count: the count stops, the output goes low
    machine.RunUntil(machine.Now() + 100 * pc::kNsPerUs);
    EXPECT_EQ(machine.In8(0x61) & kOut2, 0);
    machine.Out8(0x42, 0x01);  // count 0100h
    const int64_t load = LoadCycle();
    EXPECT_FALSE(Out2At(PitEdgeNs(load + 256) - 1));
    EXPECT_TRUE(Out2At(PitEdgeNs(load + 256)));
}

TEST_F(TimerChannel2, Mode3OddCountIsHighOneClockLongerThanLow) {
    machine.Out8(0x61, 0x01);
    machine.Out8(0x43, 0xb6);  // channel 2, low then high byte, mode 3
    EXPECT_NE(machine.In8(0x61) & kOut2, 0) << "mode 3 starts high";
    machine.Out8(0x42, 7);
    machine.Out8(0x42, 0);
    const int64_t load = LoadCycle();
    // High for 4 clocks, low for 3, period 7.
    for (int period = 0; period < 3; ++period) {
        const int64_t start = load + 7 * period;
        SCOPED_TRACE(period);
        EXPECT_TRUE(Out2At(PitEdgeNs(start + 4) - 1));
        EXPECT_FALSE(Out2At(PitEdgeNs(start + 4)));
        EXPECT_FALSE(Out2At(PitEdgeNs(start + 7) - 1));
        EXPECT_TRUE(Out2At(PitEdgeNs(start + 7)));
    }
}

TEST_F(TimerChannel2, Mode3NewCountTakesOverAtTheEndOfTheHalfPeriod) {
    machine.Out8(0x61, 0x01);
    machine.Out8(0x43, 0xb6);
    machine.Out8(0x42, 0x00);
    machine.Out8(0x42, 0x10);  // 4096 clocks: high for 2048
    const int64_t load = LoadCycle();
    machine.Out8(0x42, 100);
    machine.Out8(0x42, 0);  // written early in the high half
    // The running high half ends as programmed; the new count's low half (50 clocks) follows.
    EXPECT_TRUE(Out2At(PitEdgeNs(load + 2048) - 1));
    EXPECT_FALSE(Out2At(PitEdgeNs(load + 2048)));
    EXPECT_TRUE(Out2At(PitEdgeNs(load + 2048 + 50)));
    EXPECT_FALSE(Out2At(PitEdgeNs(load + 2048 + 100)));
}

TEST_F(TimerChannel2, GateLowHoldsMode3HighAndPausesMode0) {
    machine.Out8(0x61, 0x01);
    machine.Out8(0x43, 0xb6);
    machine.Out8(0x42, 100);
    machine.Out8(0x42, 0);
    machine.RunUntil(machine.Now() + 60 * pc::kNsPerUs);  // in the low half
    EXPECT_EQ(machine.In8(0x61) & kOut2, 0);
    machine.Out8(0x61, 0x00);
    EXPECT_NE(machine.In8(0x61) & kOut2, 0) << "gate low forces the output high";
    machine.Out8(0x61, 0x01);  // the rising gate reloads: a fresh high half of 50 clocks
    const int64_t reload = LoadCycle();
    EXPECT_TRUE(Out2At(PitEdgeNs(reload + 50) - 1));
    EXPECT_FALSE(Out2At(PitEdgeNs(reload + 50)));

    machine.Out8(0x43, 0x90);
    machine.Out8(0x42, 200);
    const int64_t load = LoadCycle();
    machine.RunUntil(PitEdgeNs(load + 100));
    machine.Out8(0x61, 0x00);  // paused for 1000 us
    const int64_t paused_at = pc::NsToCycles(machine.Now(), pc::kPitInputHz);
    machine.RunUntil(machine.Now() + 1000 * pc::kNsPerUs);
    EXPECT_EQ(machine.In8(0x61) & kOut2, 0);
    machine.Out8(0x61, 0x01);
    const int64_t resumed = LoadCycle();
    const int64_t remaining = 200 - (paused_at - load);
    EXPECT_FALSE(Out2At(PitEdgeNs(resumed + remaining) - 1));
    EXPECT_TRUE(Out2At(PitEdgeNs(resumed + remaining)));
}

TEST_F(TimerChannel2, StrobeAndGateTriggeredModes) {
    struct Case {
        uint8_t control;
        bool triggered_by_gate;
        int low_from;  // clocks after the load (or trigger) during which the output is low
        int low_until;
    };
    // Mode 1: one-shot low until the count ends. Modes 4 and 5: one clock low at the end.
    for (const Case c :
         {Case{0x92, true, 0, 20}, Case{0x98, false, 20, 21}, Case{0x9a, true, 20, 21}}) {
        SCOPED_TRACE(static_cast<int>(c.control));
        machine.Out8(0x61, c.triggered_by_gate ? 0x00 : 0x01);
        machine.Out8(0x43, c.control);
        EXPECT_NE(machine.In8(0x61) & kOut2, 0) << "the control word leaves the output high";
        machine.Out8(0x42, 20);
        if (c.triggered_by_gate) {
            machine.RunUntil(machine.Now() + 100 * pc::kNsPerUs);
            EXPECT_NE(machine.In8(0x61) & kOut2, 0) << "no trigger yet";
            machine.Out8(0x61, 0x01);
        }
        const int64_t start = LoadCycle();
        EXPECT_TRUE(Out2At(PitEdgeNs(start + c.low_from) - 1));
        EXPECT_FALSE(Out2At(PitEdgeNs(start + c.low_from)));
        EXPECT_FALSE(Out2At(PitEdgeNs(start + c.low_until) - 1));
        EXPECT_TRUE(Out2At(PitEdgeNs(start + c.low_until)));
        machine.RunUntil(machine.Now() + 100 * pc::kNsPerUs);
    }
}

TEST_F(TimerChannel2, RisingGateLoadsTheLatestCountInMode3) {
    machine.Out8(0x61, 0x01);
    machine.Out8(0x43, 0xb6);
    machine.Out8(0x42, 0x00);
    machine.Out8(0x42, 0x10);  // 4096
    machine.Out8(0x42, 40);
    machine.Out8(0x42, 0);  // 40, pending until the half-period ends
    machine.Out8(0x61, 0x00);
    machine.Out8(0x61, 0x01);  // the rising gate reloads with 40 at once
    const int64_t reload = LoadCycle();
    EXPECT_FALSE(Out2At(PitEdgeNs(reload + 20)));
    EXPECT_TRUE(Out2At(PitEdgeNs(reload + 40)));
}

TEST_F(TimerChannel2, SpeakerLineIsChannel2OutputAndPort61Bit1) {
    machine.Out8(0x43, 0xb6);
    machine.Out8(0x42, 0xa9);
    machine.Out8(0x42, 0x04);  // 1193: about 1 kHz
    pc::PcSpeaker& speaker = machine.Speaker();
    struct Case {
        uint8_t port61;
        bool line_can_be_high;
        bool line_can_be_low;
    };
    // Gate low holds the output high; bit 1 alone decides whether it reaches the speaker.
    for (const Case c : {Case{0x00, false, true}, Case{0x02, true, false}, Case{0x03, true, true},
                         Case{0x01, false, true}}) {
        SCOPED_TRACE(static_cast<int>(c.port61));
        machine.Out8(0x61, c.port61);
        bool seen_high = false, seen_low = false;
        for (int i = 0; i < 40; ++i) {
            machine.RunUntil(machine.Now() + 97 * pc::kNsPerUs);
            speaker.CatchUpTo(machine.Now());
            (speaker.Line() ? seen_high : seen_low) = true;
        }
        EXPECT_EQ(seen_high, c.line_can_be_high);
        EXPECT_EQ(seen_low, c.line_can_be_low);
        EXPECT_EQ(machine.In8(0x61) & 0x0f, c.port61) << "port 61h reads back its low bits";
    }
}

// The speaker is caught up only when asked; a new count, a control word or the gate must not
// change the edges that the old timeline gave before it.
TEST_F(TimerChannel2, SpeakerEdgesBeforeAChangeKeepTheOldTimeline) {
    machine.Out8(0x61, 0x03);
    machine.Out8(0x43, 0xb6);
    machine.Out8(0x42, 100);
    machine.Out8(0x42, 0);  // mode 3, 100 clocks: 50 high, 50 low
    const int64_t load = LoadCycle();
    machine.line_edges.clear();
    machine.RunUntil(PitEdgeNs(load + 420));
    EXPECT_TRUE(machine.line_edges.empty()) << "nothing is emitted until a catch-up";

    machine.Out8(0x43, 0xb6);  // a control word stops the count and drives the output high
    std::vector<TimerBench::LineEdge> expected;
    for (int64_t cycle = load + 50; cycle <= load + 400; cycle += 50) {
        expected.push_back({PitEdgeNs(cycle), (cycle - load) % 100 == 0});
    }
    EXPECT_EQ(machine.line_edges, expected);
}

TEST(TimerChannel0, KeepsTheBiosRateAndRaisesIrq0OnRisingEdges) {
    TimerBench machine;
    // The BIOS programs mode 3 with 65536: 1193180 / 65536 ticks a second.
    const int64_t first = machine.Pit().Channel(0).NextRisingEdge(0);
    EXPECT_EQ(machine.Pit().Channel(0).NextRisingEdge(first), first + 65536);
    EXPECT_EQ(machine.Pit().Channel(0).Mode(), pc::PitMode::kSquareWave);
    // Each rising edge is one edge on the IRQ 0 line, at its own time.
    machine.RunUntil(pc::Pit8254::CycleTimeNs(first + 65536) - 1);
    EXPECT_EQ(machine.irq0_edges, 1);
    machine.RunUntil(pc::Pit8254::CycleTimeNs(first + 65536));
    EXPECT_EQ(machine.irq0_edges, 2);
}

TEST(TimerChannel0, CountWrittenWhileCountingWaitsForTheHalfPeriodWithoutChangingThePresent) {
    TimerBench machine;
    machine.Out8(0x43, 0x36);
    machine.Out8(0x40, 0xe8);
    machine.Out8(0x40, 0x03);  // 1000
    const int64_t load = pc::NsToCycles(machine.Now(), pc::kPitInputHz) + 1;
    machine.RunUntil(machine.Now() + 100 * pc::kNsPerUs);
    machine.Out8(0x40, 0xf4);
    machine.Out8(0x40, 0x01);  // 500, written in the first high half
    // IRQ 0's next edge was computed from the new count; the counter still runs the old one.
    machine.Out8(0x43, 0x00);  // latch channel 0
    const int64_t elapsed = pc::NsToCycles(machine.Now(), pc::kPitInputHz) - load;
    const uint8_t low = machine.In8(0x40);
    const int value = low | machine.In8(0x40) << 8;
    EXPECT_EQ(value, 1000 - 2 * elapsed);
    // The high half of 500 clocks ends as programmed, the new count's low half of 250 follows.
    EXPECT_EQ(machine.Pit().Channel(0).NextRisingEdge(load + 400), load + 750);
    EXPECT_EQ(machine.Pit().Channel(0).NextRisingEdge(load + 750), load + 1250);
}

// Every control word the kit can write programs the channel it names with the mode it names, as
// the timer decodes it; modes 6 and 7 are 2 and 3.
TEST(TimerControlWord, TheKitsControlWordsGiveTheModesTheyName) {
    const std::pair<kit::TimerMode, pc::PitMode> modes[] = {
        {kit::TimerMode::kInterruptOnTerminalCount, pc::PitMode::kInterruptOnTerminalCount},
        {kit::TimerMode::kOneShot, pc::PitMode::kOneShot},
        {kit::TimerMode::kRateGenerator, pc::PitMode::kRateGenerator},
        {kit::TimerMode::kSquareWave, pc::PitMode::kSquareWave},
        {kit::TimerMode::kSoftwareStrobe, pc::PitMode::kSoftwareStrobe},
        {kit::TimerMode::kHardwareStrobe, pc::PitMode::kHardwareStrobe},
        {static_cast<kit::TimerMode>(6), pc::PitMode::kRateGenerator},
        {static_cast<kit::TimerMode>(7), pc::PitMode::kSquareWave},
    };
    for (const kit::TimerAccess access : {kit::TimerAccess::kLowByte, kit::TimerAccess::kHighByte,
                                          kit::TimerAccess::kLowThenHigh}) {
        for (const auto& [kit_mode, pit_mode] : modes) {
            TimerBench machine;
            for (int channel = 0; channel < 3; ++channel) {
                const uint8_t control = kit::TimerControl(channel, access, kit_mode);
                EXPECT_EQ(pc::AccessOf(control), static_cast<pc::PitAccess>(access));
                machine.Out8(0x43, control);
                EXPECT_EQ(machine.Pit().Channel(channel).Mode(), pit_mode)
                    << "control word " << int{control};
            }
        }
    }
}

}  // namespace
