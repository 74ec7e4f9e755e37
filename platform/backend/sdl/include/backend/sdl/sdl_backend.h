// The SDL2 back end: each shown top-level window of the layer is one borderless
// native window, pictures go out through SDL's software window surface, and what
// the user does on the desktop comes back as the layer's input events.
#pragma once

#include "backend/backend.h"
#include "backend/beeper.h"
#include "backend/native_settings.h"
#include "backend/present.h"
#include "backend/x11/x11_properties.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace w16 {

class DescriptorWatcher;

// The scale for a display of this density: 2 above about 170 dots per inch, else 1.
int ScaleForDpi(float dpi);

class SdlBackend final : public Backend {
public:
    // Opens the display; nullptr, with SDL's reason in `error`, when there is none.
    static std::unique_ptr<SdlBackend> Create(const NativeSettings& settings, std::string& error);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    SIZE ScreenSize() const override;
    RECT WorkArea() const override;
    void TopLevelsChanged(const std::vector<TopLevelView>& windows) override;
    void Present(WORD window, const RECT& dirty) override;
    void WaitForEvents(std::optional<std::chrono::milliseconds> timeout, std::vector<InputEvent>& out,
        const std::vector<WatchedDescriptor>& watched) override;
    void WaitForEvents(std::optional<std::chrono::milliseconds> timeout, std::vector<InputEvent>& out)
    {
        WaitForEvents(timeout, out, {});
    }
    void Wake() override;
    void Beep() override;
    void SetCursor(CursorShape shape) override;
    void Shutdown() override;

    int Scale() const { return m_scale; }
    // Sends everything presented in every window to the display now. The loop does
    // this itself before it waits, so that a burst of paints leaves as one update.
    void Flush();
    // The native window that shows a top-level window, or nullptr.
    SDL_Window* NativeWindowOf(WORD window) const;

private:
    struct WindowDeleter {
        void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    };
    struct CursorDeleter {
        void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
    };
    struct Native {
        WORD window = 0;
        std::unique_ptr<SDL_Window, WindowDeleter> sdl;
        Uint32 id = 0;
        RECT rect; // the layer's screen coordinates
        // The part of it the surface covers, on the screen, which is all the native
        // window is: SDL keeps a framebuffer of the native window's whole size.
        RECT shown;
        POINT origin;       // where the surface lies in the layer's window
        bool popup = false; // a menu: no caption, no task-bar entry, no focus of its own
        bool minimized = false;
        std::shared_ptr<Surface> surface;
        std::string title;
        const IconImage* icon = nullptr; // compared only, never read after TopLevelsChanged
        std::deque<POINT> ownMoves;      // native places we asked for whose report is still to come
        std::deque<SIZE> ownSizes;       // native sizes we asked for whose report is still to come
        std::vector<SDL_Rect> pending;   // presented, not yet sent (native pixels)
        bool wholePending = false;       // the native picture is stale as a whole
        // What the window manager is told of it.
        X11WindowRole role;
        SDL_Window* modalFor = nullptr; // the owner's native window it was made transient for
        bool sizable = false;
        SIZE minimum;
        Pixel desktopColour = 0; // where the native window is larger than the picture
    };

    explicit SdlBackend(const NativeSettings& settings);
    bool Init(std::string& error);
    void WatchForLostDisplay();
    bool Lost() const;
    void WaitWithoutDisplay(std::optional<std::chrono::milliseconds> timeout, std::vector<InputEvent>& out,
        const std::vector<WatchedDescriptor>& watched);

    Native* Find(WORD window);
    const Native* Find(WORD window) const;
    Native* FindNative(Uint32 id);
    // `owner`: the native window of the view's owner, nullptr when it has none.
    std::optional<Native> Make(const TopLevelView& view, SDL_Window* owner);
    void Update(Native& n, const TopLevelView& view, SDL_Window* owner);
    void SetSizing(Native& n);
    void Restack();
    void CopyToWindow(Native& n, RECT area);
    void FillBeyondPicture(Native& n);
    void Translate(const SDL_Event& e, std::vector<InputEvent>& out);
    void ReleaseHeldKeys(std::vector<InputEvent>& out);
    void TranslateWindowEvent(const SDL_WindowEvent& e, std::vector<InputEvent>& out);
    POINT ToScreen(const Native& n, int x, int y) const;
    POINT NativePlace(POINT layer) const;
    int ToLayer(int native) const;

    int m_scale;
    bool m_exitAfterFirstFrame;
    WindowClass m_windowClass;
    bool m_sdlUp = false;
    POINT m_origin;                // display 0's top-left corner on the desktop
    std::vector<Native> m_windows; // topmost first
    std::vector<Uint32> m_order;   // native stacking last set, topmost first
    bool m_restackNeeded = false;  // the desktop may have restacked on its own
    std::vector<Uint32> m_raised;  // raised by us, their focus reports still to come
    Uint32 m_wakeType = 0;
    std::atomic<bool> m_wakePending{false};
    Uint16 m_keyModifiers = 0; // as of the last key, for the text that follows it
    Uint32 m_focused = 0;      // the native window with the keyboard, if ours
    // SDL lets go of every key when the keyboard leaves a window and presses the
    // held modifiers again when it arrives at the next; between two windows of one
    // program that is noise (it would close a menu that Alt+Space has just opened).
    std::vector<InputEvent> m_heldUps;
    std::chrono::steady_clock::time_point m_heldSince;
    bool m_matching = false; // the focus has arrived: presses of held keys are SDL's
    PendingPresent m_present;
    std::array<std::unique_ptr<SDL_Cursor, CursorDeleter>, 3> m_cursors;
    std::unique_ptr<Beeper> m_beeper;
    // Made at the first wait with descriptors to watch: SDL sleeps only on its display.
    std::unique_ptr<DescriptorWatcher> m_watcher;
    bool m_watcherFailed = false;
    int m_lostWake = -1; // an eventfd that Wake() also counts on
    bool m_lossReported = false;
};

} // namespace w16
