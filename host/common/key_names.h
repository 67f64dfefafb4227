// The keys by name as a --keys script and a key recording write them: each named key once, by
// its first name (LookUpKey in options.h takes other spellings and any case too), and the
// letters by their rows on the keyboard. The digits 1..9 and 0 are make codes 02h..0Bh.
#pragma once

#include <cstdint>

#include "platform/pc/board/keyboard.h"

namespace host {

struct ScriptKeyName {
    pc::KeyCode key;
    const char* name;
};

inline constexpr ScriptKeyName kScriptKeyNames[] = {
    {{0x01, false}, "Esc"},       {{0x1c, false}, "Enter"}, {{0x39, false}, "Space"},
    {{0x48, true}, "Up"},         {{0x50, true}, "Down"},   {{0x4b, true}, "Left"},
    {{0x4d, true}, "Right"},      {{0x53, true}, "Del"},    {{0x1d, false}, "Ctrl"},
    {{0x38, false}, "Alt"},       {{0x2a, false}, "Shift"}, {{0x0f, false}, "Tab"},
    {{0x0e, false}, "Backspace"}, {{0x47, true}, "Home"},   {{0x4f, true}, "End"},
    {{0x49, true}, "PgUp"},       {{0x51, true}, "PgDn"},   {{0x52, true}, "Ins"},
    {{0x3b, false}, "F1"},        {{0x3c, false}, "F2"},    {{0x3d, false}, "F3"},
    {{0x3e, false}, "F4"},        {{0x3f, false}, "F5"},    {{0x40, false}, "F6"},
    {{0x41, false}, "F7"},        {{0x42, false}, "F8"},    {{0x43, false}, "F9"},
    {{0x44, false}, "F10"},       {{0x57, false}, "F11"},   {{0x58, false}, "F12"},
};

// The letters, a row of the keyboard each, and the make code of each row's first letter.
inline constexpr const char* kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
inline constexpr uint8_t kLetterRowStart[] = {0x10, 0x1e, 0x2c};

}  // namespace host
