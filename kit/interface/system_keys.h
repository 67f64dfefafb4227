// System key control: the BIOS Print Screen service blocked or allowed through its status byte
// at 0040:0100, and the Ctrl-Alt-Del restart kept from acting by a keyboard interrupt hook in
// front of the previous vector-9 handler, which clears the BIOS's Ctrl and Alt shift bits while
// Ctrl, Alt and Del are all held.
//
// Calling order (SKIMMER): after the screen is set up SetCtrlAltDelBlock(1), then
// SetPrintScreen(1); before the return to text mode SetPrintScreen(0), then
// SetCtrlAltDelBlock(0). A program that installs the hook removes it before it ends.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kit::interface {

// The vector-9 handler in place when the hook was installed; valid while it is installed.
extern platform::FarPtr OldKeyboardHandler;
// 1 when the last scan code of that key seen by the hook was a make code. Right Ctrl, right
// Alt and the editing block's Del (sent after an E0h prefix) count as Ctrl, Alt and Del.
extern volatile uint8_t CtrlDown;
extern volatile uint8_t AltDown;
extern volatile uint8_t DelDown;
// 1 while the hook sits on vector 9.
extern uint8_t CtrlAltDelHookInstalled;

// blocked = 1 writes 1 into the Print Screen status byte (the service then does nothing);
// every other value writes 0.
void SetPrintScreen(uint8_t blocked);
// on = 1 installs the hook when it is not installed; on = 0 removes it when it is. Any other
// case (a second install, a removal with nothing installed, another value) does nothing.
void SetCtrlAltDelBlock(uint8_t on);
// The vector-9 handler. Program code never calls it.
void CtrlAltDelHook();

}  // namespace kit::interface
