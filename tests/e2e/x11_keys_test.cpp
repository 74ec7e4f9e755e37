// The X11 back end's key mapping (keysyms of a key's first level to the layer's
// virtual keys, which held modifiers make text or system keys) and its click count.
#include "backend/x11/x11_keys.h"

#include "kernel/keys.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace w16 {
namespace {

TEST(X11Keys, VirtualKeys)
{
    struct Case {
        std::uint32_t keysym;
        UINT vk;
    } cases[] = {
        {XKB_KEY_a, 'A'},
        {XKB_KEY_z, 'Z'},
        {XKB_KEY_Q, 'Q'}, // a layout whose first level is upper case
        {XKB_KEY_0, '0'},
        {XKB_KEY_9, '9'},
        {XKB_KEY_F1, 0x70},
        {XKB_KEY_F4, VK_F4},
        {XKB_KEY_F12, 0x7B},
        {XKB_KEY_KP_0, 0x60},
        {XKB_KEY_KP_9, 0x69},
        {XKB_KEY_KP_End, 0x61}, // the keypad without Num Lock is still digits
        {XKB_KEY_KP_Prior, 0x69},
        {XKB_KEY_KP_Insert, 0x60},
        {XKB_KEY_BackSpace, VK_BACK},
        {XKB_KEY_Tab, VK_TAB},
        {XKB_KEY_ISO_Left_Tab, VK_TAB},
        {XKB_KEY_Return, VK_RETURN},
        {XKB_KEY_KP_Enter, VK_RETURN},
        {XKB_KEY_Shift_R, VK_SHIFT},
        {XKB_KEY_Control_L, VK_CONTROL},
        {XKB_KEY_Alt_L, VK_MENU},
        {XKB_KEY_ISO_Level3_Shift, VK_MENU},
        {XKB_KEY_Escape, VK_ESCAPE},
        {XKB_KEY_space, VK_SPACE},
        {XKB_KEY_Prior, VK_PRIOR},
        {XKB_KEY_Next, VK_NEXT},
        {XKB_KEY_Home, VK_HOME},
        {XKB_KEY_End, VK_END},
        {XKB_KEY_Left, VK_LEFT},
        {XKB_KEY_Down, VK_DOWN},
        {XKB_KEY_Insert, 0x2D},
        {XKB_KEY_Delete, VK_DELETE},
    };
    for (const Case& c : cases) {
        auto vk = VirtualKeyFromKeysym(c.keysym);
        ASSERT_TRUE(vk.has_value()) << std::hex << c.keysym;
        EXPECT_EQ(*vk, c.vk) << std::hex << c.keysym;
    }
    const std::uint32_t unmapped[] = {XKB_KEY_KP_Delete, XKB_KEY_dead_acute, XKB_KEY_adiaeresis, XKB_KEY_F13,
        XKB_KEY_NoSymbol};
    for (std::uint32_t keysym : unmapped)
        EXPECT_FALSE(VirtualKeyFromKeysym(keysym).has_value()) << std::hex << keysym;
}

TEST(X11Keys, TextAndSystemKeys)
{
    struct Case {
        HeldModifiers held;
        bool alt;
        bool text;
    } cases[] = {
        {{false, false, false}, false, true}, {{true, false, false}, true, false}, // Alt+F4, Alt+Space: commands
        {{false, true, false}, false, true},                                       // AltGr types characters
        {{false, false, true}, false, false},                                      // Control+C is no text
        {{false, true, true}, false, true}, // AltGr is Control+Alt on some desktops
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AltHeld(c.held), c.alt);
        EXPECT_EQ(TextWanted(c.held), c.text);
    }
}

TEST(X11Clicks, CountedAsSdlCounts)
{
    // Presses in order on one counter, each with the count it must get.
    struct Press {
        int button;
        std::uint32_t time;
        POINT at;
        int count;
    } presses[] = {
        {1, 1000, {10, 10}, 1}, {1, 1400, {12, 9}, 2}, // quick and near: a double-click
        {1, 1800, {12, 9}, 3},                         // and on: a triple click
        {1, 2301, {12, 9}, 1},                         // too late
        {1, 2400, {45, 9}, 1},                         // too far
        {3, 2500, {45, 9}, 1},                         // another button
        {1, 2600, {45, 9}, 1},                         // back to the first: starts again
        {1, 0xFFFFFF00, {45, 9}, 1},                   // long after
        {1, 0x00000050, {45, 9}, 2},                   // across the server clock's wrap
        {1, 0x00000060, {78, 9}, 1},                   // 33 pixels away is too far
        {1, 0x00000070, {46, 41}, 2},                  // 32 pixels each way is near
    };
    ClickCounter counter;
    int index = 0;
    for (const Press& p : presses) {
        EXPECT_EQ(counter.Press(p.button, p.time, p.at), p.count) << "press " << index;
        ++index;
    }
    EXPECT_EQ(PlatformClicks(1), 1);
    EXPECT_EQ(PlatformClicks(2), 2);
    EXPECT_EQ(PlatformClicks(3), 1);
    EXPECT_EQ(PlatformClicks(4), 2);
}

} // namespace
} // namespace w16
