// The headless back end: a virtual screen in memory, input put in by a test
// driver, and PNG screenshots. Runs tests, and whole programs without a display.
#pragma once

#include "backend/backend.h"
#include "gdi/surface.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace w16 {

class HeadlessBackend final : public Backend {
public:
    // In stepped mode (tests) the loop never waits: when it would, the idle hook
    // runs instead, and watched descriptors are only polled. Otherwise it waits
    // for real, on whatever clock is active, for input, a wake or a descriptor.
    HeadlessBackend(SIZE screen, bool stepped);
    ~HeadlessBackend() override;
    HeadlessBackend(const HeadlessBackend&) = delete;
    HeadlessBackend& operator=(const HeadlessBackend&) = delete;

    SIZE ScreenSize() const override { return m_screen; }
    void TopLevelsChanged(const std::vector<TopLevelView>& windows) override;
    std::shared_ptr<Surface> MakeWindowSurface(int width, int height) override;
    void Present(WORD window, const RECT& dirty) override;
    void WaitForEvents(std::optional<std::chrono::milliseconds> timeout, std::vector<InputEvent>& out,
        const std::vector<WatchedDescriptor>& watched) override;
    void Wake() override;
    void Beep() override { ++m_beeps; }
    void SetCursor(CursorShape shape) override { m_cursor = shape; }
    AudioOutputKind AudioOutput() const override { return AudioOutputKind::Null; }
    void Shutdown() override;

    // The driver's side.
    void Inject(const InputEvent& event);
    // Runs when a stepped loop would wait with nothing to do; returns false when it has nothing more.
    void SetIdleHook(std::function<bool()> hook) { m_idleHook = std::move(hook); }
    // The whole screen as it looks now: the desktop, then the windows from the bottom up.
    Surface Compose() const;
    const std::vector<TopLevelView>& Windows() const { return m_windows; }
    int Beeps() const { return m_beeps; }
    CursorShape Cursor() const { return m_cursor; }
    int Presents() const { return m_presents; }
    // The most pixels one window surface may have: a larger one fails as it
    // would on a machine out of memory (std::bad_alloc), for tests of that failure.
    void LimitWindowSurfaces(std::size_t pixels) { m_surfaceLimit = pixels; }

    // W16_SCREENSHOT and W16_SCREENSHOT_AFTER, for whole programs.
    void ScreenshotAt(std::string path, std::optional<std::chrono::milliseconds> after);

private:
    void TakeScreenshot();
    void Signal();

    SIZE m_screen;
    bool m_stepped;
    std::vector<TopLevelView> m_windows;
    std::mutex m_lock; // guards m_events: the driver may inject from any thread
    std::deque<InputEvent> m_events;
    // A real wait sleeps in poll() on this eventfd and the watched descriptors;
    // the flag keeps a burst of posts to one write.
    int m_wakeFd = -1;
    std::atomic<bool> m_signalled{false};
    std::function<bool()> m_idleHook;
    int m_beeps = 0;
    int m_presents = 0;
    std::size_t m_surfaceLimit = SIZE_MAX;
    CursorShape m_cursor = CursorShape::Arrow;
    std::string m_screenshotPath;
    std::optional<std::chrono::steady_clock::time_point> m_screenshotDue;
    bool m_screenshotTaken = false;
};

} // namespace w16
