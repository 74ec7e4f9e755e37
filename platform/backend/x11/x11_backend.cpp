// The X11 back end on XCB.
//
// Sections: settings; start and end; the screen; windows; presenting; input;
// waiting; the rest (wake, beep, cursor).
//
// Every request is sent without waiting for an answer except the few answers
// start-up needs (atoms, the shared-memory version) and the keyboard map, which
// is read at the first key. The wait sleeps in poll() on the connection, an
// eventfd for Wake() and the loop's descriptors together.
#include "backend/x11/x11_backend.h"

#include "backend/audio_output.h"
#include "backend/beeper.h"
#include "backend/display_lost.h"
#include "backend/x11/x11_stacking.h"
#include "gdi/surface.h"
#include "kernel/icon.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <xcb/shm.h>
#include <xcb/xcb.h>
// The keyboard extension's header names a member `explicit`, which C++ reserves.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_components
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace w16 {

namespace {

// A shared-memory segment made and attached to the server, or none when the
// memory cannot be had. Its user writes it whole at once: its pages are made in
// one call, not one fault each.
struct SharedSegment {
    std::uint32_t id = 0;
    void* map = nullptr;
};

std::optional<SharedSegment> AttachNewSegment(xcb_connection_t* conn, std::size_t bytes)
{
    int fd = memfd_create("w16-window", MFD_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    void* map = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return std::nullopt;
    }
    const std::uint32_t id = xcb_generate_id(conn);
    // The server takes the descriptor; ours closes with the request.
    xcb_shm_attach_fd(conn, id, fd, 0);
    return SharedSegment{id, map};
}

// Closed windows kept unmapped for the next of their kind: as many as a dialog
// and a menu, the two that open and close again and again, want between them.
constexpr std::size_t kSpareWindows = 2;

// The atoms the back end names, interned together in one round trip.
enum Atom : std::size_t {
    WmProtocols,
    WmDeleteWindow,
    WmChangeState,
    WmName,
    NetWmName,
    Utf8String,
    NetWmIcon,
    MotifWmHints,
    NetWmWindowType,
    NetWmWindowTypePopupMenu,
    NetWmWindowTypeNormal,
    NetWmWindowTypeDialog,
    NetWmStateAtom,
    NetWmStateSkipTaskbar,
    NetWmStateModal,
    NetActiveWindow,
    NetWorkarea,
    NetSupportingWmCheck,
    NetWmPid,
    NetWmPing,
    NetWmUserTime,
    AtomCount
};

constexpr const char* AtomNames[AtomCount] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_NAME",
    "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_ICON", "_MOTIF_WM_HINTS", "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE",
    "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_MODAL", "_NET_ACTIVE_WINDOW", "_NET_WORKAREA",
    "_NET_SUPPORTING_WM_CHECK", "_NET_WM_PID", "_NET_WM_PING", "_NET_WM_USER_TIME"};

constexpr std::uint32_t XA_Atom = 4;
constexpr std::uint32_t XA_Cardinal = 6;
constexpr std::uint32_t XA_String = 31;
constexpr std::uint32_t XA_WmNormalHints = 40;
constexpr std::uint32_t XA_WmSizeHints = 41;
constexpr std::uint32_t XA_WmClass = 67;
constexpr std::uint32_t XA_WmTransientFor = 68;
constexpr std::uint32_t XA_WmClientMachine = 36;
constexpr std::uint32_t XA_WmHints = 35;
constexpr std::uint32_t XA_Window = 33;

// Glyphs of the standard cursor font.
constexpr std::uint16_t CursorGlyphs[3] = {68 /* left_ptr */, 150 /* watch */, 152 /* xterm */};

int Width(const RECT& r)
{
    return r.right - r.left;
}

int Height(const RECT& r)
{
    return r.bottom - r.top;
}

// Division that rounds towards minus infinity, so that a point left of or above a
// window stays outside it after scaling.
int FloorDiv(int value, int by)
{
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

std::uint16_t U16(int v)
{
    return static_cast<std::uint16_t>(std::clamp(v, 0, 65535));
}

std::int16_t S16(int v)
{
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}

// Shared memory goes over a local connection only: a descriptor cannot travel over TCP.
bool LocalDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (!display)
        return false;
    return display[0] == ':' || display[0] == '/' || std::strncmp(display, "unix:", 5) == 0;
}

} // namespace

// Shared by the back end and every segment it lends to a surface: the window
// manager may keep a surface after its native window has closed, and after the
// back end itself has gone, and must then touch no display.
struct X11Backend::SegmentLink {
    struct Segment {
        std::uint32_t id = 0;
        void* map = nullptr;
        std::size_t bytes = 0;
    };
    // The segments of closed windows kept for the next that fits: a dialog opened
    // again, a menu, come back at the size they had.
    static constexpr std::size_t kSpare = 2;

    xcb_connection_t* conn = nullptr; // null once the back end has gone or the display is lost
    std::vector<Segment> spare;
    std::vector<const Segment*> lent;

    void Free(const Segment& segment) const
    {
        // The server reads the segment until it has the detach, after every image
        // request sent before it; our own mapping is ours alone and may go at once.
        if (conn)
            xcb_shm_detach(conn, segment.id);
        munmap(segment.map, segment.bytes);
    }

    void Return(const Segment* segment)
    {
        std::erase(lent, segment);
        if (!conn) {
            Free(*segment);
            return;
        }
        spare.push_back(*segment);
        if (spare.size() > kSpare) {
            auto smallest = std::min_element(spare.begin(), spare.end(),
                [](const Segment& a, const Segment& b) { return a.bytes < b.bytes; });
            Free(*smallest);
            spare.erase(smallest);
        }
    }

    void FreeSpare()
    {
        for (const Segment& segment : spare)
            Free(segment);
        spare.clear();
    }
};

// --- Start and end ---------------------------------------------------------------

X11Backend::X11Backend(const NativeSettings& settings)
    : m_scale(settings.scale), m_exitAfterFirstFrame(settings.exitAfterFirstFrame),
      m_program(MakeX11ProgramProperties(settings.windowClass, static_cast<std::uint32_t>(getpid()), X11HostName())),
      m_link(std::make_shared<SegmentLink>())
{}

std::unique_ptr<X11Backend> X11Backend::Create(const NativeSettings& settings, std::string& error)
{
    std::unique_ptr<X11Backend> backend{new X11Backend(settings)};
    if (!backend->Init(error))
        return nullptr;
    return backend;
}

// The layer's pixels are 32-bit 0x00RRGGBB: a 24-bit true-colour screen with 32
// bits a pixel takes them as they are; a 16-bit one (and a 15-bit one) gets them
// converted as they are presented. The reason a screen is refused starts "the
// screen is", which the caller shows as it is.
bool X11Backend::ChoosePixelFormat(const xcb_setup_t* setup, const xcb_screen_t* screen, std::string& error)
{
    X11ScreenFacts facts;
    facts.depth = screen->root_depth;
    facts.trueColour = false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != m_visual)
                continue;
            facts.trueColour =
                v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR || v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
            facts.masks[0] = v.data->red_mask;
            facts.masks[1] = v.data->green_mask;
            facts.masks[2] = v.data->blue_mask;
        }
    }
    facts.bitsPerPixel = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth) {
            facts.bitsPerPixel = f.data->bits_per_pixel;
            facts.scanlinePad = f.data->scanline_pad;
        }
    }
    facts.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    std::optional<X11PixelFormat> format = ChooseX11PixelFormat(facts, error);
    if (!format)
        return false;
    m_format = *format;
    return true;
}

bool X11Backend::Init(std::string& error)
{
    int screenNumber = 0;
    m_conn = xcb_connect(nullptr, &screenNumber);
    if (!m_conn || xcb_connection_has_error(m_conn)) {
        const char* display = std::getenv("DISPLAY");
        error = display && *display ? "cannot open display \"" + std::string(display) + "\"" : "DISPLAY is not set";
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(m_conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        error = "the display has no screen";
        return false;
    }
    const xcb_screen_t* screen = it.data;
    m_root = screen->root;
    m_visual = screen->root_visual;
    m_screen = {screen->width_in_pixels, screen->height_in_pixels};
    m_screenMillimetres = screen->width_in_millimeters;
    if (!ChoosePixelFormat(setup, screen, error))
        return false;
    m_maxRequestBytes = xcb_get_maximum_request_length(m_conn) * 4;

    // Everything asked at once, answered in one round trip.
    std::vector<xcb_intern_atom_cookie_t> atomCookies;
    for (const char* name : AtomNames)
        atomCookies.push_back(xcb_intern_atom(m_conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    std::optional<xcb_shm_query_version_cookie_t> shmCookie;
    if (LocalDisplay()) {
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(m_conn, &xcb_shm_id);
        if (shm && shm->present)
            shmCookie = xcb_shm_query_version(m_conn);
    }
    m_atoms.assign(AtomCount, 0);
    for (std::size_t i = 0; i < AtomCount; ++i) {
        if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_conn, atomCookies[i], nullptr)) {
            m_atoms[i] = reply->atom;
            std::free(reply);
        }
    }
    xcb_get_property_cookie_t wmCheck =
        xcb_get_property(m_conn, 0, m_root, m_atoms[NetSupportingWmCheck], XA_Window, 0, 1);
    if (shmCookie) {
        if (xcb_shm_query_version_reply_t* reply = xcb_shm_query_version_reply(m_conn, *shmCookie, nullptr)) {
            // Segments are handed over as descriptors, which came with version 1.2.
            m_shm = reply->major_version > 1 || (reply->major_version == 1 && reply->minor_version >= 2);
            std::free(reply);
        }
    }
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(m_conn, wmCheck, nullptr)) {
        m_windowManager = xcb_get_property_value_length(reply) >= 4;
        std::free(reply);
    }
    if (xcb_connection_has_error(m_conn)) {
        error = "the display connection broke at start";
        return false;
    }
    if (m_scale < 1 || m_scale > 4) {
        // Above this a 16-pixel system font is smaller than 2.4 mm: too small to read.
        double dpi = m_screenMillimetres > 0 ? m_screen.cx * 25.4 / m_screenMillimetres : 96.0;
        m_scale = dpi > 170.0 ? 2 : 1;
    }
    m_cursorFont = xcb_generate_id(m_conn);
    xcb_open_font(m_conn, m_cursorFont, 6, "cursor");
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        error = std::string("no eventfd: ") + std::strerror(errno);
        return false;
    }
    // The sound device is the SDL module's, opened on the first beep.
    m_beeper = std::make_unique<Beeper>(MakeDeviceAudioOutput);
    m_translator = std::make_unique<X11Translator>(static_cast<X11TranslationHost&>(*this),
        X11TranslationSettings{m_scale, m_root, m_atoms[WmProtocols], m_atoms[WmDeleteWindow], UserComposeFileExists(),
            m_atoms[NetWmPing]});
    m_link->conn = m_conn;
    return true;
}

X11Backend::~X11Backend()
{
    if (m_conn && !Lost()) {
        for (Native& n : m_windows)
            Close(n);
        m_windows.clear();
        for (const SpareWindow& spare : m_spareWindows)
            xcb_destroy_window(m_conn, spare.id);
        m_spareWindows.clear();
        m_link->FreeSpare();
        for (std::uint32_t cursor : m_cursors) {
            if (cursor)
                xcb_free_cursor(m_conn, cursor);
        }
        xcb_flush(m_conn);
    } else {
        // Nothing goes to a display that is not there; our own memory goes with the process.
        for (Native& n : m_windows)
            FreeImage(n.image);
        m_link->conn = nullptr;
        m_link->FreeSpare();
    }
    // Surfaces the window manager still holds free their memory without the display.
    m_link->conn = nullptr;
    m_beeper.reset();
    m_translator.reset();
    if (m_conn)
        xcb_disconnect(m_conn);
    if (m_wake >= 0)
        close(m_wake);
}

void X11Backend::Shutdown()
{
    if (!Lost()) {
        Flush();
        xcb_flush(m_conn);
    }
    if (m_beeper)
        m_beeper->Close();
}

bool X11Backend::Lost()
{
    if (!m_lost && xcb_connection_has_error(m_conn)) {
        m_lost = true;
        m_link->conn = nullptr;
    }
    return m_lost;
}

// --- The screen ------------------------------------------------------------------

int X11Backend::ToLayer(int native) const
{
    return FloorDiv(native, m_scale);
}

POINT X11Backend::NativePlace(POINT layer) const
{
    return {layer.x * m_scale, layer.y * m_scale};
}

SIZE X11Backend::ScreenSize() const
{
    return {m_screen.cx / m_scale, m_screen.cy / m_scale};
}

RECT X11Backend::WorkArea() const
{
    if (!m_workArea) {
        RECT area{0, 0, m_screen.cx, m_screen.cy};
        if (m_windowManager && !m_lost) {
            // Asked once, the first time a window is maximised: panels rarely move.
            auto cookie = xcb_get_property(m_conn, 0, m_root, m_atoms[NetWorkarea], XA_Cardinal, 0, 4);
            if (xcb_get_property_reply_t* reply = xcb_get_property_reply(m_conn, cookie, nullptr)) {
                if (reply->format == 32 && xcb_get_property_value_length(reply) >= 16) {
                    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
                    area = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[0] + v[2]),
                        static_cast<int>(v[1] + v[3])};
                }
                std::free(reply);
            }
        }
        m_workArea = area;
    }
    RECT r = *m_workArea;
    return {ToLayer(r.left), ToLayer(r.top), ToLayer(r.left) + Width(r) / m_scale,
        ToLayer(r.top) + Height(r) / m_scale};
}

// --- Windows ---------------------------------------------------------------------

X11Backend::Native* X11Backend::Find(WORD window)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const Native& n) { return n.window == window; });
    return it == m_windows.end() ? nullptr : &*it;
}

X11Backend::Native* X11Backend::FindNative(std::uint32_t id)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const Native& n) { return n.id == id; });
    return it == m_windows.end() ? nullptr : &*it;
}

void X11Backend::SetTitle(const Native& n)
{
    X11TitleProperties title = MakeX11TitleProperties(n.title);
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, n.id, m_atoms[NetWmName], m_atoms[Utf8String], 8,
        static_cast<std::uint32_t>(title.netWmName.size()), title.netWmName.data());
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, n.id, m_atoms[WmName],
        title.wmNameIsLatin1 ? XA_String : m_atoms[Utf8String], 8, static_cast<std::uint32_t>(title.wmName.size()),
        title.wmName.data());
}

// Set once, when the native window is made: a kept window serves the same process again.
void X11Backend::SetProgramProperties(std::uint32_t id)
{
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, id, XA_WmClass, XA_String, 8,
        static_cast<std::uint32_t>(m_program.wmClass.size()), m_program.wmClass.data());
    if (m_program.clientMachine) {
        const std::string& host = *m_program.clientMachine;
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, id, XA_WmClientMachine, XA_String, 8,
            static_cast<std::uint32_t>(host.size()), host.data());
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, id, m_atoms[NetWmPid], XA_Cardinal, 32, 1, &m_program.pid);
    }
}

// The group's leader: a window never shown that carries the program's names,
// made with the first window that needs it.
std::uint32_t X11Backend::Leader()
{
    if (m_leader)
        return m_leader;
    m_leader = xcb_generate_id(m_conn);
    xcb_create_window(m_conn, 0, m_leader, m_root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
        0, nullptr);
    SetProgramProperties(m_leader);
    return m_leader;
}

// Read by a window manager as the window maps: the keyboard model, the first
// state and the group; and the time of the user's doing that made the window
// (the last press in one of ours), by which it sees that the window was asked
// for and may take the focus from the one the user worked in. A window before
// any press has none: the window manager's own rule for a new program's window
// holds, as for a window shown at start.
void X11Backend::SetWmHints(const Native& n)
{
    if (n.popup)
        return;
    const X11WmHints hints = MakeX11WmHints(n.minimized, Leader());
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, n.id, XA_WmHints, XA_WmHints, 32,
        static_cast<std::uint32_t>(hints.size()), hints.data());
    if (m_userTime)
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, n.id, m_atoms[NetWmUserTime], XA_Cardinal, 32, 1,
            &m_userTime);
}

void X11Backend::SetIcon(const Native& n)
{
    const IconImage* icon = n.icon;
    if (!icon || icon->width <= 0 || icon->height <= 0
        || icon->argb.size() < static_cast<std::size_t>(icon->width) * static_cast<std::size_t>(icon->height))
        return;
    std::vector<std::uint32_t> data;
    data.reserve(icon->argb.size() + 2);
    data.push_back(static_cast<std::uint32_t>(icon->width));
    data.push_back(static_cast<std::uint32_t>(icon->height));
    data.insert(data.end(), icon->argb.begin(),
        icon->argb.begin() + static_cast<std::ptrdiff_t>(icon->width) * icon->height);
    if (data.size() * 4 + 64 > m_maxRequestBytes)
        return;
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, n.id, m_atoms[NetWmIcon], XA_Cardinal, 32,
        static_cast<std::uint32_t>(data.size()), data.data());
}

std::optional<X11Backend::Native> X11Backend::Make(const TopLevelView& view, std::uint32_t owner)
{
    Native n;
    n.window = view.window;
    n.rect = view.rect;
    // Menus are the only top-level windows without a title; the window manager
    // leaves them alone (no frame, no focus, no place of its choosing).
    n.popup = view.title.empty();
    n.title = view.title;
    n.icon = view.icon;
    n.surface = view.surface;
    n.origin = view.surfaceOrigin;
    n.minimized = view.minimized;
    n.sizable = view.sizable;
    n.minimum = view.minimum;
    n.desktopColour = view.desktopColour;
    n.wholePending = true;
    POINT at = NativePlace({view.rect.left, view.rect.top});
    int w = std::max(1, Width(view.rect)) * m_scale;
    int h = std::max(1, Height(view.rect)) * m_scale;
    n.size = {w, h};
    std::uint32_t cursor = m_cursors[static_cast<std::size_t>(m_cursor)];
    n.id = TakeSpareWindow(n.popup, n.ownUnmaps);
    if (n.id) {
        // A closed window of the same kind, unmapped: only what differs is set again.
        // Mapping does not raise it, as making a window would; it is raised here.
        std::uint32_t values[] = {static_cast<std::uint32_t>(at.x), static_cast<std::uint32_t>(at.y), U16(w), U16(h),
            XCB_STACK_MODE_ABOVE};
        xcb_configure_window(m_conn, n.id,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT
                | XCB_CONFIG_WINDOW_STACK_MODE,
            values);
        n.ownSizes.push_back(n.size);
        if (cursor)
            xcb_change_window_attributes(m_conn, n.id, XCB_CW_CURSOR, &cursor);
        SetTitle(n);
        if (n.icon)
            SetIcon(n);
        else
            xcb_delete_property(m_conn, n.id, m_atoms[NetWmIcon]);
    } else {
        n.id = xcb_generate_id(m_conn);
        std::uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK
            | (cursor ? static_cast<std::uint32_t>(XCB_CW_CURSOR) : 0u);
        std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_GRAVITY_NORTH_WEST, n.popup ? 1u : 0u,
            XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS
                | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_EXPOSURE
                | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE,
            cursor};
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, n.id, m_root, S16(at.x), S16(at.y), U16(w), U16(h), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, m_visual, mask, values);
        SetTitle(n);
        SetIcon(n);
        // The desktop's close, and its question whether the program still answers.
        const std::uint32_t protocols[] = {m_atoms[WmDeleteWindow], m_atoms[NetWmPing]};
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, n.id, m_atoms[WmProtocols], XA_Atom, 32, 2, protocols);
        SetProgramProperties(n.id);
        // Our own frame is drawn by the layer: the window manager is asked for none.
        const std::uint32_t motif[5] = {2 /* decorations given */, 0, 0 /* none */, 0, 0};
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, n.id, m_atoms[MotifWmHints], m_atoms[MotifWmHints], 32, 5,
            motif);
    }
    // What the window is to a window manager, read when it is mapped: a kept
    // window may have served another kind before.
    SetSizeHints(n);
    n.role = MakeX11WindowRole(view, owner != 0);
    n.transientFor = n.role.transient ? owner : 0;
    SetTransientFor(n);
    std::uint32_t type = m_atoms[n.role.type == X11WindowRole::Type::PopupMenu ? NetWmWindowTypePopupMenu
            : n.role.type == X11WindowRole::Type::Dialog                       ? NetWmWindowTypeDialog
                                                                               : NetWmWindowTypeNormal];
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, n.id, m_atoms[NetWmWindowType], XA_Atom, 32, 1, &type);
    WriteState(n);
    SetWmHints(n);
    n.ownMoves.push_back(at);
    xcb_map_window(m_conn, n.id);
    if (n.minimized)
        Iconify(n);
    return n;
}

void X11Backend::SetSizeHints(const Native& n)
{
    POINT at = NativePlace({n.rect.left, n.rect.top});
    SIZE size{std::max(1, Width(n.rect)) * m_scale, std::max(1, Height(n.rect)) * m_scale};
    X11SizeHints hints = MakeX11SizeHints(at, size, n.sizable, {n.minimum.cx * m_scale, n.minimum.cy * m_scale});
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, n.id, XA_WmNormalHints, XA_WmSizeHints, 32,
        static_cast<std::uint32_t>(hints.size()), hints.data());
}

void X11Backend::SetTransientFor(const Native& n)
{
    if (n.transientFor)
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, n.id, XA_WmTransientFor, XA_Window, 32, 1, &n.transientFor);
    else
        xcb_delete_property(m_conn, n.id, XA_WmTransientFor);
}

// Before the window is mapped, and without a window manager, the state is ours to
// write; a window manager owns it for a mapped window and is asked for each change.
void X11Backend::WriteState(const Native& n)
{
    std::vector<std::uint32_t> state;
    if (n.role.skipTaskbar)
        state.push_back(m_atoms[NetWmStateSkipTaskbar]);
    if (n.role.modal)
        state.push_back(m_atoms[NetWmStateModal]);
    if (state.empty())
        xcb_delete_property(m_conn, n.id, m_atoms[NetWmStateAtom]);
    else
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, n.id, m_atoms[NetWmStateAtom], XA_Atom, 32,
            static_cast<std::uint32_t>(state.size()), state.data());
}

// A request to the window manager about one of our windows, sent to the root as
// the window manager protocols ask.
void X11Backend::AskWindowManager(const Native& n, std::uint32_t type, std::array<std::uint32_t, 4> data)
{
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = n.id;
    e.type = type;
    std::copy(data.begin(), data.end(), e.data.data32);
    xcb_send_event(m_conn, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&e));
}

void X11Backend::AskState(const Native& n, bool add, std::uint32_t first, std::uint32_t second)
{
    // _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE, and 1: a request of an ordinary program.
    AskWindowManager(n, m_atoms[NetWmStateAtom], {add ? 1u : 0u, first, second, 1});
}

void X11Backend::UpdateRole(Native& n, const TopLevelView& view, std::uint32_t owner)
{
    X11WindowRole role = MakeX11WindowRole(view, owner != 0);
    std::uint32_t transientFor = role.transient ? owner : 0;
    if (transientFor != n.transientFor) {
        n.transientFor = transientFor;
        SetTransientFor(n);
    }
    if (role == n.role)
        return;
    X11WindowRole old = std::exchange(n.role, role);
    if (role.type != old.type) {
        std::uint32_t type = m_atoms[role.type == X11WindowRole::Type::Dialog ? NetWmWindowTypeDialog
                : role.type == X11WindowRole::Type::PopupMenu                 ? NetWmWindowTypePopupMenu
                                                                              : NetWmWindowTypeNormal];
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, n.id, m_atoms[NetWmWindowType], XA_Atom, 32, 1, &type);
    }
    if (!m_windowManager || n.popup) {
        WriteState(n);
        return;
    }
    // Each change as a request of its own: a dialog turns modal when its owner is
    // disabled, and back when the owner is enabled before the dialog closes.
    for (bool add : {true, false}) {
        std::uint32_t atoms[2] = {};
        std::size_t count = 0;
        if (role.skipTaskbar != old.skipTaskbar && role.skipTaskbar == add)
            atoms[count++] = m_atoms[NetWmStateSkipTaskbar];
        if (role.modal != old.modal && role.modal == add)
            atoms[count++] = m_atoms[NetWmStateModal];
        if (count)
            AskState(n, add, atoms[0], atoms[1]);
    }
}

std::uint32_t X11Backend::TakeSpareWindow(bool popup, int& ownUnmaps)
{
    auto it = std::find_if(m_spareWindows.begin(), m_spareWindows.end(),
        [&](const SpareWindow& w) { return w.popup == popup; });
    if (it == m_spareWindows.end())
        return 0;
    std::uint32_t id = it->id;
    ownUnmaps = it->ownUnmaps;
    m_spareWindows.erase(it);
    return id;
}

void X11Backend::Iconify(const Native& n)
{
    AskWindowManager(n, m_atoms[WmChangeState], {3, 0, 0, 0}); // IconicState
}

void X11Backend::Activate(const Native& n)
{
    AskWindowManager(n, m_atoms[NetActiveWindow], {1, 0, 0, 0}); // a request of an ordinary program
}

void X11Backend::Update(Native& n, const TopLevelView& view, std::uint32_t owner)
{
    bool moved = view.rect.left != n.rect.left || view.rect.top != n.rect.top;
    // Only a new size of the layer's own is asked for: a size the desktop imposed
    // stays, and the picture is shown in it as it is.
    bool resized = Width(view.rect) != Width(n.rect) || Height(view.rect) != Height(n.rect);
    bool hintsChanged = resized || view.sizable != n.sizable || view.minimum != n.minimum;
    n.sizable = view.sizable;
    n.minimum = view.minimum;
    n.desktopColour = view.desktopColour;
    if (moved || resized) {
        POINT at = NativePlace({view.rect.left, view.rect.top});
        SIZE size{std::max(1, Width(view.rect)) * m_scale, std::max(1, Height(view.rect)) * m_scale};
        std::uint32_t mask = 0;
        std::uint32_t values[4] = {};
        std::size_t count = 0;
        if (moved) {
            // Every move comes back as a report; only a report of none of ours is the desktop's.
            if (n.ownMoves.size() >= 16)
                n.ownMoves.pop_front();
            n.ownMoves.push_back(at);
            mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
            values[count++] = static_cast<std::uint32_t>(at.x);
            values[count++] = static_cast<std::uint32_t>(at.y);
        }
        if (resized && size != n.size) {
            if (n.ownSizes.size() >= 16)
                n.ownSizes.pop_front();
            n.ownSizes.push_back(size);
            n.size = size;
            mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
            values[count++] = U16(size.cx);
            values[count++] = U16(size.cy);
        }
        if (hintsChanged) {
            // Before the request: a window manager holds a fixed window to the size its hints name.
            n.rect = view.rect;
            SetSizeHints(n);
        }
        if (mask)
            xcb_configure_window(m_conn, n.id, static_cast<std::uint16_t>(mask), values);
        if (resized)
            n.wholePending = true;
    } else if (hintsChanged) {
        SetSizeHints(n);
    }
    UpdateRole(n, view, owner);
    n.rect = view.rect;
    if (view.title != n.title) {
        n.title = view.title;
        SetTitle(n);
    }
    if (view.icon != n.icon) {
        n.icon = view.icon;
        SetIcon(n);
    }
    if (view.surface != n.surface || view.surfaceOrigin != n.origin) {
        n.surface = view.surface;
        n.origin = view.surfaceOrigin;
        n.wholePending = true;
    }
    if (view.minimized != n.minimized) {
        n.minimized = view.minimized;
        if (n.minimized) {
            Iconify(n);
        } else {
            xcb_map_window(m_conn, n.id);
            if (m_windowManager)
                Activate(n);
            n.wholePending = true;
        }
    }
    if (n.wholePending)
        m_present.Mark();
}

void X11Backend::Close(Native& n)
{
    FreeImage(n.image);
    n.surface.reset();
    // Dialogs and menus open and close again and again: a few closed windows stay,
    // unmapped, for the next of their kind, and spare the server a window's making.
    // A minimised one may be the window manager's icon still; it goes.
    if (!n.minimized) {
        xcb_unmap_window(m_conn, n.id);
        // Nobody looking for a window by its name (a test, a tool) finds the closed one.
        xcb_delete_property(m_conn, n.id, m_atoms[NetWmName]);
        xcb_delete_property(m_conn, n.id, m_atoms[WmName]);
        if (m_windowManager && !n.popup) {
            // Withdrawn, so that the window manager lets go of it and treats its
            // next mapping as a new window's.
            xcb_unmap_notify_event_t e{};
            e.response_type = XCB_UNMAP_NOTIFY;
            e.event = m_root;
            e.window = n.id;
            xcb_send_event(m_conn, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&e));
        }
        m_spareWindows.push_back({n.id, n.popup, n.ownUnmaps + 1});
        if (m_spareWindows.size() > kSpareWindows) {
            xcb_destroy_window(m_conn, m_spareWindows.front().id);
            m_spareWindows.erase(m_spareWindows.begin());
        }
        return;
    }
    xcb_destroy_window(m_conn, n.id);
}

void X11Backend::TopLevelsChanged(const std::vector<TopLevelView>& windows)
{
    if (Lost())
        return;
    std::vector<Native> next;
    // What is gone from the list closes first, so that a window made in the same
    // change may take its native window.
    bool focusGone = false;
    for (Native& n : m_windows) {
        bool kept = std::any_of(windows.begin(), windows.end(),
            [&](const TopLevelView& v) { return v.window == n.window && v.visible && v.surface; });
        if (!kept) {
            if (n.id == m_focused) {
                // The server takes the keyboard from an unmapped window: whatever
                // takes this native window next must be given it again.
                focusGone = true;
                m_focused = 0;
            }
            Close(n);
            n.id = 0;
        }
    }
    std::erase_if(m_windows, [](const Native& n) { return n.id == 0; });
    // Bottom first: a new window is mapped above all others, so making them in this
    // order stacks the new ones right without raising anything.
    std::uint32_t made = 0;
    // The native window of an owner: made already when it is beneath the window it
    // owns, as owners are; one above it is still in the old list.
    auto nativeOf = [&](WORD window) -> std::uint32_t {
        if (!window)
            return 0;
        for (const std::vector<Native>* list : {&next, &m_windows}) {
            for (const Native& n : *list) {
                if (n.window == window)
                    return n.id;
            }
        }
        return 0;
    };
    for (auto view = windows.rbegin(); view != windows.rend(); ++view) {
        if (!view->visible || !view->surface)
            continue;
        std::uint32_t owner = nativeOf(view->owner);
        if (Native* known = Find(view->window)) {
            Native n = std::move(*known);
            known->window = 0;
            Update(n, *view, owner);
            next.push_back(std::move(n));
        } else if (auto fresh = Make(*view, owner)) {
            if (!fresh->minimized)
                made = fresh->id;
            next.push_back(std::move(*fresh));
            m_present.Mark();
        }
    }
    std::reverse(next.begin(), next.end());
    m_windows = std::move(next);
    if (made && !m_windowManager && made != m_focused) {
        // Without a window manager nobody gives a new window the keyboard, and a
        // dialog or a menu must take it; SDL does the same, so both behave alike.
        // Only the last made, the topmost, is given it: one request, not one a window.
        xcb_set_input_focus(m_conn, XCB_INPUT_FOCUS_PARENT, made, XCB_CURRENT_TIME);
        m_focused = made;
    }
    focusGone = (focusGone || (m_focused && !FindNative(m_focused))) && !(made && m_focused == made);
    Restack();
    if (focusGone) {
        // The window with the keyboard has closed (a dialog, a menu): the keyboard
        // goes to the front window, as the platform hands activation back to the owner.
        m_focused = 0;
        FocusFront();
    }
}

// Whether the window is one the desktop is to activate when it is the layer's
// front window. An owned window that its owner does not wait on (a movie playing
// for it, a modeless dialog) stays above its owner by the window manager's own
// rule; the owner keeps the activation, as clicking it gave it.
bool X11Backend::TakesTheKeyboard(const Native& n)
{
    return !n.popup && !n.minimized && !(n.role.transient && !n.role.modal);
}

void X11Backend::FocusFront()
{
    auto top = std::find_if(m_windows.begin(), m_windows.end(), TakesTheKeyboard);
    if (top == m_windows.end())
        return;
    if (m_windowManager)
        Activate(*top);
    else
        xcb_set_input_focus(m_conn, XCB_INPUT_FOCUS_PARENT, top->id, XCB_CURRENT_TIME);
}

void X11Backend::Restack()
{
    // An open menu floats above every other window, wherever the list puts it: it
    // takes the mouse and the keys until it closes, so it must be seen.
    std::stable_partition(m_windows.begin(), m_windows.end(), [](const Native& n) { return n.popup; });
    std::vector<std::uint32_t> order;
    for (const Native& n : m_windows)
        order.push_back(n.id);
    // The windows that were there before, in their old order, with the new ones on top:
    // that is how the desktop stacks them already.
    std::vector<std::uint32_t> expected;
    for (std::uint32_t id : order) {
        if (std::find(m_order.begin(), m_order.end(), id) == m_order.end())
            expected.push_back(id);
    }
    for (std::uint32_t id : m_order) {
        if (std::find(order.begin(), order.end(), id) != order.end())
            expected.push_back(id);
    }
    bool full = m_restackNeeded;
    bool needed = full || expected != order;
    m_order = order;
    m_restackNeeded = false;
    if (!needed || m_windows.size() < 2)
        return;
    // Minimised windows are the desktop's to place.
    auto shown = [&](const std::vector<std::uint32_t>& ids) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t id : ids) {
            if (const Native* n = FindNative(id); n && !n->minimized)
                out.push_back(id);
        }
        return out;
    };
    m_raised.clear();
    for (const StackRequest& r : PlanRestack(shown(expected), shown(order), full)) {
        std::uint32_t values[] = {r.sibling, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(m_conn, r.window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    // A window manager may refuse a sibling it has framed; asking it to activate
    // the front window raises that one at least, and its focus report is ours.
    // Only when the front window is another: activation moves the keyboard too.
    if (m_windowManager) {
        auto top = std::find_if(m_windows.begin(), m_windows.end(), TakesTheKeyboard);
        auto front = std::find_if(expected.begin(), expected.end(), [&](std::uint32_t id) {
            const Native* n = FindNative(id);
            return n && TakesTheKeyboard(*n);
        });
        if (top != m_windows.end() && (full || front == expected.end() || *front != top->id)) {
            Activate(*top);
            m_raised.push_back(top->id);
        }
    }
}

// --- Presenting ------------------------------------------------------------------

void X11Backend::FreeImage(Image& image)
{
    if (image.segment) {
        if (!m_lost)
            xcb_shm_detach(m_conn, image.segment);
        munmap(image.data, image.bytes);
    }
    image = Image{};
}

bool X11Backend::EnsureImage(Native& n)
{
    if (!n.surface)
        return false;
    const int w = std::max(1, n.surface->Width()) * m_scale;
    const int h = std::max(1, n.surface->Height()) * m_scale;
    if (n.image.data && n.image.width == w && n.image.height == h)
        return true;
    FreeImage(n.image);
    const auto pad = static_cast<std::size_t>(std::max(8, m_format.scanlinePad) / 8);
    const std::size_t stride =
        (static_cast<std::size_t>(w) * static_cast<std::size_t>(m_format.bytes) + pad - 1) / pad * pad;
    const std::size_t bytes = stride * static_cast<std::size_t>(h);
    // Written whole at the first present.
    if (std::optional<SharedSegment> shared = m_shm ? AttachNewSegment(m_conn, bytes) : std::nullopt) {
        n.image.segment = shared->id;
        n.image.data = static_cast<std::uint8_t*>(shared->map);
        n.image.bytes = bytes;
    }
    if (!n.image.data) {
        // Memory that cannot be had leaves the window unpainted, never the program ended.
        try {
            n.image.own.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            n.image = Image{};
            return false;
        }
        n.image.data = n.image.own.data();
        n.image.bytes = bytes;
    }
    n.image.width = w;
    n.image.height = h;
    n.image.stride = stride;
    return true;
}

std::shared_ptr<Surface> X11Backend::MakeWindowSurface(int width, int height)
{
    // Scaled windows, and those of a screen with pixels of another size, are
    // copied into an image of their native size anyway.
    if (m_scale != 1 || m_format.bytes != 4 || !m_shm || Lost() || width <= 0 || height <= 0)
        return Backend::MakeWindowSurface(width, height);
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    SegmentLink::Segment segment;
    // A spare segment serves if it is not much larger than the need: a small
    // dialog must not keep a screenful of memory alive.
    auto fits = [&](const SegmentLink::Segment& s) { return s.bytes >= bytes && s.bytes / 2 <= bytes; };
    auto spare = std::find_if(m_link->spare.begin(), m_link->spare.end(), fits);
    for (auto it = spare; it != m_link->spare.end(); ++it) {
        if (fits(*it) && it->bytes < spare->bytes)
            spare = it;
    }
    if (spare != m_link->spare.end()) {
        segment = *spare;
        m_link->spare.erase(spare);
    } else if (std::optional<SharedSegment> shared = AttachNewSegment(m_conn, bytes)) {
        // A new window is filled whole at once.
        segment.id = shared->id;
        segment.map = shared->map;
        segment.bytes = bytes;
    } else {
        return Backend::MakeWindowSurface(width, height);
    }
    auto* held = new SegmentLink::Segment(segment);
    m_link->lent.push_back(held);
    std::shared_ptr<SegmentLink::Segment> owner(held, [link = m_link](SegmentLink::Segment* s) {
        link->Return(s);
        delete s;
    });
    return std::make_shared<Surface>(width, height, static_cast<Pixel*>(segment.map), static_cast<std::size_t>(width),
        std::move(owner));
}

std::uint32_t X11Backend::LentSegment(const Native& n) const
{
    if (!n.surface || !n.surface->Lender())
        return 0;
    const void* lender = n.surface->Lender().get();
    auto it = std::find(m_link->lent.begin(), m_link->lent.end(), lender);
    return it == m_link->lent.end() ? 0 : (*it)->id;
}

bool X11Backend::Direct(const Native& n) const
{
    return m_scale == 1 && m_format.bytes == 4 && n.surface && (!m_shm || LentSegment(n));
}

RECT X11Backend::Picture(const Native& n) const
{
    if (!n.surface)
        return {};
    const int s = m_scale;
    return {n.origin.x * s, n.origin.y * s, (n.origin.x + n.surface->Width()) * s,
        (n.origin.y + n.surface->Height()) * s};
}

void X11Backend::CopyToImage(Native& n, RECT area)
{
    if (!n.surface || !EnsureImage(n))
        return;
    const Surface& from = *n.surface;
    const int s = m_scale;
    area = Intersection(area, from.Bounds());
    area = Intersection(area, RECT{0, 0, n.image.width / s, n.image.height / s});
    if (!HasArea(area))
        return;
    const std::size_t stride = n.image.stride;
    const auto bytes = static_cast<std::size_t>(m_format.bytes);
    const auto width = static_cast<std::size_t>(Width(area) * s);
    for (int y = area.top; y < area.bottom; ++y) {
        auto row = from.Row(y).subspan(static_cast<std::size_t>(area.left), static_cast<std::size_t>(Width(area)));
        std::uint8_t* line =
            n.image.data + static_cast<std::size_t>(y * s) * stride + static_cast<std::size_t>(area.left * s) * bytes;
        if (bytes == 4) {
            auto* out = reinterpret_cast<std::uint32_t*>(line);
            if (s == 1)
                std::copy(row.begin(), row.end(), out);
            else
                for (std::size_t x = 0; x < row.size(); ++x)
                    std::fill_n(out + x * static_cast<std::size_t>(s), s, row[x]);
        } else {
            auto* out = reinterpret_cast<std::uint16_t*>(line);
            for (std::size_t x = 0; x < row.size(); ++x)
                std::fill_n(out + x * static_cast<std::size_t>(s), s,
                    static_cast<std::uint16_t>(m_format.Native(row[x])));
        }
        // The rows of one source row are alike: copy the first.
        for (int dy = 1; dy < s; ++dy)
            std::memcpy(line + static_cast<std::size_t>(dy) * stride, line, width * bytes);
    }
    const RECT at = Offset(area, n.origin.x, n.origin.y);
    n.pending.push_back({at.left * s, at.top * s, at.right * s, at.bottom * s});
    m_present.Mark();
}

// A window the desktop made larger than the layer's picture (a tiling window
// manager, a tool) shows the desktop around the picture, not what the server
// left there; so does the part of a window beyond the screen's edge, which has no
// picture, once the desktop brings it into view and until the layer paints it.
void X11Backend::FillBeyondPicture(const Native& n, const RECT& r)
{
    const RECT picture = Picture(n);
    RECT area = Intersection(r, RECT{0, 0, n.size.cx, n.size.cy});
    if (!HasArea(area))
        return;
    xcb_rectangle_t parts[4];
    std::uint32_t count = 0;
    auto add = [&](RECT part) {
        part = Intersection(part, area);
        if (HasArea(part))
            parts[count++] = {S16(part.left), S16(part.top), U16(Width(part)), U16(Height(part))};
    };
    add({area.left, area.top, area.right, std::min(area.bottom, picture.top)});
    add({area.left, std::max(area.top, picture.bottom), area.right, area.bottom});
    add({area.left, picture.top, std::min(area.right, picture.left), picture.bottom});
    add({std::max(area.left, picture.right), picture.top, area.right, picture.bottom});
    if (!count)
        return;
    const std::uint32_t colour = m_format.Native(n.desktopColour);
    if (!m_fillGc) {
        m_fillGc = xcb_generate_id(m_conn);
        xcb_create_gc(m_conn, m_fillGc, m_root, XCB_GC_FOREGROUND, &colour);
        m_fillColour = colour;
    } else if (m_fillColour != colour) {
        xcb_change_gc(m_conn, m_fillGc, XCB_GC_FOREGROUND, &colour);
        m_fillColour = colour;
    }
    xcb_poly_fill_rectangle(m_conn, n.id, m_fillGc, count, parts);
}

void X11Backend::Send(Native& n, RECT r)
{
    FillBeyondPicture(n, r);
    const bool direct = Direct(n);
    const RECT picture = Picture(n);
    r = Intersection(r, picture);
    if (!direct)
        r = Intersection(r, Offset(RECT{0, 0, n.image.width, n.image.height}, picture.left, picture.top));
    if (!HasArea(r) || (!direct && !n.image.data))
        return;
    // Where the rectangle lies in the surface (or the image, which covers the same).
    const RECT from = Offset(r, -picture.left, -picture.top);
    const auto depth = static_cast<std::uint8_t>(m_format.depth);
    // Image requests need a graphics context; one with the defaults serves every window.
    if (!m_gc) {
        m_gc = xcb_generate_id(m_conn);
        xcb_create_gc(m_conn, m_gc, m_root, 0, nullptr);
    }
    if (std::uint32_t segment = direct ? LentSegment(n) : 0) {
        const Surface& surface = *n.surface;
        xcb_shm_put_image(m_conn, n.id, m_gc, U16(static_cast<int>(surface.Stride())), U16(surface.Height()),
            U16(from.left), U16(from.top), U16(Width(r)), U16(Height(r)), S16(r.left), S16(r.top), depth,
            XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
        return;
    }
    if (!direct && n.image.segment) {
        xcb_shm_put_image(m_conn, n.id, m_gc,
            U16(static_cast<int>(n.image.stride / static_cast<std::size_t>(m_format.bytes))), U16(n.image.height),
            U16(from.left), U16(from.top), U16(Width(r)), U16(Height(r)), S16(r.left), S16(r.top), depth,
            XCB_IMAGE_FORMAT_Z_PIXMAP, 0, n.image.segment, 0);
        return;
    }
    // Rows go in as many requests as the server's request size allows, each
    // padded as the screen's format asks.
    const auto bytes = static_cast<std::size_t>(m_format.bytes);
    const auto pad = static_cast<std::size_t>(std::max(8, m_format.scanlinePad) / 8);
    const std::size_t rowBytes = (static_cast<std::size_t>(Width(r)) * bytes + pad - 1) / pad * pad;
    const auto rowsPerRequest = std::max<std::size_t>(1, (m_maxRequestBytes - 64) / rowBytes);
    std::vector<std::uint8_t> chunk;
    for (int y = from.top; y < from.bottom;) {
        const int rows = static_cast<int>(std::min(rowsPerRequest, static_cast<std::size_t>(from.bottom - y)));
        chunk.assign(rowBytes * static_cast<std::size_t>(rows), 0);
        for (int row = 0; row < rows; ++row) {
            const std::uint8_t* line = direct ? reinterpret_cast<const std::uint8_t*>(n.surface->Row(y + row).data())
                                              : n.image.data + static_cast<std::size_t>(y + row) * n.image.stride;
            std::memcpy(chunk.data() + static_cast<std::size_t>(row) * rowBytes,
                line + static_cast<std::size_t>(from.left) * bytes, static_cast<std::size_t>(Width(r)) * bytes);
        }
        xcb_put_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, n.id, m_gc, U16(Width(r)), U16(rows), S16(r.left),
            S16(r.top + (y - from.top)), 0, depth, static_cast<std::uint32_t>(chunk.size()), chunk.data());
        y += rows;
    }
}

void X11Backend::Present(WORD window, const RECT& dirty)
{
    if (Lost())
        return;
    Native* n = Find(window);
    if (!n || n->wholePending || !n->surface)
        return; // Flush sends the whole picture anyway
    const RECT area = Intersection(Offset(dirty, -n->origin.x, -n->origin.y), n->surface->Bounds());
    if (!HasArea(area))
        return;
    if (Direct(*n)) {
        // The server reads the surface itself: only the place is noted.
        n->pending.push_back(Offset(area, n->origin.x, n->origin.y));
        m_present.Mark();
        return;
    }
    CopyToImage(*n, area);
}

void X11Backend::Flush()
{
    if (Lost())
        return;
    auto drawWhole = [this](Native& n) {
        if (n.surface && Direct(n))
            n.pending.push_back(Picture(n));
        else if (n.surface)
            CopyToImage(n, n.surface->Bounds());
        // The whole native window, whatever size the desktop gave it.
        n.pending.push_back({0, 0, n.size.cx, n.size.cy});
    };
    auto send = [this](Native& n) {
        // A rectangle inside another goes out with it; many small parts (a
        // dialog's controls) go as the one rectangle around them.
        std::vector<RECT> parts;
        for (const RECT& r : n.pending) {
            bool inside = std::any_of(n.pending.begin(), n.pending.end(),
                [&](const RECT& o) { return &o != &r && Intersection(o, r) == r && !(o == r && &o > &r); });
            if (!inside)
                parts.push_back(r);
        }
        if (parts.size() > 8) {
            RECT all = parts.front();
            for (const RECT& r : parts)
                all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                    std::max(all.bottom, r.bottom)};
            parts.assign(1, all);
        }
        for (const RECT& r : parts)
            Send(n, r);
    };
    m_present.Flush(m_windows, drawWhole, send);
    xcb_flush(m_conn);
}

// --- Input -----------------------------------------------------------------------

X11WindowState* X11Backend::FindWindow(std::uint32_t id)
{
    return FindNative(id);
}

xkb_keymap* X11Backend::ReadKeymap(xkb_context* context)
{
    if (!m_keyboardExtension) {
        std::uint16_t major = 0;
        std::uint16_t minor = 0;
        std::uint8_t event = 0;
        if (!xkb_x11_setup_xkb_extension(m_conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &event, nullptr)) {
            std::fprintf(stderr, "x11: the display has no keyboard extension; keys are not read\n");
            return nullptr;
        }
        std::int32_t device = xkb_x11_get_core_keyboard_device_id(m_conn);
        if (device < 0 || device > 255) {
            std::fprintf(stderr, "x11: the display names no keyboard; keys are not read\n");
            return nullptr;
        }
        // Asked for before the map is read, so that a change between the two is
        // still heard of. Once a client uses the extension the server sends it
        // no core MappingNotify for a new keyboard (setxkbmap): these alone say so.
        constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
            | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS
            | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        xcb_xkb_select_events_details_t details{};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        xcb_xkb_select_events_aux(m_conn, static_cast<xcb_xkb_device_spec_t>(device), events, 0, 0, mapParts, mapParts,
            &details);
        m_keyboardExtension = true;
        m_keymapReports = {event, static_cast<std::uint8_t>(device)};
    }
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(context, m_conn, m_keymapReports.device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        std::fprintf(stderr, "x11: the keyboard map cannot be read; keys are not read\n");
    return keymap;
}

X11TranslationHost::KeymapReports X11Backend::KeymapChanges()
{
    return m_keymapReports;
}

xkb_compose_table* X11Backend::ReadComposeTable(xkb_context* context)
{
    return ComposeTableOfLocale(context);
}

bool X11Backend::FocusArrived(X11WindowState& window)
{
    m_focused = window.id;
    if (window.popup)
        return false;
    if (auto it = std::find(m_raised.begin(), m_raised.end(), window.id); it != m_raised.end()) {
        m_raised.erase(it);
        return false;
    }
    auto top =
        std::find_if(m_windows.begin(), m_windows.end(), [](const Native& w) { return !w.popup && !w.minimized; });
    if (top != m_windows.end() && top->id == window.id)
        return false; // the layer's own front window: nothing changes
    if (m_windowManager) {
        // The window manager has raised the window it focused: the layer's raise
        // that follows is there already. Stacking every window again moves them
        // under a pointer that stays where it is, and openbox then hands the
        // focus to the window the pointer is in, which the layer raises in turn:
        // two windows of ours took it from each other without end.
        std::erase(m_order, window.id);
        m_order.insert(m_order.begin(), window.id);
        return true;
    }
    // A tool focused it; whatever the layer stacks next is set in full.
    m_restackNeeded = true;
    return true;
}

void X11Backend::FocusLeft(std::uint32_t id)
{
    if (m_focused == id)
        m_focused = 0;
}

bool X11Backend::OwnUnmap(std::uint32_t id)
{
    if (Native* n = FindNative(id); n && n->ownUnmaps > 0) {
        // Of its time as a spare window, before this use of it.
        --n->ownUnmaps;
        return true;
    }
    auto spare =
        std::find_if(m_spareWindows.begin(), m_spareWindows.end(), [&](const SpareWindow& w) { return w.id == id; });
    if (spare != m_spareWindows.end() && spare->ownUnmaps > 0) {
        --spare->ownUnmaps;
        return true;
    }
    return false;
}

void X11Backend::Clicked(X11WindowState&)
{
    m_restackNeeded = true; // a click may have raised the window natively
}

void X11Backend::UserActed(std::uint32_t id, std::uint32_t time)
{
    // Only a window manager reads it, to keep windows that no press asked for
    // from taking the focus from the one the user works in.
    if (!m_windowManager || time == m_userTime)
        return;
    m_userTime = time;
    // A menu is no window manager's: the time goes only to the next window shown.
    if (const Native* n = FindNative(id); n && !n->popup)
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, id, m_atoms[NetWmUserTime], XA_Cardinal, 32, 1, &time);
}

void X11Backend::AnswerPing(const void* reply)
{
    xcb_send_event(m_conn, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        static_cast<const char*>(reply));
    xcb_flush(m_conn);
}

void X11Backend::Exposed(X11WindowState& window, const RECT& area)
{
    // Uncovered: the picture is still in the image and only needs sending again.
    auto& n = static_cast<Native&>(window);
    if (n.image.data || Direct(n))
        n.pending.push_back(area);
    else
        n.wholePending = true;
    m_present.Mark();
}

void X11Backend::Refused(std::uint8_t error, std::uint8_t major, std::uint16_t minor)
{
    std::fprintf(stderr, "x11: the display refused a request (error %u, request %u.%u)\n", error, major, minor);
}

// --- Waiting ---------------------------------------------------------------------

bool X11Backend::Drain(std::vector<InputEvent>& out)
{
    std::size_t before = out.size();
    xcb_generic_event_t* next = nullptr;
    while (xcb_generic_event_t* e = next ? next : xcb_poll_for_event(m_conn)) {
        next = nullptr;
        if ((e->response_type & 0x7F) == XCB_KEY_RELEASE) {
            next = xcb_poll_for_queued_event(m_conn);
            if (X11Translator::IsRepeatRelease(e, next)) {
                std::free(e);
                continue;
            }
        }
        m_translator->Translate(e, out);
        std::free(e);
    }
    return out.size() > before;
}

void X11Backend::WaitForEvents(std::optional<std::chrono::milliseconds> timeout, std::vector<InputEvent>& out,
    const std::vector<WatchedDescriptor>& watched)
{
    if (Lost()) {
        WaitWithoutDisplay(timeout, out, watched);
        return;
    }
    bool arrived = Drain(out);
    if (Lost()) {
        WaitWithoutDisplay(std::chrono::milliseconds{0}, out, watched);
        return;
    }
    if (arrived || (timeout && timeout->count() <= 0)) {
        // A busy loop still shows what it paints, a few times a frame.
        if (m_present.Due())
            Flush();
        return;
    }
    // Nothing to do: the moment to show everything painted since the last wait.
    Flush();
    if (m_exitAfterFirstFrame && m_present.Flushed()) {
        // The last image must have reached the server before the process goes.
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        std::_Exit(0);
    }
    xcb_flush(m_conn);
    std::vector<pollfd> fds;
    fds.push_back({xcb_get_file_descriptor(m_conn), POLLIN, 0});
    fds.push_back({m_wake, POLLIN, 0});
    for (const WatchedDescriptor& w : watched) {
        auto events = static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0));
        fds.push_back({w.fd, events, 0});
    }
    int wait = timeout ? static_cast<int>(std::clamp<long long>(timeout->count(), 0, INT_MAX)) : -1;
    int ready = poll(fds.data(), fds.size(), wait);
    if (ready > 0 && fds[1].revents) {
        eventfd_t count = 0;
        static_cast<void>(eventfd_read(m_wake, &count));
        InputEvent in;
        in.type = InputEvent::Type::Wake;
        out.push_back(in);
    }
    Drain(out);
    if (Lost())
        WaitWithoutDisplay(std::chrono::milliseconds{0}, out, watched);
}

// The dead connection reads as always ready, so the loop sleeps on its own
// descriptors and the wake counter until it is done.
void X11Backend::WaitWithoutDisplay(std::optional<std::chrono::milliseconds> timeout, std::vector<InputEvent>& out,
    const std::vector<WatchedDescriptor>& watched)
{
    SleepWithoutDisplay(m_lossReported, m_wake, timeout, out, watched);
}

// --- The rest --------------------------------------------------------------------

void X11Backend::Wake()
{
    static_cast<void>(eventfd_write(m_wake, 1));
}

void X11Backend::Beep()
{
    m_beeper->Beep();
}

void X11Backend::SetCursor(CursorShape shape)
{
    auto index = static_cast<std::size_t>(shape);
    if (Lost() || index >= m_cursors.size() || (shape == m_cursor && m_cursors[index]))
        return;
    if (!m_cursors[index]) {
        m_cursors[index] = xcb_generate_id(m_conn);
        std::uint16_t glyph = CursorGlyphs[index];
        xcb_create_glyph_cursor(m_conn, m_cursors[index], m_cursorFont, m_cursorFont, glyph,
            static_cast<std::uint16_t>(glyph + 1), 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
    }
    m_cursor = shape;
    for (const Native& n : m_windows)
        xcb_change_window_attributes(m_conn, n.id, XCB_CW_CURSOR, &m_cursors[index]);
    xcb_flush(m_conn);
}

} // namespace w16
