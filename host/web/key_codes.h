// Browser key events as the PC keyboard's set-1 scan codes. The map goes by key position
// (KeyboardEvent.code, which names the key's place on a US keyboard whatever the layout prints
// on it), as the PC keyboard does and as the window host maps SDL's scancodes.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/pc/board/keyboard.h"

namespace host::web {

// The PC key at the position a KeyboardEvent.code names ("KeyA", "ArrowUp", "NumpadEnter", ...);
// nothing for keys a PC/AT keyboard does not have. Print Screen and Pause have byte sequences of
// their own and are not in this map.
std::optional<pc::KeyCode> PcKeyOfCode(std::string_view code);

// The page's key events into the emulated keyboard. Only presses and releases go in: typematic
// repeat comes from the emulated keyboard, so the page drops the browser's repeat events. A key
// pressed twice without a release in between (the page lost a release) is pressed once.
class WebKeyRouter {
public:
    explicit WebKeyRouter(pc::Keyboard& keyboard) : m_keyboard(keyboard) {}

    void OnKey(std::string_view code, bool down);
    // The page lost the keyboard (the tab or window went to the background): every key the
    // machine holds is released, as if let go.
    void ReleaseAll();

private:
    // Every key the router knows: the map's keys, then Print Screen and Pause.
    static constexpr size_t kMaxKeys = 128;
    void Press(size_t index);
    void Release(size_t index);
    bool Held(std::string_view code) const;

    pc::Keyboard& m_keyboard;
    std::array<bool, kMaxKeys> m_held{};
    bool m_sysrq_down = false;  // Print Screen pressed with Alt held sends SysRq (54h)
};

}  // namespace host::web
