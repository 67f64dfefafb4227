/*
 * Runs a timer-driven sample player on an emulated PC and judges it by what reaches the bus: port
 * writes, vector table writes and interrupts in the machine's trace. Output goes either to a fake
 * DSP at 220h or to the PC speaker, chosen by SoundBlasterPresent before StartPlayer is called.
 * TimerTicks cuts the trace into one record per interrupt 8, and DacBytes reduces those records to
 * the byte each tick sent. The player's state is global, so it is reset for each test once a
 * machine exists. The last tests load sample files of critical sizes from a scratch directory into
 * the emulated heap.
 */
#include "kit/sound/timer_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>
#include <vector>

#include "kit/sound/sound_blaster.h"
#include "platform/pc/machine.h"
#include "tests/kit/sound/fake_dsp.h"
#include "tests/support/scratch.h"

namespace {

using kit_test::FakeDsp;
using pc::BusEvent;

constexpr pc::TimeNs kTickNs = 90'515;  // 108 / 1193180 s, rounded up

// The port writes of each timer interrupt in the trace, in order.
struct Tick {
    // Runs up to the next interrupt 8, so a port write made outside the handler after a tick is
    // filed under that tick too.
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // port, value
};

// Rebuilds the list from the whole trace on each call, so clearing the trace sets the tick count
// back to zero.
std::vector<Tick> TimerTicks(const pc::Machine& machine) {
    std::vector<Tick> ticks;
    for (const BusEvent& e : machine.Trace()) {
        if (e.kind == BusEvent::Kind::kInterrupt && e.address == 8) ticks.emplace_back();
        // Writes before the first interrupt 8 belong to no tick and are dropped; the empty check
        // also keeps back() valid.
        if (e.kind == BusEvent::Kind::kPortWrite && !ticks.empty())
            ticks.back().writes.emplace_back(e.address, e.value);
    }
    return ticks;
}

// What a tick of the DAC handler sent: the byte after command 10h, or nothing (-1). Every tick
// must end with its end of interrupt.
std::vector<int> DacBytes(const std::vector<Tick>& ticks) {
    std::vector<int> sent;
    for (const Tick& tick : ticks) {
        // The expectation does not end the function, so the next line must skip an empty record
        // before back() is used; such a tick adds no entry to the result.
        EXPECT_FALSE(tick.writes.empty());
        if (tick.writes.empty()) continue;
        EXPECT_EQ(tick.writes.back(), (std::pair<uint32_t, uint32_t>{0x20, 0x20}));
        std::vector<uint32_t> dsp;
        for (const auto& [port, value] : tick.writes) {
            if (port == 0x22c) dsp.push_back(value);
        }
        // Writes of 10h and 0Bh to 22Ch give 11. A command without its data byte gives -2, so a
        // dropped byte cannot pass for a silent tick.
        if (dsp.size() == 2 && dsp[0] == 0x10)
            sent.push_back(static_cast<int>(dsp[1]));
        else if (dsp.empty())
            sent.push_back(-1);
        else
            sent.push_back(-2);  // anything else is wrong
    }
    return sent;
}

// The block is as long as the list, but the length to play is given separately to PlaySample: the
// empty-sample test passes 0 and then 2 for a block of three bytes.
platform::FarPtr MakeSample(const std::vector<uint8_t>& bytes) {
    platform::FarPtr block = platform::HeapAllocate(static_cast<uint32_t>(bytes.size()));
    platform::WriteFar(block, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return block;
}

class TimerPlayerTest : public testing::Test {
protected:
    // The fake must hold its ports, and the base and the flag must be set, before StartPlayer,
    // which already writes to the DSP.
    void StartOnCard() {
        m_dsp.emplace(m_machine, 0x220, FakeDsp::Script{});
        kit::sound::SoundBlasterBase = 0x220;
        kit::sound::SoundBlasterPresent = true;
        kit::sound::StartPlayer();
    }
    void StartOnSpeaker() {
        kit::sound::SoundBlasterPresent = false;
        kit::sound::StartPlayer();
    }
    // Runs until the trace holds `ticks` more timer interrupts (the trace must be on).
    void RunTicks(int ticks) {
        // Counts from what the trace already holds, so calls without a Trace() between them add
        // up: 4 ticks and then 3 more leave 7 records.
        const size_t until = TimerTicks(m_machine).size() + static_cast<size_t>(ticks);
        // An eighth of a tick is 11314 ns, which keeps the run past the last wanted interrupt
        // short. The interrupts are counted in the trace, so with tracing off this loop would not
        // end.
        while (TimerTicks(m_machine).size() < until)
            m_machine.RunUntil(m_machine.Now() + kTickNs / 8);
    }
    // Leaves memory writes out; tests that check the vector table call EnableTrace with true as
    // the second argument instead.
    void Trace() {
        m_machine.ClearTrace();
        m_machine.EnableTrace(true, false);
    }

    // Declared before the fake DSP, which registers its ports with this machine: members are built
    // in order and destroyed in reverse, so the machine outlives the fake.
    pc::Machine m_machine{kit_test::NoCardConfig()};
    std::optional<FakeDsp> m_dsp;
    // As the last member, its constructor resets the player's globals after the machine is built
    // and before the test body runs.
    struct Reset {
        Reset() { kit::sound::ResetTimerPlayer(); }
    } m_reset;
};

// On the card the player switches the DSP's speaker on (D1h) before it points vector 8 at the
// DAC handler, with interrupts disabled around the vector.
TEST_F(TimerPlayerTest, StartOnTheCardSwitchesTheSpeakerOnBeforeTakingVector8) {
    m_dsp.emplace(m_machine, 0x220, FakeDsp::Script{});
    kit::sound::SoundBlasterBase = 0x220;
    kit::sound::SoundBlasterPresent = true;
    m_machine.ClearTrace();
    m_machine.EnableTrace(true, true);
    kit::sound::StartPlayer();
    const auto& trace = m_machine.Trace();
    const auto speaker_on = std::find_if(trace.begin(), trace.end(), [](const BusEvent& e) {
        return e.kind == BusEvent::Kind::kPortWrite && e.address == 0x22c && e.value == 0xd1;
    });
    // Vector 8 lies at 8 x 4 = 20h, offset word first and segment word at 22h; whichever is
    // written first marks the moment the vector changes.
    const auto vector_write = std::find_if(trace.begin(), trace.end(), [](const BusEvent& e) {
        return e.kind == BusEvent::Kind::kMemWrite && (e.address == 0x20 || e.address == 0x22);
    });
    ASSERT_NE(speaker_on, trace.end()) << "D1h is written to the DSP";
    ASSERT_NE(vector_write, trace.end());
    // The order is compared by position in the trace. A missing vector write would leave end()
    // here, beyond every real position, and the comparison would pass; the assertion above rules
    // that out.
    EXPECT_LT(speaker_on - trace.begin(), vector_write - trace.begin());
    // Relies on registering the same function again giving the same far address that the player
    // installed.
    const platform::FarPtr handler =
        platform::RegisterInterruptHandler(&kit::sound::DacTimerHandler);
    EXPECT_EQ(platform::PeekW(0, 0x20), handler.offset);
    EXPECT_EQ(platform::PeekW(0, 0x22), handler.segment);
}

TEST_F(TimerPlayerTest, DacLoopsWithOneSilentTickAfterTheLastByte) {
    StartOnCard();
    platform::FarPtr block = MakeSample({11, 22, 33});
    Trace();
    kit::sound::PlaySample(block, 3, 0);
    RunTicks(9);
    // One pass takes four ticks, three bytes and a silent one, so tick 9 opens the third pass and
    // LastSample is 11 again.
    EXPECT_EQ(DacBytes(TimerTicks(m_machine)),
              (std::vector<int>{11, 22, 33, -1, 11, 22, 33, -1, 11}));
    EXPECT_EQ(kit::sound::LastSample, 11);
}

TEST_F(TimerPlayerTest, StartPositionGoesFirstAndTheLoopRestartsAtZero) {
    StartOnCard();
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 20; ++i) bytes.push_back(static_cast<uint8_t>(100 + i));
    platform::FarPtr block = MakeSample(bytes);
    Trace();
    kit::sound::PlaySample(block, 20, 10);
    RunTicks(13);
    // Starting at index 10 leaves ten bytes, 110 to 119; after the silent tick the loop begins at
    // index 0 with 100, which makes 13 ticks with 101.
    EXPECT_EQ(DacBytes(TimerTicks(m_machine)),
              (std::vector<int>{110, 111, 112, 113, 114, 115, 116, 117, 118, 119, -1, 100, 101}));
}

// A sample of length 0 plays nothing, where its last index would wrap to 64 KB; a sample played
// after it plays as usual.
TEST_F(TimerPlayerTest, AnEmptySamplePlaysNothing) {
    StartOnCard();
    platform::FarPtr block = MakeSample({9, 8, 7});
    Trace();
    kit::sound::PlaySample(block, 0, 0);
    RunTicks(6);
    EXPECT_EQ(DacBytes(TimerTicks(m_machine)), (std::vector<int>{-1, -1, -1, -1, -1, -1}));
    // Length 2 makes index 1 the last, so the 7 in the block is not sent and the third tick is
    // silent.
    kit::sound::PlaySample(block, 2, 0);
    Trace();
    RunTicks(3);
    EXPECT_EQ(DacBytes(TimerTicks(m_machine)), (std::vector<int>{9, 8, -1}));
}

TEST_F(TimerPlayerTest, IdleUntilPlaySampleAndWhileBusy) {
    StartOnCard();
    platform::FarPtr block = MakeSample({1, 2, 3, 4, 5, 6, 7, 8});
    Trace();
    RunTicks(4);  // installed, not yet playing
    EXPECT_EQ(DacBytes(TimerTicks(m_machine)), (std::vector<int>{-1, -1, -1, -1}));
    kit::sound::PlaySample(block, 8, 0);
    RunTicks(3);
    // A busy player keeps its position: 1, 2 and 3 have gone out, the five busy ticks only end
    // their interrupt, and playback resumes with 4.
    kit::sound::PlayerBusy = 1;
    Trace();
    RunTicks(5);
    EXPECT_EQ(DacBytes(TimerTicks(m_machine)), (std::vector<int>{-1, -1, -1, -1, -1}));
    EXPECT_EQ(kit::sound::LastSample, 3);
    kit::sound::PlayerBusy = 0;
    Trace();
    RunTicks(2);
    EXPECT_EQ(DacBytes(TimerTicks(m_machine)), (std::vector<int>{4, 5}));
}

// 256 status reads take longer than a tick at 11 kHz, so the next tick comes at once: it sends
// the byte that the first one dropped.
TEST_F(TimerPlayerTest, ABusyDspDropsTheTicksByteAfter256ReadsAndTheNextTickRetriesIt) {
    StartOnCard();
    platform::FarPtr block = MakeSample({40, 50, 60});
    kit::sound::PlaySample(block, 3, 0);
    Trace();
    RunTicks(1);
    // The count applies after the next write to 22Ch, the command 10h of the coming tick, and 1000
    // is more than the handler's 256 reads. In the fake, a further write sets the count afresh,
    // here to 0, so the following tick's command wipes out the remainder and its data byte gets
    // through.
    m_dsp->BusyOnceAfterNextWrite(1000);
    Trace();
    RunTicks(2);
    const std::vector<Tick> ticks = TimerTicks(m_machine);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].writes,
              (std::vector<std::pair<uint32_t, uint32_t>>{{0x22c, 0x10}, {0x20, 0x20}}));
    int status_reads = 0;
    for (const BusEvent& e : m_machine.Trace()) {
        // The first interrupt after some status reads is the second tick, whose reads must not
        // count. The test on status_reads keeps the first tick's own interrupt from ending the
        // loop.
        if (e.kind == BusEvent::Kind::kInterrupt && status_reads > 0) break;
        if (e.kind == BusEvent::Kind::kPortRead && e.address == 0x22c) ++status_reads;
    }
    EXPECT_EQ(status_reads, 256);
    EXPECT_EQ(DacBytes({ticks[1]}), (std::vector<int>{50}));
    Trace();
    RunTicks(1);
    EXPECT_EQ(DacBytes(TimerTicks(m_machine)), (std::vector<int>{60}));
}

TEST_F(TimerPlayerTest, PlaysAt11048TicksASecond) {
    StartOnCard();
    Trace();
    m_machine.RunUntil(m_machine.Now() + pc::kNsPerSecond);
    // 1193180 / 108 = 11047.96 ticks a second.
    const size_t ticks = TimerTicks(m_machine).size();
    // The rate is not a whole number, so a window of one second holds 11047 or 11048 ticks
    // depending on where it begins.
    EXPECT_GE(ticks, 11047u);
    EXPECT_LE(ticks, 11048u);
}

TEST_F(TimerPlayerTest, SetSampleRateClampsAndProgramsChannel0InMode3) {
    StartOnCard();
    // A rate outside 4000 to 22000 is not moved to the nearer limit but gets the divisor of 11000:
    // 1193180 / 11000 = 108.47 gives 108. For 4000 the quotient 298.3 gives 298, or 12Ah, sent as
    // 2Ah and then 01h.
    const std::vector<std::pair<uint16_t, uint16_t>> cases = {
        {3999, 108}, {22001, 108}, {0, 108}, {11000, 108}, {4000, 298}, {22000, 54}};
    for (const auto& [rate, divisor] : cases) {
        kit::sound::PlayerBusy = 1;  // no ticks of the handler in the trace
        Trace();
        kit::sound::SetSampleRate(rate);
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        for (const BusEvent& e : m_machine.Trace()) {
            // Port 20h is left out because a tick still sends its end of interrupt while the
            // player is busy.
            if (e.kind == BusEvent::Kind::kPortWrite && e.address != 0x20)
                writes.emplace_back(e.address, e.value);
        }
        EXPECT_EQ(writes, (std::vector<std::pair<uint32_t, uint32_t>>{
                              {0x43, 0x36}, {0x40, divisor & 0xff}, {0x40, divisor >> 8}}))
            << rate;
    }
}

TEST_F(TimerPlayerTest, SpeakerCountsFollowTheRate) {
    StartOnSpeaker();
    // rate, counts for sample values 0, 128 and 255
    const std::vector<std::tuple<uint16_t, int, int, int>> cases = {
        {11000, 62, 31, 1}, {4000, 171, 84, 1}, {22000, 31, 16, 1}, {30000, 62, 31, 1}};
    for (const auto& [rate, at0, at128, at255] : cases) {
        kit::sound::SetSampleRate(rate);
        EXPECT_EQ(kit::sound::SpeakerCounts[0], at0) << rate;
        EXPECT_EQ(kit::sound::SpeakerCounts[128], at128) << rate;
        EXPECT_EQ(kit::sound::SpeakerCounts[255], at255) << rate;
        for (int i = 1; i < 256; ++i)
            EXPECT_LE(kit::sound::SpeakerCounts[i], kit::sound::SpeakerCounts[i - 1]);
    }
}

TEST(SpeakerCurve, HoldsTheResponseCurve) {
    // value, first and last sample value of its range
    std::vector<std::tuple<int, int, int>> ranges = {
        {64, 0, 9},     {63, 10, 21},   {62, 22, 31},   {61, 32, 40},   {60, 41, 50},
        {59, 51, 60},   {58, 61, 70},   {57, 71, 80},   {56, 81, 88},   {55, 89, 93},
        {54, 94, 97},   {53, 98, 101},  {52, 102, 104}, {51, 105, 106}, {50, 107, 108},
        {49, 109, 110}, {48, 111, 112}, {17, 143, 144}, {16, 145, 146}, {15, 147, 148},
        {14, 149, 150}, {13, 151, 153}, {12, 154, 157}, {11, 158, 161}, {10, 162, 166},
        {9, 167, 175},  {8, 176, 187},  {7, 188, 194},  {6, 195, 205},  {5, 206, 215},
        {4, 216, 225},  {3, 226, 235},  {2, 236, 244},  {1, 245, 255}};
    // Fills the gap between 112 and 143, where each curve value serves one sample value: 47 is at
    // 113 and 18 at 142.
    for (int v = 47; v >= 18; --v) ranges.emplace_back(v, 160 - v, 160 - v);
    int covered = 0;
    for (const auto& [value, first, last] : ranges) {
        for (int i = first; i <= last; ++i) {
            EXPECT_EQ(kit::sound::SpeakerCurve[i], value) << i;
            ++covered;
        }
    }
    // Every range has its own curve value, so an overlap would fail the comparison above; 256
    // checked entries therefore mean that no sample value is left out.
    EXPECT_EQ(covered, 256);
}

TEST_F(TimerPlayerTest, SpeakerPathSetsUpChannel2AndSendsAPulsePerTick) {
    Trace();
    StartOnSpeaker();
    std::vector<std::pair<uint32_t, uint32_t>> setup;
    for (const BusEvent& e : m_machine.Trace()) {
        if (e.kind == BusEvent::Kind::kPortWrite) setup.emplace_back(e.address, e.value);
    }
    // Guards the iterator range below. Writes after the seventh are allowed and not checked here.
    ASSERT_GE(setup.size(), 7u);
    EXPECT_EQ(setup[0].first, 0x61u);
    EXPECT_EQ(setup[0].second & 3, 3u);
    // The last control word, 90h, puts channel 2 in mode 0 with the low byte only, so each later
    // write to 42h is a complete count and a pulse count must fit in one byte.
    EXPECT_EQ(std::vector(setup.begin() + 1, setup.begin() + 7),
              (std::vector<std::pair<uint32_t, uint32_t>>{
                  {0x43, 0xb6}, {0x43, 0xb0}, {0x43, 0x34}, {0x42, 0}, {0x42, 0}, {0x43, 0x90}}));

    platform::FarPtr block = MakeSample({0, 128, 255});
    Trace();
    kit::sound::PlaySample(block, 3, 0);
    RunTicks(5);
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> ticks;
    for (const Tick& tick : TimerTicks(m_machine)) ticks.push_back(tick.writes);
    using W = std::vector<std::pair<uint32_t, uint32_t>>;
    // A sounding tick writes 0 and then the pulse count, taken from SpeakerCounts at the 11000
    // rate: 62, 31 and 1 for 0, 128 and 255. The silent tick after the last byte leaves port 42h
    // alone.
    EXPECT_EQ(ticks, (std::vector<W>{W{{0x42, 0}, {0x42, 62}, {0x20, 0x20}},
                                     W{{0x42, 0}, {0x42, 31}, {0x20, 0x20}},
                                     W{{0x42, 0}, {0x42, 1}, {0x20, 0x20}}, W{{0x20, 0x20}},
                                     W{{0x42, 0}, {0x42, 62}, {0x20, 0x20}}}));
    EXPECT_EQ(kit::sound::LastSample, 0);
}

// Vector 8 and the BIOS rate come back whole with either output; meanwhile the BIOS does not
// see its ticks.
TEST_F(TimerPlayerTest, StopPlayerRestoresTheTimerVectorAndTheBiosRate) {
    // Both rounds share one machine, so the speaker round also starts from what StopPlayer
    // restored in the card round.
    for (const bool card : {true, false}) {
        const platform::FarPtr bios_vector{platform::PeekW(0, 0x20), platform::PeekW(0, 0x22)};
        if (card)
            StartOnCard();
        else
            StartOnSpeaker();
        const platform::FarPtr installed{platform::PeekW(0, 0x20), platform::PeekW(0, 0x22)};
        EXPECT_NE(installed, bios_vector);
        const uint16_t ticks_before = platform::PeekW(0x40, 0x6c);
        m_machine.RunUntil(m_machine.Now() + pc::kNsPerSecond);
        EXPECT_EQ(platform::PeekW(0x40, 0x6c), ticks_before);

        kit::sound::PlayerBusy = 1;
        m_machine.ClearTrace();
        m_machine.EnableTrace(true, true);
        kit::sound::StopPlayer();
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        std::vector<std::pair<uint32_t, uint32_t>> vector_writes;  // the table, written directly
        for (const BusEvent& e : m_machine.Trace()) {
            if (e.kind == BusEvent::Kind::kPortWrite && e.address != 0x20)
                writes.emplace_back(e.address, e.value);
            if (e.kind == BusEvent::Kind::kMemWrite && e.address < 0x400)
                vector_writes.emplace_back(e.address, e.value);
        }
        // The interrupt table ends at 400h (256 vectors of 4 bytes). The exact list shows that
        // only vector 8 is written, each word once.
        EXPECT_EQ(vector_writes, (std::vector<std::pair<uint32_t, uint32_t>>{
                                     {0x20, bios_vector.offset}, {0x22, bios_vector.segment}}));
        // One write switches the output off and three set channel 0 back; ends of interrupt were
        // filtered out because ticks can still arrive during the call.
        ASSERT_EQ(writes.size(), 4u);
        if (card) {
            EXPECT_EQ(writes[0], (std::pair<uint32_t, uint32_t>{0x22c, 0xd3}));
        } else {
            EXPECT_EQ(writes[0].first, 0x61u);
            EXPECT_EQ(writes[0].second & 3, 0u);
        }
        // A divisor of 0 counts as 65536, which gives 1193180 / 65536 = 18.2 ticks a second, hence
        // the 18 or 19 expected below.
        EXPECT_EQ(std::vector(writes.begin() + 1, writes.end()),
                  (std::vector<std::pair<uint32_t, uint32_t>>{{0x43, 0x36}, {0x40, 0}, {0x40, 0}}));
        EXPECT_EQ((platform::FarPtr{platform::PeekW(0, 0x20), platform::PeekW(0, 0x22)}),
                  bios_vector);

        const uint16_t ticks_after = platform::PeekW(0x40, 0x6c);
        m_machine.RunUntil(m_machine.Now() + pc::kNsPerSecond);
        // The cast keeps the difference right when the word wraps: from FFF3h to 0005h is 18.
        const int advanced = static_cast<uint16_t>(platform::PeekW(0x40, 0x6c) - ticks_after);
        EXPECT_GE(advanced, 18);
        EXPECT_LE(advanced, 19);
        // Frees the fake's ports, so the speaker round runs with no DSP at 220h.
        m_dsp.reset();
    }
}

class SampleFileTest : public testing::Test {
protected:
    pc::MachineConfig Config() const {
        pc::MachineConfig config = kit_test::NoCardConfig();
        config.current_dir = m_dir.string();
        config.data_dir = m_dir.string();
        return config;
    }
    // Must stay before m_dir, whose initializer asks it for the path.
    test_support::ScratchDir m_scratch;
    std::filesystem::path m_dir = m_scratch.Path();
};

// The whole file goes into a block of its length; a file of the largest block or more gives
// its first 65520 bytes with result 0: never a length taken modulo 65536 (silence for 64 KB) and
// never a block the heap cannot give (runtime error 203 from 65521 to 65535 bytes).
TEST_F(SampleFileTest, LoadSampleReadsTheFileOrItsFirst65520BytesIntoABlockOfThatLength) {
    struct Case {
        uint32_t file_bytes;
        uint16_t loaded;
    };
    // The sizes sit on both sides of 65520 and 65536. Taken modulo 65536, the last three would be
    // 0, 1 and 3392.
    const Case cases[] = {{1000, 1000},   {65519, 65519}, {65520, 65520}, {65521, 65520},
                          {65535, 65520}, {65536, 65520}, {65537, 65520}, {200'000, 65520}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.file_bytes);
        // The i / 251 term makes bytes 256 apart differ, so data read from an offset wrong by 256
        // does not match.
        for (uint32_t i = 0; i < c.file_bytes; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded. The upper-case name is then opened in lower case.
        std::ofstream(m_dir / "LOOP.DGT", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        pc::Machine machine(Config());
        kit::sound::ResetTimerPlayer();
        const uint32_t free_before = platform::HeapFreeTotal();
        platform::FarPtr block;
        EXPECT_EQ(kit::sound::LoadSample(block, "loop.dgt"), 0) << c.file_bytes;
        EXPECT_EQ(kit::sound::LoadedSampleLength, c.loaded) << c.file_bytes;
        // Heap blocks are taken in units of 8 bytes.
        EXPECT_EQ(free_before - platform::HeapFreeTotal(), (c.loaded + 7u) / 8 * 8) << c.file_bytes;
        std::vector<uint8_t> loaded(c.loaded);
        platform::ReadFar(block, loaded.data(), c.loaded);
        // Compares only the loaded part; for the larger files the rest of bytes has no counterpart
        // in the block.
        EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), bytes.begin())) << c.file_bytes;
        EXPECT_EQ(kit::sound::FreeSample(block, kit::sound::LoadedSampleLength), 0);
        EXPECT_EQ(platform::HeapFreeTotal(), free_before) << c.file_bytes;
    }
}

TEST_F(SampleFileTest, AMissingFileGivesMinusOneAndNoLength) {
    pc::Machine machine(Config());
    kit::sound::ResetTimerPlayer();
    platform::FarPtr block;
    EXPECT_EQ(kit::sound::LoadSample(block, "NONE.DGT"), -1);
    EXPECT_EQ(kit::sound::LoadedSampleLength, 0);
    EXPECT_FALSE(platform::IoErrorPending());
    // After a failed load, FreeSample with the length 0 still returns 0, so the same clean-up call
    // works whether or not the load succeeded.
    EXPECT_EQ(kit::sound::FreeSample(block, kit::sound::LoadedSampleLength), 0);
}

}  // namespace
