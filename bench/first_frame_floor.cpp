// first_frame_floor: the least a program can do to show a window: connect to
// the X server, map a window and fill it with one colour from its own pixels,
// as every program of ours does at its first frame. It links libxcb alone, so
// its start is the floor that the almanac's first frame is measured against
// (bench/x11_vs_xclock.sh).
//
//   first_frame_floor WIDTH HEIGHT RRGGBB
//
// It then waits for events until it is ended.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: first_frame_floor WIDTH HEIGHT RRGGBB\n", stderr);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const auto colour = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 16));
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        std::fputs("first_frame_floor: the size must be 1 to 8192 pixels each way\n", stderr);
        return 2;
    }
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fputs("first_frame_floor: no display\n", stderr);
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    if (screen->root_depth != 24) {
        std::fputs("first_frame_floor: the screen must be 24 bits deep\n", stderr);
        return 1;
    }
    const xcb_window_t window = xcb_generate_id(conn);
    const std::uint32_t values[] = {XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, static_cast<std::uint16_t>(width),
        static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
        values);
    const char title[] = "first_frame_floor";
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1,
        title);
    const xcb_gcontext_t gc = xcb_generate_id(conn);
    xcb_create_gc(conn, gc, window, 0, nullptr);
    xcb_map_window(conn, window);
    xcb_flush(conn);

    // The pixels are the program's own, sent in rows that fit one request, as
    // a program without shared memory would send its frame.
    const std::uint32_t maxBytes = xcb_get_maximum_request_length(conn) * 4 - 64;
    const int rowsPerRequest = std::max(1, static_cast<int>(maxBytes / (static_cast<std::uint32_t>(width) * 4)));
    auto* pixels = static_cast<std::uint32_t*>(std::malloc(static_cast<std::size_t>(width) * height * 4));
    for (long i = 0; i < static_cast<long>(width) * height; ++i)
        pixels[i] = colour;
    bool shown = false;
    while (xcb_generic_event_t* event = xcb_wait_for_event(conn)) {
        if ((event->response_type & 0x7F) == XCB_EXPOSE && !shown) {
            for (int y = 0; y < height; y += rowsPerRequest) {
                const int rows = std::min(rowsPerRequest, height - y);
                xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, 24,
                    static_cast<std::uint32_t>(width) * rows * 4,
                    reinterpret_cast<const std::uint8_t*>(pixels + static_cast<long>(y) * width));
            }
            xcb_flush(conn);
            shown = true;
        }
        std::free(event);
    }
    std::free(pixels);
    xcb_disconnect(conn);
    return 0;
}
