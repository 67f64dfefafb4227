/*
 * Runs the card scan and the DSP write routine against a scripted DSP, on a machine whose emulated
 * card is switched off. Each scan case places a card or none, then compares the result and the
 * base left behind, the resets the fake counted and the reset pulses in the port trace. The write
 * test sends two speaker commands and counts the status reads before the second. The base is a
 * global, so that test sets it itself.
 */
#include "kit/sound/sound_blaster.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "platform/pc/machine.h"
#include "tests/kit/sound/fake_dsp.h"

namespace {

using kit_test::FakeDsp;

struct DetectCase {
    const char* name;
    std::optional<uint16_t> card_base;
    FakeDsp::Script script;
    bool found;
    uint16_t base_after;
    int resets_at_card;  // reset attempts the card saw
};

// The case's name stands for it in test listings.
void PrintTo(const DetectCase& c, std::ostream* out) { *out << c.name; }

class DetectSoundBlasterTest : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectSoundBlasterTest, ScansTheBasesWithTwentyAttemptsEach) {
    const DetectCase& c = GetParam();
    pc::Machine machine(kit_test::NoCardConfig());
    std::optional<FakeDsp> dsp;
    if (c.card_base) dsp.emplace(machine, *c.card_base, c.script);
    machine.EnableTrace(true, false);

    EXPECT_EQ(kit::sound::DetectSoundBlaster(), c.found);
    EXPECT_EQ(kit::sound::SoundBlasterBase, c.base_after);
    if (dsp) {
        EXPECT_EQ(dsp->Resets(), c.resets_at_card);
    }

    // Every base before the card (or every base, without one) got exactly 20 reset pulses.
    const uint16_t last_empty = c.found ? static_cast<uint16_t>(c.base_after - 0x10) : 0x260;
    // Found at 240h, the check covers 210h to 230h; found at 210h, last_empty is 200h and the loop
    // does not run.
    for (uint16_t base = 0x210; base <= last_empty; base += 0x10) {
        // A card that failed its attempts lies inside the range; its resets were compared above.
        if (c.card_base && base == *c.card_base) continue;
        int pulses = 0;
        for (const pc::BusEvent& e : machine.Trace()) {
            if (e.kind == pc::BusEvent::Kind::kPortWrite && e.address == base + 6u && e.value == 1)
                ++pulses;
        }
        EXPECT_EQ(pulses, 20) << std::hex << base;
    }
}

// Script values are the answering reset, status read, data byte and busy reads: {3, 1, 0xaa, 0}
// ignores two resets and answers the third.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectSoundBlasterTest,
    testing::Values(
        DetectCase{"CardAt220FoundAfterTwentyAttemptsAt210", 0x220, {}, true, 0x220, 1},
        DetectCase{"AnswerOnTheThirdResetIsFound", 0x240, {3, 1, 0xaa, 0}, true, 0x240, 3},
        DetectCase{"StatusBitOnThe80thReadCounts", 0x210, {1, 80, 0xaa, 0}, true, 0x210, 1},
        DetectCase{"StatusBitOnThe81stReadDoesNot", 0x210, {1, 81, 0xaa, 0}, false, 0x270, 20},
        DetectCase{"DataOtherThanAAIsAFailedAttempt", 0x230, {1, 1, 0xab, 0}, false, 0x270, 20},
        DetectCase{"NoCardLeaves270", std::nullopt, {}, false, 0x270, 0},
        DetectCase{"CardAt270IsBeyondTheScan", 0x270, {}, false, 0x270, 0}),
    [](const testing::TestParamInfo<DetectCase>& param) { return param.param.name; });

TEST(WriteDsp, WaitsForTheWriteBufferThenWritesOnce) {
    pc::Machine machine(kit_test::NoCardConfig());
    FakeDsp dsp(machine, 0x220, {});
    kit::sound::SoundBlasterBase = 0x220;
    // The fake loads its busy count when a byte is written, so this delays the byte after the next
    // one.
    dsp.SetBusyReads(5);
    kit::sound::SpeakerOn();  // the first byte finds the buffer free
    machine.EnableTrace(true, false);
    kit::sound::SpeakerOff();  // this one waits out five busy reads
    ASSERT_EQ(dsp.Written(), (std::vector<uint8_t>{0xd1, 0xd3}));
    int status_reads = 0;
    for (const pc::BusEvent& e : machine.Trace()) {
        if (e.kind == pc::BusEvent::Kind::kPortRead && e.address == 0x22c) ++status_reads;
        // Checking the count at the moment of the write proves the order, which a total after the
        // loop would not.
        if (e.kind == pc::BusEvent::Kind::kPortWrite) {
            EXPECT_EQ(e.address, 0x22cu);
            EXPECT_EQ(status_reads, 6);  // five busy, one free, then the write
        }
    }
}

}  // namespace
