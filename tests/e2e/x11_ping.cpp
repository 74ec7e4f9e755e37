// Asks a window whether its program still answers, as a window manager does
// (_NET_WM_PING), and waits for the answer on the root window.
//   w16_x11_ping WINDOW-ID MILLISECONDS
// Exits 0 when answered in time, 1 when not, 2 when it cannot ask.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

xcb_atom_t Intern(xcb_connection_t* conn, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn,
        xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WINDOW-ID MILLISECONDS\n", argv[0]);
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const long limit = std::strtol(argv[2], nullptr, 10);
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "w16_x11_ping: no display\n");
        return 2;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    const xcb_atom_t protocols = Intern(conn, "WM_PROTOCOLS");
    const xcb_atom_t ping = Intern(conn, "_NET_WM_PING");
    // The answer goes to the root for whoever listens to its children's doings.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
    // A time of our own, to know our answer from another's.
    const auto stamp = static_cast<std::uint32_t>(0x5000 + getpid());
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = protocols;
    e.data.data32[0] = ping;
    e.data.data32[1] = stamp;
    e.data.data32[2] = window;
    xcb_send_event(conn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(conn);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds{limit};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            const auto* c = reinterpret_cast<const xcb_client_message_event_t*>(event);
            const bool answer = (event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && c->window == root
                && c->type == protocols && c->data.data32[0] == ping && c->data.data32[1] == stamp
                && c->data.data32[2] == window;
            std::free(event);
            if (answer) {
                xcb_disconnect(conn);
                return 0;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(conn))
            break;
        pollfd fd{xcb_get_file_descriptor(conn), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
    xcb_disconnect(conn);
    return 1;
}
