// The FM chip's timers and status at 388h/389h.
#include <gtest/gtest.h>

#include "platform/pc/machine.h"
#include "platform/pc/sound/audio_out.h"
#include "platform/pc/sound/fm_timers.h"
#include "platform/pc/sound/pc_speaker.h"
#include "platform/pc/sound/sb_dsp.h"
#include "platform/pc/board/dma8237.h"
#include "platform/platform.h"
#include "tests/platform/sound/sound_test_support.h"

namespace {

using platform::In8;
using platform::Out8;

// The kit's register write: index, six status reads, value, thirty-five data port reads.
void WriteFmRegister(uint8_t index, uint8_t value) {
    Out8(0x388, index);
    for (int i = 0; i < 6; ++i) In8(0x388);
    Out8(0x389, value);
    for (int i = 0; i < 35; ++i) In8(0x389);
}

uint8_t Status() { return In8(0x388) & 0xe0; }

TEST(FmTimers, DetectionSequencePassesWithAWaitOfOneTimerStep) {
    pc::Machine machine;
    WriteFmRegister(0x01, 0x00);
    WriteFmRegister(0x04, 0x60);
    WriteFmRegister(0x04, 0x80);
    EXPECT_EQ(Status(), 0x00);
    WriteFmRegister(0x02, 0xff);
    WriteFmRegister(0x04, 0x21);
    // The sequence's own reads take 36 us: timer 1 (one 80 us step) has not overflowed yet.
    EXPECT_EQ(Status(), 0x00);
    machine.RunUntil(machine.Now() + 80 * pc::kNsPerUs);
    EXPECT_EQ(Status(), 0xc0) << "timer 1 overflowed; timer 2 is masked";
    WriteFmRegister(0x04, 0x60);
    EXPECT_EQ(Status(), 0xc0) << "masking keeps a flag that is set";
    WriteFmRegister(0x04, 0x80);
    EXPECT_EQ(Status(), 0x00);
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
        pc::Machine machine;
        Out8(0x388, c.count_register);
        Out8(0x389, c.count);
        Out8(0x388, 0x04);
        Out8(0x389, c.control);
        const pc::TimeNs started_ns = machine.Now();
        EXPECT_EQ(sound_test::InAt(machine, 0x388, started_ns + c.overflow_ns - 1) & 0xe0, 0);
        EXPECT_EQ(sound_test::InAt(machine, 0x388, started_ns + c.overflow_ns + 1'000) & 0xe0,
                  c.flags);
        // The timer reloads and runs on: after a flag reset the flag comes again one period on.
        Out8(0x389, 0x80);
        EXPECT_EQ(In8(0x388) & 0xe0, 0);
        EXPECT_EQ(sound_test::InAt(machine, 0x388, started_ns + 2 * c.overflow_ns + 1'000) & 0xe0,
                  c.flags);
    }
}

TEST(FmTimers, MaskedOrStoppedTimersSetNoFlag) {
    pc::Machine machine;
    Out8(0x388, 0x02);
    Out8(0x389, 0xff);
    Out8(0x388, 0x03);
    Out8(0x389, 0xff);
    Out8(0x388, 0x04);
    Out8(0x389, 0x63);  // both started, both masked
    machine.RunUntil(machine.Now() + 2 * pc::kNsPerMs);
    EXPECT_EQ(Status(), 0x00);
    Out8(0x389, 0x23);  // timer 1 unmasked: its next overflow sets the flag, not the old ones
    EXPECT_EQ(Status(), 0x00);
    machine.RunUntil(machine.Now() + 100 * pc::kNsPerUs);
    EXPECT_EQ(Status(), 0xc0);
    Out8(0x389, 0x80);
    Out8(0x389, 0x00);  // both stopped, neither masked
    machine.RunUntil(machine.Now() + 2 * pc::kNsPerMs);
    EXPECT_EQ(Status(), 0x00);
}

TEST(FmTimers, RegisterWritesAreStored) {
    pc::Machine machine;
    pc::FmTimers* fm = machine.Fm();
    ASSERT_NE(fm, nullptr);
    for (const auto& [index, value] : {std::pair{0x08, 0x00}, std::pair{0x01, 0x20},
                                       std::pair{0xbd, 0xdf}, std::pair{0x20, 0x01}}) {
        Out8(0x388, static_cast<uint8_t>(index));
        Out8(0x389, static_cast<uint8_t>(value));
        EXPECT_EQ(fm->Register(static_cast<uint8_t>(index)), value);
    }
    // The card's mirror at 228h/229h reaches the same chip.
    Out8(0x228, 0x08);
    Out8(0x229, 0x40);
    EXPECT_EQ(fm->Register(0x08), 0x40);
}

}  // namespace
