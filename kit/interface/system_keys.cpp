// The Print Screen block and the Ctrl-Alt-Del hook.
//
// Scan codes (PC scan code set 1, as the keyboard controller gives them at 60h): Ctrl 1Dh,
// Alt 38h, Del 53h; a release is the make code with bit 7 set. Right Ctrl, right Alt and the
// editing block's Del send an E0h prefix byte first, which matches none of the three (its low
// seven bits are 60h), and then the same codes. The BIOS keeps Ctrl in bit 2 and Alt in bit 3
// of the shift state at 0040:0017 and restarts the machine on a Del make code while both are
// set.
#include "kit/interface/system_keys.h"

#include "kit/hardware.h"

namespace kit::interface {

platform::FarPtr OldKeyboardHandler{};
volatile uint8_t CtrlDown = 0;
volatile uint8_t AltDown = 0;
volatile uint8_t DelDown = 0;
uint8_t CtrlAltDelHookInstalled = 0;

namespace {

constexpr uint8_t kCtrlScan = 0x1d;
constexpr uint8_t kAltScan = 0x38;
constexpr uint8_t kDelScan = 0x53;
constexpr uint8_t kBreakBit = 0x80;
constexpr uint8_t kClearCtrl = 0xfb;  // shift state without bit 2
constexpr uint8_t kClearAlt = 0xf7;   // shift state without bit 3

void ClearShiftBits(uint8_t keep) {
    platform::PokeB(kBiosDataSegment, kBdaShiftState,
                    static_cast<uint8_t>(platform::PeekB(kBiosDataSegment, kBdaShiftState) & keep));
}

}  // namespace

void SetPrintScreen(uint8_t blocked) {
    platform::PokeB(kBiosDataSegment, kBdaPrintScreenStatus, blocked == 1 ? 1 : 0);
}

void SetCtrlAltDelBlock(uint8_t on) {
    if (on == 1 && CtrlAltDelHookInstalled == 0) {
        OldKeyboardHandler = platform::DosGetVector(kKeyboardVector);
        platform::DosSetVector(kKeyboardVector,
                               platform::RegisterInterruptHandler(&CtrlAltDelHook));
        CtrlDown = 0;
        AltDown = 0;
        DelDown = 0;
        CtrlAltDelHookInstalled = 1;
    }
    if (on == 0 && CtrlAltDelHookInstalled == 1) {
        // Whatever took the vector since is not checked for: the old handler goes back.
        platform::DosSetVector(kKeyboardVector, OldKeyboardHandler);
        CtrlAltDelHookInstalled = 0;
    }
}

// Runs on IRQ 1 with interrupts disabled. The handler is C++ code of the program, so it reaches
// the program's globals from any interrupted context and leaves the interrupted code's
// registers alone. It changes the shift state before the previous handler sees the scan code,
// so the Del that completes Ctrl-Alt-Del (and each repeat of it) reaches the BIOS as a plain
// Del. It never swallows a key, never acknowledges the keyboard and sends no end of
// interrupt: the previous handler, called as an interrupt is called, does all of that.
void CtrlAltDelHook() {
    // The byte stays in the controller: the previous handler reads the same scan code again.
    const uint8_t scan = platform::In8(kKeyboardDataPort);
    const auto key = static_cast<uint8_t>(scan & ~kBreakBit);
    const uint8_t made = scan < kBreakBit ? 1 : 0;
    if (key == kCtrlScan) CtrlDown = made;
    if (key == kAltScan) AltDown = made;
    if (key == kDelScan) DelDown = made;
    if (CtrlDown != 0 && AltDown != 0 && DelDown != 0) {
        ClearShiftBits(kClearCtrl);
        ClearShiftBits(kClearAlt);
    }
    platform::CallInterruptHandler(OldKeyboardHandler);
}

}  // namespace kit::interface
