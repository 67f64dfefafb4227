// Frames as the display makes them, for the scaler's tests: DAC indices with each line's
// colours, made from a picture that a test can change pixel by pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/frame.h"

namespace host {

struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;                 // width x height
    std::vector<std::vector<uint32_t>> palettes;  // 256 colours each
    std::vector<int> line_palette;                // per line: a palette, or -1 for black

    uint8_t& At(int x, int y) { return indices[static_cast<size_t>(y) * width + x]; }
};

// A picture of varied indices and colours, all lines through palette 0 but for line 1 (black)
// and the lower half (palette 1, which differs from palette 0 in one colour).
inline IndexedPicture VariedPicture(int w, int h) {
    IndexedPicture picture{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h), {}, {}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            picture.At(x, y) = static_cast<uint8_t>((x * 7 + y * 13) ^ (x * y));
    }
    std::vector<uint32_t> palette(256);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
    picture.palettes.push_back(palette);
    palette[3] = 0xffffff;  // the DAC changed in the middle of the frame
    picture.palettes.push_back(palette);
    picture.line_palette.assign(static_cast<size_t>(h), 0);
    for (int y = h / 2; y < h; ++y) picture.line_palette[static_cast<size_t>(y)] = 1;
    if (h > 2) picture.line_palette[1] = -1;
    return picture;
}

inline pc::Frame FrameOf(const IndexedPicture& picture) {
    pc::Frame frame;
    frame.width = picture.width;
    frame.height = picture.height;
    frame.pixels.BeginIndexed(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const size_t row = static_cast<size_t>(y) * picture.width;
        std::copy(picture.indices.begin() + static_cast<long>(row),
                  picture.indices.begin() + static_cast<long>(row + picture.width),
                  frame.pixels.Row(y, picture.width));
        const int palette = picture.line_palette[static_cast<size_t>(y)];
        if (palette < 0) {
            frame.pixels.SetLineBlack(y);
        } else {
            // A new version wherever the line's palette differs from the line before's.
            frame.pixels.SetLineColours(y, picture.palettes[static_cast<size_t>(palette)].data(),
                                        static_cast<uint64_t>(palette) + 1);
        }
    }
    return frame;
}

}  // namespace host
