// The descriptor watcher.
#include "descriptor_watcher.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace w16 {

namespace {

bool SameSet(const std::vector<WatchedDescriptor>& a, const std::vector<WatchedDescriptor>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const WatchedDescriptor& x, const WatchedDescriptor& y) {
            return x.fd == y.fd && x.read == y.read && x.write == y.write;
        });
}

} // namespace

DescriptorWatcher::DescriptorWatcher(std::function<void()> wake) : m_wake(std::move(wake))
{
    m_control = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_control >= 0)
        m_thread = std::thread([this] { Run(); });
}

DescriptorWatcher::~DescriptorWatcher()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        Poke();
        m_thread.join();
    }
    if (m_control >= 0)
        close(m_control);
}

void DescriptorWatcher::Poke()
{
    std::uint64_t one = 1;
    while (write(m_control, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void DescriptorWatcher::Arm(const std::vector<WatchedDescriptor>& watched)
{
    {
        std::lock_guard guard(m_lock);
        if (m_armed ? SameSet(m_set, watched) : watched.empty())
            return;
        m_set = watched;
        m_armed = !watched.empty();
    }
    Poke();
}

void DescriptorWatcher::Run()
{
    std::vector<pollfd> fds;
    for (;;) {
        fds.assign(1, {m_control, POLLIN, 0});
        {
            std::lock_guard guard(m_lock);
            if (m_stop)
                return;
            if (m_armed) {
                for (const WatchedDescriptor& w : m_set)
                    fds.push_back({w.fd, static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0)), 0});
            }
        }
        int got = poll(fds.data(), fds.size(), -1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got > 0 && (fds[0].revents & POLLIN)) {
            std::uint64_t count = 0;
            while (read(m_control, &count, sizeof count) < 0 && errno == EINTR) {
            }
        }
        // A failed poll would fail again at once: hand it to the loop, whose own poll
        // finds the descriptor at fault, rather than spin here.
        bool ready = got < 0 || std::any_of(fds.begin() + 1, fds.end(), [](const pollfd& p) { return p.revents != 0; });
        if (ready) {
            // Readiness lasts until the loop has served it; watching on now would
            // only spin. The loop arms again before its next wait.
            {
                std::lock_guard guard(m_lock);
                m_armed = false;
            }
            m_wake();
        }
    }
}

} // namespace w16
