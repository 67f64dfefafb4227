#include "host/common/frame_changes.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/host/common/indexed_frames.h"

namespace host {
namespace {

std::vector<PixelSpan> Spans(int rows, PixelSpan span) {
    return std::vector<PixelSpan>(static_cast<size_t>(rows), span);
}

// The first frame, one of another size, and one held as colours (and the one after it) change
// everywhere; the same frame again changes nowhere.
TEST(FrameChanges, AFrameUnlikeTheOneNotedChangesEverywhere) {
    FrameChanges changes;
    const pc::Frame frame = FrameOf(VariedPicture(37, 9));
    EXPECT_EQ(changes.Note(frame), 9);
    EXPECT_EQ(changes.Changed(), Spans(9, {0, 37}));
    EXPECT_EQ(changes.Note(FrameOf(VariedPicture(37, 9))), 0);
    EXPECT_EQ(changes.Changed(), Spans(9, {}));

    EXPECT_EQ(changes.Note(FrameOf(VariedPicture(36, 9))), 9);
    EXPECT_EQ(changes.Changed(), Spans(9, {0, 36}));
    pc::Frame colours = FrameOf(VariedPicture(36, 9));
    colours.pixels.MutableRgb();  // written as colours from here on
    EXPECT_EQ(changes.Note(colours), 9);
    EXPECT_EQ(changes.Note(FrameOf(VariedPicture(36, 9))), 9);
    changes.Forget();
    EXPECT_EQ(changes.Note(FrameOf(VariedPicture(36, 9))), 9);
    EXPECT_EQ(changes.Note(FrameOf(VariedPicture(36, 9))), 0);
}

// A changed row spans its first changed pixel to its last; a row that shows other colours, or
// turns black or comes out of black, changes whole; black stays black unchanged.
TEST(FrameChanges, ARowChangesFromItsFirstChangedPixelToItsLast) {
    const int w = 45;  // not a multiple of eight
    const int h = 8;
    IndexedPicture after = VariedPicture(w, h);
    after.At(0, 0) ^= 1;
    after.At(w - 1, 2) ^= 1;
    after.At(9, 3) ^= 1;
    after.At(30, 3) ^= 4;
    after.At(17, 4) ^= 1;
    after.line_palette[5] = -1;  // black now
    after.line_palette[1] = 0;   // was black
    after.line_palette[6] = 0;   // the other palette: its colour 3 differs
    // Line 7 keeps its colours through a palette of its own that has the same colours.
    after.palettes.push_back(after.palettes[1]);
    after.line_palette[7] = 2;
    FrameChanges changes;
    changes.Note(FrameOf(VariedPicture(w, h)));
    EXPECT_EQ(changes.Note(FrameOf(after)), 7);
    const std::vector<PixelSpan> expected = {{0, 1},   {0, w}, {w - 1, w}, {9, 31},
                                             {17, 18}, {0, w}, {0, w},     {}};
    EXPECT_EQ(changes.Changed(), expected);
    // Black to black, and the changes taken: nothing more.
    IndexedPicture black = after;
    black.At(3, 5) ^= 1;  // under the black
    EXPECT_EQ(changes.Note(FrameOf(black)), 0);
}

TEST(FrameChanges, MoreThanAFewPalettesInAFrameChangeEverywhere) {
    const int h = FrameChanges::kMaxPalettes + 1;
    IndexedPicture picture = VariedPicture(16, h);
    for (int y = 0; y < h; ++y) {
        std::vector<uint32_t> palette = picture.palettes[0];
        palette[0] = static_cast<uint32_t>(y);
        picture.palettes.push_back(palette);
        picture.line_palette[static_cast<size_t>(y)] =
            static_cast<int>(picture.palettes.size()) - 1;
    }
    FrameChanges changes;
    changes.Note(FrameOf(picture));
    EXPECT_EQ(changes.Note(FrameOf(picture)), h);
    EXPECT_EQ(changes.Changed(), Spans(h, {0, 16}));
}

}  // namespace
}  // namespace host
