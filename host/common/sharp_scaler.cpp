#include "host/common/sharp_scaler.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "host/common/picture_geometry.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define HOST_SCALER_AVX2 1
#endif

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
using Group = SharpScaler::Group;
using Tap = SharpScaler::Tap;

// Two rows mixed by one weight, four pixels at a time in 16-bit lanes.
void BlendRowsPlain(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int count) {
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

#if defined(HOST_SCALER_AVX2)

// Sixteen channels mixed in 16-bit lanes: a x (256 - w) + b x w = (a << 8) + (b - a) x w lies
// between 0 and 65 280, so the sum taken modulo 2^16 is exact.
__attribute__((target("avx2"))) inline __m256i BlendLanes(__m256i a, __m256i b, __m256i w) {
    const __m256i sum =
        _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), w));
    return _mm256_srli_epi16(sum, 8);
}

// Eight pixels mixed with eight weights (each weight in every byte of its pixel).
__attribute__((target("avx2"))) inline __m256i BlendWide(__m256i a, __m256i b, __m256i w) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = BlendLanes(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                   _mm256_unpacklo_epi8(w, zero));
    const __m256i high = BlendLanes(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                                    _mm256_unpackhi_epi8(w, zero));
    return _mm256_packus_epi16(low, high);
}

// Output columns [8 from, 8 to) of one row, the last group cut at the row's end.
__attribute__((target("avx2"))) void ScaleRowWide(const uint32_t* src, uint32_t* out,
                                                  const std::vector<Group>& groups,
                                                  const std::vector<Tap>& columns, size_t from,
                                                  size_t to) {
    for (size_t g = from; g < to; ++g) {
        const Group& group = groups[g];
        uint32_t* at = out + g * 8;
        if (group.kind == Group::kPlain) {
            const size_t end = std::min(columns.size(), g * 8 + 8);
            for (size_t x = g * 8; x < end; ++x) {
                const Tap& tap = columns[x];
                out[x] = Blend(src[tap.first], src[tap.second], tap.weight);
            }
            continue;
        }
        const __m256i perm = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.perm));
        const uint32_t* pixels = src + group.base;
        const __m256i a = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels)), perm);
        if (group.kind == Group::kCopy) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), a);
            continue;
        }
        const __m256i b = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 1)), perm);
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.weights));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), BlendWide(a, b, w));
    }
}

__attribute__((target("avx2"))) void BlendRowsWide(const uint32_t* a, const uint32_t* b, uint32_t w,
                                                   uint32_t* out, int count) {
    const __m256i weight = _mm256_set1_epi8(static_cast<char>(w));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), BlendWide(va, vb, weight));
    }
    for (; x < count; ++x) out[x] = Blend(a[x], b[x], w);
}

#endif

}  // namespace

SharpScaler::SharpScaler(Path path) : m_wide(path == Path::kFastest && WidePathAvailable()) {}

bool SharpScaler::WidePathAvailable() {
#if defined(HOST_SCALER_AVX2)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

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
    PrepareGroups();
    PrepareSpans();
    for (auto& row : m_kept) row.assign(static_cast<size_t>(dst_w), 0);
    m_source_row.assign(static_cast<size_t>(src_w), 0);
}

void SharpScaler::PrepareGroups() {
    m_groups.assign(m_wide ? (m_columns.size() + 7) / 8 : 0, Group{});
    for (size_t g = 0; g < m_groups.size(); ++g) {
        Group& group = m_groups[g];
        if (g * 8 + 8 > m_columns.size()) continue;  // the last few columns: plain
        const Tap* taps = &m_columns[g * 8];
        group.base = taps[0].first;
        bool blends = false;
        bool fits = true;
        for (int i = 0; i < 8; ++i) {
            const int offset = taps[i].first - group.base;
            // A tap that mixes a pixel with itself keeps it as it is: weight 0 says the same.
            const uint32_t weight = taps[i].second == taps[i].first ? 0 : taps[i].weight;
            fits = fits && offset >= 0 && offset < 8 &&
                   (weight == 0 || taps[i].second == taps[i].first + 1);
            group.perm[i] = offset;
            group.weights[i] = weight * 0x01010101u;
            blends = blends || weight != 0;
        }
        // The loads take eight pixels from base, and for a blend eight from base + 1.
        if (!fits || group.base + 8 + (blends ? 1 : 0) > m_src_w) continue;
        group.kind = blends ? Group::kBlend : Group::kCopy;
    }
}

void SharpScaler::PrepareSpans() {
    // Output column i shows source columns first and second: i is among the output columns of
    // every source column from its first to its second.
    const size_t width = static_cast<size_t>(m_src_w);
    std::vector<bool> shown(width, false);
    m_out_from.assign(width, m_dst_w);
    m_out_to.assign(width, 0);
    for (int i = m_dst_w - 1; i >= 0; --i) {
        const Tap& tap = m_columns[static_cast<size_t>(i)];
        for (int s = tap.first; s <= tap.second; ++s) m_out_from[static_cast<size_t>(s)] = i;
    }
    for (int i = 0; i < m_dst_w; ++i) {
        const Tap& tap = m_columns[static_cast<size_t>(i)];
        for (int s = tap.first; s <= tap.second; ++s) {
            m_out_to[static_cast<size_t>(s)] = i + 1;
            shown[static_cast<size_t>(s)] = true;
        }
    }
    // A source column that no output column shows (when shrinking by more than two) takes the
    // output columns from the next shown one and up to the shown one before, so that a span of
    // source columns finds the output columns of those in it that show.
    for (size_t s = width; s-- > 0;) {
        if (!shown[s]) m_out_from[s] = s + 1 < width ? m_out_from[s + 1] : m_dst_w;
    }
    for (size_t s = 0; s < width; ++s) {
        if (!shown[s]) m_out_to[s] = s > 0 ? m_out_to[s - 1] : 0;
    }
}

PixelSpan SharpScaler::OutputColumns(PixelSpan source) const {
    if (source.Empty()) return PixelSpan{};
    // Whole groups of eight, as the wide path takes them.
    const int first = m_out_from[static_cast<size_t>(source.first)] & ~7;
    const int end = std::min(m_dst_w, (m_out_to[static_cast<size_t>(source.end - 1)] + 7) & ~7);
    return first < end ? PixelSpan{first, end} : PixelSpan{};
}

PixelSpan SharpScaler::SourceColumns(PixelSpan out) const {
    // A group reads eight pixels from its first column's first, and eight from the one after.
    return PixelSpan{m_columns[static_cast<size_t>(out.first)].first,
                     std::min(m_src_w, m_columns[static_cast<size_t>(out.end - 1)].first + 9)};
}

void SharpScaler::ScaleRow(const uint32_t* src_row, uint32_t* out, PixelSpan columns) const {
#if defined(HOST_SCALER_AVX2)
    if (m_wide) {
        ScaleRowWide(src_row, out, m_groups, m_columns, static_cast<size_t>(columns.first) / 8,
                     (static_cast<size_t>(columns.end) + 7) / 8);
        return;
    }
#endif
    ScaleRowPlain(src_row, out, columns);
}

void SharpScaler::ScaleRowPlain(const uint32_t* src_row, uint32_t* out, PixelSpan columns) const {
    const size_t end = static_cast<size_t>(columns.end);
    size_t x = static_cast<size_t>(columns.first);
    if (m_columns_repeat) {
        for (; x < end; ++x) out[x] = src_row[m_columns[x].first];
        return;
    }
    // Four columns at a time: their pixels gathered, then mixed in 16-bit lanes by each
    // column's own weight (a weight of 0 gives the first pixel exactly).
    for (; x + 4 <= end; x += 4) {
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
    for (; x < end; ++x) {
        out[x] =
            Blend(src_row[m_columns[x].first], src_row[m_columns[x].second], m_columns[x].weight);
    }
}

const uint32_t* SharpScaler::Scaled(int row, PixelSpan columns) const {
    for (const Noted& noted : m_noted) {
        if (noted.row == row && noted.columns.first <= columns.first &&
            columns.end <= noted.columns.end) {
            return noted.at;
        }
    }
    return nullptr;
}

// Notes that source row `row` is now scaled across at `where`, in `columns`: a row noted there
// before is gone, and the new one takes the place of the older of the two noted, never that of
// row `keep`.
void SharpScaler::Remember(int row, const uint32_t* where, PixelSpan columns, int keep) {
    for (Noted& noted : m_noted) {
        if (noted.at == where) noted = Noted{};
    }
    int slot = m_noted[0].row <= m_noted[1].row ? 0 : 1;
    if (keep >= 0 && m_noted[slot].row == keep) slot = 1 - slot;
    m_noted[slot] = Noted{row, where, columns};
}

template <class SourceRow>
PixelRect SharpScaler::ScaleRows(const SourceRow& source_row, uint32_t* dst, int dst_pitch,
                                 const PixelSpan* changed) {
    // What was noted belongs to the previous frame.
    m_noted[0] = m_noted[1] = Noted{};
    // The kept row that `other` (a scaled row in use) is not.
    const auto free_kept = [this](const uint32_t* other) {
        return m_kept[0].data() == other ? m_kept[1].data() : m_kept[0].data();
    };
    // Source row `row` scaled across in `columns`: where it was, or scaled now into `into`.
    const auto scaled = [&](int row, PixelSpan columns, uint32_t* into, int keep) {
        if (const uint32_t* at = Scaled(row, columns)) return at;
        ScaleRow(source_row(row, SourceColumns(columns)), into, columns);
        Remember(row, into, columns, keep);
        return static_cast<const uint32_t*>(into);
    };
    const PixelSpan whole{0, m_src_w};
    PixelRect drawn{m_dst_w, m_dst_h, 0, 0};  // the bounds, as first and end
    for (int y = 0; y < m_dst_h; ++y) {
        const Tap& tap = m_rows[static_cast<size_t>(y)];
        const bool alone = tap.weight == 0 || tap.first == tap.second;
        PixelSpan source = changed ? changed[tap.first] : whole;
        if (changed && !alone) {
            const PixelSpan other = changed[tap.second];
            if (source.Empty()) {
                source = other;
            } else if (!other.Empty()) {
                source = {std::min(source.first, other.first), std::max(source.end, other.end)};
            }
        }
        const PixelSpan columns = changed ? OutputColumns(source) : PixelSpan{0, m_dst_w};
        if (columns.Empty()) continue;
        drawn = {std::min(drawn.x, columns.first), std::min(drawn.y, y),
                 std::max(drawn.w, columns.end), y + 1};
        uint32_t* out = dst + static_cast<size_t>(y) * dst_pitch;
        if (alone) {
            // One source row alone: scaled into this output row, or copied from where it was.
            const uint32_t* from = scaled(tap.first, columns, out, -1);
            if (from != out) {
                std::memcpy(out + columns.first, from + columns.first,
                            static_cast<size_t>(columns.end - columns.first) * sizeof(uint32_t));
            }
            continue;
        }
        const uint32_t* first =
            scaled(tap.first, columns, free_kept(Scaled(tap.second, columns)), tap.second);
        const uint32_t* second = scaled(tap.second, columns, free_kept(first), tap.first);
        const int count = columns.end - columns.first;
#if defined(HOST_SCALER_AVX2)
        if (m_wide) {
            BlendRowsWide(first + columns.first, second + columns.first, tap.weight,
                          out + columns.first, count);
            continue;
        }
#endif
        BlendRowsPlain(first + columns.first, second + columns.first, tap.weight,
                       out + columns.first, count);
    }
    if (drawn.w == 0) return PixelRect{};
    return PixelRect{drawn.x, drawn.y, drawn.w - drawn.x, drawn.h - drawn.y};
}

void SharpScaler::Scale(const uint32_t* src, uint32_t* dst, int dst_pitch) {
    const size_t width = static_cast<size_t>(m_src_w);
    const auto source_row = [src, width](int row, PixelSpan) {
        return src + static_cast<size_t>(row) * width;
    };
    ScaleRows(source_row, dst, dst_pitch, nullptr);
}

PixelRect SharpScaler::Scale(const pc::Frame& frame, uint32_t* dst, int dst_pitch,
                             const PixelSpan* changed) {
    if (frame.width != m_src_w || frame.height != m_src_h ||
        frame.pixels.size() < static_cast<size_t>(m_src_w) * m_src_h) {
        return PixelRect{};
    }
    // A row held as DAC indices is converted in the columns that are read.
    const auto source_row = [this, &frame](int row, PixelSpan columns) {
        const uint8_t* indices = frame.pixels.IndexRow(row);
        if (!indices) return frame.pixels.ColourRow(row, m_src_w, m_source_row.data());
        ConvertColumns(indices, frame.pixels.LineColours(row), columns);
        return static_cast<const uint32_t*>(m_source_row.data());
    };
    return ScaleRows(source_row, dst, dst_pitch, changed);
}

void SharpScaler::ConvertColumns(const uint8_t* indices, const uint32_t* colours,
                                 PixelSpan columns) {
    uint32_t* out = m_source_row.data();
    if (!colours) {
        std::fill(out + columns.first, out + columns.end, 0u);
        return;
    }
    for (int x = columns.first; x < columns.end; ++x) out[x] = colours[indices[x]];
}

}  // namespace host
