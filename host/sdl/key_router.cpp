#include "host/sdl/key_router.h"

#include "host/sdl/key_map.h"

namespace host {

namespace {

// The host's shortcuts with Alt, by the key's symbol.
HostAction AltShortcut(SDL_Keycode symbol) {
    switch (symbol) {
        case SDLK_p:
            return HostAction::kTogglePause;
        case SDLK_PERIOD:
        case SDLK_KP_PERIOD:
            return HostAction::kStep;
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
            return HostAction::kSlower;
        case SDLK_EQUALS:
        case SDLK_PLUS:
        case SDLK_KP_PLUS:
            return HostAction::kFaster;
        case SDLK_f:
            return HostAction::kFastForwardOn;
        case SDLK_F4:
            return HostAction::kQuit;
        case SDLK_r:
            return HostAction::kToggleKeyRecording;
        case SDLK_i:
            return HostAction::kToggleInspector;
        default:
            return HostAction::kNone;
    }
}

bool IsModifier(SDL_Scancode scancode) {
    switch (scancode) {
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
        case SDL_SCANCODE_MODE:
            return true;
        default:
            return false;
    }
}

}  // namespace

HostAction KeyRouter::OnKey(const SDL_KeyboardEvent& event) {
    const SDL_Scancode scancode = event.keysym.scancode;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return HostAction::kNone;
    if (event.repeat != 0) return HostAction::kNone;
    if (event.type == SDL_KEYUP) {
        if (m_swallowed[scancode]) {
            m_swallowed[scancode] = false;
            if (scancode != m_fast_forward_key) return HostAction::kNone;
            m_fast_forward_key = SDL_SCANCODE_UNKNOWN;
            return HostAction::kFastForwardOff;
        }
        Release(scancode);
        return HostAction::kNone;
    }
    if (scancode == SDL_SCANCODE_F12) {
        m_swallowed[scancode] = true;
        return AltHeld() ? HostAction::kToggleRecording : HostAction::kScreenshot;
    }
    if (scancode == SDL_SCANCODE_RETURN && AltHeld()) {
        m_swallowed[scancode] = true;
        return HostAction::kToggleFullscreen;
    }
    if (scancode != SDL_SCANCODE_LCTRL && scancode != SDL_SCANCODE_RCTRL && CtrlHeld() &&
        event.keysym.sym == SDLK_q) {
        m_swallowed[scancode] = true;
        return HostAction::kQuit;
    }
    if (const HostAction action = AltHeld() ? AltShortcut(event.keysym.sym) : HostAction::kNone;
        action != HostAction::kNone) {
        m_swallowed[scancode] = true;
        if (action == HostAction::kFastForwardOn) m_fast_forward_key = scancode;
        return action;
    }
    Press(scancode);
    return HostAction::kNone;
}

bool KeyRouter::ClosesAfterTheEnd(const SDL_KeyboardEvent& event, HostAction& action) {
    action = HostAction::kNone;
    const SDL_Scancode scancode = event.keysym.scancode;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return false;
    // The modifiers are followed still, for Alt+Enter and Ctrl+Q.
    const bool down = event.type == SDL_KEYDOWN;
    if (IsModifier(scancode)) {
        m_held[scancode] = down;
        return false;
    }
    if (!down || event.repeat != 0) return false;
    if (scancode == SDL_SCANCODE_F12 && !AltHeld()) {
        action = HostAction::kScreenshot;
        return false;
    }
    if (scancode == SDL_SCANCODE_RETURN && AltHeld()) {
        action = HostAction::kToggleFullscreen;
        return false;
    }
    return true;
}

void KeyRouter::Press(SDL_Scancode scancode) {
    if (m_held[scancode]) return;
    switch (scancode) {
        case SDL_SCANCODE_PRINTSCREEN:
            m_sysrq_down = AltHeld();
            m_keyboard.PressSpecial(m_sysrq_down ? pc::SpecialKey::kSysRq
                                                 : pc::SpecialKey::kPrintScreen);
            break;
        case SDL_SCANCODE_PAUSE:
            // The keyboard sends Pause's whole sequence on the press and nothing on the release;
            // with Ctrl held the same key is Break.
            m_keyboard.PressSpecial(CtrlHeld() ? pc::SpecialKey::kCtrlBreak
                                               : pc::SpecialKey::kPause);
            break;
        default: {
            const auto key = PcKeyOf(scancode);
            if (!key) return;
            m_keyboard.Press(*key);
            break;
        }
    }
    m_held[scancode] = true;
}

void KeyRouter::Release(SDL_Scancode scancode) {
    if (!m_held[scancode]) return;
    m_held[scancode] = false;
    switch (scancode) {
        case SDL_SCANCODE_PRINTSCREEN:
            m_keyboard.ReleaseSpecial(m_sysrq_down ? pc::SpecialKey::kSysRq
                                                   : pc::SpecialKey::kPrintScreen);
            break;
        case SDL_SCANCODE_PAUSE:
            break;
        default:
            if (const auto key = PcKeyOf(scancode)) m_keyboard.Release(*key);
            break;
    }
}

void KeyRouter::ReleaseAll() {
    for (int i = 0; i < SDL_NUM_SCANCODES; ++i) Release(static_cast<SDL_Scancode>(i));
    m_swallowed.fill(false);
    m_fast_forward_key = SDL_SCANCODE_UNKNOWN;
}

}  // namespace host
