#include "host/web/key_codes.h"

#include <cstdint>

namespace host::web {

namespace {

struct KeyEntry {
    std::string_view code;
    uint8_t make;
    bool extended;
};

constexpr uint8_t kSysRqMake = 0x54;
constexpr uint8_t kBreakBit = 0x80;

// Set-1 make codes (IBM PC/AT technical reference, keyboard scan codes; the 101-key keyboard's
// grey keys send E0h first), by the names of the UI Events KeyboardEvent.code values. The
// typewriter block first, row by row, then the function keys, the numeric pad and the grey keys.
constexpr KeyEntry kKeys[] = {
    {"Escape", 0x01, false},
    {"Digit1", 0x02, false},
    {"Digit2", 0x03, false},
    {"Digit3", 0x04, false},
    {"Digit4", 0x05, false},
    {"Digit5", 0x06, false},
    {"Digit6", 0x07, false},
    {"Digit7", 0x08, false},
    {"Digit8", 0x09, false},
    {"Digit9", 0x0a, false},
    {"Digit0", 0x0b, false},
    {"Minus", 0x0c, false},
    {"Equal", 0x0d, false},
    {"Backspace", 0x0e, false},
    {"Tab", 0x0f, false},
    {"KeyQ", 0x10, false},
    {"KeyW", 0x11, false},
    {"KeyE", 0x12, false},
    {"KeyR", 0x13, false},
    {"KeyT", 0x14, false},
    {"KeyY", 0x15, false},
    {"KeyU", 0x16, false},
    {"KeyI", 0x17, false},
    {"KeyO", 0x18, false},
    {"KeyP", 0x19, false},
    {"BracketLeft", 0x1a, false},
    {"BracketRight", 0x1b, false},
    {"Enter", 0x1c, false},
    {"ControlLeft", 0x1d, false},
    {"KeyA", 0x1e, false},
    {"KeyS", 0x1f, false},
    {"KeyD", 0x20, false},
    {"KeyF", 0x21, false},
    {"KeyG", 0x22, false},
    {"KeyH", 0x23, false},
    {"KeyJ", 0x24, false},
    {"KeyK", 0x25, false},
    {"KeyL", 0x26, false},
    {"Semicolon", 0x27, false},
    {"Quote", 0x28, false},
    {"Backquote", 0x29, false},
    {"ShiftLeft", 0x2a, false},
    {"Backslash", 0x2b, false},
    {"KeyZ", 0x2c, false},
    {"KeyX", 0x2d, false},
    {"KeyC", 0x2e, false},
    {"KeyV", 0x2f, false},
    {"KeyB", 0x30, false},
    {"KeyN", 0x31, false},
    {"KeyM", 0x32, false},
    {"Comma", 0x33, false},
    {"Period", 0x34, false},
    {"Slash", 0x35, false},
    {"ShiftRight", 0x36, false},
    {"NumpadMultiply", 0x37, false},
    {"AltLeft", 0x38, false},
    {"Space", 0x39, false},
    {"CapsLock", 0x3a, false},
    {"F1", 0x3b, false},
    {"F2", 0x3c, false},
    {"F3", 0x3d, false},
    {"F4", 0x3e, false},
    {"F5", 0x3f, false},
    {"F6", 0x40, false},
    {"F7", 0x41, false},
    {"F8", 0x42, false},
    {"F9", 0x43, false},
    {"F10", 0x44, false},
    {"NumLock", 0x45, false},
    {"ScrollLock", 0x46, false},
    {"Numpad7", 0x47, false},
    {"Numpad8", 0x48, false},
    {"Numpad9", 0x49, false},
    {"NumpadSubtract", 0x4a, false},
    {"Numpad4", 0x4b, false},
    {"Numpad5", 0x4c, false},
    {"Numpad6", 0x4d, false},
    {"NumpadAdd", 0x4e, false},
    {"Numpad1", 0x4f, false},
    {"Numpad2", 0x50, false},
    {"Numpad3", 0x51, false},
    {"Numpad0", 0x52, false},
    {"NumpadDecimal", 0x53, false},
    {"IntlBackslash", 0x56, false},
    {"F11", 0x57, false},
    {"F12", 0x58, false},
    // The grey keys of the 101-key keyboard.
    {"NumpadEnter", 0x1c, true},
    {"ControlRight", 0x1d, true},
    {"NumpadDivide", 0x35, true},
    {"AltRight", 0x38, true},
    {"Home", 0x47, true},
    {"ArrowUp", 0x48, true},
    {"PageUp", 0x49, true},
    {"ArrowLeft", 0x4b, true},
    {"ArrowRight", 0x4d, true},
    {"End", 0x4f, true},
    {"ArrowDown", 0x50, true},
    {"PageDown", 0x51, true},
    {"Insert", 0x52, true},
    {"Delete", 0x53, true},
    {"MetaLeft", 0x5b, true},
    {"MetaRight", 0x5c, true},
    {"ContextMenu", 0x5d, true},
};

constexpr size_t kMapKeys = std::size(kKeys);
constexpr size_t kPrintScreen = kMapKeys;
constexpr size_t kPause = kMapKeys + 1;
constexpr size_t kNoKey = static_cast<size_t>(-1);

// The router's index of a code: its place in kKeys, or kPrintScreen, kPause, kNoKey.
size_t IndexOf(std::string_view code) {
    for (size_t i = 0; i < kMapKeys; ++i) {
        if (kKeys[i].code == code) return i;
    }
    if (code == "PrintScreen") return kPrintScreen;
    if (code == "Pause") return kPause;
    return kNoKey;
}

}  // namespace

std::optional<pc::KeyCode> PcKeyOfCode(std::string_view code) {
    const size_t index = IndexOf(code);
    if (index >= kMapKeys) return std::nullopt;
    return pc::KeyCode{kKeys[index].make, kKeys[index].extended};
}

void WebKeyRouter::OnKey(std::string_view code, bool down) {
    const size_t index = IndexOf(code);
    if (index == kNoKey) return;
    static_assert(kMapKeys + 2 <= kMaxKeys);
    if (down)
        Press(index);
    else
        Release(index);
}

bool WebKeyRouter::Held(std::string_view code) const { return m_held[IndexOf(code)]; }

void WebKeyRouter::Press(size_t index) {
    if (m_held[index]) return;
    m_held[index] = true;
    if (index == kPrintScreen) {
        m_sysrq_down = Held("AltLeft") || Held("AltRight");
        if (m_sysrq_down)
            m_keyboard.Send({kSysRqMake});
        else
            m_keyboard.PressSpecial(pc::SpecialKey::kPrintScreen);
    } else if (index == kPause) {
        // The keyboard sends Pause's whole sequence on the press and nothing on the release;
        // with Ctrl held the same key is Break.
        const bool ctrl = Held("ControlLeft") || Held("ControlRight");
        m_keyboard.PressSpecial(ctrl ? pc::SpecialKey::kCtrlBreak : pc::SpecialKey::kPause);
    } else {
        m_keyboard.Press(pc::KeyCode{kKeys[index].make, kKeys[index].extended});
    }
}

void WebKeyRouter::Release(size_t index) {
    if (!m_held[index]) return;
    m_held[index] = false;
    if (index == kPrintScreen) {
        if (m_sysrq_down)
            m_keyboard.Send({static_cast<uint8_t>(kSysRqMake | kBreakBit)});
        else
            m_keyboard.ReleaseSpecial(pc::SpecialKey::kPrintScreen);
    } else if (index != kPause) {
        m_keyboard.Release(pc::KeyCode{kKeys[index].make, kKeys[index].extended});
    }
}

void WebKeyRouter::ReleaseAll() {
    for (size_t i = 0; i < kMaxKeys; ++i) Release(i);
}

}  // namespace host::web
