// Opaline's picture decoder: one pass over the packed stream, each run a plain fill of the
// heap block, each stretch of literal bytes one copy from the stream (they stand in the stream
// as they stand in the picture).
//
// The built-in stream is valid; a malformed one is handled safely instead of trusted: a token
// cut off by the end of the stream ends the unpacking (the rest of the picture, palette
// included, becomes 0, so the picture is black rather than whatever the heap held), and a run
// that would pass the end of the 65000-byte block is cut at that end.
#include "programs/opaline/opaline.h"

namespace programs::opaline {

platform::FarPtr PictureBuffer{};

namespace {

// Byte n of the block. A heap block's offset is below 16, so every byte of the 65000 lies in
// its segment.
uint16_t OffsetOf(uint32_t n) { return static_cast<uint16_t>(PictureBuffer.offset + n); }

void Fill(uint32_t n, uint8_t value, uint32_t count) {
    if (count > 0) platform::FillB(PictureBuffer.segment, OffsetOf(n), value, count);
}

UnpackResult EndedEarly(uint32_t n) {
    Fill(n, 0, kPictureBytes - n);
    return UnpackResult::kEndedEarly;
}

}  // namespace

UnpackResult UnpackStream(std::span<const uint8_t> packed) {
    if (packed.size() < 2) return EndedEarly(0);
    const uint8_t long_run = packed[0];
    const uint8_t short_run = packed[1];
    size_t s = 2;
    uint32_t n = 0;
    // The token that reaches the end of the picture is completed; what follows it is not read.
    while (n < kPictureBytes) {
        if (s >= packed.size()) return EndedEarly(n);
        const uint8_t t = packed[s];
        uint8_t value = 0;
        uint32_t count = 0;
        size_t length = 0;
        if (t == long_run) {
            if (packed.size() - s < 4) return EndedEarly(n);
            value = packed[s + 1];
            count = uint32_t{packed[s + 2]} << 8 | packed[s + 3];
            length = 4;
        } else if (t == short_run) {
            if (packed.size() - s < 3) return EndedEarly(n);
            value = packed[s + 1];
            count = packed[s + 2];
            length = 3;
        } else {
            size_t m = 1;
            while (s + m < packed.size() && n + m < kPictureBytes && packed[s + m] != long_run &&
                   packed[s + m] != short_run) {
                ++m;
            }
            platform::WriteFar({OffsetOf(n), PictureBuffer.segment}, &packed[s],
                               static_cast<uint32_t>(m));
            n += static_cast<uint32_t>(m);
            s += m;
            continue;
        }
        if (count > kPictureBufferBytes - n) {
            Fill(n, value, kPictureBufferBytes - n);
            return UnpackResult::kOverran;
        }
        Fill(n, value, count);
        n += count;
        s += length;
    }
    return UnpackResult::kComplete;
}

void UnpackPicture() { UnpackStream(PackedPicture); }

}  // namespace programs::opaline
