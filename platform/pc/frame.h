// A finished display frame at its scan-line resolution, as the monitor would show it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/pc/time.h"

namespace pc {

// The pixels of a frame. The display leaves them as it makes them: one DAC index per pixel and,
// for each line, the colours the DAC showed while the line was scanned out (the indexed view:
// IndexRow, LineColours). Read as 0x00RRGGBB (the RGB view: Rgb), they are converted once, on
// the first read, so that a frame nobody looks at in colour costs no conversion. A picture
// that comes as colours (a PNG read back, a window captured) is written as colours (BeginRgb,
// MutableRgb), and is then a picture of colours alone, with no indexed view.
//
// The conversion belongs to the frame and runs on the machine's thread: the frames a display
// hands to its sink are read there alone (in the host's hooks and between them), and a host
// that hands colours to a thread of its own (the video writer) copies them there first. The
// first read in colour converts the frame in place, so a frame is never read from two threads.
class FramePixels {
public:
    // ---- read as 0x00RRGGBB, width x height, top row first
    size_t size() const { return m_colours ? m_rgb.size() : m_indices.size(); }
    bool empty() const { return size() == 0; }
    // Every pixel as 0x00RRGGBB: the indices are converted on the first call.
    std::span<const uint32_t> Rgb() const { return RgbVector(); }
    friend bool operator==(const FramePixels& a, const FramePixels& b) {
        return a.RgbVector() == b.RgbVector();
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
    // Starts a picture of n colours, each `value`, and gives them to write.
    std::span<uint32_t> BeginRgb(size_t n, uint32_t value = 0) {
        MakeColours();
        m_rgb.assign(n, value);
        return m_rgb;
    }
    // The pixels as colours to write: a picture of indices becomes one of their colours.
    std::span<uint32_t> MutableRgb() {
        MakeColours();
        return m_rgb;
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
    const std::vector<uint32_t>& RgbVector() const;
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

inline const std::vector<uint32_t>& FramePixels::RgbVector() const {
    if (m_colours || m_rgb_valid) return m_rgb;
    m_rgb.resize(m_indices.size());
    const size_t width = static_cast<size_t>(m_width);
    for (size_t y = 0; y < m_line_palette.size(); ++y) ConvertRow(y, m_rgb.data() + y * width);
    m_rgb_valid = true;
    return m_rgb;
}

inline void FramePixels::MakeColours() {
    if (m_colours) return;
    RgbVector();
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

// Where a display hands its frames: the host. The frame it hands over last is the frame on the
// display, its number and time_ns its moment; it stays at its address, unchanged, while the
// machine runs on, until the display hands over the next (which it makes in that place at the
// retrace that hands it over). So a host keeps a pointer, not a copy, to show the frame, save it
// or record it later; it never asks the display for one.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // A vertical retrace began; `frame` is the picture that was scanned out before it.
    virtual void OnFrame(const Frame& /*frame*/) {}
    // The frame on the display at a moment that no retrace hands over: the black screen at
    // power-on, before the first retrace, and the last state drawn for a moment that the run
    // never reached (Machine::DrawLastFrame). Not a frame of the run's own: no output counts it.
    virtual void OnDisplayState(const Frame& /*frame*/) {}
    // Whether the host will look at the picture of the frame that begins now, at start_ns
    // (number counts from 1, as Frame::number does). A display may leave the picture of a frame
    // nobody looks at undrawn: OnFrame still comes, with the last picture drawn. Default: every
    // frame.
    virtual bool WantsFramePicture(uint64_t /*number*/, TimeNs /*start_ns*/) { return true; }
};

}  // namespace pc
