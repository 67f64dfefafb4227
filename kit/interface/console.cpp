// Console services and font files.
#include "kit/interface/console.h"

#include <array>
#include <string>

#include "kit/hardware.h"

namespace kit::interface {

namespace {

constexpr uint16_t kDeviceNameOffset = 10;  // the name field of a DOS device header
constexpr std::array<char, 8> kEmsDeviceName = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
constexpr uint8_t kCharacterWaiting = 0xff;

}  // namespace

int16_t LoadFont(platform::FarPtr& font, std::string_view base_name) {
    std::string file_name(base_name);
    file_name += ".F14";
    const platform::FileHandle file = platform::FileOpen(file_name);
    // The block is taken whether or not the open succeeded; the caller owns it either way.
    font = platform::HeapAllocate(kFontBytes);
    // A file shorter than the table is a read error; bytes past it are not read.
    platform::FileRead(file, font, kFontBytes);
    platform::FileClose(file);
    return platform::TakeIoError() != 0 ? -1 : 0;
}

int16_t FreeFont(platform::FarPtr& font) {
    platform::HeapRelease(font, kFontBytes);
    return platform::TakeIoError() != 0 ? -1 : 0;
}

bool EmsPresent() {
    const platform::FarPtr vector = platform::DosGetVector(kEmsVector);
    for (uint16_t i = 0; i < kEmsDeviceName.size(); ++i) {
        const uint8_t byte =
            platform::PeekB(vector.segment, static_cast<uint16_t>(kDeviceNameOffset + i));
        if (byte != static_cast<uint8_t>(kEmsDeviceName[i])) return false;
    }
    return true;
}

void FlushKeyboard() {
    // One word store; the keyboard interrupt may update the tail at any time, so keys typed
    // during the call may be dropped too; that is the service's behaviour, kept.
    platform::PokeW(kBiosDataSegment, kBdaKeyboardHead,
                    platform::PeekW(kBiosDataSegment, kBdaKeyboardTail));
}

bool KeyPending() { return platform::DosInputStatus() == kCharacterWaiting; }

bool WaitKeyPending() { return platform::DosWaitInputStatus() == kCharacterWaiting; }

uint8_t ReadKey() { return platform::DosDirectInput(); }

}  // namespace kit::interface
