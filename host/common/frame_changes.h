// Which pixels of a frame differ from those of the frame noted before it, row by row, for
// drawing only what changed into a picture that still shows the frame before. A pixel is the
// same when its DAC index is and its line shows it through the same colours; a line shown black
// is the same as another shown black. A frame held as colours alone, a frame of another size,
// and one whose lines show through more than a few palettes count as changed everywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "host/common/picture_geometry.h"
#include "platform/pc/frame.h"

namespace host {

class FrameChanges {
public:
    // Finds the pixels of `frame` that differ from the frame noted last (all of them when none
    // is noted) and notes `frame` in its place. Returns the number of rows that changed.
    int Note(const pc::Frame& frame);
    // One entry per row of the frame noted last: the columns from its first changed pixel to
    // its last (empty where the row did not change).
    const std::vector<PixelSpan>& Changed() const { return m_changed; }
    // The next frame counts as changed everywhere.
    void Forget() { m_noted = false; }

    // Palettes compared at most in one frame; past that every row counts as changed.
    static constexpr int kMaxPalettes = 4;

private:
    int Everywhere(const pc::Frame& frame);
    static int PaletteOf(const uint32_t* colours, const std::vector<uint32_t>& palettes);

    bool m_noted = false;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_indices;    // the noted frame's, row after row
    std::vector<int> m_line_palette;   // per row: its colours in m_palettes, or -1 for black
    std::vector<uint32_t> m_palettes;  // 256 colours each, no two alike
    std::vector<uint32_t> m_new_palettes;
    std::vector<int> m_new_line_palette;
    std::vector<PixelSpan> m_changed;
};

}  // namespace host
