// The window manager's own records: window classes, windows and the desktop's
// stacking of top-level windows. Internal to the layer.
#pragma once

#include "kernel/handles.h"
#include "user/desktop.h"
#include "user/messages.h"
#include "user/styles.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace w16 {

class Surface;

struct WindowClassRecord {
    std::string name; // compared without regard to case
    WNDCLASS wc;
    std::vector<BYTE> extra;
};

class Window final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::Window;
    Window() : HandleObject(kKind) {}

    HWND self;
    WindowClassRecord* windowClass = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    std::string text;
    HWND parent;                // child windows
    HWND owner;                 // top-level windows
    std::vector<HWND> children; // topmost first
    WORD id = 0;
    RECT rect; // screen coordinates for a top-level window, parent-client coordinates for a child
    std::vector<BYTE> extra;
    HINSTANCE instance;
    bool destroying = false;
    bool minimized = false;
    bool maximized = false;
    RECT restoreRect; // where a minimised or maximised window goes back to

    // Waiting repaint, in client coordinates.
    bool hasUpdate = false;
    RECT update;
    bool updateErase = false;
    bool frameDirty = false;

    // Top-level windows only: the picture of the part of the window the screen
    // shows, whose (0,0) lies at `surfaceOrigin` in the window (frame included).
    // A window that hangs over the screen's edges, or claims a size no screen
    // has, is backed only where it can be seen.
    std::shared_ptr<Surface> surface;
    POINT surfaceOrigin{0, 0};
    HMENU systemMenu;
    HMENU menuBar; // a top-level window's menu bar, under its caption
    HICON icon;
    HWND lastFocus; // a top-level window's focused descendant, restored on activation

    // Dialogs.
    bool isDialog = false;
    DLGPROC dialogProc = nullptr;
    bool dialogEnded = false;
    int dialogResult = 0;
    LONG dialogMessageResult = 0;
    HFONT dialogFont;
    WORD defaultId = 1;

    bool IsChild() const { return (style & WS_CHILD) != 0; }
};

Window* WindowOf(HWND hwnd);
// The top-level window that holds a window (itself when it is one).
Window* TopLevelOf(Window* w);

// Client rectangle in the window's own client coordinates (left and top 0).
RECT ClientRectOf(const Window* w);
// Where the client area's (0,0) lies in its top-level window, frame included
// (the window's surface starts at the window's `surfaceOrigin` there).
POINT ClientOriginOnSurface(const Window* w);
// The window's client origin in screen coordinates.
POINT ClientOriginOnScreen(const Window* w);
// Frame and caption widths around the client area.
RECT NonClientInsets(DWORD style, bool dialogFrame);
RECT NonClientInsets(const Window* w);

// The deepest visible window of `top` at a screen point, `top` itself where no child holds it.
HWND WindowFromPointWithin(Window* top, POINT screen);

// Tells the back end what the top-level windows now are.
void PublishTopLevels();
// The least size of a window with a sizing frame: the caption's boxes and a little caption.
SIZE MinimumTrackSize();
void BringToTop(Window* w);
// Makes a top-level window's surface fit the part of it the screen shows, keeping
// the picture both parts share and marking the rest for repainting. False, with
// the window as it was, when the memory for it cannot be had.
bool FitSurface(Window* w);
// Marks for repainting whatever of a top-level window's tree lies in `area`
// (window coordinates, frame included).
void InvalidateTopLevelArea(Window* top, const RECT& area);

} // namespace w16
