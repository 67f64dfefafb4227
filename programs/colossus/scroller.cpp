// Colossus's scroll engine: five phases over the message, each frame composing the strip (rows
// 150 to 165 of StripBuffer), waiting for the retrace, animating the palette and copying the
// strip to its row of video memory; then the exit sequence and the farewell line.
//
// Phase by phase (the phase runs while TextPosition is at most its last position):
//
//   phase  last  CRTC 09h  shift  new strip columns  glyph columns a frame        strip row
//   1      651   1         2      318-319            two, one screen column each   60
//   2      775   5         2      318-319            one, two columns wide         25
//   3      955   11        6      314-319            one, six columns wide         8
//   4      967   18        6      314-319            one every second frame        3
//   5      1083  24        6      314-319            one every second frame        0
//
// In phase 1 the strip stands at video row 60 and the split line moves the band: the scan lines
// above the split show the black top of video memory, and from the split on the display starts
// again at offset 0, so the strip appears some 120 scan lines below the split.
#include "kit/graphics/mode13.h"
#include "kit/graphics/mode_y.h"
#include "kit/hardware.h"
#include "kit/sound/dma_player.h"
#include "platform/platform.h"
#include "programs/colossus/colossus.h"

namespace programs::colossus {

const std::array<std::array<uint8_t, 3>, 12> RampColors = {{
    {0, 0, 14},
    {0, 0, 17},
    {0, 0, 20},
    {0, 0, 24},
    {0, 0, 26},
    {0, 0, 29},
    {0, 0, 32},
    {0, 0, 35},
    {0, 0, 38},
    {0, 0, 41},
    {0, 0, 44},
    {0, 0, 47},
}};
const std::array<std::array<uint8_t, 3>, 3> HighlightColors = {
    {{0, 50, 0}, {0, 44, 0}, {0, 38, 0}}};
const std::array<std::array<uint8_t, 3>, 18> HighlightSteps = {{
    {241, 242, 243},
    {242, 243, 244},
    {243, 244, 245},
    {244, 245, 246},
    {245, 246, 247},
    {246, 247, 248},
    {247, 248, 249},
    {248, 249, 250},
    {249, 250, 251},
    {250, 251, 252},
    {249, 250, 251},
    {248, 249, 250},
    {247, 248, 249},
    {246, 247, 248},
    {245, 246, 247},
    {244, 245, 246},
    {243, 244, 245},
    {242, 243, 244},
}};

uint16_t TextPosition = 1;
uint16_t GlyphColumn = 1;
uint16_t SplitLine = 60;
int16_t SplitDirection = 1;
uint8_t ColorPhase = 1;
uint16_t FrameCounter = 0;
uint16_t ColumnDelay = 0;
uint8_t SampleStarted = 0;

namespace {

namespace gfx = kit::graphics;
namespace snd = kit::sound;

constexpr uint8_t kFirstRampEntry = 241;
constexpr uint16_t kPhaseEnds[5] = {651, 775, 955, 967, 1083};
constexpr uint16_t kSampleStart = 711;
constexpr uint16_t kLastSplitLine = 115;  // moving up, the split turns back past this
constexpr const char* kFarewell = "Thanks for running Colossus from ZEPHYRIA...";

platform::FarPtr At(platform::FarPtr picture, uint16_t x, uint16_t y) {
    return platform::MakeFar(picture.segment,
                             static_cast<uint16_t>(picture.offset + y * kScreenWidth + x));
}

uint8_t CurrentCode() { return ScrollMessage[static_cast<size_t>(TextPosition - 1)]; }
GlyphPlace CurrentGlyph() { return GlyphTable[static_cast<size_t>(CurrentCode() - 1)]; }
// The font picture's column of glyph column c (from 1) of the current glyph, plus extra.
uint16_t GlyphSourceX(uint16_t extra = 0) {
    return static_cast<uint16_t>(CurrentGlyph().X + GlyphColumn - 1 + extra);
}

// The last step of every frame. column_delay_limit: -1 in phase 1 (two glyph columns every
// frame), else the count ColumnDelay must pass before the glyph column advances by one.
void Bookkeeping(bool split_moves, int column_delay_limit) {
    ++FrameCounter;
    if (split_moves) {
        if (TextPosition > 526 && TextPosition < 592) {
            SplitLine = static_cast<uint16_t>(SplitLine + 4 * SplitDirection);
        }
        if (SplitLine > kLastSplitLine && SplitDirection == 1) SplitDirection = -1;
        if (SplitLine == 0 && SplitDirection == -1) SplitDirection = 1;
    }
    if (FrameCounter > 5) {
        ColorPhase = static_cast<uint8_t>(ColorPhase == 18 ? 1 : ColorPhase + 1);
        FrameCounter = 0;
    }
    if (column_delay_limit < 0) {
        GlyphColumn = static_cast<uint16_t>(GlyphColumn + 2);
    } else {
        ++ColumnDelay;
        if (ColumnDelay > column_delay_limit) {
            ++GlyphColumn;
            ColumnDelay = 0;
        }
    }
    if (GlyphColumn > GlyphWidth(CurrentCode())) {
        ++TextPosition;
        GlyphColumn = 1;
    }
}

void PhaseOneFrame() {
    CopyBlock(2, kStripTop, 318, kGlyphRows, 0, kStripTop, StripBuffer, StripBuffer);
    CopyBlock(GlyphSourceX(), CurrentGlyph().Y, 2, kGlyphRows, 318, kStripTop, FontPicture,
              StripBuffer);
    SetSplitLine(SplitLine);
    CyclePalette();
    CopyToScreen(0, kStripTop, kScreenWidth, kGlyphRows, 0, 60, StripBuffer);
    Bookkeeping(true, -1);
}

void PhaseTwoFrame() {
    if (TextPosition == kSampleStart && SoundEnabled == 1 && SampleStarted == 0) {
        SampleStarted = 1;
        snd::StartDmaPlayback();
    }
    CopyBlock(2, kStripTop, 318, kGlyphRows, 0, kStripTop, StripBuffer, StripBuffer);
    CopyBlock(0, 0, 2, kGlyphRows, 318, kStripTop, StripBuffer, StripBuffer);
    TransparentCopy(GlyphSourceX(), CurrentGlyph().Y, 1, kGlyphRows, 318, kStripTop, FontPicture,
                    StripBuffer);
    TransparentCopy(GlyphSourceX(), CurrentGlyph().Y, 1, kGlyphRows, 319, kStripTop, FontPicture,
                    StripBuffer);
    gfx::WaitRetrace();
    CyclePalette();
    CopyToScreen(0, kStripTop, kScreenWidth, kGlyphRows, 0, 25, StripBuffer);
    Bookkeeping(false, 0);
}

// Phases 3 to 5: one glyph column six screen columns wide, at the given video row.
void WideFrame(uint16_t screen_row, int column_delay_limit) {
    CopyBlock(6, kStripTop, 314, kGlyphRows, 0, kStripTop, StripBuffer, StripBuffer);
    CopyBlock(0, 0, 2, kGlyphRows, 314, kStripTop, StripBuffer, StripBuffer);
    TransparentCopy(GlyphSourceX(), CurrentGlyph().Y, 1, kGlyphRows, 314, kStripTop, FontPicture,
                    StripBuffer);
    TransparentCopy(GlyphSourceX(), CurrentGlyph().Y, 1, kGlyphRows, 315, kStripTop, FontPicture,
                    StripBuffer);
    CopyBlock(314, kStripTop, 2, kGlyphRows, 316, kStripTop, StripBuffer, StripBuffer);
    CopyBlock(314, kStripTop, 2, kGlyphRows, 318, kStripTop, StripBuffer, StripBuffer);
    gfx::WaitRetrace();
    CyclePalette();
    CopyToScreen(0, kStripTop, kScreenWidth, kGlyphRows, 0, screen_row, StripBuffer);
    Bookkeeping(false, column_delay_limit);
}

void ExitSequence() {
    if (SoundEnabled != 0) snd::StopDmaPlayback();
    platform::HeapRelease(StripBuffer, kPictureBlockBytes);
    platform::HeapRelease(FontPicture, kPictureBlockBytes);
    platform::DisableInterrupts();
    platform::DosSetVector(kit::kCtrlBreakVector, SavedCtrlBreakVector);
    platform::EnableInterrupts();
    gfx::SetTextMode();
    platform::WriteLine(kFarewell);
}

}  // namespace

void ResetScrollState() {
    TextPosition = 1;
    GlyphColumn = 1;
    SplitLine = 60;
    SplitDirection = 1;
    ColorPhase = 1;
    FrameCounter = 0;
    ColumnDelay = 0;
    SampleStarted = 0;
}

void CopyBlock(uint16_t src_x, uint16_t src_y, uint16_t width, uint16_t height, uint16_t dst_x,
               uint16_t dst_y, platform::FarPtr source, platform::FarPtr destination) {
    for (uint16_t row = 0; row < height; ++row) {
        platform::CopyB(At(destination, dst_x, static_cast<uint16_t>(dst_y + row)),
                        At(source, src_x, static_cast<uint16_t>(src_y + row)), width);
    }
}

void TransparentCopy(uint16_t src_x, uint16_t src_y, uint16_t width, uint16_t height,
                     uint16_t dst_x, uint16_t dst_y, platform::FarPtr source,
                     platform::FarPtr destination) {
    for (uint16_t row = 0; row < height; ++row) {
        const platform::FarPtr from = At(source, src_x, static_cast<uint16_t>(src_y + row));
        const platform::FarPtr to = At(destination, dst_x, static_cast<uint16_t>(dst_y + row));
        for (uint16_t i = 0; i < width; ++i) {
            const uint8_t pixel =
                platform::PeekB(from.segment, static_cast<uint16_t>(from.offset + i));
            if (pixel != 0)
                platform::PokeB(to.segment, static_cast<uint16_t>(to.offset + i), pixel);
        }
    }
}

// Two bytes at a time: width is even.
void CopyToScreen(uint16_t src_x, uint16_t src_y, uint16_t width, uint16_t height, uint16_t dst_x,
                  uint16_t dst_y, platform::FarPtr source) {
    const platform::FarPtr screen = platform::MakeFar(kit::kVideoSegment, 0);
    for (uint16_t row = 0; row < height; ++row) {
        platform::CopyW(At(screen, dst_x, static_cast<uint16_t>(dst_y + row)),
                        At(source, src_x, static_cast<uint16_t>(src_y + row)), width / 2u);
    }
}

void CyclePalette() {
    for (size_t i = 0; i < RampColors.size(); ++i) {
        platform::Out8(kit::kDacWriteIndex, static_cast<uint8_t>(kFirstRampEntry + i));
        for (const uint8_t component : RampColors[i]) platform::Out8(kit::kDacData, component);
    }
    for (size_t i = 0; i < HighlightColors.size(); ++i) {
        platform::Out8(kit::kDacWriteIndex, HighlightSteps[static_cast<size_t>(ColorPhase - 1)][i]);
        for (const uint8_t component : HighlightColors[i]) {
            platform::Out8(kit::kDacData, component);
        }
    }
}

void RunScroller() {
    SetSplitLine(60);
    gfx::SetMaxScanLine(1);
    while (TextPosition <= kPhaseEnds[0]) PhaseOneFrame();

    SetSplitLine(400);
    gfx::SetMaxScanLine(5);
    ColumnDelay = 0;
    SampleStarted = 0;
    while (TextPosition <= kPhaseEnds[1]) PhaseTwoFrame();

    gfx::WaitRetrace();
    gfx::SetMaxScanLine(11);
    while (TextPosition <= kPhaseEnds[2]) WideFrame(8, 0);

    gfx::WaitRetrace();
    gfx::SetMaxScanLine(18);
    while (TextPosition <= kPhaseEnds[3]) WideFrame(3, 1);

    gfx::WaitRetrace();
    gfx::SetMaxScanLine(24);
    while (TextPosition <= kPhaseEnds[4]) WideFrame(0, 1);

    ExitSequence();
}

}  // namespace programs::colossus
