// The FM chip's timers and status at 388h/389h.
#include "platform/pc/sound/fm_timers.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/platform/device_bench.h"

namespace {

// The chip alone on a bench: at 388h/389h and mirrored at 228h/229h, as on the card.
class FmBench : public test::DeviceBench {
public:
    FmBench() {
        fm.Attach(bus, 0x228);
        fm.Reset();
    }
    // The kit's register write: index, six status reads, value, thirty-five data port reads.
    void WriteFmRegister(uint8_t index, uint8_t value) {
        Out8(0x388, index);
        for (int i = 0; i < 6; ++i) In8(0x388);
        Out8(0x389, value);
        for (int i = 0; i < 35; ++i) In8(0x389);
    }
    uint8_t Status() { return In8(0x388) & 0xe0; }

    pc::FmTimers fm{clock};
};

TEST(FmTimers, DetectionSequencePassesWithAWaitOfOneTimerStep) {
    FmBench bench;
    bench.WriteFmRegister(0x01, 0x00);
    bench.WriteFmRegister(0x04, 0x60);
    bench.WriteFmRegister(0x04, 0x80);
    EXPECT_EQ(bench.Status(), 0x00);
    bench.WriteFmRegister(0x02, 0xff);
    bench.WriteFmRegister(0x04, 0x21);
    // The sequence's own reads take 36 us: timer 1 (one 80 us step) has not overflowed yet.
    EXPECT_EQ(bench.Status(), 0x00);
    bench.RunUntil(bench.Now() + 80 * pc::kNsPerUs);
    EXPECT_EQ(bench.Status(), 0xc0) << "timer 1 overflowed; timer 2 is masked";
    bench.WriteFmRegister(0x04, 0x60);
    EXPECT_EQ(bench.Status(), 0xc0) << "masking keeps a flag that is set";
    bench.WriteFmRegister(0x04, 0x80);
    EXPECT_EQ(bench.Status(), 0x00);
}

TEST(FmTimers, TimersOverflowAfterTheirStepsFromTheStartCount) {
    struct Case {
        uint8_t count_register;
        uint8_t count;
        uint8_t control;
        pc::TimeNs overflow_ns;
        uint8_t flags;
    };
    for (const Case c : {Case{0x02, 0xff, 0x21, 80 * pc::kNsPerUs, 0xc0},
                         Case{0x02, 0xfe, 0x21, 160 * pc::kNsPerUs, 0xc0},
                         Case{0x02, 0x00, 0x21, 256 * 80 * pc::kNsPerUs, 0xc0},
                         Case{0x03, 0xff, 0x42, 320 * pc::kNsPerUs, 0xa0},
                         Case{0x03, 0xfc, 0x42, 4 * 320 * pc::kNsPerUs, 0xa0}}) {
        SCOPED_TRACE(testing::Message()
                     << "register " << int{c.count_register} << " count " << int{c.count});
        FmBench bench;
        bench.Out8(0x388, c.count_register);
        bench.Out8(0x389, c.count);
        bench.Out8(0x388, 0x04);
        bench.Out8(0x389, c.control);
        const pc::TimeNs started_ns = bench.Now();
        EXPECT_EQ(bench.InAt(0x388, started_ns + c.overflow_ns - 1) & 0xe0, 0);
        EXPECT_EQ(bench.InAt(0x388, started_ns + c.overflow_ns + 1'000) & 0xe0, c.flags);
        // The timer reloads and runs on: after a flag reset the flag comes again one period on.
        bench.Out8(0x389, 0x80);
        EXPECT_EQ(bench.In8(0x388) & 0xe0, 0);
        EXPECT_EQ(bench.InAt(0x388, started_ns + 2 * c.overflow_ns + 1'000) & 0xe0, c.flags);
    }
}

TEST(FmTimers, MaskedOrStoppedTimersSetNoFlag) {
    FmBench bench;
    bench.Out8(0x388, 0x02);
    bench.Out8(0x389, 0xff);
    bench.Out8(0x388, 0x03);
    bench.Out8(0x389, 0xff);
    bench.Out8(0x388, 0x04);
    bench.Out8(0x389, 0x63);  // both started, both masked
    bench.RunUntil(bench.Now() + 2 * pc::kNsPerMs);
    EXPECT_EQ(bench.Status(), 0x00);
    bench.Out8(0x389, 0x23);  // timer 1 unmasked: its next overflow sets the flag, not the old ones
    EXPECT_EQ(bench.Status(), 0x00);
    bench.RunUntil(bench.Now() + 100 * pc::kNsPerUs);
    EXPECT_EQ(bench.Status(), 0xc0);
    bench.Out8(0x389, 0x80);
    bench.Out8(0x389, 0x00);  // both stopped, neither masked
    bench.RunUntil(bench.Now() + 2 * pc::kNsPerMs);
    EXPECT_EQ(bench.Status(), 0x00);
}

TEST(FmTimers, RegisterWritesAreStored) {
    FmBench bench;
    pc::FmTimers* fm = &bench.fm;
    for (const auto& [index, value] : {std::pair{0x08, 0x00}, std::pair{0x01, 0x20},
                                       std::pair{0xbd, 0xdf}, std::pair{0x20, 0x01}}) {
        bench.Out8(0x388, static_cast<uint8_t>(index));
        bench.Out8(0x389, static_cast<uint8_t>(value));
        EXPECT_EQ(fm->Register(static_cast<uint8_t>(index)), value);
    }
    // The card's mirror at 228h/229h reaches the same chip.
    bench.Out8(0x228, 0x08);
    bench.Out8(0x229, 0x40);
    EXPECT_EQ(fm->Register(0x08), 0x40);
}

}  // namespace
