// Colossus's tests: the shared program harness, Colossus's settings, and a reference model of
// what the scroll engine shows, written from the phases' rules: which glyph column each strip
// column holds after every frame, the strip's row and height on the screen, the highlight.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "programs/colossus/colossus.h"
#include "programs/colossus/program_info.h"
#include "tests/programs/program_run.h"
#include "tests/support/scratch.h"

namespace colossus_test {

namespace col = programs::colossus;
using program_test::ReadBinFile;
using ColossusRun = program_test::ProgramRun;

inline const host::ProgramInfo& Colossus() { return col::kProgramInfo; }

inline pc::MachineConfig ColossusConfig(bool sound_blaster = true) {
    return program_test::ProgramConfig(Colossus(), sound_blaster);
}

// A scratch directory with copies of the data files (or not), for the start-up's failures.
class DataDir {
public:
    // The build's file, cut or lengthened to `size` bytes (the original size when -1).
    void Put(const char* name, long size = -1) {
        std::vector<uint8_t> bytes = ReadBinFile(name);
        if (size >= 0) bytes.resize(static_cast<size_t>(size), 0x55);
        std::ofstream out(m_dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path Path(const char* name) const { return m_dir / name; }
    // A configuration that finds the data files only here.
    pc::MachineConfig Config(bool sound_blaster = true) const {
        pc::MachineConfig config = ColossusConfig(sound_blaster);
        config.data_dir = m_dir.string();
        config.current_dir = m_dir.string();
        return config;
    }

private:
    test_support::ScratchDir m_scratch;
    std::filesystem::path m_dir = m_scratch.Path();
};

// ---- the reference model ---------------------------------------------------------------------

struct PhaseRule {
    uint16_t last_position;
    uint8_t max_scan_line;
    uint16_t strip_row;     // in video memory
    int screen_columns;     // each glyph column is shown this many pixels wide
    int frames_per_column;  // 1: a new glyph column every frame; 2: every second frame
    int columns_per_frame;  // 2 in phase 1, else 1
};
inline constexpr std::array<PhaseRule, 5> kPhases = {{
    {651, 1, 60, 1, 1, 2},
    {775, 5, 25, 2, 1, 1},
    {955, 11, 8, 6, 1, 1},
    {967, 18, 3, 12, 2, 1},
    {1083, 24, 0, 12, 2, 1},
}};

inline int PhaseOf(int position) {
    for (int p = 0; p < 5; ++p) {
        if (position <= kPhases[static_cast<size_t>(p)].last_position) return p;
    }
    return 5;
}

// One glyph column of the message: the sheet column it comes from and its glyph's top row.
struct SourceColumn {
    int x = -1;  // -1: nothing yet (black)
    int y = 0;
};

// The engine's frames as the rules give them. After frame k (0-based) the strip's 320 columns
// show Strips()[k], the state is Positions()[k] / Columns()[k], and Phase()[k] is the phase.
class EngineModel {
public:
    EngineModel() {
        std::vector<SourceColumn> history(320);  // screen columns in the order they entered
        int position = 1;
        int column = 1;
        int delay_frames = 0;
        while (position <= col::kMessageLength) {
            const int phase = PhaseOf(position);
            const PhaseRule& rule = kPhases[static_cast<size_t>(phase)];
            const uint8_t code = col::ScrollMessage[static_cast<size_t>(position - 1)];
            const col::GlyphPlace place = col::GlyphTable[static_cast<size_t>(code - 1)];
            const int shift = rule.columns_per_frame == 2 ? 2 : rule.screen_columns == 2 ? 2 : 6;
            for (int i = 0; i < shift; ++i) {
                // Phase 1: two glyph columns side by side; later phases one, repeated.
                const int offset = rule.columns_per_frame == 2 ? i : 0;
                history.push_back({place.X + column - 1 + offset, place.Y});
            }
            m_phase.push_back(phase);
            if (rule.columns_per_frame == 2) {
                column += 2;
            } else if (++delay_frames >= rule.frames_per_column) {
                ++column;
                delay_frames = 0;
            }
            if (column > col::GlyphWidth(code)) {
                ++position;
                column = 1;
            }
            m_strips.emplace_back(history.end() - 320, history.end());
            m_positions.push_back(position);
            m_columns.push_back(column);
            m_delays.push_back(delay_frames);
        }
    }
    const std::vector<std::vector<SourceColumn>>& Strips() const { return m_strips; }
    const std::vector<int>& Positions() const { return m_positions; }
    const std::vector<int>& Columns() const { return m_columns; }
    const std::vector<int>& Phase() const { return m_phase; }
    // The count of frames since the glyph column last advanced (phases 4 and 5: 0 or 1).
    const std::vector<int>& Delays() const { return m_delays; }

private:
    std::vector<int> m_delays;
    std::vector<std::vector<SourceColumn>> m_strips;
    std::vector<int> m_positions;
    std::vector<int> m_columns;
    std::vector<int> m_phase;
};

// The model's strip pixel (x, row 0 to 15) out of the font sheet.
inline uint8_t StripPixel(const std::vector<uint8_t>& sheet, const std::vector<SourceColumn>& strip,
                          int x, int row) {
    const SourceColumn& c = strip[static_cast<size_t>(x)];
    if (c.x < 0) return 0;
    return sheet[static_cast<size_t>((c.y + row) * 320 + c.x)];
}

// A mode-13h byte of video memory (chain-4: plane A mod 4 at plane offset A with its low two
// bits cleared).
inline uint8_t VideoByte(pc::Machine& machine, uint32_t address) {
    return machine.Vga().VideoMemory().Plane(static_cast<int>(address & 3), address & ~3u);
}

// A DAC entry as the frame shows it: 0x00RRGGBB of the 6-bit values.
inline uint32_t ShownColour(const std::array<uint8_t, 3>& rgb) {
    uint32_t colour = 0;
    for (const uint8_t c : rgb) colour = colour << 8 | static_cast<uint32_t>((c * 255 + 31) / 63);
    return colour;
}

}  // namespace colossus_test
