// Colossus's main sequence and start-up: mode 13h, the font picture and the sample in memory the
// DMA controller can play, Ctrl-Break switched off, the picture's palette, the Sound Blaster
// probe; the fatal-error exit and the split line.
//
// Memory: StripBuffer and FontPicture (65001 bytes each), then the sample block. The heap hands
// out blocks in units of 8 bytes at the end of the used heap, and a released block at that end
// gives its room back, so releasing the sample block and taking a 1-byte spacer before taking it
// again moves it 8 bytes up; that is repeated until the low 16 bits of its physical address are
// at most 23000, so that all 41736 bytes lie in one 64 KB page.
#include <string_view>

#include "kit/graphics/mode13.h"
#include "kit/graphics/mode_y.h"
#include "kit/graphics/palette.h"
#include "kit/hardware.h"
#include "kit/sound/dma_player.h"
#include "kit/sound/sound_blaster.h"
#include "platform/platform.h"
#include "programs/colossus/colossus.h"

namespace programs::colossus {

platform::FarPtr StripBuffer;
platform::FarPtr FontPicture;
kit::graphics::PaletteBlock PictureColors{};
uint8_t SoundEnabled = 0;
platform::FarPtr SavedCtrlBreakVector;
uint16_t SpacerBlocks = 0;

namespace {

namespace gfx = kit::graphics;
namespace snd = kit::sound;

constexpr std::string_view kPictureFile = "COLIMG.RAW";
constexpr std::string_view kSampleFile = "COLOSSUS.DGT";
constexpr std::string_view kWrongVideo = "Wrong video type, VGA needed!";
constexpr std::string_view kPictureMissing = "COLIMG.RAW file is missing or corrupted!";
constexpr std::string_view kNoMemory = "Not enough memory!";
constexpr std::string_view kSampleMissing = "COLOSSUS.DGT file is missing or corrupted!";
constexpr uint16_t kSplitBelowScreen = 400;
constexpr uint16_t kLastProbeDigit = 6;  // base ports 210h to 260h

uint16_t LowAddress(platform::FarPtr block) {
    return static_cast<uint16_t>(platform::Linear(block) & 0xffff);
}

// Opens a file that must have exactly `size` bytes; any failure ends the program with message.
platform::FileHandle OpenExactly(std::string_view name, uint32_t size, std::string_view message) {
    const platform::FileHandle file = platform::FileOpen(name);
    const bool opened = platform::TakeIoError() == 0;
    const bool right_size = opened && platform::FileSize(file) == size;
    if (!right_size) {
        if (opened) platform::FileClose(file);
        platform::TakeIoError();
        FatalError(message);
    }
    return file;
}

// Reads the whole file into block and closes it. A read that fails (a file that shrank after it
// was sized, a disk error) ends the program with the file's message in text mode, as a missing
// file does; left to the runtime's I/O check it would end with the screen still in mode 13h.
void ReadWhole(platform::FileHandle file, platform::FarPtr block, uint32_t size,
               std::string_view message) {
    platform::FileRead(file, block, size);
    const int error = platform::TakeIoError();
    platform::FileClose(file);
    platform::TakeIoError();
    if (error != 0) FatalError(message);
}

// A heap block of `bytes`, or the out-of-memory message (with the picture file closed) when
// the heap has no room for it.
platform::FarPtr AllocateOrFail(uint32_t bytes, platform::FileHandle picture_file) {
    if (platform::HeapLargestFree() < bytes) {
        platform::FileClose(picture_file);
        platform::TakeIoError();
        FatalError(kNoMemory);
    }
    return platform::HeapAllocate(bytes);
}

// The globals start at their documented values on every run.
void ResetState() {
    snd::ResetDmaPlayer();
    StripBuffer = {};
    FontPicture = {};
    PictureColors.fill(0);
    SoundEnabled = 0;
    SavedCtrlBreakVector = {};
    SpacerBlocks = 0;
    ResetScrollState();
}

}  // namespace

void CtrlBreakStub() {}

void FatalError(std::string_view message) {
    gfx::SetTextMode();
    platform::WriteLine(message);
    platform::Exit(0);
}

void SetSplitLine(uint16_t line) {
    const uint16_t index_port = platform::PeekW(kit::kBiosDataSegment, kit::kBdaCrtcPort);
    const auto data_port = static_cast<uint16_t>(index_port + 1);
    const auto status_port = static_cast<uint16_t>(index_port + 6);
    platform::WaitIn8(status_port, kit::kRetraceBit, platform::WaitUntil::kEqual, 0);
    platform::WaitIn8(status_port, kit::kRetraceBit, platform::WaitUntil::kDiffer, 0);
    platform::Out8(index_port, kit::kCrtcLineCompare);
    platform::Out8(data_port, static_cast<uint8_t>(line & 0xff));
    platform::Out8(index_port, kit::kCrtcOverflow);
    const uint8_t overflow = platform::In8(data_port);
    platform::Out8(data_port, static_cast<uint8_t>((overflow & ~0x10) | ((line >> 8) & 1) << 4));
    platform::Out8(index_port, kit::kCrtcMaxScanLine);
    const uint8_t max_scan = platform::In8(data_port);
    platform::Out8(data_port, static_cast<uint8_t>((max_scan & ~0x40) | ((line >> 9) & 1) << 6));
}

void StartUp() {
    ResetState();
    if (!gfx::SetMode13()) FatalError(kWrongVideo);
    const platform::FileHandle picture_file =
        OpenExactly(kPictureFile, kRawPictureBytes, kPictureMissing);

    StripBuffer = AllocateOrFail(kPictureBlockBytes, picture_file);
    FontPicture = AllocateOrFail(kPictureBlockBytes, picture_file);
    platform::FarPtr sample = AllocateOrFail(snd::DmaSampleLength, picture_file);
    while (LowAddress(sample) > kHighestSampleAddress) {
        platform::HeapRelease(sample, snd::DmaSampleLength);
        AllocateOrFail(1, picture_file);
        ++SpacerBlocks;
        sample = AllocateOrFail(snd::DmaSampleLength, picture_file);
    }

    ReadWhole(picture_file, FontPicture, kRawPictureBytes, kPictureMissing);
    const platform::FileHandle sample_file =
        OpenExactly(kSampleFile, snd::DmaSampleLength, kSampleMissing);
    ReadWhole(sample_file, sample, snd::DmaSampleLength, kSampleMissing);
    snd::DmaSampleBuffer = sample;

    platform::DisableInterrupts();
    SavedCtrlBreakVector = platform::DosGetVector(kit::kCtrlBreakVector);
    platform::DosSetVector(kit::kCtrlBreakVector,
                           platform::RegisterInterruptHandler(&CtrlBreakStub));
    platform::EnableInterrupts();

    // Entry 255 keeps the value the mode set gave it.
    platform::ReadFar(platform::MakeFar(FontPicture.segment,
                                        static_cast<uint16_t>(FontPicture.offset + kPictureBytes)),
                      PictureColors.data(), static_cast<uint32_t>(PictureColors.size()));
    gfx::SetPaletteBlock(PictureColors.data(), 0, 255);
    platform::FillB(StripBuffer.segment, StripBuffer.offset, 0, kPictureBytes);
    SetSplitLine(kSplitBelowScreen);

    SoundEnabled = 0;
    for (uint16_t digit = 1; digit <= kLastProbeDigit && SoundEnabled == 0; ++digit) {
        if (snd::ResetDsp(digit) == 1) SoundEnabled = 1;
    }
}

void Main() {
    StartUp();
    RunScroller();
    platform::Exit(0);
}

}  // namespace programs::colossus
