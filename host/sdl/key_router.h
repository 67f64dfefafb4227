// Host key events into the emulated keyboard. Only the presses and releases of the host's keys
// go in: typematic repeat comes from the emulated keyboard, so the host's own repeat events are
// dropped. Two host shortcuts never reach the machine: Alt+Enter (fullscreen) and F12
// (screenshot); none of the programs reads F12 or Alt+Enter.
#pragma once

#include <SDL.h>

#include <array>

#include "platform/pc/board/keyboard.h"

namespace host {

enum class HostAction { kNone, kToggleFullscreen, kScreenshot };

class KeyRouter {
public:
    explicit KeyRouter(pc::Keyboard& keyboard) : m_keyboard(keyboard) {}

    HostAction OnKey(const SDL_KeyboardEvent& event);
    // The window lost the keyboard: every key the machine holds is released, as if let go.
    void ReleaseAll();

private:
    bool Held(SDL_Scancode scancode) const { return m_held[scancode]; }
    bool AltHeld() const { return Held(SDL_SCANCODE_LALT) || Held(SDL_SCANCODE_RALT); }
    bool CtrlHeld() const { return Held(SDL_SCANCODE_LCTRL) || Held(SDL_SCANCODE_RCTRL); }
    void Press(SDL_Scancode scancode);
    void Release(SDL_Scancode scancode);

    pc::Keyboard& m_keyboard;
    std::array<bool, SDL_NUM_SCANCODES> m_held{};       // as the machine sees them
    std::array<bool, SDL_NUM_SCANCODES> m_swallowed{};  // shortcut keys whose release is the host's
    bool m_sysrq_down = false;  // Print Screen pressed with Alt held sends SysRq (54h)
};

}  // namespace host
