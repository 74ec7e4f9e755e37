// The headless back end: a screen in memory, the driver's input, and waiting.
#include "backend/headless/headless_backend.h"

#include "gdi/png.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace w16 {

HeadlessBackend::HeadlessBackend(SIZE screen, bool stepped) : m_screen(screen), m_stepped(stepped)
{
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        // Without it a waiting loop could not be woken by another thread at all.
        std::fprintf(stderr, "headless: cannot make the loop's wake descriptor: %s\n", std::strerror(errno));
        std::abort();
    }
}

HeadlessBackend::~HeadlessBackend()
{
    if (!m_screenshotPath.empty() && !m_screenshotTaken)
        TakeScreenshot();
    close(m_wakeFd);
}

void HeadlessBackend::TopLevelsChanged(const std::vector<TopLevelView>& windows)
{
    m_windows = windows;
}

std::shared_ptr<Surface> HeadlessBackend::MakeWindowSurface(int width, int height)
{
    if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > m_surfaceLimit)
        throw std::bad_alloc();
    return Backend::MakeWindowSurface(width, height);
}

void HeadlessBackend::Present(WORD, const RECT&)
{
    ++m_presents;
}

void HeadlessBackend::Inject(const InputEvent& event)
{
    {
        std::lock_guard guard(m_lock);
        m_events.push_back(event);
    }
    Signal();
}

void HeadlessBackend::Wake()
{
    Signal();
}

void HeadlessBackend::Signal()
{
    // One count in the descriptor is enough, however many threads post.
    if (m_signalled.exchange(true))
        return;
    std::uint64_t one = 1;
    while (write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

namespace {

std::vector<pollfd> PollSet(int first, const std::vector<WatchedDescriptor>& watched)
{
    std::vector<pollfd> fds;
    fds.reserve(watched.size() + 1);
    if (first >= 0)
        fds.push_back({first, POLLIN, 0});
    for (const WatchedDescriptor& w : watched) {
        auto events = static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0));
        fds.push_back({w.fd, events, 0});
    }
    return fds;
}

bool AnyReady(const std::vector<WatchedDescriptor>& watched)
{
    if (watched.empty())
        return false;
    std::vector<pollfd> fds = PollSet(-1, watched);
    return poll(fds.data(), fds.size(), 0) > 0;
}

} // namespace

void HeadlessBackend::WaitForEvents(std::optional<std::chrono::milliseconds> timeout, std::vector<InputEvent>& out,
    const std::vector<WatchedDescriptor>& watched)
{
    auto take = [&] {
        std::lock_guard guard(m_lock);
        while (!m_events.empty()) {
            out.push_back(m_events.front());
            m_events.pop_front();
        }
    };
    take();
    if (!out.empty() || (timeout && timeout->count() <= 0))
        return;
    if (m_stepped) {
        // The virtual clock stands still: a descriptor another thread made ready
        // is news, one that is not ready yet is the script's business.
        if (AnyReady(watched))
            return;
        // A stepped loop with nothing to do asks the script for its next step; a
        // script that has run out while the loop still waits is a broken test.
        if (!m_idleHook || !m_idleHook()) {
            std::fprintf(stderr, "headless: the message loop waits, and nothing more is scripted\n");
            std::abort();
        }
        take();
        return;
    }
    auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> until;
    if (timeout)
        until = now + *timeout;
    if (m_screenshotDue && !m_screenshotTaken && (!until || *m_screenshotDue < *until))
        until = *m_screenshotDue;
    int wait = -1;
    if (until) {
        // Rounded up, so that a timer due in half a millisecond is not polled for in a loop.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
        wait = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
    }
    std::vector<pollfd> fds = PollSet(m_wakeFd, watched);
    while (poll(fds.data(), fds.size(), wait) < 0 && errno == EINTR) {
    }
    if (fds[0].revents & POLLIN) {
        // The count is read before the flag is cleared. Cleared first, a wake
        // between the two would have its count read away and leave the flag set,
        // and every later wake would skip its write: the loop would sleep through
        // them all until its next timer. A wake that finds the flag still set here
        // is seen by the look that follows this return; the exchange's acquire
        // makes what that thread queued visible to it.
        std::uint64_t count = 0;
        while (read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
        m_signalled.exchange(false, std::memory_order_acq_rel);
    }
    take();
    if (m_screenshotDue && !m_screenshotTaken && std::chrono::steady_clock::now() >= *m_screenshotDue)
        TakeScreenshot();
}

Surface HeadlessBackend::Compose() const
{
    Surface screen(m_screen.cx, m_screen.cy);
    screen.Fill({0, 0, m_screen.cx, m_screen.cy}, PixelFromColor(RGB(192, 192, 192)));
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        if (!it->visible || it->minimized || !it->surface)
            continue;
        const Surface& window = *it->surface;
        const int left = it->rect.left + it->surfaceOrigin.x;
        const int top = it->rect.top + it->surfaceOrigin.y;
        for (int y = 0; y < window.Height(); ++y) {
            int sy = top + y;
            if (sy < 0 || sy >= m_screen.cy)
                continue;
            auto from = window.Row(y);
            auto to = screen.Row(sy);
            for (int x = 0; x < window.Width(); ++x) {
                int sx = left + x;
                if (sx >= 0 && sx < m_screen.cx)
                    to[static_cast<std::size_t>(sx)] = from[static_cast<std::size_t>(x)];
            }
        }
    }
    return screen;
}

void HeadlessBackend::ScreenshotAt(std::string path, std::optional<std::chrono::milliseconds> after)
{
    m_screenshotPath = std::move(path);
    if (after)
        m_screenshotDue = std::chrono::steady_clock::now() + *after;
}

void HeadlessBackend::TakeScreenshot()
{
    m_screenshotTaken = true;
    if (!WritePng(Compose(), m_screenshotPath))
        std::fprintf(stderr, "W16_SCREENSHOT: cannot write %s\n", m_screenshotPath.c_str());
}

void HeadlessBackend::Shutdown()
{
    // The picture is taken while the program's windows are still up, as its loop ends.
    if (!m_screenshotPath.empty() && !m_screenshotTaken && !m_screenshotDue)
        TakeScreenshot();
}

} // namespace w16
