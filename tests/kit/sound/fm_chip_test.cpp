// The FM chip routines: the register write's reads, the timer test on the emulated chip (card
// present and absent) and on a scripted status port, and the sound kernel's start-up.
#include "kit/sound/fm_chip.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "kit/sound/sound_blaster.h"
#include "platform/pc/machine.h"
#include "platform/pc/sound/fm_timers.h"
#include "tests/kit/sound/fake_dsp.h"

namespace {

using Kind = pc::BusEvent::Kind;

bool IsFmPort(const pc::BusEvent& e) {
    return (e.kind == Kind::kPortRead || e.kind == Kind::kPortWrite) &&
           (e.address == 0x388 || e.address == 0x389);
}

// The register writes in a trace: the value written to 389h after each index written to 388h.
std::vector<std::pair<uint8_t, uint8_t>> RegisterWrites(const std::vector<pc::BusEvent>& trace) {
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    int index = -1;
    for (const pc::BusEvent& e : trace) {
        if (e.kind != Kind::kPortWrite) continue;
        if (e.address == 0x388) index = static_cast<int>(e.value);
        if (e.address == 0x389 && index >= 0) {
            writes.emplace_back(static_cast<uint8_t>(index), static_cast<uint8_t>(e.value));
        }
    }
    return writes;
}

const std::vector<std::pair<uint8_t, uint8_t>> kDetection = {
    {0x01, 0x00}, {0x04, 0x60}, {0x04, 0x80}, {0x02, 0xff},
    {0x04, 0x21}, {0x04, 0x60}, {0x04, 0x80}};
const std::vector<std::pair<uint8_t, uint8_t>> kStartUpValues = {
    {0x08, 0x00}, {0x01, 0x20}, {0xbd, 0xdf}};

std::vector<std::pair<uint8_t, uint8_t>> Joined(std::vector<std::pair<uint8_t, uint8_t>> a,
                                                const std::vector<std::pair<uint8_t, uint8_t>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

pc::MachineConfig CardConfig(bool present) {
    pc::MachineConfig config;
    config.sound_blaster = present;
    config.clock_seconds = 0;
    return config;
}

TEST(WriteFmRegister, SixStatusReadsAfterTheIndexAndThirtyFiveDataReadsAfterTheValue) {
    for (const bool card : {true, false}) {
        SCOPED_TRACE(card ? "card present" : "no card");
        pc::Machine machine(CardConfig(card));
        machine.EnableTrace(true, false);
        kit::sound::WriteFmRegister(0xbd, 0xdf);
        kit::sound::WriteFmRegister(0x08, 0x00);
        std::vector<pc::BusEvent> expected;
        for (const auto& [index, value] : {std::pair{0xbd, 0xdf}, std::pair{0x08, 0x00}}) {
            expected.push_back({0, Kind::kPortWrite, 8, 0x388, static_cast<uint32_t>(index)});
            for (int i = 0; i < 6; ++i) expected.push_back({0, Kind::kPortRead, 8, 0x388, 0});
            expected.push_back({0, Kind::kPortWrite, 8, 0x389, static_cast<uint32_t>(value)});
            for (int i = 0; i < 35; ++i) expected.push_back({0, Kind::kPortRead, 8, 0x389, 0});
        }
        // Without the card the reads find nothing behind the ports and the timer's interrupt
        // may come in between; only the FM ports' traffic counts.
        std::vector<pc::BusEvent> fm;
        for (const pc::BusEvent& e : machine.Trace())
            if (IsFmPort(e)) fm.push_back(e);
        ASSERT_EQ(fm.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const pc::BusEvent& e = fm[i];
            EXPECT_EQ(e.kind, expected[i].kind) << i;
            EXPECT_EQ(e.address, expected[i].address) << i;
            if (e.kind == Kind::kPortWrite) {
                EXPECT_EQ(e.value, expected[i].value) << i;
            }
        }
    }
}

// On the emulated chip the test passes: timer 1 has overflowed when the second status is read,
// at least one 80-microsecond step after the write that started it; and the start-up values are
// loaded. Without the card nothing answers (every read FFh) and only the test's writes happen.
TEST(InitSoundKernel, FindsTheEmulatedChipAndLoadsItsStartUpValues) {
    pc::Machine machine(CardConfig(true));
    kit::sound::SoundBlasterPresent = false;
    machine.EnableTrace(true, false);
    kit::sound::InitSoundKernel();
    EXPECT_TRUE(kit::sound::SoundBlasterPresent);
    EXPECT_EQ(kit::sound::SoundBlasterBase, 0x220);

    std::vector<pc::BusEvent> fm;
    for (const pc::BusEvent& e : machine.Trace())
        if (IsFmPort(e)) fm.push_back(e);
    EXPECT_EQ(RegisterWrites(fm), Joined(kDetection, kStartUpValues));

    // The two status reads are the reads of 388h that follow the 35 data reads of a write.
    std::vector<pc::BusEvent> status_reads;
    pc::TimeNs timer_started_ns = -1;
    for (size_t i = 0; i < fm.size(); ++i) {
        if (fm[i].kind == Kind::kPortWrite && fm[i].address == 0x389 && fm[i].value == 0x21)
            timer_started_ns = fm[i].time_ns;
        if (i > 0 && fm[i].kind == Kind::kPortRead && fm[i].address == 0x388 &&
            fm[i - 1].kind == Kind::kPortRead && fm[i - 1].address == 0x389) {
            status_reads.push_back(fm[i]);
        }
    }
    ASSERT_EQ(status_reads.size(), 2u);
    EXPECT_EQ(status_reads[0].value, 0x00u);
    EXPECT_EQ(status_reads[1].value, 0xc0u);
    ASSERT_GE(timer_started_ns, 0);
    EXPECT_GE(status_reads[1].time_ns - timer_started_ns, 80 * pc::kNsPerUs);

    const pc::FmTimers* chip = machine.Fm();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->Register(0x08), 0x00);
    EXPECT_EQ(chip->Register(0x01), 0x20);
    EXPECT_EQ(chip->Register(0xbd), 0xdf);
}

TEST(InitSoundKernel, WithoutTheCardRunsTheTestOnlyAndFindsNothing) {
    pc::Machine machine(CardConfig(false));
    kit::sound::SoundBlasterPresent = true;
    machine.EnableTrace(true, false);
    const pc::TimeNs start_ns = machine.Now();
    kit::sound::InitSoundKernel();
    // The reads of the empty ports are delays of a microsecond each, as on the bus: the whole
    // test takes its reads and its 1 ms wait, not seconds.
    EXPECT_LT(machine.Now() - start_ns, 2 * pc::kNsPerMs);
    EXPECT_FALSE(kit::sound::SoundBlasterPresent);
    std::vector<pc::BusEvent> fm;
    for (const pc::BusEvent& e : machine.Trace()) {
        if (!IsFmPort(e)) continue;
        fm.push_back(e);
        if (e.kind == Kind::kPortRead) {
            EXPECT_EQ(e.value, 0xffu);
        }
    }
    EXPECT_EQ(RegisterWrites(fm), kDetection);
    EXPECT_EQ(kit::sound::DetectFmChip(), 0);
}

// A status port whose answer is scripted: `first` until timer 1 is started (04h = 21h), then
// `second`. It records the register writes.
class FakeFmStatus : public pc::PortHandler {
public:
    FakeFmStatus(pc::Machine& machine, uint8_t first, uint8_t second)
        : m_first(first), m_second(second), m_range(machine.Ports().Register(0x388, 0x389, this)) {}
    uint8_t ReadPort(uint16_t port) override {
        if (port == 0x389) return 0xff;
        return m_started ? m_second : m_first;
    }
    void WritePort(uint16_t port, uint8_t value) override {
        if (port == 0x388) {
            m_index = value;
            return;
        }
        m_writes.emplace_back(m_index, value);
        if (m_index == 0x04 && value == 0x21) m_started = true;
    }
    const std::vector<std::pair<uint8_t, uint8_t>>& Writes() const { return m_writes; }

private:
    uint8_t m_first;
    uint8_t m_second;
    pc::PortRange m_range;
    uint8_t m_index = 0;
    bool m_started = false;
    std::vector<std::pair<uint8_t, uint8_t>> m_writes;
};

struct StatusCase {
    const char* name;
    uint8_t first;
    uint8_t second;
    uint8_t detected;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class DetectFmChipTest : public testing::TestWithParam<StatusCase> {};

TEST_P(DetectFmChipTest, PassesOnlyOnNoFlagsThenTimerOneOverflowed) {
    const StatusCase& c = GetParam();
    pc::Machine machine(kit_test::NoCardConfig());
    FakeFmStatus chip(machine, c.first, c.second);
    EXPECT_EQ(kit::sound::DetectFmChip(), c.detected);
    EXPECT_EQ(chip.Writes(), kDetection);

    // The start-up routine loads the three values exactly when the test passes.
    pc::Machine again(kit_test::NoCardConfig());
    FakeFmStatus chip_again(again, c.first, c.second);
    kit::sound::InitSoundKernel();
    EXPECT_EQ(chip_again.Writes(), c.detected ? Joined(kDetection, kStartUpValues) : kDetection);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, DetectFmChipTest,
    testing::Values(StatusCase{"ChipAnswers", 0x00, 0xc0, 1},
                    StatusCase{"LowBitsOfBothStatusesIgnored", 0x1f, 0xdf, 1},
                    StatusCase{"LowBitsOfTheSecondIgnored", 0x00, 0xc6, 1},
                    StatusCase{"NoOverflowYet", 0x00, 0x00, 0},
                    StatusCase{"NoOverflowLowBitsSet", 0x1f, 0x1f, 0},
                    StatusCase{"TimerTwoInsteadOfOne", 0x00, 0xa0, 0},
                    StatusCase{"BothTimers", 0x00, 0xe0, 0},
                    StatusCase{"TimerOneFlagWithoutTheInterruptBit", 0x00, 0x40, 0},
                    StatusCase{"FlagsSetBeforeTheStart", 0x80, 0xc0, 0},
                    StatusCase{"NothingAtThePorts", 0xff, 0xff, 0}),
    [](const testing::TestParamInfo<StatusCase>& param) { return param.param.name; });

}  // namespace
