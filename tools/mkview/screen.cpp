// The screen a copy is fitted to: the X display's first screen, as the viewer
// on this machine will see it.
#include "picture.h"

#include <xcb/xcb.h>

namespace mkview {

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
            if (screen.rem && screen.data->width_in_pixels > 0 && screen.data->height_in_pixels > 0)
                found = {screen.data->width_in_pixels, screen.data->height_in_pixels};
        }
        xcb_disconnect(connection);
        return found;
    }();
    return size;
}

} // namespace mkview
