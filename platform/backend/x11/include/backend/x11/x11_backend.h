// The native X11 back end: the layer's top-level windows as X windows through
// XCB, painted from shared-memory images. Only `backend/real` includes it.
#pragma once

#include "backend/backend.h"
#include "backend/native_settings.h"
#include "backend/present.h"
#include "backend/x11/x11_pixels.h"
#include "backend/x11/x11_properties.h"
#include "backend/x11/x11_translate.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;
struct xcb_setup_t;
struct xcb_screen_t;

namespace w16 {

class Beeper;

class X11Backend final : public Backend, private X11TranslationHost {
public:
    // nullptr and a reason when the display cannot be opened or shows no colours we can paint.
    static std::unique_ptr<X11Backend> Create(const NativeSettings& settings, std::string& error);
    ~X11Backend() override;
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    SIZE ScreenSize() const override;
    RECT WorkArea() const override;
    void TopLevelsChanged(const std::vector<TopLevelView>& windows) override;
    std::shared_ptr<Surface> MakeWindowSurface(int width, int height) override;
    void Present(WORD window, const RECT& dirty) override;
    void WaitForEvents(std::optional<std::chrono::milliseconds> timeout, std::vector<InputEvent>& out,
        const std::vector<WatchedDescriptor>& watched) override;
    void Wake() override;
    void Beep() override;
    void SetCursor(CursorShape shape) override;
    void Shutdown() override;

private:
    struct SegmentLink;
    // A window's pixels as the server reads them when they cannot be the layer's
    // own (a scale above 1, a screen of another depth): a shared-memory segment,
    // or memory of our own sent with plain image requests. It covers what the
    // surface covers, in native pixels.
    struct Image {
        int width = 0;
        int height = 0;
        std::uint8_t* data = nullptr;
        std::size_t stride = 0; // bytes from one row to the next
        std::size_t bytes = 0;
        std::uint32_t segment = 0; // 0: not shared
        std::vector<std::uint8_t> own;
    };
    // The window, popup, minimized, reparented, rect and ownMoves are what the translation of events reads too.
    struct Native : X11WindowState {
        std::string title;
        const IconImage* icon = nullptr;
        std::shared_ptr<Surface> surface;
        POINT origin{}; // where the surface lies in the window, layer pixels
        Image image;
        std::vector<RECT> pending; // native pixels to send
        bool wholePending = false;
        int ownUnmaps = 0; // unmapped by us while closed, the reports still to come
        // What the window manager is told of it.
        X11WindowRole role;
        std::uint32_t transientFor = 0;
        bool sizable = false;
        SIZE minimum{};
        Pixel desktopColour = 0; // where the native window is larger than the picture
    };
    // A closed window kept unmapped for the next one of its kind.
    struct SpareWindow {
        std::uint32_t id = 0;
        bool popup = false;
        int ownUnmaps = 0;
    };

    explicit X11Backend(const NativeSettings& settings);
    bool Init(std::string& error);
    bool ChoosePixelFormat(const xcb_setup_t* setup, const xcb_screen_t* screen, std::string& error);
    bool Lost();

    Native* Find(WORD window);
    Native* FindNative(std::uint32_t id);
    // `owner`: the native window of the view's owner, 0 when it has none.
    std::optional<Native> Make(const TopLevelView& view, std::uint32_t owner);
    void Update(Native& n, const TopLevelView& view, std::uint32_t owner);
    void SetSizeHints(const Native& n);
    void SetTransientFor(const Native& n);
    void WriteState(const Native& n);
    void AskWindowManager(const Native& n, std::uint32_t type, std::array<std::uint32_t, 4> data);
    void AskState(const Native& n, bool add, std::uint32_t first, std::uint32_t second);
    void UpdateRole(Native& n, const TopLevelView& view, std::uint32_t owner);
    void Close(Native& n);
    std::uint32_t TakeSpareWindow(bool popup, int& ownUnmaps);
    void Restack();
    void SetTitle(const Native& n);
    void SetProgramProperties(std::uint32_t id);
    std::uint32_t Leader();
    void SetWmHints(const Native& n);
    void SetIcon(const Native& n);
    void Iconify(const Native& n);
    void Activate(const Native& n);
    void FocusFront();
    static bool TakesTheKeyboard(const Native& n);

    bool EnsureImage(Native& n);
    void FreeImage(Image& image);
    // `area` in surface coordinates.
    void CopyToImage(Native& n, RECT area);
    // Where the surface lies on the native window.
    RECT Picture(const Native& n) const;
    // The segment the window's surface paints into, when the server reads it as it stands.
    std::uint32_t LentSegment(const Native& n) const;
    // Whether the server is sent the surface's own pixels, no copy between.
    bool Direct(const Native& n) const;
    void Send(Native& n, RECT r);
    void FillBeyondPicture(const Native& n, const RECT& r);
    void Flush();

    // What the translation of events asks of the connection and the window list.
    X11WindowState* FindWindow(std::uint32_t id) override;
    xkb_keymap* ReadKeymap(xkb_context* context) override;
    KeymapReports KeymapChanges() override;
    xkb_compose_table* ReadComposeTable(xkb_context* context) override;
    bool FocusArrived(X11WindowState& window) override;
    void FocusLeft(std::uint32_t id) override;
    void Clicked(X11WindowState& window) override;
    bool OwnUnmap(std::uint32_t id) override;
    void Exposed(X11WindowState& window, const RECT& area) override;
    void Refused(std::uint8_t error, std::uint8_t major, std::uint16_t minor) override;
    void UserActed(std::uint32_t id, std::uint32_t time) override;
    void AnswerPing(const void* reply) override;

    bool Drain(std::vector<InputEvent>& out);
    void WaitWithoutDisplay(std::optional<std::chrono::milliseconds> timeout, std::vector<InputEvent>& out,
        const std::vector<WatchedDescriptor>& watched);

    int ToLayer(int native) const;
    POINT NativePlace(POINT layer) const;

    int m_scale;
    bool m_exitAfterFirstFrame;
    X11ProgramProperties m_program;
    xcb_connection_t* m_conn = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_visual = 0;
    SIZE m_screen{};
    int m_screenMillimetres = 0;
    bool m_shm = false;
    X11PixelFormat m_format;
    bool m_windowManager = false;
    std::uint32_t m_maxRequestBytes = 0;
    std::vector<std::uint32_t> m_atoms;
    std::vector<Native> m_windows; // topmost first
    std::vector<SpareWindow> m_spareWindows;
    std::shared_ptr<SegmentLink> m_link; // shared with the segments lent to surfaces
    std::vector<std::uint32_t> m_order;  // native stacking last set, topmost first
    bool m_restackNeeded = false;        // the desktop may have restacked on its own
    std::vector<std::uint32_t> m_raised; // raised by us, their focus reports still to come
    std::uint32_t m_focused = 0;
    std::uint32_t m_leader = 0;   // the group's leader, made with the first window
    std::uint32_t m_userTime = 0; // of the user's last press in one of ours; 0 before any
    PendingPresent m_present;

    // Keys, buttons and the desktop's doings into the layer's input.
    std::unique_ptr<X11Translator> m_translator;
    bool m_keyboardExtension = false; // set up, and its reports of new maps asked for
    KeymapReports m_keymapReports;

    std::array<std::uint32_t, 3> m_cursors{};
    std::uint32_t m_cursorFont = 0;
    std::uint32_t m_gc = 0;     // for image requests, made at the first
    std::uint32_t m_fillGc = 0; // for the desktop around a picture smaller than its window
    Pixel m_fillColour = 0;
    CursorShape m_cursor = CursorShape::Arrow;
    std::unique_ptr<Beeper> m_beeper;
    int m_wake = -1; // an eventfd the wait polls beside the connection
    bool m_lost = false;
    bool m_lossReported = false;
    mutable std::optional<RECT> m_workArea;
};

} // namespace w16
