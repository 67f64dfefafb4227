// A finished display frame at its scan-line resolution, as the monitor would show it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc/time.h"

namespace pc {

// The pixels of a frame. The display leaves them as it makes them: one DAC index per pixel and,
// for each line, the colours the DAC showed while the line was scanned out. Read as 0x00RRGGBB
// (operator[], data(), begin(), a const std::vector<uint32_t>&), they are converted once, on
// the first read, so that a frame nobody looks at in colour costs no conversion. A picture
// that comes as colours (a PNG read back, a window captured) is written as colours: resize()
// and the non-const operator[] and data() give a picture of colours alone.
class FramePixels {
public:
    // ---- read as 0x00RRGGBB, width x height, top row first
    size_t size() const { return m_colours ? m_rgb.size() : m_indices.size(); }
    bool empty() const { return size() == 0; }
    uint32_t operator[](size_t i) const { return Rgb()[i]; }
    const uint32_t* data() const { return Rgb().data(); }
    std::vector<uint32_t>::const_iterator begin() const { return Rgb().begin(); }
    std::vector<uint32_t>::const_iterator end() const { return Rgb().end(); }
    operator const std::vector<uint32_t>&() const { return Rgb(); }  // NOLINT: a view
    friend bool operator==(const FramePixels& a, const FramePixels& b) {
        return a.Rgb() == b.Rgb();
    }
    // Row y of a picture `width` pixels wide, as 0x00RRGGBB: in place when the picture is held
    // as colours, otherwise converted into `scratch` (width pixels) without converting the rest.
    const uint32_t* ColourRow(int y, int width, uint32_t* scratch) const {
        const size_t start = static_cast<size_t>(y) * width;
        if (m_colours || m_rgb_valid) return m_rgb.data() + start;
        ConvertRow(static_cast<size_t>(y), scratch);
        return scratch;
    }
    // ---- read as the display made them: null for a picture held as colours
    // Row y's DAC indices.
    const uint8_t* IndexRow(int y) const {
        return m_colours ? nullptr : m_indices.data() + static_cast<size_t>(y) * m_width;
    }
    // The 256 colours that line y shows its indices through; null for a line shown black.
    const uint32_t* LineColours(int y) const {
        const uint16_t palette = m_colours ? kBlack : m_line_palette[static_cast<size_t>(y)];
        return palette == kBlack ? nullptr : m_palettes.data() + palette * size_t{256};
    }
    // One pixel, without converting the others.
    uint32_t At(size_t i, int width) const {
        if (m_colours) return m_rgb[i];
        const uint16_t palette = m_line_palette[i / static_cast<size_t>(width)];
        if (palette == kBlack) return 0;
        return m_palettes[palette * size_t{256} + m_indices[i]];
    }

    // ---- written as colours
    void resize(size_t n) {
        MakeColours();
        m_rgb.resize(n);
    }
    void assign(size_t n, uint32_t value) {
        MakeColours();
        m_rgb.assign(n, value);
    }
    uint32_t& operator[](size_t i) {
        MakeColours();
        return m_rgb[i];
    }
    uint32_t* data() {
        MakeColours();
        return m_rgb.data();
    }

    // ---- written by the display: indices, and the colours of each line
    static constexpr uint16_t kBlack = 0xffff;  // a line shown black whatever the DAC holds
    // Starts a picture of width x rows indices.
    void BeginIndexed(int width, int rows);
    // Starts a picture of width x rows that is black on every line.
    void BeginBlack(int width, int rows);
    // Makes room for rows lines of the current width.
    void SetRows(int rows);
    uint8_t* Row(int y, int width) { return m_indices.data() + static_cast<size_t>(y) * width; }
    // Line y shows through the DAC colours `shown` (256 of them), which stay the same for as
    // long as `version` does.
    void SetLineColours(int y, const uint32_t* shown, uint64_t version);
    void SetLineBlack(int y) { m_line_palette[static_cast<size_t>(y)] = kBlack; }

private:
    const std::vector<uint32_t>& Rgb() const;
    void ConvertRow(size_t y, uint32_t* out) const;
    void MakeColours();

    bool m_colours = true;  // a picture of colours alone (m_rgb), not of indices
    std::vector<uint8_t> m_indices;
    std::vector<uint16_t> m_line_palette;  // per line: its colours in m_palettes, or kBlack
    std::vector<uint32_t> m_palettes;      // 256 colours each
    uint64_t m_palette_version = 0;        // the DAC version of the last palette
    int m_width = 0;
    mutable std::vector<uint32_t> m_rgb;
    mutable bool m_rgb_valid = true;
};

inline void FramePixels::BeginIndexed(int width, int rows) {
    m_colours = false;
    m_rgb_valid = false;
    m_width = width;
    m_palettes.clear();
    m_palette_version = 0;
    SetRows(rows);
}

inline void FramePixels::BeginBlack(int width, int rows) {
    BeginIndexed(width, rows);
    std::fill(m_line_palette.begin(), m_line_palette.end(), kBlack);
}

inline void FramePixels::SetRows(int rows) {
    m_indices.resize(static_cast<size_t>(m_width) * rows);
    m_line_palette.resize(static_cast<size_t>(rows), kBlack);
}

inline void FramePixels::SetLineColours(int y, const uint32_t* shown, uint64_t version) {
    if (m_palettes.empty() || version != m_palette_version) {
        m_palettes.insert(m_palettes.end(), shown, shown + 256);
        m_palette_version = version;
    }
    m_line_palette[static_cast<size_t>(y)] = static_cast<uint16_t>(m_palettes.size() / 256 - 1);
}

inline void FramePixels::ConvertRow(size_t y, uint32_t* out) const {
    const size_t width = static_cast<size_t>(m_width);
    const uint16_t palette = m_line_palette[y];
    if (palette == kBlack) {
        std::fill(out, out + width, 0u);
        return;
    }
    const uint32_t* colours = m_palettes.data() + palette * size_t{256};
    const uint8_t* in = m_indices.data() + y * width;
    for (size_t x = 0; x < width; ++x) out[x] = colours[in[x]];
}

inline const std::vector<uint32_t>& FramePixels::Rgb() const {
    if (m_colours || m_rgb_valid) return m_rgb;
    m_rgb.resize(m_indices.size());
    const size_t width = static_cast<size_t>(m_width);
    for (size_t y = 0; y < m_line_palette.size(); ++y) ConvertRow(y, m_rgb.data() + y * width);
    m_rgb_valid = true;
    return m_rgb;
}

inline void FramePixels::MakeColours() {
    if (m_colours) return;
    Rgb();
    m_colours = true;
    m_indices.clear();
    m_line_palette.clear();
    m_palettes.clear();
}

struct Frame {
    int width = 0;
    int height = 0;
    FramePixels pixels;   // width x height, top row first (see FramePixels)
    uint64_t number = 0;  // 1 for the frame that ended at the first vertical retrace
    TimeNs time_ns = 0;   // when its vertical retrace began
    // Whether the frame is shown black because the display's timing (the dot clock, a total,
    // the mode) changed during it: a monitor loses its sync then and shows nothing until it has
    // locked to the new timing.
    bool resyncing = false;
    // The display's aspect ratio: the picture fills a 4:3 screen whatever its resolution.
    int aspect_x = 4;
    int aspect_y = 3;
    // The pixel at x, y as 0x00RRGGBB.
    uint32_t At(int x, int y) const { return pixels.At(static_cast<size_t>(y) * width + x, width); }
};

// Where a display hands its finished frames: the host.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // A vertical retrace began; `frame` is the picture that was scanned out before it.
    virtual void OnFrame(const Frame& /*frame*/) {}
    // Whether the host will look at the picture of the frame that begins now (number counts
    // from 1, as Frame::number does). A display may leave the picture of a frame nobody looks
    // at undrawn: OnFrame still comes, with the last picture drawn. Default: every frame.
    virtual bool WantsFramePicture(uint64_t /*number*/) { return true; }
};

}  // namespace pc
