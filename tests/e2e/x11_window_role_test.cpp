// What a top-level X window tells a window manager of its place among the
// program's windows and of its size, as the bytes its properties carry.
#include "backend/x11/x11_properties.h"

#include <gtest/gtest.h>

using namespace w16;

namespace {

TopLevelView View(const char* title, WORD owner, bool dialog, bool modal)
{
    TopLevelView view;
    view.window = 7;
    view.title = title;
    view.owner = owner;
    view.dialog = dialog;
    view.modal = modal;
    return view;
}

} // namespace

TEST(X11WindowRole, FollowsTheOwnerAndWhetherItWaits)
{
    using Type = X11WindowRole::Type;
    struct Case {
        const char* what;
        TopLevelView view;
        bool ownerShown;
        X11WindowRole want;
    };
    const Case cases[] = {
        {"a main window", View("The Keldowan", 0, false, false), false, {Type::Normal, false, false, false}},
        {"a dialog box that is a program's main window", View("Setup", 0, true, false), false,
            {Type::Normal, false, false, false}},
        {"a dialog its owner waits on", View("Calendar", 3, true, true), true, {Type::Dialog, true, true, true}},
        {"a modeless dialog", View("Find", 3, true, false), true, {Type::Dialog, true, true, false}},
        {"an owned window that is no dialog", View("Movie", 3, false, false), true, {Type::Normal, true, true, false}},
        {"an owned window its owner waits on", View("Wait", 3, false, true), true, {Type::Normal, true, true, true}},
        // Hidden, the owner is nothing to stack above, nor a task-bar entry to share.
        {"a dialog of a hidden owner", View("Calendar", 3, true, true), false, {Type::Normal, false, false, false}},
        {"a menu", View("", 3, false, false), true, {Type::PopupMenu, true, true, false}},
        {"a menu of a window not shown", View("", 3, false, false), false, {Type::PopupMenu, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X11WindowRole got = MakeX11WindowRole(c.view, c.ownerShown);
        EXPECT_EQ(static_cast<int>(got.type), static_cast<int>(c.want.type));
        EXPECT_EQ(got.transient, c.want.transient);
        EXPECT_EQ(got.skipTaskbar, c.want.skipTaskbar);
        EXPECT_EQ(got.modal, c.want.modal);
    }
}

TEST(X11SizeHints, AFixedWindowHasOneSizeAndASizingFrameALeastOne)
{
    // Flags: USPosition 1, PPosition 4, PSize 8, PMinSize 16, PMaxSize 32.
    struct Case {
        const char* what;
        POINT at;
        SIZE size;
        bool sizable;
        SIZE minimum;
        X11SizeHints want;
    };
    const Case cases[] = {
        {"fixed: least and most are its size", {227, 185}, {570, 397}, false, {100, 28},
            {1 | 4 | 8 | 16 | 32, 227, 185, 570, 397, 570, 397, 570, 397}},
        {"a sizing frame: a least size and no most", {10, 20}, {640, 480}, true, {100, 28},
            {1 | 4 | 8 | 16, 10, 20, 640, 480, 100, 28}},
        {"a sizing frame smaller than the least size is not grown", {0, 0}, {80, 20}, true, {100, 28},
            {1 | 4 | 8 | 16, 0, 0, 80, 20, 80, 20}},
        {"a place left of the screen", {-5, 3}, {200, 100}, false, {100, 28},
            {1 | 4 | 8 | 16 | 32, 0xFFFFFFFBu, 3, 200, 100, 200, 100, 200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MakeX11SizeHints(c.at, c.size, c.sizable, c.minimum), c.want);
    }
}

TEST(X11WmHints, TheKeyboardTheFirstStateAndTheProgramsGroup)
{
    // Flags: InputHint 1, StateHint 2, WindowGroupHint 64; states: NormalState 1, IconicState 3.
    struct Case {
        const char* what;
        bool iconic;
        std::uint32_t group;
        X11WmHints want;
    };
    const Case cases[] = {
        {"a window shown as it is", false, 0x600001, {1 | 2 | 64, 1, 1, 0, 0, 0, 0, 0, 0x600001}},
        {"a window that starts minimised", true, 0x600001, {1 | 2 | 64, 1, 3, 0, 0, 0, 0, 0, 0x600001}},
        {"no leader: no group", false, 0, {1 | 2, 1, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MakeX11WmHints(c.iconic, c.group), c.want);
    }
}
