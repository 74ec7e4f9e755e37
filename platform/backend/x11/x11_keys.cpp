// Key mapping between X keysyms and the layer's virtual keys, and the click count.
#include "backend/x11/x11_keys.h"

#include "kernel/keys.h"

#include <cstdlib>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace w16 {

namespace {

// Keys that keys.h leaves out because no program names them; the values are the
// platform's own, so that a program that compares wParam with a number still works.
constexpr UINT VkInsert = 0x2D;
constexpr UINT VkF1 = 0x70;
constexpr UINT VkNumpad0 = 0x60;

// SDL's own defaults for what still counts as the same click.
constexpr std::uint32_t DoubleClickTime = 500;
constexpr int DoubleClickRadius = 32;

} // namespace

std::optional<UINT> VirtualKeyFromKeysym(std::uint32_t keysym)
{
    if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z)
        return static_cast<UINT>('A' + (keysym - XKB_KEY_a));
    if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z)
        return static_cast<UINT>('A' + (keysym - XKB_KEY_A));
    if (keysym >= XKB_KEY_0 && keysym <= XKB_KEY_9)
        return static_cast<UINT>('0' + (keysym - XKB_KEY_0));
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F12)
        return static_cast<UINT>(VkF1 + (keysym - XKB_KEY_F1));
    if (keysym >= XKB_KEY_KP_0 && keysym <= XKB_KEY_KP_9)
        return static_cast<UINT>(VkNumpad0 + (keysym - XKB_KEY_KP_0));
    switch (keysym) {
    // The keypad's digits are numbers whatever Num Lock says, as SDL names them by
    // their place; without Num Lock their first level is the navigation key.
    case XKB_KEY_KP_Insert: return VkNumpad0;
    case XKB_KEY_KP_End: return VkNumpad0 + 1;
    case XKB_KEY_KP_Down: return VkNumpad0 + 2;
    case XKB_KEY_KP_Next: return VkNumpad0 + 3;
    case XKB_KEY_KP_Left: return VkNumpad0 + 4;
    case XKB_KEY_KP_Begin: return VkNumpad0 + 5;
    case XKB_KEY_KP_Right: return VkNumpad0 + 6;
    case XKB_KEY_KP_Home: return VkNumpad0 + 7;
    case XKB_KEY_KP_Up: return VkNumpad0 + 8;
    case XKB_KEY_KP_Prior: return VkNumpad0 + 9;
    case XKB_KEY_BackSpace: return VK_BACK;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab: return VK_TAB;
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: return VK_RETURN;
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R: return VK_SHIFT;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R: return VK_CONTROL;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_L:
    case XKB_KEY_ISO_Level3_Shift: return VK_MENU;
    case XKB_KEY_Escape: return VK_ESCAPE;
    case XKB_KEY_space: return VK_SPACE;
    case XKB_KEY_Prior: return VK_PRIOR;
    case XKB_KEY_Next: return VK_NEXT;
    case XKB_KEY_End: return VK_END;
    case XKB_KEY_Home: return VK_HOME;
    case XKB_KEY_Left: return VK_LEFT;
    case XKB_KEY_Up: return VK_UP;
    case XKB_KEY_Right: return VK_RIGHT;
    case XKB_KEY_Down: return VK_DOWN;
    case XKB_KEY_Insert: return VkInsert;
    case XKB_KEY_Delete: return VK_DELETE;
    default: return std::nullopt;
    }
}

bool AltHeld(const HeldModifiers& held)
{
    return held.leftAlt;
}

bool TextWanted(const HeldModifiers& held)
{
    if (held.rightAlt)
        return true;
    return !held.leftAlt && !held.control;
}

int ClickCounter::Press(int button, std::uint32_t time, POINT at)
{
    bool near = std::abs(at.x - m_at.x) <= DoubleClickRadius && std::abs(at.y - m_at.y) <= DoubleClickRadius;
    // Unsigned difference: right across the server clock's wrap.
    bool soon = time - m_time <= DoubleClickTime;
    m_count = m_count > 0 && button == m_button && near && soon ? m_count + 1 : 1;
    m_button = button;
    m_time = time;
    m_at = at;
    return m_count;
}

} // namespace w16
