// The wait of a native back end once its display has gone: the loss told once, then only the program's own descriptors.
#include "backend/display_lost.h"

#include <algorithm>
#include <climits>
#include <poll.h>
#include <sys/eventfd.h>

namespace w16 {

bool SleepWithoutDisplay(bool& lossReported, int wake, std::optional<std::chrono::milliseconds> timeout,
    std::vector<InputEvent>& out, const std::vector<WatchedDescriptor>& watched)
{
    if (!lossReported) {
        lossReported = true;
        InputEvent lost;
        lost.type = InputEvent::Type::DisplayLost;
        out.push_back(lost);
        return false;
    }
    std::vector<pollfd> fds;
    for (const WatchedDescriptor& w : watched) {
        auto events = static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0));
        fds.push_back({w.fd, events, 0});
    }
    if (wake >= 0)
        fds.push_back({wake, POLLIN, 0});
    int wait = timeout ? static_cast<int>(std::clamp<long long>(timeout->count(), 0, INT_MAX)) : -1;
    if (fds.empty() && wait < 0)
        wait = 1000; // nothing could ever wake it: look again now and then
    int ready = poll(fds.data(), fds.size(), wait);
    if (ready > 0 && wake >= 0 && fds.back().revents) {
        eventfd_t count = 0;
        static_cast<void>(eventfd_read(wake, &count));
        return true;
    }
    return false;
}

} // namespace w16
