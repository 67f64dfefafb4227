// Single-cycle DMA output: the DMA controller's channel 1 feeding the DSP, the block's end on
// IRQ 7, the page wrap, halting, and the speaker switch during DMA.
#include <gtest/gtest.h>

#include "platform/pc/board/dma8237.h"
#include "platform/pc/machine.h"
#include "platform/pc/sound/audio_out.h"
#include "platform/pc/sound/fm_timers.h"
#include "platform/pc/sound/pc_speaker.h"
#include "platform/pc/sound/sb_dsp.h"
#include "platform/platform.h"
#include "tests/platform/sound/sound_test_support.h"

namespace {

using platform::In8;
using platform::Out8;
using sound_test::Irq7Times;
using sound_test::WriteDsp;

constexpr uint32_t kBlockLinear = 0x25000;
// The block runs from 25000h to 2F307h, inside page 2, so the long test never meets the page wrap.
constexpr uint16_t kBlockBytes = 41736;
constexpr pc::TimeNs kPeriodA6Ns = 90 * pc::kNsPerUs;  // 1 000 000 / (256 - 166) Hz

// Each test programs DMA channel 1 with a start address and a length less one, starts a
// single-cycle output with StartOutput, then runs the machine to chosen times and looks at three
// witnesses: the byte in the DAC, the controller's remaining count, and the recorded IRQ 7 times.
// Most checks fall half a period into a byte, so that small port costs cannot move them over a
// byte boundary.
class SbDma : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sound_test::ResetDsp());
        sound_test::InstallIrq7Recorder();
        uint8_t* ram = machine.Memory().Raw();
        // Pages 2 and 3 are both filled, so a transfer that ran on past the end of page 2 would
        // fetch known bytes that differ from the wrapped ones.
        for (uint32_t i = 0; i < 0x20000; ++i) ram[0x20000 + i] = Pattern(0x20000 + i);
    }
    // The page term keeps equal offsets in different pages apart: 20000h gives 6Ah and 30000h
    // gives 9Fh.
    static uint8_t Pattern(uint32_t linear) {
        return static_cast<uint8_t>(linear * 7 + (linear >> 8) + (linear >> 16) * 0x35);
    }
    // Time constant, speaker on, then 14h with length - 1; returns when output starts.
    pc::TimeNs StartOutput(uint8_t time_constant, uint16_t length_minus_1, bool speaker = true) {
        WriteDsp(0x40);
        WriteDsp(time_constant);
        WriteDsp(speaker ? 0xd1 : 0xd3);
        WriteDsp(0x14);
        WriteDsp(static_cast<uint8_t>(length_minus_1));
        WriteDsp(static_cast<uint8_t>(length_minus_1 >> 8));
        // The last length byte starts the transfer, so the time is taken right after it and byte k
        // is expected from here plus k periods.
        return machine.Now();
    }
    // The machine only runs forward, so successive calls need rising times.
    uint8_t DacAt(pc::TimeNs at_ns) {
        machine.RunUntil(at_ns);
        machine.Audio().Flush();
        return machine.Dsp()->DacByte();
    }
    uint16_t DmaCount() {
        // Any write to 0Ch resets the controller's byte flip-flop; without it the first read of
        // port 03h could return the high byte. The value read is the bytes left less one, so a
        // finished block reads FFFFh.
        Out8(0x0c, 0);
        const uint8_t low = In8(0x03);
        return static_cast<uint16_t>(low | In8(0x03) << 8);
    }

    // Declared before the machine, which holds a pointer to it: members are destroyed in reverse
    // order, so the capture outlives its user.
    sound_test::AudioCapture audio;
    pc::Machine machine{{}, &audio};
};

TEST_F(SbDma, BlockOf41736BytesAtA6EndsInIrq7AfterItsLastByte) {
    sound_test::ProgramDmaChannel1(kBlockLinear, kBlockBytes - 1);
    const pc::TimeNs start_ns = StartOutput(0xa6, kBlockBytes - 1);
    const pc::TimeNs end_ns = start_ns + kBlockBytes * kPeriodA6Ns;  // 3.75624 s

    // Byte k plays from start + k periods on.
    for (const uint32_t k : {0u, 1u, 1000u, 41735u}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(DacAt(start_ns + k * kPeriodA6Ns + kPeriodA6Ns / 2), Pattern(kBlockLinear + k));
    }
    // The last byte, 41735, is half played here; the interrupt is due only when its period ends.
    EXPECT_TRUE(Irq7Times().empty());
    machine.RunUntil(end_ns + 100 * pc::kNsPerUs);
    ASSERT_EQ(Irq7Times().size(), 1u);
    // The handler runs after the interrupt's entry.
    EXPECT_GE(Irq7Times()[0], end_ns);
    EXPECT_LE(Irq7Times()[0], end_ns + pc::Costs::kInterruptEntryNs);

    // The controller moved exactly the block: count past zero, address after the last byte,
    // terminal count in the status, channel masked.
    EXPECT_EQ(DmaCount(), 0xffff);
    // 5000h + A308h = F308h: the address register holds the offset in the page, without the page
    // number.
    EXPECT_EQ(machine.Dma().CurrentAddress(1), (kBlockLinear + kBlockBytes) & 0xffff);
    // Bit 1 is channel 1's terminal count. The first read clears it, so the order of these two
    // checks matters.
    EXPECT_EQ(In8(0x08) & 0x02, 0x02);
    EXPECT_EQ(In8(0x08) & 0x02, 0) << "reading the status clears the terminal count";
    EXPECT_TRUE(machine.Dma().Masked(1));
    EXPECT_FALSE(machine.Dsp()->DmaActive());
    machine.RunUntil(machine.Now() + 10 * pc::kNsPerMs);
    EXPECT_EQ(Irq7Times().size(), 1u) << "single-cycle: one interrupt";
}

TEST_F(SbDma, CountRegisterFollowsTheBytesPlayed) {
    sound_test::ProgramDmaChannel1(kBlockLinear, 999);
    const pc::TimeNs start_ns = StartOutput(0xa6, 999);
    machine.RunUntil(start_ns + 100 * kPeriodA6Ns + kPeriodA6Ns / 2);
    // Bytes 0..100 have gone: the count went from 999 down by 101.
    EXPECT_EQ(DmaCount(), 999 - 101);
}

TEST_F(SbDma, AddressWrapsInsideItsPage) {
    const uint32_t linear = 0x2fff0;  // 16 bytes before the end of page 2
    sound_test::ProgramDmaChannel1(linear, 31);
    const pc::TimeNs start_ns = StartOutput(0xa6, 31);
    // Bytes 14 and 15 are the last of page 2; 16 and 17 must come from 20000h and 20001h, since
    // the page register does not count up.
    for (uint32_t k = 14; k < 18; ++k) {
        SCOPED_TRACE(k);
        const uint32_t expected = k < 16 ? linear + k : 0x20000 + (k - 16);
        if (k >= 16) {
            ASSERT_NE(Pattern(expected), Pattern(linear + k)) << "the pages must look different";
        }
        EXPECT_EQ(DacAt(start_ns + k * kPeriodA6Ns + kPeriodA6Ns / 2), Pattern(expected));
    }
    machine.RunUntil(start_ns + 33 * kPeriodA6Ns);
    EXPECT_EQ(Irq7Times().size(), 1u);
}

TEST_F(SbDma, HaltStopsTheTransferAndItsInterrupt) {
    sound_test::ProgramDmaChannel1(kBlockLinear, 199);
    const pc::TimeNs start_ns = StartOutput(0xa6, 199);
    machine.RunUntil(start_ns + 50 * kPeriodA6Ns + kPeriodA6Ns / 2);
    WriteDsp(0xd0);
    const uint16_t count = DmaCount();
    // Bytes 0 to 50 have gone, 51 in all, so the count reads 148 and 149 bytes are left.
    EXPECT_EQ(count, 199 - 51);
    machine.RunUntil(start_ns + 400 * kPeriodA6Ns);
    EXPECT_EQ(DmaCount(), count) << "no byte moves while halted";
    EXPECT_TRUE(Irq7Times().empty());
    // D4h continues where it stopped: the 149 bytes left take their time, then IRQ 7.
    WriteDsp(0xd4);
    const pc::TimeNs continued_ns = machine.Now();
    machine.RunUntil(continued_ns + 149 * kPeriodA6Ns + 10 * pc::kNsPerUs);
    ASSERT_EQ(Irq7Times().size(), 1u);
    // The time spent halted does not count: the rest needs 149 whole periods from the D4h write.
    EXPECT_GE(Irq7Times()[0], continued_ns + 149 * kPeriodA6Ns);
}

TEST_F(SbDma, MaskedChannelStallsTheDspUntilUnmasked) {
    sound_test::ProgramDmaChannel1(kBlockLinear, 99);
    Out8(0x0a, 0x05);  // mask channel 1 again
    const pc::TimeNs start_ns = StartOutput(0xa6, 99);
    machine.RunUntil(start_ns + 300 * kPeriodA6Ns);
    EXPECT_TRUE(Irq7Times().empty());
    // The DSP has been started, but without a grant from the controller no byte moves, so the
    // count keeps its programmed value.
    EXPECT_EQ(DmaCount(), 99);
    Out8(0x0a, 0x01);
    const pc::TimeNs unmasked_ns = machine.Now();
    machine.RunUntil(unmasked_ns + 101 * kPeriodA6Ns);
    ASSERT_EQ(Irq7Times().size(), 1u);
    // All 100 bytes still take their periods after the unmasking; the stalled time has not used up
    // any of them.
    EXPECT_GE(Irq7Times()[0], unmasked_ns + 100 * kPeriodA6Ns);
}

TEST_F(SbDma, SpeakerOffMutesDmaOutputButTheBlockStillInterrupts) {
    sound_test::ProgramDmaChannel1(kBlockLinear, 2999);
    const pc::TimeNs start_ns = StartOutput(0xa6, 2999, /*speaker=*/false);
    machine.RunUntil(start_ns + 3000 * kPeriodA6Ns + 10 * pc::kNsPerUs);
    machine.Audio().Flush();
    EXPECT_EQ(Irq7Times().size(), 1u);
    // Without this check the loop below would pass on an empty capture.
    ASSERT_FALSE(audio.Samples().empty());
    for (const int16_t sample : audio.Samples()) ASSERT_EQ(sample, 0);
}

TEST_F(SbDma, ResetStopsTheTransfer) {
    sound_test::ProgramDmaChannel1(kBlockLinear, 999);
    const pc::TimeNs start_ns = StartOutput(0xa6, 999);
    machine.RunUntil(start_ns + 10 * kPeriodA6Ns);
    ASSERT_TRUE(sound_test::ResetDsp());
    // Twice the length of the 1000-byte block, so an interrupt from a transfer that survived the
    // reset would have come by now.
    machine.RunUntil(start_ns + 2000 * kPeriodA6Ns);
    EXPECT_TRUE(Irq7Times().empty());
    EXPECT_FALSE(machine.Dsp()->DmaActive());
}

}  // namespace
