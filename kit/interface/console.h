// Console services and font files: F14 fonts (256 glyphs of 14 bytes, exactly 3584 bytes, one
// byte a pixel row, bit 7 leftmost), the EMS driver check and the keyboard services.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace kit::interface {

constexpr uint16_t kFontBytes = 3584;
constexpr int kGlyphBytes = 14;

// Loads base name + ".F14" into a new 3584-byte heap block whose address goes into font.
// 0 when the file was read whole, -1 when an I/O error was reported (the block is allocated
// all the same).
int16_t LoadFont(platform::FarPtr& font, std::string_view base_name);
int16_t FreeFont(platform::FarPtr& font);
bool EmsPresent();
void FlushKeyboard();
bool KeyPending();
// KeyPending again and again, declared as one wait: until a key waits (true) or a console
// status call took a break (false), after which the program's interrupt 23h handler has run. A
// program's `while (!KeyPending() && !noted) {}`, with `noted` set by that handler, is
// `while (!WaitKeyPending() && !noted) {}`, call for call.
bool WaitKeyPending();
uint8_t ReadKey();

}  // namespace kit::interface
