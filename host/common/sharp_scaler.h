// Sharp scaling on the processor, for renderers that would do it on the processor anyway (SDL's
// software renderer, a software OpenGL) and for the pictures of a video: the same picture as the
// two-pass scaling on a GPU (each frame pixel repeated a whole number of times, then shrunk
// smoothly to the window), computed in one pass from tables of two taps per output column and
// row, straight from the frame's pixels into the window's picture or the video's.
//
// Each source row that the picture needs is scaled across once, into the first output row that
// shows it alone (other such rows copy it) or into one of two rows kept for the blends between
// two source rows. Across a row, a processor with AVX2 takes eight output pixels at a time: their
// source pixels are picked out of one load by a permutation (no pixel of a group lies more than
// seven source pixels after the group's first) and mixed in 16-bit lanes. The plain path, which
// every processor runs, gives the same pixels bit for bit: both compute each channel as
// (a x (256 - w) + b x w) / 256, rounded down, across and then down.
#pragma once

#include <cstdint>
#include <vector>

#include "host/common/picture_geometry.h"
#include "platform/pc/frame.h"

namespace host {

class SharpScaler {
public:
    // Four pixels as bytes, and as 16-bit lanes for mixing: a byte times a weight of at most 256,
    // plus the other byte times the rest of 256, never exceeds 16 bits.
    using Bytes16 = uint8_t __attribute__((vector_size(16)));
    using Words16 = uint16_t __attribute__((vector_size(32)));

    // Which code scales: the fastest that this processor has, or the plain path that every
    // processor has (for comparing the two).
    enum class Path { kFastest, kPlain };
    explicit SharpScaler(Path path = Path::kFastest);
    // True when this processor has the vector unit of the wide path (x86-64 with AVX2).
    static bool WidePathAvailable();
    bool UsesWidePath() const { return m_wide; }

    // Makes the tables for a frame of src_w x src_h pixels shown as dst_w x dst_h.
    void Prepare(int src_w, int src_h, int dst_w, int dst_h);
    bool PreparedFor(int src_w, int src_h, int dst_w, int dst_h) const {
        return src_w == m_src_w && src_h == m_src_h && dst_w == m_dst_w && dst_h == m_dst_h;
    }
    // Scales src (src_w x src_h, 0x00RRGGBB) into dst, dst_pitch pixels from one row to the next.
    void Scale(const uint32_t* src, uint32_t* dst, int dst_pitch);
    // The same from a frame of src_w x src_h, read straight from its pixels: a picture held as
    // DAC indices is converted a row at a time as the rows are needed, never as a whole. With
    // `changed` (one span of columns per frame row: where the row changed since the picture in
    // dst was drawn), only the output pixels that show a changed pixel are drawn (in groups of
    // eight across), and dst keeps the rest. Returns the rectangle of dst drawn (empty when
    // nothing changed). A frame of another size than the tables' draws nothing.
    PixelRect Scale(const pc::Frame& frame, uint32_t* dst, int dst_pitch,
                    const PixelSpan* changed = nullptr);

    // One output column or row: it blends source index `first` with `second` by weight / 256.
    struct Tap {
        int first = 0;
        int second = 0;
        uint32_t weight = 0;
    };
    // Eight output columns for the wide path: their source pixels are base + perm[i] and the one
    // after it, mixed by weights[i] (the weight in each byte). A group that reaches past the end
    // of the source row, or spans more than eight source pixels, is scaled the plain way.
    struct Group {
        enum Kind : int32_t { kPlain, kCopy, kBlend };
        int32_t perm[8] = {};
        uint32_t weights[8] = {};
        int32_t base = 0;
        Kind kind = kPlain;
    };

private:
    // A source row scaled across in some columns, and where.
    struct Noted {
        int row = -1;
        const uint32_t* at = nullptr;
        PixelSpan columns;
    };

    static std::vector<Tap> MakeTaps(int source, int dest);
    void PrepareGroups();
    void PrepareSpans();
    // The output columns that show source columns `source`; the source columns that scaling
    // output columns `out` reads.
    PixelSpan OutputColumns(PixelSpan source) const;
    PixelSpan SourceColumns(PixelSpan out) const;
    void ScaleRow(const uint32_t* src_row, uint32_t* out, PixelSpan columns) const;
    void ScaleRowPlain(const uint32_t* src_row, uint32_t* out, PixelSpan columns) const;
    void ConvertColumns(const uint8_t* indices, const uint32_t* colours, PixelSpan columns);
    template <class SourceRow>
    PixelRect ScaleRows(const SourceRow& source_row, uint32_t* dst, int dst_pitch,
                        const PixelSpan* changed);
    // Where source row `row` is scaled across in (at least) `columns`, or nullptr.
    const uint32_t* Scaled(int row, PixelSpan columns) const;
    void Remember(int row, const uint32_t* where, PixelSpan columns, int keep);

    bool m_wide = false;
    int m_src_w = 0;
    int m_src_h = 0;
    int m_dst_w = 0;
    int m_dst_h = 0;
    std::vector<Tap> m_columns;
    std::vector<Tap> m_rows;
    bool m_columns_repeat = false;          // no column blends: whole multiples across
    std::vector<Words16> m_column_weights;  // each group of four columns' weights, lane by lane
    std::vector<Group> m_groups;            // the wide path's groups of eight columns
    // Per source column: the output columns [from, to) that show it.
    std::vector<int> m_out_from;
    std::vector<int> m_out_to;
    // Rows scaled across during one Scale: two kept rows for the blends, and where the last two
    // scaled rows are (a kept row or an output row).
    std::vector<uint32_t> m_kept[2];
    Noted m_noted[2];
    std::vector<uint32_t> m_source_row;  // a frame row converted from DAC indices
};

}  // namespace host
