// SKIMMER's tests: fixture files in a directory of the test's own, SKIMMER's settings, and the
// picture the scroller must show, computed from the lines a fixture holds (written out by each
// test), the font file and the screen layout.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "programs/skimmer/program_info.h"
#include "programs/skimmer/skimmer.h"
#include "tests/programs/program_run.h"
#include "tests/support/scratch.h"

namespace skimmer_test {

namespace fs = std::filesystem;
using program_test::ProgramRun;

constexpr uint8_t kPanel = 245;
constexpr uint8_t kInk = 255;      // KitColors[9]
constexpr uint8_t kCounter = 246;  // KitColors[0]

inline const host::ProgramInfo& Skimmer() { return programs::skimmer::kProgramInfo; }

// A directory of the test's own: the DOS current directory of its runs.
class Fixtures {
public:
    Fixtures() = default;
    Fixtures(const Fixtures&) = delete;
    Fixtures& operator=(const Fixtures&) = delete;

    const fs::path& Dir() const { return m_dir; }
    // Writes a file of these bytes (code page 437) and returns its name.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return name;
    }

private:
    test_support::ScratchDir m_scratch;
    fs::path m_dir = m_scratch.Path();
};

// SKIMMER with its argument(s), run in `dir`, without a Sound Blaster unless asked.
inline pc::MachineConfig SkimmerConfig(const fs::path& dir, std::vector<std::string> args,
                                       bool sound_blaster = false) {
    pc::MachineConfig config = program_test::ProgramConfig(Skimmer(), sound_blaster);
    config.current_dir = dir.string();
    config.args = std::move(args);
    return config;
}

// The lines SKIMMER must hold for a fixture: each of 80 characters, padded with spaces.
inline std::vector<std::string> Padded(const std::vector<std::string>& lines) {
    std::vector<std::string> padded;
    for (std::string line : lines) {
        line.resize(80, ' ');
        padded.push_back(line);
    }
    return padded;
}

// What logical row `row` of the scroller holds at x (outside the counter): the margins and rows
// 0 to 478 in the panel colour; then glyph row (row - 479) mod 14 of line (row - 479) div 14 + 1,
// column c at x = 20 + 4 (c - 1), glyph bits 7 to 4 left to right; rows past the text in the
// panel colour.
inline uint8_t TextPixel(const std::vector<uint8_t>& font, const std::vector<std::string>& lines,
                         int row, int x) {
    if (x < 20 || x >= 340 || row < 479) return kPanel;
    const size_t line = static_cast<size_t>((row - 479) / 14);
    if (line >= lines.size()) return kPanel;
    const auto code = static_cast<uint8_t>(lines[line][static_cast<size_t>((x - 20) / 4)]);
    const uint8_t glyph = font[static_cast<size_t>(14 * code + (row - 479) % 14)];
    return (glyph >> (7 - (x - 20) % 4)) & 1 ? kInk : kPanel;
}

// The counter: `value` right-aligned in three 4-pixel cells at x = 346, opaque, its top row at
// scroll row + 463.
inline uint8_t CounterPixel(const std::vector<uint8_t>& font, int value, int dy, int dx) {
    std::string text = std::to_string(value);
    text.insert(0, 3 - text.size(), ' ');
    const auto code = static_cast<uint8_t>(text[static_cast<size_t>(dx / 4)]);
    const uint8_t glyph = font[static_cast<size_t>(14 * code + dy)];
    return (glyph >> (7 - dx % 4)) & 1 ? kCounter : kPanel;
}

// Compares the 480 logical rows from `display_row` with the listing of `lines` and the counter
// for the current scroll row (its value: the line of that scroll row, 1 for an empty file).
inline void ExpectWindow(ProgramRun& run, int display_row, const std::vector<std::string>& lines,
                         const std::string& where) {
    const std::vector<uint8_t> font = program_test::ReadBinFile("SKIMMER.F14");
    ASSERT_EQ(font.size(), 3584u);
    const auto planes = run.Planes();
    const int scroll_row = programs::skimmer::ScrollRow;
    const int counter_value = scroll_row / 14 + 1;
    const int counter_top = scroll_row + 463;
    int mismatches = 0;
    std::string first;
    for (int h = 0; h < 480; ++h) {
        const int row = display_row + h;
        for (int x = 0; x < 360; ++x) {
            uint8_t expected = TextPixel(font, lines, row, x);
            if (row >= counter_top && row < counter_top + 14 && x >= 346 && x < 358) {
                expected = CounterPixel(font, counter_value, row - counter_top, x - 346);
            }
            const uint8_t actual =
                planes[static_cast<size_t>(x & 3)][static_cast<uint16_t>(90 * row + x / 4)];
            if (actual != expected && ++mismatches <= 5) {
                first += " (" + std::to_string(x) + "," + std::to_string(row) +
                         "): " + std::to_string(actual) + " not " + std::to_string(expected);
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << where << ", window from row " << display_row << ":" << first;
}

inline std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

}  // namespace skimmer_test
