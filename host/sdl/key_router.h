// Host key events into the emulated keyboard. Only the presses and releases of the host's keys
// go in: typematic repeat comes from the emulated keyboard, so the host's own repeat events are
// dropped. The host's own keys never reach the machine: F12 (screenshot; with Alt, a video's
// recording on and off), with Alt held (Alt itself does reach it) Enter (fullscreen), P
// (pause), . (step), - and = (slower and faster), F (fast forward while held), R (a key
// recording on and off), I (the inspector on and off) and F4 (the end of the run), and with
// Ctrl held (the Ctrl does reach it) Q (the end of the run, too). The
// shortcuts go by the key's symbol on the host's layout (the keypad's ., - and + work too);
// none of the programs reads them (each reads other keys, or any key).
#pragma once

#include <SDL.h>

#include <array>

#include "platform/pc/board/keyboard.h"

namespace host {

enum class HostAction {
    kNone,
    kToggleFullscreen,
    kScreenshot,
    kToggleRecording,
    kTogglePause,
    kStep,
    kSlower,
    kFaster,
    kFastForwardOn,
    kFastForwardOff,  // the fast-forward key was let go (or the window lost the keyboard)
    kQuit,            // Ctrl+Q or Alt+F4: the run ends at once, as when the window is closed
    kToggleKeyRecording,
    kToggleInspector,
};

class KeyRouter {
public:
    explicit KeyRouter(pc::Keyboard& keyboard) : m_keyboard(keyboard) {}

    HostAction OnKey(const SDL_KeyboardEvent& event);
    // Once the run has ended: whether the key pressed closes the window. Any key does but the
    // shift keys alone, a repeat and the host's F12 and Alt+Enter; `action` is what the host
    // does with it (a screenshot, fullscreen, or kQuit). Nothing reaches the machine.
    bool ClosesAfterTheEnd(const SDL_KeyboardEvent& event, HostAction& action);
    // The window lost the keyboard: every key the machine holds is released, as if let go, and
    // so is the fast-forward key.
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
    SDL_Scancode m_fast_forward_key = SDL_SCANCODE_UNKNOWN;  // held for fast forward
};

}  // namespace host
