// Key mapping between X keysyms and the layer's virtual keys, as the SDL back end maps SDL's key names.
#pragma once

#include "kernel/types.h"

#include <cstdint>
#include <optional>

namespace w16 {

// The virtual key of a key, given the keysym of its first level (unshifted, as
// the key is labelled); nullopt for keys no program of ours needs.
std::optional<UINT> VirtualKeyFromKeysym(std::uint32_t keysym);

// Modifier keys held while a key goes down, as far as text and system keys care.
struct HeldModifiers {
    bool leftAlt = false;
    bool rightAlt = false; // AltGr on most European layouts: it types characters
    bool control = false;
};

// Left Alt makes system keys (Alt+F4, Alt+Space); AltGr does not.
bool AltHeld(const HeldModifiers& held);
// Text typed with the left Alt or with Control (without AltGr) is a command, not text.
bool TextWanted(const HeldModifiers& held);

} // namespace w16
