// Key mapping between SDL's key names and the layer's virtual keys.
#include "backend/sdl/sdl_keys.h"

#include "kernel/keys.h"

namespace w16 {

namespace {

// Keys that keys.h leaves out because no program names them; the values are the
// platform's own, so that a program that compares wParam with a number still works.
constexpr UINT VkInsert = 0x2D;
constexpr UINT VkF1 = 0x70;
constexpr UINT VkNumpad0 = 0x60;

} // namespace

std::optional<UINT> VirtualKeyFromSdl(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<UINT>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<UINT>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<UINT>(VkF1 + (key - SDLK_F1));
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return static_cast<UINT>(VkNumpad0 + 1 + (key - SDLK_KP_1));
    switch (key) {
    case SDLK_KP_0: return VkNumpad0;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VkInsert;
    case SDLK_DELETE: return VK_DELETE;
    default: return std::nullopt;
    }
}

bool AltHeld(Uint16 modifiers)
{
    return (modifiers & KMOD_LALT) != 0;
}

bool TextWanted(Uint16 modifiers)
{
    if (modifiers & KMOD_RALT)
        return true;
    return (modifiers & (KMOD_LALT | KMOD_CTRL)) == 0;
}

} // namespace w16
