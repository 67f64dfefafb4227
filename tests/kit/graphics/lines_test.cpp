// Spans and lines: the Map Mask values and stores they make, the pixels those stores cover, and
// the retrace count of WaitRetraces.
#include "kit/graphics/lines.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "kit/graphics/mode_y.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"
#include "tests/kit/graphics/line_reference.h"
#include "tests/kit/graphics/vga_trace.h"

namespace {

using kit_test::MapMaskDecoder;
using kit_test::Pixel;
using kit_test::Store;

// The pixels (x, y) that a list of stores reaches: the mask's planes at the store's offset.
std::set<Pixel> PixelsOf(const std::vector<Store>& stores) {
    std::set<Pixel> pixels;
    for (const Store& s : stores) {
        for (int plane = 0; plane < 4; ++plane) {
            if (s.map_mask & (1 << plane))
                pixels.insert({s.offset % 90 * 4 + plane, s.offset / 90});
        }
    }
    return pixels;
}

std::set<Pixel> Row(int x1, int x2, int y) {
    std::set<Pixel> pixels;
    for (int x = x1; x <= x2; ++x) pixels.insert({x, y});
    return pixels;
}

class LinesTest : public ::testing::Test {
protected:
    LinesTest() { kit::graphics::SetModeY(); }

    MapMaskDecoder Traced(const std::function<void()>& operation) {
        m_machine.ClearTrace();
        m_machine.EnableTrace(true, true);
        operation();
        m_machine.EnableTrace(false, false);
        return MapMaskDecoder(m_machine.Trace());
    }

    MapMaskDecoder Line(int x1, int y1, int x2, int y2, uint8_t colour = 15) {
        return Traced([&] {
            kit::graphics::DrawLine(static_cast<int16_t>(x1), static_cast<int16_t>(y1),
                                    static_cast<int16_t>(x2), static_cast<int16_t>(y2), colour);
        });
    }

    pc::Machine m_machine;
};

TEST_F(LinesTest, SpansStoreEdgesAndAFullMiddle) {
    struct Case {
        int x1, x2, y;
        std::vector<Store> stores;  // in the order they are made
        std::vector<uint8_t> masks;
    };
    std::vector<Store> whole_row = {{0x0f, 90, 9}};
    for (uint16_t b = 1; b <= 88; ++b)
        whole_row.push_back({0x0f, static_cast<uint16_t>(90 + b), 9});
    whole_row.push_back({0x0f, 179, 9});
    const Case cases[] = {
        {5, 6, 0, {{0x06, 1, 9}}, {0x06}},                      // both ends in one byte
        {3, 4, 0, {{0x08, 0, 9}, {0x01, 1, 9}}, {0x08, 0x01}},  // neighbouring bytes, no fill
        {7, 7, 2, {{0x08, 181, 9}}, {0x08}},                    // one pixel
        {2, 13, 0, {{0x0c, 0, 9}, {0x0f, 1, 9}, {0x0f, 2, 9}, {0x03, 3, 9}}, {0x0c, 0x0f, 0x03}},
        {0, 359, 1, whole_row, {0x0f, 0x0f, 0x0f}},  // 90 bytes: edge, 88, edge
    };
    for (const Case& c : cases) {
        const auto d = Traced([&] {
            kit::graphics::DrawHorizontalSpan(static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y),
                                              static_cast<int16_t>(c.x2), 9);
        });
        EXPECT_EQ(d.stores, c.stores) << c.x1 << ".." << c.x2;
        EXPECT_EQ(d.mask_writes, c.masks) << c.x1 << ".." << c.x2;
        EXPECT_EQ(PixelsOf(d.stores), Row(c.x1, c.x2, c.y)) << c.x1 << ".." << c.x2;
    }
}

TEST_F(LinesTest, VerticalLineStoresOncePerRowUnderOneMask) {
    const auto d = Traced([] { kit::graphics::DrawVerticalLine(6, 2, 10, 4); });
    EXPECT_EQ(d.mask_writes, std::vector<uint8_t>{0x04});
    ASSERT_EQ(d.stores.size(), 9u);
    for (size_t i = 0; i < d.stores.size(); ++i) {
        EXPECT_EQ(d.stores[i], (Store{0x04, static_cast<uint16_t>((2 + i) * 90 + 1), 4}));
    }
    const auto one = Traced([] { kit::graphics::DrawVerticalLine(6, 5, 5, 4); });
    EXPECT_EQ(PixelsOf(one.stores), (std::set<Pixel>{{6, 5}}));
}

TEST_F(LinesTest, ShallowLineStoresEachRunOfABytesPixelsOnce) {
    const std::set<Pixel> expected = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2},
                                      {6, 2}, {7, 2}, {8, 2}, {9, 3}, {10, 3}};
    const std::vector<uint8_t> masks = {0x03, 0x0c, 0x01, 0x0e, 0x01, 0x06};
    for (const bool reversed : {false, true}) {
        const auto d = reversed ? Line(10, 3, 0, 0) : Line(0, 0, 10, 3);
        EXPECT_EQ(d.mask_writes, masks) << "reversed " << reversed;
        EXPECT_EQ(d.stores.size(), 6u);
        EXPECT_EQ(PixelsOf(d.stores), expected);
    }
}

TEST_F(LinesTest, ClimbingDiagonalIsTheSameInBothDirections) {
    const auto down = Line(10, 0, 0, 10);
    const auto up = Line(0, 10, 10, 0);
    std::set<Pixel> expected;
    for (int i = 0; i <= 10; ++i) expected.insert({i, 10 - i});
    EXPECT_EQ(PixelsOf(down.stores), expected);
    EXPECT_EQ(down.stores, up.stores);
    // Drawn from the left end point, (0, 10), upwards.
    ASSERT_FALSE(down.stores.empty());
    EXPECT_EQ(down.stores.front(), (Store{0x01, 900, 15}));
}

TEST_F(LinesTest, VerticalLineEitherWayTakesOneMaskWrite) {
    const auto d = Line(3, 10, 3, 2);
    EXPECT_EQ(d.mask_writes, std::vector<uint8_t>{0x08});
    EXPECT_EQ(PixelsOf(d.stores), kit_test::ReferenceLine(3, 2, 3, 10));
    EXPECT_EQ(d.stores.size(), 9u);
    EXPECT_EQ(d.stores.front().offset, 2 * 90);
    const auto point = Line(17, 40, 17, 40);
    EXPECT_EQ(point.stores, (std::vector<Store>{{0x02, 40 * 90 + 4, 15}}));
}

TEST_F(LinesTest, HorizontalLineIsTheSpan) {
    const auto line = Line(13, 7, 2, 7, 9);
    const auto span = Traced([] { kit::graphics::DrawHorizontalSpan(2, 7, 13, 9); });
    EXPECT_EQ(line.stores, span.stores);
    EXPECT_EQ(line.mask_writes, span.mask_writes);
}

// Lines of every slope and direction against the line rule: the pixels, the same stores from
// either end, one store per pixel for steep lines and one per row-and-byte run for shallow ones.
TEST_F(LinesTest, LinesOfEverySlopeFollowTheLineRule) {
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {0, 0, 10, 3},      {5, 5, 6, 100},     {100, 50, 20, 49},    {33, 200, 34, 10},
        {1, 1, 358, 478},   {200, 10, 199, 11}, {7, 7, 12, 12},       {150, 150, 170, 130},
        {80, 94, 279, 378}, {279, 80, 80, 378}, {0, 479, 359, 0},     {42, 60, 45, 61},
        {3, 3, 4, 20},      {10, 20, 13, 14},   {120, 300, 121, 299},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        const auto forward = Line(c.x1, c.y1, c.x2, c.y2);
        const auto backward = Line(c.x2, c.y2, c.x1, c.y1);
        const auto expected = kit_test::ReferenceLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(PixelsOf(forward.stores), expected);
        EXPECT_EQ(forward.stores, backward.stores);
        EXPECT_EQ(forward.mask_writes.size(), forward.stores.size());
        const bool steep = std::abs(c.y2 - c.y1) > std::abs(c.x2 - c.x1);
        std::set<std::pair<int, int>> runs;  // (row, byte) pairs the pixels fall in
        for (const auto& [x, y] : expected) runs.insert({y, x / 4});
        EXPECT_EQ(forward.stores.size(), steep ? expected.size() : runs.size());
    }
}

TEST_F(LinesTest, WaitRetracesCountsStartsOfRetrace) {
    const pc::TimeNs before_ns = m_machine.Now();
    const auto none = Traced([] { kit::graphics::WaitRetraces(0); });
    EXPECT_EQ(m_machine.Now(), before_ns);
    EXPECT_TRUE(none.mask_writes.empty());
    EXPECT_TRUE(m_machine.Trace().empty());

    const uint64_t retraces = m_machine.RetraceCount();
    kit::graphics::WaitRetraces(140);
    EXPECT_EQ(m_machine.RetraceCount(), retraces + 140);
    EXPECT_TRUE(platform::In8(0x3da) & 0x08);
}

}  // namespace
