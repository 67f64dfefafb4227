#include "host/common/sharp_scaler.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "host/common/frame_changes.h"
#include "host/common/picture_geometry.h"
#include "tests/host/common/indexed_frames.h"

namespace host {
namespace {

std::vector<uint32_t> Scaled(const std::vector<uint32_t>& frame, int w, int h, int dst_w,
                             int dst_h) {
    SharpScaler scaler;
    scaler.Prepare(w, h, dst_w, dst_h);
    std::vector<uint32_t> out(static_cast<size_t>(dst_w) * dst_h, 0xdeadbe);
    scaler.Scale(frame.data(), out.data(), dst_w);
    return out;
}

TEST(SharpScaler, WholeMultiplesArePlainPixelRepetition) {
    const std::vector<uint32_t> frame = {0x000001, 0x000002, 0x000003,  // 3 x 2
                                         0x000004, 0x000005, 0x000006};
    const std::vector<uint32_t> expected = {
        1, 1, 2, 2, 3, 3,  // each pixel twice across, each row three times down
        1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6,
    };
    EXPECT_EQ(Scaled(frame, 3, 2, 6, 6), expected);
}

TEST(SharpScaler, AnEdgeBlendsAcrossAtMostOneOutputPixel) {
    // Two pixels shown 2.5 times as wide: the edge falls in the middle of output pixel 2, which
    // takes half of each; every other output pixel is one of the two colours.
    EXPECT_EQ(Scaled({0x000000, 0xffffff}, 2, 1, 5, 1),
              (std::vector<uint32_t>{0x000000, 0x000000, 0x7f7f7f, 0xffffff, 0xffffff}));
    // Shrinking 720 columns of alternating black and white into 640 blends the three channels
    // alike: every output pixel is a grey.
    std::vector<uint32_t> stripes(720);
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = i % 2 ? 0xffffff : 0;
    for (uint32_t p : Scaled(stripes, 720, 1, 640, 1)) {
        EXPECT_EQ(p & 0xff, (p >> 8) & 0xff);
        EXPECT_EQ(p & 0xff, (p >> 16) & 0xff);
    }
}

TEST(SharpScaler, EveryFramePixelShowsExactlyAtTheCentreOfItsFootprint) {
    // 320 x 400 (mode 13h) into 1280 x 960 and 360 x 480 (mode Y) into 1440 x 1080: no pixel
    // is lost or shifted, whatever the blend at its edges.
    struct Case {
        int w, h, dst_w, dst_h;
    };
    for (const Case c :
         {Case{320, 400, 1280, 960}, Case{360, 480, 1440, 1080}, Case{720, 400, 1706, 1280}}) {
        std::vector<uint32_t> frame(static_cast<size_t>(c.w) * c.h);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
        const std::vector<uint32_t> out = Scaled(frame, c.w, c.h, c.dst_w, c.dst_h);
        int wrong = 0;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const int64_t ox = (2 * x + 1) * int64_t{c.dst_w} / (2 * c.w);
                const int64_t oy = (2 * y + 1) * int64_t{c.dst_h} / (2 * c.h);
                wrong += out[static_cast<size_t>(oy * c.dst_w + ox)] !=
                         frame[static_cast<size_t>(y) * c.w + x];
            }
        }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " in " << c.dst_w << "x" << c.dst_h;
    }
}

// The wide path and the plain one give the same pixels, from a frame's DAC indices as from its
// colours, for whole and other ratios, growing and shrinking, into a window with bars on either
// side or above and below, which stay as they were.
TEST(SharpScaler, TheWidePathAndThePlainOneGiveTheSamePixels) {
    if (!SharpScaler::WidePathAvailable()) GTEST_SKIP() << "no vector unit for the wide path";
    struct Case {
        int w, h, window_w, window_h;
    };
    const Case cases[] = {
        {360, 480, 640, 480},   {360, 480, 1280, 960},  {320, 400, 640, 480},
        {320, 400, 1280, 960},  {320, 400, 1600, 1200},  // whole multiples both ways
        {720, 400, 640, 480},                            // fewer columns than the frame
        {720, 400, 2048, 1280},                          // pillarboxed
        {360, 480, 800, 1000},                           // letterboxed
        {720, 400, 160, 120},                            // far smaller than the frame
        {17, 9, 45, 31},        {1, 1, 7, 5},           {5, 3, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " in " << c.window_w << "x" << c.window_h);
        const pc::Frame frame = FrameOf(VariedPicture(c.w, c.h));
        const std::span<const uint32_t> rgb = frame.pixels.Rgb();  // converted as a whole
        const std::vector<uint32_t> colours(rgb.begin(), rgb.end());
        const pc::Frame indexed = FrameOf(VariedPicture(c.w, c.h));  // never converted as a whole
        const PixelRect fit = FitPicture(c.window_w, c.window_h, 4, 3);
        const size_t offset = static_cast<size_t>(fit.y) * c.window_w + fit.x;
        std::vector<std::vector<uint32_t>> pictures;
        for (const SharpScaler::Path path :
             {SharpScaler::Path::kPlain, SharpScaler::Path::kFastest}) {
            SharpScaler scaler(path);
            EXPECT_EQ(scaler.UsesWidePath(), path == SharpScaler::Path::kFastest);
            scaler.Prepare(c.w, c.h, fit.w, fit.h);
            for (int from_frame = 0; from_frame < 2; ++from_frame) {
                std::vector<uint32_t> window(static_cast<size_t>(c.window_w) * c.window_h,
                                             0xdeadbe);
                if (from_frame)
                    scaler.Scale(indexed, window.data() + offset, c.window_w);
                else
                    scaler.Scale(colours.data(), window.data() + offset, c.window_w);
                pictures.push_back(std::move(window));
            }
        }
        for (size_t i = 1; i < pictures.size(); ++i)
            EXPECT_TRUE(pictures[i] == pictures[0]) << "picture " << i << " differs";
        int bars = 0;
        int inside = 0;
        for (int y = 0; y < c.window_h; ++y) {
            for (int x = 0; x < c.window_w; ++x) {
                const bool in = x >= fit.x && x < fit.x + fit.w && y >= fit.y && y < fit.y + fit.h;
                const uint32_t p = pictures[0][static_cast<size_t>(y) * c.window_w + x];
                bars += !in && p != 0xdeadbe;
                inside += in && p == 0xdeadbe;
            }
        }
        EXPECT_EQ(bars, 0) << "pixels written outside the picture";
        EXPECT_EQ(inside, 0) << "pixels of the picture not written";
    }
}

// A window that shows one frame takes the next where it changed: the pixels are those of the
// next frame scaled whole, on both paths, whether rows blend or not, and all that differs lies in
// the rectangle said to be drawn.
TEST(SharpScaler, DrawingOnlyWhatChangedGivesTheWholeNextPicture) {
    struct Case {
        int w, h, dst_w, dst_h;
    };
    const Case cases[] = {
        {360, 480, 640, 480}, {360, 480, 1280, 960},   // rows alone
        {320, 400, 640, 480}, {720, 400, 1706, 1280},  // rows blended
        {720, 400, 160, 120},                          // columns that no output pixel shows
        {37, 11, 45, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " in " << c.dst_w << "x" << c.dst_h);
        const IndexedPicture before = VariedPicture(c.w, c.h);
        IndexedPicture after = before;
        after.At(0, 0) ^= 1;                 // the first pixel
        after.At(c.w - 1, c.h - 1) ^= 1;     // the last
        after.At(c.w / 2, c.h / 3) ^= 0x80;  // two in one row, far apart
        after.At(c.w / 2 + 5 < c.w ? c.w / 2 + 5 : 0, c.h / 3) ^= 0x80;
        after.line_palette[static_cast<size_t>(c.h - 2)] = 0;  // another DAC colour on a line
        after.line_palette[1] = 0;                             // a black line shown
        after.line_palette[2] = -1;                            // and one shown black
        for (const SharpScaler::Path path :
             {SharpScaler::Path::kPlain, SharpScaler::Path::kFastest}) {
            const pc::Frame first = FrameOf(before);
            const pc::Frame next = FrameOf(after);
            SharpScaler scaler(path);
            scaler.Prepare(c.w, c.h, c.dst_w, c.dst_h);
            const size_t size = static_cast<size_t>(c.dst_w) * c.dst_h;
            std::vector<uint32_t> shown(size, 0xdeadbe);
            std::vector<uint32_t> whole(size, 0xdeadbe);
            FrameChanges changes;
            EXPECT_EQ(changes.Note(first), c.h);
            EXPECT_EQ(scaler.Scale(first, shown.data(), c.dst_w, changes.Changed().data()),
                      (PixelRect{0, 0, c.dst_w, c.dst_h}));
            const std::vector<uint32_t> before_picture = shown;
            EXPECT_GT(changes.Note(next), 0);
            const PixelRect drawn =
                scaler.Scale(next, shown.data(), c.dst_w, changes.Changed().data());
            scaler.Scale(next, whole.data(), c.dst_w);
            EXPECT_TRUE(shown == whole) << "path " << static_cast<int>(path);
            int outside = 0;
            for (int y = 0; y < c.dst_h; ++y) {
                for (int x = 0; x < c.dst_w; ++x) {
                    const size_t at = static_cast<size_t>(y) * c.dst_w + x;
                    const bool in = x >= drawn.x && x < drawn.x + drawn.w && y >= drawn.y &&
                                    y < drawn.y + drawn.h;
                    outside += !in && whole[at] != before_picture[at];
                }
            }
            EXPECT_EQ(outside, 0) << "changed pixels outside the rectangle drawn";
            // Nothing more changed: nothing is drawn.
            EXPECT_EQ(changes.Note(FrameOf(after)), 0);
            EXPECT_EQ(scaler.Scale(next, shown.data(), c.dst_w, changes.Changed().data()),
                      PixelRect{});
        }
    }
}

}  // namespace
}  // namespace host
