#include "host/sdl/sharp_scaler.h"

#include <algorithm>

#include "host/sdl/picture_geometry.h"

namespace host {

namespace {

// a and b mixed as (a x (256 - w) + b x w) / 256, channel by channel: red and blue together, then
// green, each in its own lane of a 32-bit product.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t rb = ((a & 0xff00ff) * (256 - w) + (b & 0xff00ff) * w) >> 8;
    const uint32_t g = ((a & 0x00ff00) * (256 - w) + (b & 0x00ff00) * w) >> 8;
    return (rb & 0xff00ff) | (g & 0x00ff00);
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::MakeTaps(int source, int dest) {
    // The frame axis repeated k times is `prescaled` texels; output pixel i samples it at its
    // centre, (i + 1/2) x prescaled / dest, between the texel centres on either side, as a
    // texture filter does. Positions are in 1/256 of a texel.
    const int k = Prescale(source, dest);
    const int64_t prescaled = int64_t{k} * source;
    std::vector<Tap> taps(static_cast<size_t>(std::max(dest, 0)));
    for (int i = 0; i < dest; ++i) {
        const int64_t at = (2 * int64_t{i} + 1) * prescaled * 128 / dest - 128;
        const int64_t texel = at < 0 ? 0 : at >> 8;
        const auto weight = static_cast<uint32_t>(at < 0 ? 0 : at & 255);
        const int64_t next = std::min(texel + 1, prescaled - 1);
        taps[static_cast<size_t>(i)] =
            Tap{static_cast<int>(texel / k), static_cast<int>(next / k), weight};
    }
    return taps;
}

void SharpScaler::Prepare(int src_w, int src_h, int dst_w, int dst_h) {
    if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0) src_w = src_h = dst_w = dst_h = 0;
    m_src_w = src_w;
    m_src_h = src_h;
    m_dst_w = dst_w;
    m_dst_h = dst_h;
    m_columns = MakeTaps(src_w, dst_w);
    m_rows = MakeTaps(src_h, dst_h);
    for (auto& row : m_scaled) row.assign(static_cast<size_t>(dst_w), 0);
    m_scaled_row[0] = m_scaled_row[1] = -1;
}

void SharpScaler::ScaleRow(const uint32_t* src_row, uint32_t* out) const {
    for (const Tap& tap : m_columns) {
        const uint32_t a = src_row[tap.first];
        *out++ = tap.weight == 0 || tap.first == tap.second ? a : Blend(a, src_row[tap.second], tap.weight);
    }
}

const uint32_t* SharpScaler::ScaledRow(const uint32_t* src, int row, int slot) {
    for (int s = 0; s < 2; ++s) {
        if (m_scaled_row[s] == row) return m_scaled[s].data();
    }
    ScaleRow(src + static_cast<size_t>(row) * m_src_w, m_scaled[slot].data());
    m_scaled_row[slot] = row;
    return m_scaled[slot].data();
}

void SharpScaler::Scale(const uint32_t* src, uint32_t* dst, int dst_pitch) {
    // The cached rows belong to the previous frame.
    m_scaled_row[0] = m_scaled_row[1] = -1;
    for (int y = 0; y < m_dst_h; ++y) {
        const Tap& tap = m_rows[static_cast<size_t>(y)];
        uint32_t* out = dst + static_cast<size_t>(y) * dst_pitch;
        const uint32_t* first = ScaledRow(src, tap.first, 0);
        if (tap.weight == 0 || tap.first == tap.second) {
            std::copy(first, first + m_dst_w, out);
            continue;
        }
        // The first row's slot is never the one refilled for the second row.
        const int second_slot = m_scaled_row[0] == tap.first ? 1 : 0;
        const uint32_t* second = ScaledRow(src, tap.second, second_slot);
        for (int x = 0; x < m_dst_w; ++x) out[x] = Blend(first[x], second[x], tap.weight);
    }
}

}  // namespace host
