#include "host/common/sharp_scaler.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "host/common/picture_geometry.h"

namespace host {

namespace {

// a and b mixed as (a x (256 - w) + b x w) / 256, channel by channel: red and blue together, then
// green, each in its own lane of a 32-bit product.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t rb = ((a & 0xff00ff) * (256 - w) + (b & 0xff00ff) * w) >> 8;
    const uint32_t g = ((a & 0x00ff00) * (256 - w) + (b & 0x00ff00) * w) >> 8;
    return (rb & 0xff00ff) | (g & 0x00ff00);
}

using Bytes16 = SharpScaler::Bytes16;
using Words16 = SharpScaler::Words16;
using Pixels4 = uint32_t __attribute__((vector_size(16)));

// Two rows mixed by one weight, four pixels at a time in 16-bit lanes.

void BlendRows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int count) {
    int x = 0;
    const auto wb = static_cast<uint16_t>(w);
    const auto wa = static_cast<uint16_t>(256 - w);
    for (; x + 4 <= count; x += 4) {
        Bytes16 va;
        Bytes16 vb;
        std::memcpy(&va, a + x, sizeof va);
        std::memcpy(&vb, b + x, sizeof vb);
        const Words16 mixed = (__builtin_convertvector(va, Words16) * wa +
                               __builtin_convertvector(vb, Words16) * wb) >>
                              8;
        const Bytes16 result = __builtin_convertvector(mixed, Bytes16);
        std::memcpy(out + x, &result, sizeof result);
    }
    for (; x < count; ++x) out[x] = Blend(a[x], b[x], w);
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
    m_column_weights.assign(m_columns.size() / 4, Words16{});
    for (size_t x = 0; x + 4 <= m_columns.size(); x += 4) {
        for (size_t i = 0; i < 16; ++i) {
            m_column_weights[x / 4][i] = static_cast<uint16_t>(m_columns[x + i / 4].weight);
        }
    }
    m_columns_repeat = std::all_of(m_columns.begin(), m_columns.end(), [](const Tap& tap) {
        return tap.weight == 0 || tap.first == tap.second;
    });
    for (auto& row : m_scaled) row.assign(static_cast<size_t>(dst_w), 0);
    m_scaled_row[0] = m_scaled_row[1] = -1;
}

void SharpScaler::ScaleRow(const uint32_t* src_row, uint32_t* out) const {
    const size_t count = m_columns.size();
    if (m_columns_repeat) {
        for (const Tap& tap : m_columns) *out++ = src_row[tap.first];
        return;
    }
    // Four columns at a time: their pixels gathered, then mixed in 16-bit lanes by each
    // column's own weight (a weight of 0 gives the first pixel exactly).
    size_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const Tap* tap = &m_columns[x];
        const Pixels4 a = {src_row[tap[0].first], src_row[tap[1].first], src_row[tap[2].first],
                           src_row[tap[3].first]};
        const Pixels4 b = {src_row[tap[0].second], src_row[tap[1].second], src_row[tap[2].second],
                           src_row[tap[3].second]};
        const auto va = std::bit_cast<Bytes16>(a);
        const auto vb = std::bit_cast<Bytes16>(b);
        const Words16& wb = m_column_weights[x / 4];
        const Words16 mixed = (__builtin_convertvector(va, Words16) * (256 - wb) +
                               __builtin_convertvector(vb, Words16) * wb) >>
                              8;
        const Bytes16 result = __builtin_convertvector(mixed, Bytes16);
        std::memcpy(out + x, &result, sizeof result);
    }
    for (; x < count; ++x) {
        out[x] =
            Blend(src_row[m_columns[x].first], src_row[m_columns[x].second], m_columns[x].weight);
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
        BlendRows(first, second, tap.weight, out, m_dst_w);
    }
}

}  // namespace host
