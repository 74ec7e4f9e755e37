// The keys of the real keyboard, as SDL names them, turned into the layer's virtual keys.
#pragma once

#include "kernel/types.h"

#include <SDL.h>

#include <optional>

namespace w16 {

// The virtual key of one SDL key, or nullopt for a key the layer does not know
// (its typed character, if any, still arrives as text).
std::optional<UINT> VirtualKeyFromSdl(SDL_Keycode key);

// Whether a key event counts as one made with Alt held. Only the left Alt key
// counts: on most European layouts the right one is AltGr, which types characters.
bool AltHeld(Uint16 modifiers);

// Whether typed text that arrives with these modifiers is a character for the
// program. Alt and Control chords are commands, not text; AltGr (right Alt,
// alone or with Control) types characters.
bool TextWanted(Uint16 modifiers);

} // namespace w16
