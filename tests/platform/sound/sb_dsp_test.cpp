// The Sound Blaster DSP through its ports: reset, status timing, commands, direct output, and a
// machine without the card.
#include "platform/pc/sound/sb_dsp.h"

#include <gtest/gtest.h>

#include "platform/pc/board/dma8237.h"
#include "platform/pc/machine.h"
#include "platform/pc/sound/audio_out.h"
#include "platform/pc/sound/fm_timers.h"
#include "platform/pc/sound/pc_speaker.h"
#include "platform/platform.h"
#include "tests/platform/sound/sound_test_support.h"

namespace {

using platform::In8;
using platform::Out8;
using sound_test::InAt;
using sound_test::ResetDsp;
using sound_test::WriteDsp;

// Bit 7 has opposite senses in the two status ports: set at 22Eh it means a byte waits at 22Ah,
// set at 22Ch it means the DSP cannot take a byte yet.
constexpr uint16_t kReset = 0x226;
constexpr uint16_t kReadData = 0x22a;
constexpr uint16_t kWrite = 0x22c;
constexpr uint16_t kReadStatus = 0x22e;

TEST(SbDsp, ResetAnswersAaTwentyMicrosecondsAfterTheZero) {
    pc::Machine machine;
    Out8(kReset, 1);
    Out8(kReset, 0);
    // The time is taken after the write returns, so the write's own cost is not counted. The two
    // reads a nanosecond apart, at 19,999 and 20,000 ns, pin the moment exactly.
    const pc::TimeNs zero_ns = machine.Now();
    EXPECT_EQ(InAt(machine, kReadStatus, zero_ns + 20 * pc::kNsPerUs - 1) & 0x80, 0);
    EXPECT_EQ(InAt(machine, kReadStatus, zero_ns + 20 * pc::kNsPerUs) & 0x80, 0x80);
    EXPECT_EQ(In8(kReadData), 0xaa);
    EXPECT_EQ(In8(kReadStatus) & 0x80, 0) << "nothing more waits";

    // The detection's loop (at most 80 status reads, a microsecond each) sees the answer with the
    // read that ends at or after the answer's moment.
    Out8(kReset, 1);
    Out8(kReset, 0);
    const pc::TimeNs start_ns = machine.Now();
    // Counts the reads made, including the one in the loop's first test, so 80 means the limit was
    // reached.
    int reads = 1;
    while (!(In8(kReadStatus) & 0x80) && reads < 80) ++reads;
    EXPECT_LT(reads, 80);
    EXPECT_GE(machine.Now() - start_ns, 20 * pc::kNsPerUs);
    EXPECT_LE(machine.Now() - start_ns, 21 * pc::kNsPerUs);
    EXPECT_EQ(In8(kReadData), 0xaa);
}

TEST(SbDsp, NoAnswerWhileResetIsHeldOrWithoutTheOne) {
    pc::Machine machine;
    Out8(kReset, 0);  // a 0 without a 1 first is no reset
    // Five times the answer's delay, so a clear bit 7 means no answer at all rather than an early
    // look.
    machine.RunUntil(machine.Now() + 100 * pc::kNsPerUs);
    EXPECT_EQ(In8(kReadStatus) & 0x80, 0);
    Out8(kReset, 1);
    machine.RunUntil(machine.Now() + 100 * pc::kNsPerUs);
    EXPECT_EQ(In8(kReadStatus) & 0x80, 0);
    Out8(kReset, 0);
    machine.RunUntil(machine.Now() + 100 * pc::kNsPerUs);
    EXPECT_EQ(In8(kReadStatus) & 0x80, 0x80);
}

TEST(SbDsp, WriteBufferIsBusyForOneAndAHalfMicrosecondsAfterEachByte) {
    pc::Machine machine;
    ASSERT_TRUE(ResetDsp());
    EXPECT_EQ(In8(kWrite) & 0x80, 0);
    struct Case {
        pc::TimeNs after_ns;
        uint8_t status;
    };
    for (const Case c : {Case{1'000, 0x80}, Case{1'499, 0x80}, Case{1'500, 0x00}}) {
        SCOPED_TRACE(c.after_ns);
        // A command with a parameter would take the next round's byte as its argument.
        Out8(kWrite, 0xd1);  // speaker on, a one-byte command
        const pc::TimeNs written_ns = machine.Now();
        EXPECT_EQ(InAt(machine, kWrite, written_ns + c.after_ns) & 0x80, c.status);
    }
}

TEST(SbDsp, AnswersVersionTwoOneAndSpeakerStatus) {
    pc::Machine machine;
    ASSERT_TRUE(ResetDsp());
    WriteDsp(0xe1);
    ASSERT_EQ(In8(kReadStatus) & 0x80, 0x80);
    EXPECT_EQ(In8(kReadData), 2);
    EXPECT_EQ(In8(kReadData), 1);
    EXPECT_EQ(In8(kReadStatus) & 0x80, 0);

    WriteDsp(0xd8);
    EXPECT_EQ(In8(kReadData), 0x00) << "the speaker is off after a reset";
    WriteDsp(0xd1);
    WriteDsp(0xd8);
    EXPECT_EQ(In8(kReadData), 0xff);
    // ResetDsp consumes the AAh, so the next byte read answers D8h.
    ASSERT_TRUE(ResetDsp());
    WriteDsp(0xd8);
    EXPECT_EQ(In8(kReadData), 0x00) << "a reset turns the speaker off";
}

// The mixer's output some milliseconds after a level change holds exactly that level.
int16_t SettledOutput(pc::Machine& machine, sound_test::AudioCapture& audio) {
    // At 48 kHz, 3 ms gives about 144 samples after the change. Flush has to come before the
    // capture is read, or its last sample could predate the change.
    machine.RunUntil(machine.Now() + 3 * pc::kNsPerMs);
    machine.Audio().Flush();
    return audio.Samples().back();
}

TEST(SbDsp, DirectOutputLevelsAndTheSpeakerSwitch) {
    // Declared before the machine, which holds a pointer to it, so that it is destroyed after the
    // machine.
    sound_test::AudioCapture audio;
    pc::Machine machine({}, &audio);
    ASSERT_TRUE(ResetDsp());
    // A reset leaves the speaker off, and every level below would then come out as 0.
    WriteDsp(0xd1);
    struct Case {
        uint8_t byte;
        int16_t level;
    };
    // The level is (byte - 128) * 256: FFh gives 127 * 256 = 32512, and 40h gives -64 * 256 =
    // -16384.
    for (const Case c : {Case{0x80, 0}, Case{0xff, 32512}, Case{0x00, -32768}, Case{0x40, -16384},
                         Case{0xc0, 16384}}) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        WriteDsp(0x10);
        WriteDsp(c.byte);
        EXPECT_EQ(machine.Dsp()->DacByte(), c.byte);
        EXPECT_EQ(SettledOutput(machine, audio), c.level);
    }
    // DSP 2.01: speaker off mutes direct output as well.
    WriteDsp(0xd3);
    EXPECT_EQ(SettledOutput(machine, audio), 0);
    // The DAC still holds C0h from the last case. Ending at 32512 rather than 16384 after D1h
    // shows that the byte written while muted was taken.
    WriteDsp(0x10);
    WriteDsp(0xff);
    EXPECT_EQ(SettledOutput(machine, audio), 0);
    WriteDsp(0xd1);
    EXPECT_EQ(SettledOutput(machine, audio), 32512) << "the DAC held its byte while muted";
}

TEST(SbDsp, WithoutTheCardDspAndFmPortsReadFf) {
    pc::MachineConfig config;
    config.sound_blaster = false;
    pc::Machine machine(config);
    EXPECT_EQ(machine.Dsp(), nullptr);
    Out8(kReset, 1);
    Out8(kReset, 0);
    machine.RunUntil(machine.Now() + 100 * pc::kNsPerUs);
    for (const uint16_t port :
         {kReadData, kWrite, kReadStatus, uint16_t{0x388}, uint16_t{0x389}, uint16_t{0x228}}) {
        EXPECT_EQ(In8(port), 0xff) << std::hex << port;
    }
    // FFh has bit 7 set, so the status port alone looks ready; the data byte, FFh instead of AAh,
    // is what makes the reset fail.
    EXPECT_FALSE(ResetDsp());
    // The main board's DMA controller and port 61h are still there.
    Out8(0x0c, 0);
    Out8(0x02, 0x34);
    Out8(0x02, 0x12);
    // Port 02h passes the low byte, then the high one; writing 0Ch makes the next access the low
    // byte.
    Out8(0x0c, 0);
    EXPECT_EQ(In8(0x02), 0x34);
    EXPECT_EQ(In8(0x02), 0x12);
    Out8(0x61, 0x03);
    // Only the two written control bits are compared, since bit 5 follows timer channel 2's
    // output.
    EXPECT_EQ(In8(0x61) & 0x03, 0x03);
}

}  // namespace
