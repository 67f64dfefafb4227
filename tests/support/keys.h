// The keys the tests press, named as a --keys script names them (kEsc is "Esc", kF1 "F1", kA
// "a"). The one name that would mislead is Del: a script's "Del" is the grey Del (E0 53), here
// kGreyDel, while the keypad's Del (53h, a script's "#53") is kPadDel. Each key is looked up at
// compile time in the host's own table of key names (host/common/key_names.h), so that a name
// the scripts do not know does not compile; the keys a script names only by their code (#XX,
// #e0XX) are named here by their place on the keyboard.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/common/key_names.h"
#include "platform/pc/board/keyboard.h"

namespace test_support::keys {

namespace detail {

consteval int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw "not a lower-case hex digit";
}

}  // namespace detail

// The key of a --keys script's name: a named key ("Esc", "Del", "F1"), a lower-case letter or a
// digit, or a make code in hex ("#53", "#e01d" for a grey key).
consteval pc::KeyCode ScriptKey(std::string_view name) {
    if (name.size() > 1 && name[0] == '#') {
        const bool grey = name.size() == 5 && name.substr(1, 2) == "e0";
        if (name.size() != 3 && !grey) throw "a key code is #XX or #e0XX";
        const std::string_view hex = name.substr(name.size() - 2);
        return {static_cast<uint8_t>(detail::HexDigit(hex[0]) * 16 + detail::HexDigit(hex[1])),
                grey};
    }
    for (const host::ScriptKeyName& key : host::kScriptKeyNames) {
        if (name == key.name) return key.key;
    }
    if (name.size() == 1 && name[0] >= '1' && name[0] <= '9')
        return {static_cast<uint8_t>(0x02 + (name[0] - '1')), false};
    if (name == "0") return {0x0b, false};
    for (int row = 0; row < 3; ++row) {
        const std::string_view letters = host::kLetterRows[row];
        if (name.size() == 1 && letters.find(name[0]) != std::string_view::npos)
            return {static_cast<uint8_t>(host::kLetterRowStart[row] + letters.find(name[0])),
                    false};
    }
    throw "no key of a --keys script has this name";
}

inline constexpr pc::KeyCode kEsc = ScriptKey("Esc");
inline constexpr pc::KeyCode kEnter = ScriptKey("Enter");
inline constexpr pc::KeyCode kSpace = ScriptKey("Space");
inline constexpr pc::KeyCode kUp = ScriptKey("Up");  // the grey arrows, as in a script
inline constexpr pc::KeyCode kDown = ScriptKey("Down");
inline constexpr pc::KeyCode kLeft = ScriptKey("Left");
inline constexpr pc::KeyCode kRight = ScriptKey("Right");
inline constexpr pc::KeyCode kGreyDel = ScriptKey("Del");
inline constexpr pc::KeyCode kCtrl = ScriptKey("Ctrl");  // the left ones, as in a script
inline constexpr pc::KeyCode kAlt = ScriptKey("Alt");
inline constexpr pc::KeyCode kShift = ScriptKey("Shift");
inline constexpr pc::KeyCode kF1 = ScriptKey("F1");
inline constexpr pc::KeyCode kA = ScriptKey("a");
inline constexpr pc::KeyCode kB = ScriptKey("b");
inline constexpr pc::KeyCode kC = ScriptKey("c");
inline constexpr pc::KeyCode kH = ScriptKey("h");
inline constexpr pc::KeyCode kP = ScriptKey("p");
inline constexpr pc::KeyCode kQ = ScriptKey("q");
inline constexpr pc::KeyCode kX = ScriptKey("x");

// The keys a script names by their code.
inline constexpr pc::KeyCode kPadDel = ScriptKey("#53");   // the keypad's Del (and .)
inline constexpr pc::KeyCode kPadDown = ScriptKey("#50");  // the keypad's 2, Down without Num Lock
inline constexpr pc::KeyCode kPadEnter = ScriptKey("#e01c");
inline constexpr pc::KeyCode kRightCtrl = ScriptKey("#e01d");
inline constexpr pc::KeyCode kRightAlt = ScriptKey("#e038");

}  // namespace test_support::keys
