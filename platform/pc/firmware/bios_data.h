// Addresses in the BIOS data area (segment 0040h) and the BIOS's fixed code addresses.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint32_t kBda = 0x400;
constexpr uint32_t kBdaEquipment = 0x410;    // word
constexpr uint32_t kBdaMemoryKb = 0x413;     // word
constexpr uint32_t kBdaShiftState = 0x417;   // bit 0 right shift, 1 left shift, 2 Ctrl, 3 Alt
constexpr uint32_t kBdaShiftState2 = 0x418;  // bit 0 left Ctrl, 1 left Alt held
constexpr uint32_t kBdaKeyHead = 0x41a;      // word: offset in segment 0040h
constexpr uint32_t kBdaKeyTail = 0x41c;      // word
constexpr uint32_t kBdaKeyBuffer = 0x41e;    // 16 words, to 043Dh
constexpr uint16_t kKeyBufferStart = 0x001e;
constexpr uint16_t kKeyBufferEnd = 0x003e;
constexpr uint32_t kBdaVideoMode = 0x449;       // byte
constexpr uint32_t kBdaColumns = 0x44a;         // word
constexpr uint32_t kBdaPageSize = 0x44c;        // word: bytes of one display page
constexpr uint32_t kBdaPageStart = 0x44e;       // word: offset of the active page
constexpr uint32_t kBdaCursorPos = 0x450;       // page 0: column, row (8 pages, 16 bytes)
constexpr uint32_t kBdaActivePage = 0x462;      // byte
constexpr uint32_t kBdaCrtcPort = 0x463;        // word: 3D4h
constexpr uint32_t kBdaModeControl = 0x465;     // byte: the mode control register (3D8h) image
constexpr uint32_t kBdaTickCount = 0x46c;       // dword
constexpr uint32_t kBdaTickOverflow = 0x470;    // byte: midnight passed
constexpr uint32_t kBdaBreakFlag = 0x471;       // bit 7: Ctrl-Break was pressed
constexpr uint32_t kBdaResetFlag = 0x472;       // word: 1234h for a warm restart
constexpr uint32_t kBdaRows = 0x484;            // rows - 1
constexpr uint32_t kBdaCharHeight = 0x485;      // word: scan lines of a character
constexpr uint32_t kBdaKeyBufferStart = 0x480;  // word
constexpr uint32_t kBdaKeyBufferEnd = 0x482;    // word
constexpr uint32_t kBdaKeyboardFlags3 =
    0x496;  // bit 1 last code was E0h, 2 right Ctrl, 3 right Alt
constexpr uint32_t kBdaKeyboardFlags4 = 0x497;  // bit 4 acknowledge received, bit 5 resend
constexpr uint32_t kPrintScreenStatus = 0x500;  // 0040:0100: 0 ready, 1 printing, FFh error

constexpr uint32_t kTicksPerDay = 0x1800b0;

constexpr uint16_t kBiosSegment = 0xf000;
constexpr uint16_t kBiosTimerOffset = 0xfea5;
constexpr uint16_t kBiosKeyboardOffset = 0xe987;
constexpr uint16_t kBiosPrintScreenOffset = 0xff54;
constexpr uint16_t kBiosIretOffset = 0xff53;
constexpr uint16_t kBiosSpuriousOffset = 0xff55;       // end of interrupt for unclaimed lines
constexpr uint16_t kBiosSpuriousSlaveOffset = 0xff56;  // the same for the slave's lines
constexpr uint16_t kBiosVideoOffset = 0xf065;
constexpr uint16_t kBiosKeyServiceOffset = 0xe82e;

}  // namespace pc
