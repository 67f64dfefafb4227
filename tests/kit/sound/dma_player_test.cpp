// The DMA sample player on the emulated card at 220h: the transfer's port writes in order, the
// block played from its first byte and restarted after its last, what StopDmaPlayback leaves,
// the DSP reset, a block at the end of its page, and the interrupt masks and vectors.
#include "kit/sound/dma_player.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "kit/sound/sound_blaster.h"
#include "platform/pc/board/dma8237.h"
#include "platform/pc/machine.h"
#include "platform/pc/sound/audio_out.h"
#include "platform/pc/sound/sb_dsp.h"
#include "platform/platform.h"
#include "tests/kit/sound/fake_dsp.h"

namespace {

using pc::BusEvent;
namespace snd = kit::sound;

constexpr pc::TimeNs kPeriodNs = 90 * pc::kNsPerUs;  // time constant A6h
constexpr uint32_t kLength = snd::DmaSampleLength;

using Write = std::pair<uint32_t, uint32_t>;  // port, value

std::vector<Write> PortWrites(const pc::Machine& machine) {
    std::vector<Write> writes;
    for (const BusEvent& e : machine.Trace()) {
        if (e.kind == BusEvent::Kind::kPortWrite) writes.emplace_back(e.address, e.value);
    }
    return writes;
}

// The transfer for a block at a physical address: channel 1 masked, flip-flop, mode 49h,
// address low and high, page, count A307h low and high, unmasked.
std::vector<Write> TransferWrites(uint16_t address, uint8_t page) {
    return {{0x0a, 0x05},         {0x0c, 0x00}, {0x0b, 0x49}, {0x02, address & 0xffu},
            {0x02, address >> 8}, {0x83, page}, {0x03, 0x07}, {0x03, 0xa3},
            {0x0a, 0x01}};
}

// A byte pattern that differs from its neighbours and across pages.
uint8_t Pattern(uint32_t linear) {
    return static_cast<uint8_t>(linear * 13 + (linear >> 8) * 5 + (linear >> 16) * 0x51);
}

class DmaPlayerTest : public testing::Test {
protected:
    DmaPlayerTest() {
        snd::ResetDmaPlayer();
        uint8_t* ram = m_machine.Memory().Raw();
        for (uint32_t a = 0x20000; a < 0x80000; ++a) ram[a] = Pattern(a);
    }
    void Trace() {
        m_machine.ClearTrace();
        m_machine.EnableTrace(true, false);
    }
    // The card at 220h answered and the block is set.
    void Prepare(platform::FarPtr block) {
        ASSERT_EQ(snd::ResetDsp(2), 1);
        snd::DmaSampleBuffer = block;
    }
    // The times at which a pass began: the write of 14h's last byte (A3h) to 22Ch.
    std::vector<pc::TimeNs> PassStarts() const {
        std::vector<pc::TimeNs> starts;
        std::vector<uint32_t> dsp;  // the bytes written to 22Ch so far
        for (const BusEvent& e : m_machine.Trace()) {
            if (e.kind != BusEvent::Kind::kPortWrite || e.address != 0x22c) continue;
            dsp.push_back(e.value);
            const size_t n = dsp.size();
            if (n >= 3 && dsp[n - 3] == 0x14 && dsp[n - 2] == 0x07 && dsp[n - 1] == 0xa3)
                starts.push_back(e.time_ns);
        }
        return starts;
    }
    uint8_t DacAt(pc::TimeNs at_ns) {
        m_machine.RunUntil(at_ns);
        m_machine.Audio().Flush();
        return m_machine.Dsp()->DacByte();
    }

    pc::Machine m_machine{pc::MachineConfig{}};
};

// The block's address and page for a few far addresses: the page is ((offset div 16) +
// segment) div 4096, the address the low 16 bits of segment x 16 + offset.
TEST_F(DmaPlayerTest, StartProgramsTheDspAndTheTransferInOrder) {
    struct Case {
        platform::FarPtr block;
        uint16_t address;
        uint8_t page;
    };
    const std::vector<Case> cases = {
        {platform::MakeFar(0x2f00, 0x1234), 0x0234, 0x3},
        {platform::MakeFar(0x2fff, 0x0020), 0x0010, 0x3},  // the offset carries into page 3
        {platform::MakeFar(0x4000, 0x0000), 0x0000, 0x4},
        {platform::MakeFar(0x359c, 0x0358), 0x5d18, 0x3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.block.segment << ":" << c.block.offset);
        Prepare(c.block);
        platform::Out8(0x21, 0x38);  // line 7 open before: Start must still leave it open
        Trace();
        snd::StartDmaPlayback();
        std::vector<Write> expected = {{0x22c, 0x40}, {0x22c, 0xa6}, {0x22c, 0xd1}};
        for (const Write& w : TransferWrites(c.address, c.page)) expected.push_back(w);
        expected.push_back({0x21, 0x38});  // EnableIrq(7): bit 7 cleared (it was clear)
        for (const uint32_t b : {0x14u, 0x07u, 0xa3u}) expected.push_back({0x22c, b});
        EXPECT_EQ(PortWrites(m_machine), expected);
        EXPECT_EQ(m_machine.ReadVector(0x0f),
                  platform::RegisterInterruptHandler(&snd::DmaBlockHandler));
        snd::StopDmaPlayback();
    }
}

// One pass is 41736 bytes in order, from the block's first; IRQ 7 then starts the block again
// from its first byte, with the DSP acknowledged first and the end of interrupt last.
TEST_F(DmaPlayerTest, PlaysTheBlockFromItsFirstByteAndRestartsItAfterItsLast) {
    const platform::FarPtr block = platform::MakeFar(0x2100, 0x0008);
    const uint32_t linear = platform::Linear(block);
    Prepare(block);
    Trace();
    snd::StartDmaPlayback();
    const pc::TimeNs first_ns = PassStarts().at(0);
    for (const uint32_t k : {0u, 1u, 2u, 20000u, kLength - 1}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(DacAt(first_ns + k * kPeriodNs + kPeriodNs / 2), Pattern(linear + k));
    }
    EXPECT_EQ(PassStarts().size(), 1u) << "no restart before the last byte has played";
    m_machine.ClearTrace();
    DacAt(first_ns + kLength * kPeriodNs + 100 * pc::kNsPerUs);
    ASSERT_EQ(PassStarts().size(), 1u) << "IRQ 7 restarted the block";
    const pc::TimeNs second_ns = PassStarts()[0];
    EXPECT_LT(second_ns - (first_ns + kLength * kPeriodNs), 50 * pc::kNsPerUs);

    std::vector<Write> handler;
    bool in_handler = false;
    for (const BusEvent& e : m_machine.Trace()) {
        if (e.kind == BusEvent::Kind::kInterrupt) in_handler = e.address == 0x0f;
        if (!in_handler) continue;
        if (e.kind == BusEvent::Kind::kPortRead && e.address == 0x22e)
            handler.push_back({0x22e, 0});
        if (e.kind == BusEvent::Kind::kPortWrite) handler.emplace_back(e.address, e.value);
        if (e.kind == BusEvent::Kind::kPortWrite && e.address == 0x20) in_handler = false;
    }
    std::vector<Write> expected = {{0x22e, 0}};
    const auto address = static_cast<uint16_t>(linear & 0xffff);
    for (const Write& w : TransferWrites(address, 0x2)) expected.push_back(w);
    for (const uint32_t b : {0x14u, 0x07u, 0xa3u}) expected.push_back({0x22c, b});
    expected.push_back({0x20, 0x20});
    EXPECT_EQ(handler, expected);

    for (const uint32_t k : {0u, 1u, kLength - 1}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(DacAt(second_ns + k * kPeriodNs + kPeriodNs / 2), Pattern(linear + k));
    }
    DacAt(second_ns + kLength * kPeriodNs + 100 * pc::kNsPerUs);
    EXPECT_EQ(PassStarts().size(), 2u) << "and again, until stopped";
}

// The last byte of a block whose low 16 bits are 23800 is at offset 65535 of its page: the
// whole pass plays from that page, and the address counter wraps only after it.
TEST_F(DmaPlayerTest, ABlockAt23800PlaysWithoutAPageWrap) {
    const platform::FarPtr block = platform::MakeFar(0x3000, 23800);
    const uint32_t linear = platform::Linear(block);
    ASSERT_EQ(linear + kLength - 1, 0x3ffffu);
    Prepare(block);
    Trace();
    snd::StartDmaPlayback();
    const pc::TimeNs start_ns = PassStarts().at(0);
    int wrong = 0;
    for (uint32_t k = 0; k < kLength; k += 97) {
        wrong += DacAt(start_ns + k * kPeriodNs + kPeriodNs / 2) != Pattern(linear + k);
    }
    EXPECT_EQ(wrong, 0);
    for (const uint32_t k : {kLength - 2, kLength - 1}) {
        EXPECT_EQ(DacAt(start_ns + k * kPeriodNs + kPeriodNs / 2), Pattern(linear + k)) << k;
    }
    EXPECT_NE(Pattern(0x30000), Pattern(0x40000)) << "a wrap would be heard";
    EXPECT_EQ(m_machine.Dma().CurrentAddress(1), 0x0000) << "wrapped after the last byte";
}

// Stop: D0h, IRQ 7 masked, the old vector back, D3h; nothing plays or interrupts afterwards.
TEST_F(DmaPlayerTest, StopHandsIrq7BackMaskedWithItsOldVector) {
    const platform::FarPtr before = m_machine.ReadVector(0x0f);
    Prepare(platform::MakeFar(0x2200, 0));
    platform::Out8(0x21, 0x38);  // bit 7 clear before playback
    snd::StartDmaPlayback();
    m_machine.RunUntil(m_machine.Now() + 5 * pc::kNsPerSecond);  // past the first restart
    Trace();
    snd::StopDmaPlayback();
    const std::vector<Write> writes = PortWrites(m_machine);
    const std::vector<Write> expected = {{0x22c, 0xd0}, {0x21, 0xb8}, {0x22c, 0xd3}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(m_machine.ReadVector(0x0f), before);
    EXPECT_EQ(snd::SavedIrqVector, before);
    EXPECT_EQ(platform::In8(0x21) & 0x80, 0x80);
    EXPECT_FALSE(m_machine.Dsp()->SpeakerEnabled());
    Trace();
    m_machine.RunUntil(m_machine.Now() + 5 * pc::kNsPerSecond);
    for (const BusEvent& e : m_machine.Trace())
        EXPECT_FALSE(e.kind == BusEvent::Kind::kInterrupt && e.address == 0x0f);
}

TEST_F(DmaPlayerTest, ResetDspAnswersOnlyWhereADspIs) {
    Trace();
    EXPECT_EQ(snd::ResetDsp(1), 0) << "nothing at 210h: the data port reads FFh";
    EXPECT_EQ(snd::SoundBlasterBase, 0x210);
    EXPECT_EQ(snd::ResetDsp(6), 0);
    EXPECT_EQ(snd::SoundBlasterBase, 0x260);
    // At 220h: 1, a 30 ms wait, 0, a 30 ms wait, then one read of each status and data port.
    Trace();
    EXPECT_EQ(snd::ResetDsp(2), 1);
    EXPECT_EQ(snd::SoundBlasterBase, 0x220);
    std::vector<BusEvent> accesses;
    for (const BusEvent& e : m_machine.Trace()) {
        if (e.address >= 0x220 && e.address <= 0x22f) accesses.push_back(e);
    }
    ASSERT_EQ(accesses.size(), 4u);
    EXPECT_EQ(accesses[0].address, 0x226u);
    EXPECT_EQ(accesses[0].value, 1u);
    EXPECT_EQ(accesses[1].address, 0x226u);
    EXPECT_EQ(accesses[1].value, 0u);
    EXPECT_EQ(accesses[2].address, 0x22eu);
    EXPECT_EQ(accesses[3].address, 0x22au);
    EXPECT_EQ(accesses[3].value, 0xaau);
    EXPECT_GE(accesses[1].time_ns - accesses[0].time_ns, 30 * pc::kNsPerMs);
    EXPECT_GE(accesses[2].time_ns - accesses[1].time_ns, 30 * pc::kNsPerMs);
}

// One read each and no polling: a DSP whose status shows no byte yet, or whose byte is not
// AAh, does not answer.
TEST(DmaPlayerReset, NeedsTheStatusBitAndAAhAtTheFirstReads) {
    struct Case {
        kit_test::FakeDsp::Script script;
        uint8_t answer;
    };
    const std::vector<Case> cases = {
        {{1, 1, 0xaa, 0}, 1},
        {{1, 2, 0xaa, 0}, 0},  // the status bit only at the second read
        {{1, 1, 0xab, 0}, 0},
        {{2, 1, 0xaa, 0}, 0},  // answers only from the second reset on
    };
    for (const Case& c : cases) {
        pc::Machine machine(kit_test::NoCardConfig());
        kit_test::FakeDsp dsp(machine, 0x240, c.script);
        EXPECT_EQ(snd::ResetDsp(4), c.answer);
        EXPECT_EQ(dsp.Resets(), 1);
    }
}

TEST_F(DmaPlayerTest, EnableAndDisableIrqBelowAndAbove8) {
    struct Case {
        uint16_t irq;
        uint8_t master_before, slave_before;
        std::vector<Write> enable_writes;
        std::vector<Write> disable_writes;
    };
    const std::vector<Case> cases = {
        {3, 0xff, 0xff, {{0x21, 0xf7}}, {{0x21, 0xff}}},
        {7, 0x3c, 0x00, {{0x21, 0x3c}}, {{0x21, 0xbc}}},
        // Above 8: the slave's bit, then the cascade line 2 of the master is opened; disabling
        // sets only the slave's bit.
        {10, 0xfc, 0xff, {{0xa1, 0xfb}, {0x21, 0xf8}}, {{0xa1, 0xff}}},
        {15, 0x00, 0xff, {{0xa1, 0x7f}, {0x21, 0x00}}, {{0xa1, 0xff}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.irq);
        platform::Out8(0x21, c.master_before);
        platform::Out8(0xa1, c.slave_before);
        Trace();
        snd::EnableIrq(c.irq);
        EXPECT_EQ(PortWrites(m_machine), c.enable_writes);
        Trace();
        snd::DisableIrq(c.irq);
        EXPECT_EQ(PortWrites(m_machine), c.disable_writes);
    }
}

TEST_F(DmaPlayerTest, SwapIrqVectorUsesVectors08hTo0FhAnd70hTo77h) {
    const platform::FarPtr handler = platform::MakeFar(0x1234, 0x5678);
    for (const auto& [irq, vector] : std::vector<std::pair<uint16_t, uint8_t>>{
             {0, 0x08}, {5, 0x0d}, {7, 0x0f}, {8, 0x70}, {12, 0x74}, {15, 0x77}}) {
        SCOPED_TRACE(irq);
        const platform::FarPtr old = m_machine.ReadVector(vector);
        EXPECT_EQ(snd::SwapIrqVector(irq, handler), old);
        EXPECT_EQ(m_machine.ReadVector(vector), handler);
        EXPECT_EQ(snd::SwapIrqVector(irq, old), handler);
    }
}

}  // namespace
