// Opaline's main routine: the start-up (greeting, picture, palette), the frame loop of two
// retraces that scrolls the banner and rotates the floor, and the ending (title stretch, fade,
// text mode).
#include "programs/opaline/opaline.h"

#include <algorithm>

#include "kit/graphics/mode13.h"
#include "kit/graphics/mode_y.h"
#include "kit/graphics/palette.h"
#include "kit/hardware.h"
#include "kit/interface/console.h"

namespace programs::opaline {

kit::graphics::PaletteBlock WorkingPalette{};
kit::graphics::PaletteBlock ShownPalette{};
uint16_t BannerColumn = 0;

const std::array<std::array<uint8_t, 3>, kDotRows> LightColors = {{
    {62, 60, 0},
    {62, 60, 14},
    {62, 61, 30},
    {62, 62, 46},
    {63, 63, 63},
}};

namespace {

constexpr uint8_t kIntroPicMask = 0x5c;  // IRQ 2, 3, 4 and 6 masked; 0, 1, 5 and 7 enabled
constexpr uint8_t kEndPicMask = 0x00;
constexpr uint16_t kPaletteEntries = 256;
constexpr uint16_t kStoredEntries = 255;  // entry 255 of the stored palette is never taken
constexpr uint16_t kTitleBytes = kTitleRows * 320;
constexpr uint8_t kLastStretch = 8;
constexpr uint16_t kStretchHoldMs = 999;

uint8_t* Entry(kit::graphics::PaletteBlock& palette, int entry) {
    return palette.data() + 3 * entry;
}

platform::FarPtr PictureAt(uint32_t n) {
    return {static_cast<uint16_t>(PictureBuffer.offset + n), PictureBuffer.segment};
}

void StartUp() {
    if (!kit::graphics::SetMode13()) platform::WriteLine("Mode VGA non disponible!");
    kit::graphics::SetTextMode();
    platform::WriteLine("ZEPHYRIA presents the 1st hardware graphics intro: Opaline!!!");
    WaitTicks(36);
    // A heap too small for the block ends the program here with the runtime's out-of-memory
    // report (exit code 203), still in text mode and before anything else has changed.
    PictureBuffer = platform::HeapAllocate(kPictureBufferBytes);
    kit::graphics::SetMode13();
    UnpackPicture();

    BannerColumn = 0;
    WorkingPalette.fill(0);
    platform::ReadFar(PictureAt(kPixelBytes), WorkingPalette.data(), 3 * kStoredEntries);
    ShownPalette.fill(0);
    kit::graphics::SetPaletteBlock(ShownPalette.data(), 0, kPaletteEntries);
    platform::CopyW(platform::MakeFar(kit::kVideoSegment, 0), PictureBuffer, kPixelBytes / 2);
    ShownPalette = WorkingPalette;
    WaitTicks(18);
    kit::graphics::WaitRetrace();
    kit::graphics::SetPaletteBlock(ShownPalette.data(), 0, kStoredEntries);
    WaitTicks(18);
    platform::Out8(kit::kPicMaskPort, kIntroPicMask);
}

void Frame() {
    BannerColumn = static_cast<uint16_t>(BannerColumn + 1);
    if (BannerColumn > kBannerColumns) BannerColumn = 1;
    // Every display column takes what the column to its right showed in the last frame.
    std::copy_n(Entry(ShownPalette, kFirstDotEntry + kDotRows), 3 * (kEnteringEntry - 1),
                Entry(WorkingPalette, kFirstDotEntry));
    const uint8_t column = BannerColumns[BannerColumn - 1];
    for (int i = 0; i < kDotRows; ++i) {
        uint8_t* entry = Entry(WorkingPalette, kEnteringEntry + i);
        if (column & (1u << i)) {
            std::copy_n(LightColors[static_cast<size_t>(i)].begin(), 3, entry);
        } else {
            std::fill_n(entry, 3, uint8_t{0});
        }
    }
    RotatePalette(kFirstFloorEntry, kLastFloorEntry);
    ShownPalette = WorkingPalette;
    kit::graphics::WaitRetrace();
    kit::graphics::SetPaletteBlock(Entry(ShownPalette, 1), 1, 240);
    kit::graphics::WaitRetrace();
    kit::graphics::SetPaletteBlock(Entry(ShownPalette, 248), 248, 8);
}

void Ending() {
    platform::HeapRelease(PictureBuffer, kPictureBufferBytes);
    kit::graphics::WaitRetrace();
    // Only the title band stays: rows 36 to 199 become colour 0.
    platform::FillW(kit::kVideoSegment, kTitleBytes, 0, (kPixelBytes - kTitleBytes) / 2);
    for (uint8_t v = 1; v <= kLastStretch; ++v) {
        kit::graphics::WaitRetrace();
        kit::graphics::WaitRetrace();
        kit::graphics::SetMaxScanLine(v);
    }
    platform::DelayMs(kStretchHoldMs);
    platform::Out8(kit::kPicMaskPort, kEndPicMask);
    FadeToBlack();
    kit::graphics::SetTextMode();
}

}  // namespace

void WaitTicks(uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        const uint16_t start = platform::PeekW(kit::kBiosDataSegment, kit::kBdaTickCount);
        platform::WaitPeekW(kit::kBiosDataSegment, kit::kBdaTickCount, 0xffff,
                            platform::WaitUntil::kDiffer, start);
    }
}

void RotatePalette(uint8_t first, uint8_t last) {
    uint8_t* begin = Entry(WorkingPalette, first);
    uint8_t* end = Entry(WorkingPalette, last + 1);
    std::rotate(begin, end - 3, end);
}

void FadeToBlack() {
    for (int step = 0; step < 64; ++step) {
        for (uint8_t& c : WorkingPalette) {
            if (c > 0) --c;
        }
        kit::graphics::WaitRetrace();
        kit::graphics::SetPaletteBlock(WorkingPalette.data(), 0, 128);
        kit::graphics::WaitRetrace();
        kit::graphics::SetPaletteBlock(Entry(WorkingPalette, 128), 128, 128);
    }
}

void Main() {
    PictureBuffer = {};
    WorkingPalette.fill(0);
    ShownPalette.fill(0);
    BannerColumn = 0;

    StartUp();
    // A key struck before the loop is not taken for the one that ends it.
    kit::interface::FlushKeyboard();
    do {
        Frame();
        // The key is tested, not read: it stays in the buffer when the program ends.
    } while (!platform::BiosKeyStatus());
    Ending();
}

}  // namespace programs::opaline
