#include "host/common/frame_changes.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

constexpr size_t kColours = 256;

uint64_t Word(const uint8_t* at) {
    uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The columns from the first byte in which a and b differ to the last: equal words skipped
// eight bytes at a time, then byte by byte.
PixelSpan Differing(const uint8_t* a, const uint8_t* b, int width) {
    if (std::memcmp(a, b, static_cast<size_t>(width)) == 0) return PixelSpan{};
    int first = 0;
    while (first + 8 <= width && Word(a + first) == Word(b + first)) first += 8;
    while (a[first] == b[first]) ++first;
    int end = width;
    while (end - 8 >= first && Word(a + end - 8) == Word(b + end - 8)) end -= 8;
    while (a[end - 1] == b[end - 1]) --end;
    return PixelSpan{first, end};
}

}  // namespace

// The palette in `palettes` with these colours, or -1.
int FrameChanges::PaletteOf(const uint32_t* colours, const std::vector<uint32_t>& palettes) {
    for (size_t p = 0; p * kColours < palettes.size(); ++p) {
        if (std::memcmp(palettes.data() + p * kColours, colours, kColours * sizeof(uint32_t)) == 0)
            return static_cast<int>(p);
    }
    return -1;
}

int FrameChanges::Everywhere(const pc::Frame& frame) {
    m_changed.assign(static_cast<size_t>(std::max(frame.height, 0)),
                     PixelSpan{0, std::max(frame.width, 0)});
    m_noted = false;
    return frame.height;
}

int FrameChanges::Note(const pc::Frame& frame) {
    const int w = frame.width;
    const int h = frame.height;
    if (w <= 0 || h <= 0 || !frame.pixels.IndexRow(0)) return Everywhere(frame);
    if (!m_noted || w != m_width || h != m_height) {
        m_width = w;
        m_height = h;
        m_indices.resize(static_cast<size_t>(w) * h);
        m_line_palette.assign(static_cast<size_t>(h), -2);  // unlike any line
    }
    m_changed.assign(static_cast<size_t>(h), PixelSpan{});
    m_new_palettes.clear();
    m_new_line_palette.resize(static_cast<size_t>(h));
    // Lines that show the same colours share one palette of the frame: each palette is looked up
    // once among the noted ones (old) and the frame's own (new).
    const uint32_t* last_colours = nullptr;
    int last_old = -1;
    int last_new = -1;
    int changed = 0;
    for (int y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(y);
        const uint32_t* colours = frame.pixels.LineColours(y);
        if (colours && colours != last_colours) {
            last_colours = colours;
            last_old = PaletteOf(colours, m_palettes);
            last_new = PaletteOf(colours, m_new_palettes);
            if (last_new < 0) {
                if (m_new_palettes.size() >= kMaxPalettes * kColours) return Everywhere(frame);
                last_new = static_cast<int>(m_new_palettes.size() / kColours);
                m_new_palettes.insert(m_new_palettes.end(), colours, colours + kColours);
            }
        }
        PixelSpan span;
        if (!colours) {
            if (m_line_palette[row] != -1) span = PixelSpan{0, w};
            m_new_line_palette[row] = -1;
        } else {
            uint8_t* noted = m_indices.data() + row * w;
            const uint8_t* indices = frame.pixels.IndexRow(y);
            span = last_old >= 0 && m_line_palette[row] == last_old ? Differing(noted, indices, w)
                                                                    : PixelSpan{0, w};
            if (!span.Empty()) {
                std::memcpy(noted + span.first, indices + span.first,
                            static_cast<size_t>(span.end - span.first));
            }
            m_new_line_palette[row] = last_new;
        }
        m_changed[row] = span;
        changed += span.Empty() ? 0 : 1;
    }
    m_palettes.swap(m_new_palettes);
    m_line_palette.swap(m_new_line_palette);
    m_noted = true;
    return changed;
}

}  // namespace host
