// Palette and fades: the DAC traffic of each operation, and what the fade writes step by step.
#include "kit/graphics/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/platform.h"
#include "tests/kit/graphics/vga_trace.h"

namespace {

using kit_test::Kind;
using kit_test::PortWrite;
using kit_test::Timeless;

// One DAC entry as the trace shows it written: an index write, then three data bytes.
struct EntryWrite {
    int index;
    std::array<uint8_t, 3> rgb;
    int retraces_before;  // retrace starts seen on 3DAh since the previous entry write
};

// The DAC writes of a trace, with the number of retrace starts that the 3DAh reads saw before
// each one. Fails the test when data bytes do not come in threes after an index.
std::vector<EntryWrite> DacWrites(const std::vector<pc::BusEvent>& trace) {
    std::vector<EntryWrite> out;
    // -1 stands for no index waiting. It is put back after each full triple, so data that leaned
    // on the DAC's own index advance would fail the check below.
    int pending_index = -1;
    std::vector<uint8_t> data;
    int retraces = 0;
    // Starting as if inside a retrace keeps a trace that begins in the middle of one from counting
    // it; a start needs a read with bit 3 clear and then one with it set.
    bool in_retrace = true;
    for (const auto& e : trace) {
        if (e.kind == Kind::kPortRead && e.address == 0x3da) {
            const bool now = (e.value & 0x08) != 0;
            if (now && !in_retrace) ++retraces;
            in_retrace = now;
        } else if (e.kind == Kind::kPortWrite && e.address == 0x3c8) {
            EXPECT_TRUE(data.empty());
            pending_index = static_cast<int>(e.value);
        } else if (e.kind == Kind::kPortWrite && e.address == 0x3c9) {
            data.push_back(static_cast<uint8_t>(e.value));
            if (data.size() == 3) {
                // EXPECT rather than ASSERT, because the fatal form returns without a value and so
                // compiles only in void functions.
                EXPECT_GE(pending_index, 0) << "data without an index";
                out.push_back({pending_index, {data[0], data[1], data[2]}, retraces});
                pending_index = -1;
                data.clear();
                // The count starts over with each entry, so only the first entry after a wait
                // carries the retraces of that wait.
                retraces = 0;
            }
        }
    }
    EXPECT_TRUE(data.empty());
    return out;
}

class PaletteTest : public ::testing::Test {
protected:
    std::vector<pc::BusEvent> Traced(const std::function<void()>& operation) {
        m_machine.ClearTrace();
        // Only port traffic matters to these tests, so the second switch stays off, unlike in the
        // mode-Y fixture, which also looks at window stores.
        m_machine.EnableTrace(true, false);
        operation();
        m_machine.EnableTrace(false, false);
        return m_machine.Trace();
    }

    pc::Machine m_machine;
};

TEST_F(PaletteTest, SetColorWritesIndexThenRedGreenBlue) {
    const auto events =
        kit_test::VgaPortEvents(Traced([] { kit::graphics::SetColor(245, 0, 28, 37); }));
    // Reads of 3DAh would be in this list too, so exactly four events also show that the call does
    // not poll for a retrace.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(Timeless(events[0]), PortWrite(0x3c8, 245));
    EXPECT_EQ(Timeless(events[1]), PortWrite(0x3c9, 0));
    EXPECT_EQ(Timeless(events[2]), PortWrite(0x3c9, 28));
    EXPECT_EQ(Timeless(events[3]), PortWrite(0x3c9, 37));
}

TEST_F(PaletteTest, ReadPaletteReads768BytesFromEntryZero) {
    kit::graphics::PaletteBlock block{};
    const auto events = kit_test::VgaPortEvents(Traced([&] { kit::graphics::ReadPalette(block); }));
    // One write of the read index plus 256 x 3 data reads; the DAC advances by itself after every
    // third read.
    ASSERT_EQ(events.size(), 769u);
    EXPECT_EQ(Timeless(events[0]), PortWrite(0x3c7, 0));
    for (size_t i = 1; i < events.size(); ++i) {
        ASSERT_EQ(events[i].kind, Kind::kPortRead);
        ASSERT_EQ(events[i].address, 0x3c9u);
        ASSERT_EQ(block[i - 1], events[i].value);
    }
}

TEST_F(PaletteTest, SetPaletteBlockRewritesTheIndexForEveryEntryAndWraps) {
    const uint8_t source[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Three entries from 254 on run past the last one: 254, 255, then 0 as the index wraps in 8
    // bits.
    const auto writes = DacWrites(Traced([&] { kit::graphics::SetPaletteBlock(source, 254, 3); }));
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].index, 254);
    EXPECT_EQ(writes[1].index, 255);
    EXPECT_EQ(writes[2].index, 0);
    EXPECT_EQ(writes[0].rgb, (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(writes[2].rgb, (std::array<uint8_t, 3>{7, 8, 9}));
}

TEST_F(PaletteTest, FadeOutDarkensByOneUnitPerStepTwoRetracesApart) {
    kit::graphics::PaletteBlock palette{};
    // The remainder keeps every component in the DAC's 6-bit range, 0 to 63, and spreads the
    // starting values over all of it.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7 % 64);
    palette[21] = 63;  // entry 7 = (63, 0, 32)
    palette[22] = 0;
    palette[23] = 32;
    const kit::graphics::PaletteBlock original = palette;
    const uint64_t retraces = m_machine.RetraceCount();
    const auto writes = DacWrites(Traced([&] { kit::graphics::FadeOut(palette, 1, 255); }));

    // 64 steps of two retraces each.
    EXPECT_EQ(m_machine.RetraceCount(), retraces + 128);
    EXPECT_EQ(palette, original);
    ASSERT_EQ(writes.size(), 64u * 255);
    for (int step = 0; step < 64; ++step) {
        // Entries 1 to 255 in order, after two retrace starts; entry 0 is never written.
        for (int k = 0; k < 255; ++k) {
            const EntryWrite& w = writes[static_cast<size_t>(step * 255 + k)];
            ASSERT_EQ(w.index, k + 1);
            // The wait comes before the first entry of a step; the other 254 follow without a
            // retrace start between them.
            ASSERT_EQ(w.retraces_before, k == 0 ? 2 : 0) << "step " << step;
            for (int c = 0; c < 3; ++c) {
                const int start = original[static_cast<size_t>(3 * (k + 1) + c)];
                // The loop counts steps from 0 but the first one already darkens: 63 is written as
                // 62 at step 0, reaches 0 at step 62 and stays there at step 63.
                ASSERT_EQ(w.rgb[c], std::max(0, start - step - 1)) << "step " << step;
            }
        }
    }
    // Steps count from 1 here, and entry 7 is the seventh write of a step, at position 6:
    // entry7(32) is writes[31 * 255 + 6].
    auto entry7 = [&](int step) { return writes[static_cast<size_t>((step - 1) * 255 + 6)].rgb; };
    EXPECT_EQ(entry7(1), (std::array<uint8_t, 3>{62, 0, 31}));
    EXPECT_EQ(entry7(32), (std::array<uint8_t, 3>{31, 0, 0}));
    EXPECT_EQ(entry7(64), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(PaletteTest, FadeOutOfABlackPaletteStillTakesAllItsSteps) {
    const kit::graphics::PaletteBlock black{};
    const uint64_t retraces = m_machine.RetraceCount();
    const auto writes = DacWrites(Traced([&] { kit::graphics::FadeOut(black, 1, 255); }));
    // There is no early exit when nothing is left to darken, so a fade takes the same time for any
    // palette.
    EXPECT_EQ(m_machine.RetraceCount(), retraces + 128);
    ASSERT_EQ(writes.size(), 64u * 255);
    for (const EntryWrite& w : writes) ASSERT_EQ(w.rgb, (std::array<uint8_t, 3>{0, 0, 0}));
}

}  // namespace
