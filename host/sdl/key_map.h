// Host keys as the PC keyboard's set-1 scan codes. The map goes by key position (SDL scancodes),
// as the PC keyboard does: a key sends its code whatever the host's layout prints on it.
#pragma once

#include <SDL.h>

#include <optional>

#include "platform/pc/board/keyboard.h"

namespace host {

// The PC key at the position of an SDL scancode; nothing for keys a PC/AT keyboard does not
// have. Print Screen and Pause have byte sequences of their own and are not in this map.
std::optional<pc::KeyCode> PcKeyOf(SDL_Scancode scancode);

}  // namespace host
