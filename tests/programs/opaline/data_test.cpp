// Opaline's built-in data as the build made it: the banner columns against their font and
// text, and the drawn picture against the colour layout the palette animation relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "programs/opaline/opaline.h"
#include "tests/programs/opaline/opaline_model.h"

namespace {

namespace op = programs::opaline;

// ---- the banner ---------------------------------------------------------------------------

// The glyphs of data/opaline/banner_font.txt as columns (bit i: row i).
std::map<char, std::vector<uint8_t>> BannerFont() {
    std::ifstream in(std::filesystem::path(KIT_SOURCE_DIR) / "data/opaline/banner_font.txt");
    std::map<char, std::vector<uint8_t>> font;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("glyph ", 0) != 0) continue;
        const std::string name = line.substr(6);
        std::vector<uint8_t>& glyph = font[name == "space" ? ' ' : name[0]];
        for (int row = 0; row < 5 && std::getline(in, line); ++row) {
            glyph.resize(line.size());
            for (size_t x = 0; x < line.size(); ++x) {
                if (line[x] == '#') glyph[x] = static_cast<uint8_t>(glyph[x] | 1 << row);
            }
        }
    }
    return font;
}

// Text set in the banner font: each glyph, then a blank column.
std::vector<uint8_t> Set(const std::string& text) {
    static const auto font = BannerFont();
    std::vector<uint8_t> columns;
    for (const char c : text) {
        const auto& glyph = font.at(c);
        columns.insert(columns.end(), glyph.begin(), glyph.end());
        columns.push_back(0);
    }
    return columns;
}

TEST(BannerColumns, GreetFromZephyriaFirstAndSayGoodbyeLast) {
    const auto& banner = op::BannerColumns;
    EXPECT_TRUE(std::all_of(banner.begin(), banner.end(), [](uint8_t c) { return c < 0x20; }));
    const std::vector<uint8_t> greeting = Set("ZEPHYRIA GREETS YOU!");
    EXPECT_TRUE(std::equal(greeting.begin(), greeting.end(), banner.begin()));
    // The text ends with the group's name, and one display's width of blank columns at least
    // follows it, so that the display empties before the text starts again.
    const auto last_lit = std::find_if(banner.rbegin(), banner.rend(), [](uint8_t c) { return c; });
    const auto text_end = banner.size() - static_cast<size_t>(last_lit - banner.rbegin());
    const std::vector<uint8_t> farewell = Set("ZEPHYRIA!");
    ASSERT_GE(text_end + 1, farewell.size());
    EXPECT_TRUE(std::equal(farewell.begin(), farewell.end(),
                           banner.begin() + static_cast<long>(text_end + 1 - farewell.size())));
    EXPECT_LE(text_end + op::kDisplayColumns, banner.size());
    // And it fills the pass: a message of about 88 seconds, not a short one and a long pause.
    EXPECT_GT(text_end, banner.size() * 9 / 10);
}

// ---- the picture --------------------------------------------------------------------------

class PictureLayout : public ::testing::Test {
protected:
    void SetUp() override {
        m_picture = opaline_test::DrawnPicture();
        ASSERT_EQ(m_picture.size(), op::kPictureBytes);
        m_stored = opaline_test::StoredPalette(m_picture);
    }
    uint8_t At(int x, int y) const { return m_picture[static_cast<size_t>(y * 320 + x)]; }
    static bool Dot(uint8_t c) { return c >= 1 && c <= 235; }
    static bool Floor(uint8_t c) { return c >= 248 && c <= 253; }

    std::vector<uint8_t> m_picture;
    opaline_test::Palette m_stored{};
};

TEST_F(PictureLayout, EveryRegionKeepsToItsEntries) {
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t c = At(x, y);
            if (y < op::kTitleRows) {
                ASSERT_TRUE(c >= 241 && c <= 247) << int{c} << " at " << x << ", " << y;
            } else if (y >= 113 && y <= 156) {
                ASSERT_TRUE(Floor(c)) << int{c} << " at " << x << ", " << y;
            } else {
                const bool strip = y >= 175 && y <= 189 && x >= 90 && x <= 229;
                const bool ok =
                    (Dot(c) && (y <= 112 || strip)) || (c >= 236 && c <= 247) || c == 254;
                ASSERT_TRUE(ok) << int{c} << " at " << x << ", " << y;
            }
        }
    }
}

TEST_F(PictureLayout, TheStoredPaletteKeepsTheDisplayBlackAndTheFloorOrangeAndWhite) {
    for (int e = 0; e <= 235; ++e)
        EXPECT_EQ(m_stored[static_cast<size_t>(e)], (std::array<uint8_t, 3>{}));
    for (int e = 248; e <= 250; ++e) {
        const auto& c = m_stored[static_cast<size_t>(e)];
        EXPECT_TRUE(c[0] >= 50 && c[1] >= 20 && c[1] <= 45 && c[2] <= 10) << "orange " << e;
    }
    for (int e = 251; e <= 253; ++e) {
        const auto& c = m_stored[static_cast<size_t>(e)];
        EXPECT_TRUE(c[0] >= 50 && c[1] >= 50 && c[2] >= 50) << "near-white " << e;
    }
}

TEST_F(PictureLayout, TheStripShowsEachColumnAsFiveDotsThreePixelsHigh) {
    for (int g = 0; g < op::kDisplayColumns; ++g) {
        for (int i = 0; i < op::kDotRows; ++i) {
            for (int y = 175 + 3 * i; y < 178 + 3 * i; ++y) {
                for (const int x : {90 + 3 * g, 91 + 3 * g}) {
                    ASSERT_EQ(At(x, y), 5 * g + 1 + i) << x << ", " << y;
                }
            }
        }
    }
    EXPECT_EQ(At(229, 175), 231);  // column 46 ends at x = 229
}

// The floor: every row alternates between one orange and one near-white entry three apart;
// going down, the pair steps one entry up at each band, so that a colour moving from entry e
// to e + 1 moves the squares towards the viewer, and the bands grow towards the viewer.
TEST_F(PictureLayout, TheFloorIsACheckerboardInPerspective) {
    std::vector<int> bands;  // each row's entry at x = 160
    for (int y = 113; y <= 156; ++y) {
        std::set<uint8_t> entries;
        int changes = 0;
        for (int x = 0; x < 320; ++x) {
            entries.insert(At(x, y));
            changes += x > 0 && At(x, y) != At(x - 1, y);
        }
        ASSERT_EQ(entries.size(), 2u) << "row " << y;
        EXPECT_EQ(*entries.rbegin() - *entries.begin(), 3) << "row " << y;
        EXPECT_GE(changes, 4) << "row " << y;
        bands.push_back(At(160, y) - 248);
    }
    std::vector<int> heights{1};
    for (size_t r = 1; r < bands.size(); ++r) {
        if (bands[r] == bands[r - 1]) {
            ++heights.back();
            continue;
        }
        EXPECT_EQ(bands[r], (bands[r - 1] + 1) % 6) << "row " << 113 + r;
        heights.push_back(1);
    }
    EXPECT_GE(heights.size(), 12u);
    EXPECT_GT(heights[heights.size() - 2], 2 * heights[1]);
}

// The half disc: every display entry there too, column 0 at the left foot, column 46 at the
// right foot, row 0 outermost.
TEST_F(PictureLayout, TheHalfDiscShowsEachColumnAsASpoke) {
    struct Sum {
        double angle = 0, radius = 0;
        int count = 0;
    };
    std::array<Sum, 236> sums{};
    for (int y = op::kTitleRows; y < 113; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t c = At(x, y);
            if (!Dot(c)) continue;
            const double u = (x + 0.5 - 160) / 1.2, v = 113 - (y + 0.5);
            sums[c].angle += std::atan2(v, u);
            sums[c].radius += std::hypot(u, v);
            ++sums[c].count;
        }
    }
    double last_angle = std::numbers::pi;
    for (int g = 0; g < op::kDisplayColumns; ++g) {
        double last_radius = 1e9;
        for (int i = 0; i < op::kDotRows; ++i) {
            const Sum& s = sums[static_cast<size_t>(5 * g + 1 + i)];
            ASSERT_GT(s.count, 0) << "column " << g << ", row " << i;
            const double angle = s.angle / s.count, radius = s.radius / s.count;
            EXPECT_LT(radius, last_radius) << "column " << g << ", row " << i;
            EXPECT_LT(angle, last_angle + 1e-9) << "column " << g << ", row " << i;
            last_radius = radius;
        }
        last_angle =
            sums[static_cast<size_t>(5 * g + 1)].angle / sums[static_cast<size_t>(5 * g + 1)].count;
    }
    const double first = sums[1].angle / sums[1].count, last = sums[231].angle / sums[231].count;
    EXPECT_GT(first, std::numbers::pi * 0.95);
    EXPECT_LT(last, std::numbers::pi * 0.05);
}

}  // namespace
