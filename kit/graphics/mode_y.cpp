// The mode-Y screen. Every operation works on the VGA registers and video memory directly and
// keeps no variables of its own.
#include "kit/graphics/mode_y.h"

#include <array>
#include <utility>

#include "kit/graphics/vga_ports.h"
#include "platform/platform.h"

namespace kit::graphics {

namespace {

constexpr uint8_t kDisplayCombinationService = 0x1a;
constexpr uint8_t kFirstVgaCode = 0x07;  // 07h/08h VGA, 0Ah-0Ch MCGA
constexpr uint8_t kNoValidCode = 0xff;

// The CRT controller program of the 360 x 480 mode, in the order it is written: 28.322 MHz
// dot clock, 112 character clocks a line (90 shown), 527 lines a frame (480 shown), byte
// addressing with 90 bytes a row. The last write (11h) ends the retrace at line 492 and sets
// the protect bit again.
constexpr std::array<std::pair<uint8_t, uint8_t>, 17> kModeYCrtc = {{
    {0x00, 0x6b},  // horizontal total: 112 character clocks
    {0x01, 0x59},  // horizontal display end: 90
    {0x02, 0x5a},  // start horizontal blanking
    {0x03, 0x8e},  // end horizontal blanking; bit 7 keeps 10h/11h on the retrace registers
    {0x04, 0x5e},  // start horizontal retrace
    {0x05, 0x8a},  // end horizontal retrace; bit 7 = blanking end bit 5
    {0x06, 0x0d},  // vertical total, low 8 bits of 20Dh
    {0x07, 0x3e},  // overflow
    {0x09, 0x40},  // maximum scan line: line compare bit 9, one scan line a row
    {0x10, 0xea},  // vertical retrace start 1EAh
    {0x12, 0xdf},  // vertical display end 1DFh
    {0x13, 0x2d},  // offset: 90 bytes a row
    {0x14, 0x00},  // underline location: double-word addressing off
    {0x15, 0xe7},  // start vertical blanking 1E7h
    {0x16, 0x06},  // end vertical blanking
    {0x17, 0xe3},  // mode control: byte addressing
    {0x11, 0xac},  // vertical retrace end, protect bit set
}};

}  // namespace

bool DetectVga() {
    const platform::DisplayCombination code = platform::BiosReadDisplayCombination();
    return code.al == kDisplayCombinationService && code.bl >= kFirstVgaCode &&
           code.bl != kNoValidCode;
}

void SetModeY() {
    platform::BiosSetVideoMode(0x13);
    // Chain-4 and odd/even off, extended memory on; then all four planes.
    platform::Out16(kSequencerIndex, IndexedValue(kSeqMemoryMode, 0x06));
    SetMapMask(0x0f);
    // Colour I/O addresses, 28.322 MHz clock, negative syncs (the 480-line polarity).
    platform::Out8(kMiscOutputWrite, 0xe7);
    // Unlock CRTC registers 00h to 07h.
    platform::Out8(kCrtcIndex, kCrtcRetraceEnd);
    const uint8_t retrace_end = platform::In8(kCrtcData);
    platform::Out8(kCrtcData, static_cast<uint8_t>(retrace_end & 0x7f));
    for (const auto& [index, value] : kModeYCrtc) {
        platform::Out16(kCrtcIndex, IndexedValue(index, value));
    }
}

void SetTextMode() { platform::BiosSetVideoMode(0x03); }

void WaitRetrace() {
    // A call during a retrace waits for the next one, so the return is always at a start: the
    // two loops of reads, while the bit is set and then while it is clear, declared as waits.
    platform::WaitIn8(kInputStatus1, kRetraceBit, platform::WaitUntil::kEqual, 0);
    platform::WaitIn8(kInputStatus1, kRetraceBit, platform::WaitUntil::kDiffer, 0);
}

void ClearScreen(uint8_t colour) {
    SetMapMask(0x0f);
    platform::FillW(kVideoSegment, 0, static_cast<uint16_t>(colour * 0x0101), 32768);
}

void SetScrollPosition(int16_t x, int16_t y) {
    const uint16_t start = PixelOffset(x, y);
    platform::Out16(kCrtcIndex, IndexedValue(kCrtcStartLow, static_cast<uint8_t>(start)));
    platform::Out16(kCrtcIndex, IndexedValue(kCrtcStartHigh, static_cast<uint8_t>(start >> 8)));
    // In 256-colour mode the panning value counts half pixels: 0, 2, 4, 6.
    platform::Out8(kAttributePort, kAttrPanningDisplayOn);
    platform::Out8(kAttributePort, static_cast<uint8_t>((x & 3) * 2));
}

void PutPixel(int16_t x, int16_t y, uint8_t colour) {
    SetMapMask(static_cast<uint8_t>(1 << (x & 3)));
    platform::PokeB(kVideoSegment, PixelOffset(x, y), colour);
}

void XorPixel(int16_t x, int16_t y, uint8_t colour) {
    const auto plane = static_cast<uint8_t>(x & 3);
    SetMapMask(static_cast<uint8_t>(1 << plane));
    platform::Out16(kGraphicsIndex, IndexedValue(kGfxReadMapSelect, plane));
    const uint16_t offset = PixelOffset(x, y);
    platform::PokeB(kVideoSegment, offset,
                    static_cast<uint8_t>(platform::PeekB(kVideoSegment, offset) ^ colour));
}

}  // namespace kit::graphics
