// Sharp scaling on the processor, for renderers that would do it on the processor anyway (SDL's
// software renderer, a software OpenGL) and for the pictures of a video: the same picture as the
// two-pass scaling on a GPU (each frame pixel repeated a whole number of times, then shrunk
// smoothly to the window), computed in one pass from tables of two taps per output column and
// row, straight into the window's texture or the video's picture.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

class SharpScaler {
public:
    // Four pixels as bytes, and as 16-bit lanes for mixing: a byte times a weight of at most 256,
    // plus the other byte times the rest of 256, never exceeds 16 bits.
    using Bytes16 = uint8_t __attribute__((vector_size(16)));
    using Words16 = uint16_t __attribute__((vector_size(32)));

    // Makes the tables for a frame of src_w x src_h pixels shown as dst_w x dst_h.
    void Prepare(int src_w, int src_h, int dst_w, int dst_h);
    bool PreparedFor(int src_w, int src_h, int dst_w, int dst_h) const {
        return src_w == m_src_w && src_h == m_src_h && dst_w == m_dst_w && dst_h == m_dst_h;
    }
    // Scales src (src_w x src_h, 0x00RRGGBB) into dst, dst_pitch pixels from one row to the next.
    void Scale(const uint32_t* src, uint32_t* dst, int dst_pitch);

private:
    // One output column or row: it blends source index `first` with `second` by weight / 256.
    struct Tap {
        int first = 0;
        int second = 0;
        uint32_t weight = 0;
    };
    static std::vector<Tap> MakeTaps(int source, int dest);
    void ScaleRow(const uint32_t* src_row, uint32_t* out) const;
    const uint32_t* ScaledRow(const uint32_t* src, int row, int slot);

    int m_src_w = 0;
    int m_src_h = 0;
    int m_dst_w = 0;
    int m_dst_h = 0;
    std::vector<Tap> m_columns;
    std::vector<Tap> m_rows;
    bool m_columns_repeat = false;          // no column blends: whole multiples across
    std::vector<Words16> m_column_weights;  // each group of four columns' weights, lane by lane
    // Two source rows scaled across, kept while consecutive output rows use them.
    std::vector<uint32_t> m_scaled[2];
    int m_scaled_row[2] = {-1, -1};
};

}  // namespace host
