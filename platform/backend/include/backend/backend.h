// The narrow interface between the window manager and the one piece of code
// that touches a display: events in, finished window pictures out.
//
// The window manager keeps every top-level window's picture in a Surface of
// its own and tells the back end when the set of top-level windows, their
// places or their pictures change; the back end shows them (a virtual screen
// in memory, or one native window each) and turns what the user does into
// InputEvents in screen coordinates.
#pragma once

#include "gdi/surface.h"
#include "kernel/keys.h"
#include "kernel/types.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace w16 {

struct IconImage;

struct InputEvent {
    enum class Type {
        MouseDown,
        MouseUp,
        MouseMove,
        Wheel, // the mouse's wheel turned by `wheel` notches, away from the user when positive
        KeyDown,
        KeyUp,
        Char,         // one typed Windows-1252 character
        CloseRequest, // the desktop asks a top-level window to close
        Activate,     // the desktop gave a top-level window the focus
        Minimize,     // the desktop minimised a top-level window (its task bar, a key of its own)
        Restore,      // the desktop brought a minimised or maximised window back
        Moved,        // the desktop moved a top-level window; `screen` is its new top-left corner
        Resized,      // the desktop gave a top-level window another size; `size` is it, frame included
        Wake,         // nothing happened; another thread wants the loop to look again
        DisplayLost,  // the connection to the display is gone for good; reported once
    };
    Type type = Type::Wake;
    POINT screen;     // mouse events
    int button = 1;   // 1 left, 2 right
    int clicks = 1;   // 2 for the second press of a double-click, as the desktop counts them
    int wheel = 0;    // Wheel
    UINT key = 0;     // virtual key for key events
    bool alt = false; // Alt held with a key
    bool shift = false;
    BYTE ch = 0; // Char
    SIZE size;   // Resized
    // CloseRequest, Activate, Minimize, Restore, Moved, Resized: the top-level window.
    // Mouse events: the top-level window the display says the pointer is in (or,
    // while a button is held, the one it went down in), which need not be the
    // layer's topmost at that point when the desktop stacks windows its own way;
    // 0 leaves it to the layer to find by position (the headless screen).
    WORD window = 0;
};

// What the back end may know of one top-level window.
struct TopLevelView {
    WORD window = 0;
    RECT rect; // screen coordinates
    bool visible = false;
    bool minimized = false;
    // The picture of the part of the window the screen shows (frame included);
    // its (0,0) lies at `surfaceOrigin` in the window. Nothing off the screen is
    // backed: a window larger than the screen costs no more than the screen.
    std::shared_ptr<Surface> surface;
    POINT surfaceOrigin{0, 0};
    std::string title; // Windows-1252
    const IconImage* icon = nullptr;
    // What a window manager needs to stack and size it as the layer does.
    WORD owner = 0;       // the top-level window that owns it (a dialog's, a menu's); 0 for none
    bool dialog = false;  // made by the dialog manager
    bool modal = false;   // its owner is disabled while it is not: the owner waits for it
    bool sizable = false; // a sizing frame: the desktop may give it any size from `minimum` up
    SIZE minimum;         // with `sizable`
    // What shows where a native window is larger than the layer's picture (the
    // layer's window keeps its own size): the desktop colour.
    Pixel desktopColour = 0xC0C0C0;
};

enum class CursorShape { Arrow, Wait, IBeam };

// Where a program's sound goes on a back end.
enum class AudioOutputKind {
    Device, // the sound device of the machine whose screen the back end shows
    Null,   // no device: sound keeps time on the active clock and is heard by no one
};

// A descriptor the loop waits on besides the display (a socket, a pipe).
struct WatchedDescriptor {
    int fd = -1;
    bool read = false;
    bool write = false;
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual SIZE ScreenSize() const = 0;
    // The part of the screen a maximised window fills: the screen less the desktop's panels.
    virtual RECT WorkArea() const
    {
        SIZE size = ScreenSize();
        return {0, 0, size.cx, size.cy};
    }
    // The full list of top-level windows, topmost first, after any change of
    // membership, place, visibility or stacking.
    virtual void TopLevelsChanged(const std::vector<TopLevelView>& windows) = 0;
    // The picture of the shown part of a top-level window, `width` × `height`,
    // made whenever the window manager makes, resizes or moves one: a back end may
    // lend memory the display reads as it stands (a shared-memory image). The
    // default owns its pixels. Null, or std::bad_alloc, when the memory cannot be
    // had; the window manager turns either into the failure of its call.
    virtual std::shared_ptr<Surface> MakeWindowSurface(int width, int height)
    {
        return std::make_shared<Surface>(width, height);
    }
    // Part of a window's picture has been redrawn (window coordinates, frame
    // included: the surface covers them from its `surfaceOrigin`).
    virtual void Present(WORD window, const RECT& dirty) = 0;
    // Waits for input until `timeout` passes (nullopt: no limit) and appends what
    // arrived; returns as well, without saying which, as soon as one of `watched`
    // is ready (the loop polls them itself afterwards). Returns without waiting
    // when events are already there. Never a busy loop: a loop with nothing to do
    // must cost nothing measurable.
    virtual void WaitForEvents(std::optional<std::chrono::milliseconds> timeout, std::vector<InputEvent>& out,
        const std::vector<WatchedDescriptor>& watched) = 0;
    // Thread-safe: makes a waiting WaitForEvents return.
    virtual void Wake() = 0;
    virtual void Beep() = 0;
    virtual void SetCursor(CursorShape shape) = 0;
    // The audio output that goes with this screen: a person who sees a real
    // screen hears the machine's device; a virtual screen's sound, like its
    // clock, is the test's.
    virtual AudioOutputKind AudioOutput() const { return AudioOutputKind::Device; }
    // Once the back end has reported DisplayLost, every call must be safe and
    // touch no display: the program still ends its loops and saves its work.
    // Called once when the program's message loops are over.
    virtual void Shutdown() {}
};

// What the desktop tells programs apart by: a window manager groups a program's
// windows by it, and a dock or task bar finds the program's desktop entry
// (StartupWMClass) and icon through it. X11 carries both in WM_CLASS.
struct WindowClass {
    std::string instance; // the program's file name: "keldowan", or "02-green" for a prepared viewer copy
    std::string name;     // the instance with its first letter capitalised: "Keldowan", "02-green"
};

// The class of a program started as `argv0`: its last path component, and that
// with an ASCII first letter made upper case (as GTK programs name theirs, so
// desktop entries read alike). A program started without a name is named after
// the file it runs.
WindowClass WindowClassForProgram(std::string_view argv0);
// The class the real screens give every window of this process. Set once at the
// program's start, before the back end is made; until then it is the process's
// own name's.
void SetProgramWindowClass(WindowClass windowClass);
const WindowClass& ProgramWindowClass();

// The back end in force; created on first use from W16_BACKEND unless one was installed.
Backend& ActiveBackend();
// Installs a back end owned by the window manager from now on (tests, the process's choice).
void InstallBackend(std::unique_ptr<Backend> backend);
// Thread-safe: makes the loop's wait return, if the loop has a back end yet. Other
// threads call this, never ActiveBackend, which would make the back end on their thread.
void WakeBackend();

} // namespace w16
