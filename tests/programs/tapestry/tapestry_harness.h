// TAPESTRY's tests: the shared program harness, TAPESTRY's settings, and the picture of its
// scroll text.
#pragma once

#include <cstdint>
#include <vector>

#include "programs/tapestry/program_info.h"
#include "programs/tapestry/scroll_text.h"
#include "programs/tapestry/tapestry.h"
#include "tests/programs/program_run.h"

namespace tapestry_test {

using program_test::kC;
using program_test::kCtrl;
using program_test::kDown;
using program_test::kEsc;
using program_test::kH;
using program_test::kP;
using program_test::kShift;
using program_test::kSpace;
using program_test::kUp;
using program_test::ReadBinFile;
using TapestryRun = program_test::ProgramRun;

inline pc::MachineConfig TapestryConfig(bool sound_blaster, bool ems = false) {
    pc::MachineConfig config =
        program_test::ProgramConfig(programs::tapestry::kProgramInfo, sound_blaster);
    config.ems = ems;
    return config;
}

// TAPESTRY as the host runs it.
inline const host::ProgramInfo& Tapestry() { return programs::tapestry::kProgramInfo; }

// What logical row `row` of the scroller holds at column x, as a colour index: nothing above row
// 479, then glyph row (row - 479) mod 14 of line (row - 479) div 14 + 1, glyph bits 6 to 0 in
// the cell's pixels 0 to 6 in colours 30 down to 24, the eighth pixel blank.
inline uint8_t TextPixel(const std::vector<uint8_t>& font, int row, int x) {
    if (row < 479) return 0;
    const int line = (row - 479) / 14;
    if (line >= programs::tapestry::kScrollLines) return 0;
    const int pixel = x % 8;
    if (pixel == 7) return 0;
    const uint8_t code =
        programs::tapestry::ScrollText[static_cast<size_t>(line)][static_cast<size_t>(1 + x / 8)];
    const int bit = 6 - pixel;
    const uint8_t glyph = font[static_cast<size_t>(14 * code + (row - 479) % 14)];
    return (glyph >> bit) & 1 ? static_cast<uint8_t>(24 + bit) : 0;
}

}  // namespace tapestry_test
