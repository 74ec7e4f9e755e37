// Key mapping between X keysyms and the layer's virtual keys, as the SDL back end
// maps SDL's key names, and the count of mouse clicks, as SDL counts them.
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

// Counts presses as SDL does, so both back ends feel alike: a press of the same
// button within 500 ms and 32 pixels of the last goes on counting (3 for a
// triple click); any other starts again at 1.
class ClickCounter {
public:
    // The press's count; `time` is the server's in milliseconds (it wraps), `at` in screen pixels.
    int Press(int button, std::uint32_t time, POINT at);

private:
    int m_button = 0;
    int m_count = 0;
    std::uint32_t m_time = 0;
    POINT m_at{};
};

// The platform's count: an even count is a double-click, an odd one a single click.
inline int PlatformClicks(int count)
{
    return count % 2 == 0 ? 2 : 1;
}

} // namespace w16
