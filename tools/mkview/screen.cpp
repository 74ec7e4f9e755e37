// The screen a copy is fitted to: the X display's first screen, as the viewer
// on this machine will see it, less the panels a window manager keeps for itself.
#include "picture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <xcb/xcb.h>

namespace mkview {

namespace {

// The 32-bit values of a CARDINAL property of `window`, or none when it is unset.
std::optional<std::vector<std::uint32_t>> Cardinals(xcb_connection_t* connection, xcb_window_t window,
    std::string_view name)
{
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t found = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(atom);
    if (found == XCB_ATOM_NONE)
        return std::nullopt;
    // 64 values cover the work areas of 16 desktops.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, found, XCB_ATOM_CARDINAL, 0, 64), nullptr);
    std::optional<std::vector<std::uint32_t>> values;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_CARDINAL) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.emplace(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// The current desktop's work area (x, y, width, height per desktop), kept
// within the screen; none when the window manager publishes none or a broken one.
std::optional<std::pair<int, int>> WorkArea(xcb_connection_t* connection, xcb_window_t root, int width, int height)
{
    const std::optional<std::vector<std::uint32_t>> areas = Cardinals(connection, root, "_NET_WORKAREA");
    if (!areas || areas->size() < 4)
        return std::nullopt;
    std::size_t desktop = 0;
    if (const auto current = Cardinals(connection, root, "_NET_CURRENT_DESKTOP"); current && !current->empty())
        desktop = (*current)[0];
    if (desktop >= areas->size() / 4)
        desktop = 0;
    const std::uint32_t* area = areas->data() + desktop * 4;
    const std::int64_t x = area[0], y = area[1], w = area[2], h = area[3];
    if (w <= 0 || h <= 0 || x >= width || y >= height)
        return std::nullopt;
    return std::make_pair(static_cast<int>(std::min<std::int64_t>(w, width - x)),
        static_cast<int>(std::min<std::int64_t>(h, height - y)));
}

} // namespace

std::pair<int, int> ScreenSize()
{
    static const std::pair<int, int> size = [] {
        std::pair<int, int> found{1024, 768}; // the platform's common screen when none can be asked
        int screenNumber = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
        if (!xcb_connection_has_error(connection)) {
            xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
            for (int i = 0; i < screenNumber && screen.rem; ++i)
                xcb_screen_next(&screen);
            if (screen.rem && screen.data->width_in_pixels > 0 && screen.data->height_in_pixels > 0) {
                found = {screen.data->width_in_pixels, screen.data->height_in_pixels};
                // A window the viewer places keeps off the task bar, so the
                // picture that fills it must too.
                if (const auto area = WorkArea(connection, screen.data->root, found.first, found.second))
                    found = *area;
            }
        }
        xcb_disconnect(connection);
        return found;
    }();
    return size;
}

} // namespace mkview
