// The test driver.
#include "testing/driver.h"

#include "gdi/png.h"
#include "user/desktop.h"
#include "user/menu.h"
#include "user/user.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace w16 {

// The installed back end is owned elsewhere once it is moved into InstallBackend, so the driver
// keeps only a plain pointer for injecting input and composing the screen. That pointer must be
// taken before the move.
TestDriver::TestDriver(const LocalDateTime& start, SIZE screen) : m_clock(start)
{
    InstallClock(&m_clock);
    auto backend = std::make_unique<HeadlessBackend>(screen, true);
    m_backend = backend.get();
    m_backend->SetIdleHook([this] {
        if (m_steps.empty())
            return false;
        // The step leaves the queue before it runs, because it may itself call Then or Next, or
        // enter another waiting loop that asks for the following step.
        auto step = std::move(m_steps.front());
        m_steps.pop_front();
        step();
        return true;
    });
    InstallBackend(std::move(backend));
}

namespace {

void AbortOnFailure(const std::string& message)
{
    std::fprintf(stderr, "driver: %s\n", message.c_str());
    std::abort();
}

// One handler serves the whole process, not one driver, so it stays in place from test to test
// until it is set again.
TestDriver::FailureHandler Failure = AbortOnFailure;

} // namespace

// A null handler puts the aborting default back.
void TestDriver::SetFailureHandler(FailureHandler handler)
{
    Failure = handler ? handler : AbortOnFailure;
}

TestDriver::~TestDriver()
{
    // A step that never ran holds checks that were never made; the test must not pass for it.
    if (!m_steps.empty()) {
        // The count is taken and the queue emptied before the report. With a handler that returns,
        // the teardown below goes on and no stale step can run during it.
        std::size_t left = m_steps.size();
        m_steps.clear();
        Failure(std::to_string(left) + (left == 1 ? " scripted step never ran" : " scripted steps never ran")
            + ": no message loop waited for it");
    }
    // Windows a test left behind go now, while the back end they talk to is still here.
    std::vector<HWND> left(TopLevelWindows().begin(), TopLevelWindows().end());
    // The loop walks a copy, since destroying a window changes the list of top-level windows.
    for (HWND h : left)
        DestroyWindow(h);
    MSG msg;
    // Remaining messages are removed without being dispatched, so a leftover WM_QUIT cannot end
    // the first loop of the next test.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    InstallBackend(nullptr);
    InstallClock(nullptr);
}

void TestDriver::Then(std::function<void()> step)
{
    m_steps.push_back(std::move(step));
}

void TestDriver::Next(std::function<void()> step)
{
    m_steps.push_front(std::move(step));
}

void TestDriver::RunUntilIdle()
{
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // PeekMessage has taken the quit message off the queue, so it is posted again with the
            // same exit code for the loop outside to see.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// The last tick is cut to what remains: 2500 ms in steps of 1000 moves the clock by 1000, 1000 and
// 500. The step must be positive, because the remaining time shrinks only by it. A zero or
// negative time does nothing.
void TestDriver::Advance(std::chrono::milliseconds by, std::chrono::milliseconds step)
{
    while (by.count() > 0) {
        auto now = std::min(by, step);
        m_clock.Advance(now);
        by -= now;
        RunUntilIdle();
    }
}

POINT CentreOnScreen(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void TestDriver::Press(POINT screen, int clicks)
{
    InputEvent e;
    e.type = InputEvent::Type::MouseDown;
    e.screen = screen;
    e.clicks = clicks;
    m_backend->Inject(e);
}

void TestDriver::MoveTo(POINT screen)
{
    InputEvent e;
    e.type = InputEvent::Type::MouseMove;
    e.screen = screen;
    m_backend->Inject(e);
}

void TestDriver::Release(POINT screen)
{
    InputEvent e;
    e.type = InputEvent::Type::MouseUp;
    e.screen = screen;
    m_backend->Inject(e);
}

void TestDriver::ClickAt(POINT screen)
{
    Press(screen);
    Release(screen);
}

void TestDriver::Click(HWND window)
{
    ClickAt(CentreOnScreen(window));
}

void TestDriver::ClickClient(HWND window, POINT client)
{
    ClientToScreen(window, &client);
    ClickAt(client);
}

void TestDriver::DoubleClickAt(POINT screen)
{
    Press(screen);
    Release(screen);
    Press(screen, 2);
    Release(screen);
}

// One event is reused for the whole stroke, so the alt and shift flags stay on each part of it.
// Shift also gets its own key-down before the key and key-up after it, while alt is carried only
// as a flag.
void TestDriver::Key(UINT virtualKey, bool alt, bool shift)
{
    InputEvent e;
    e.alt = alt;
    e.shift = shift;
    if (shift) {
        e.type = InputEvent::Type::KeyDown;
        e.key = VK_SHIFT;
        m_backend->Inject(e);
    }
    e.type = InputEvent::Type::KeyDown;
    e.key = virtualKey;
    m_backend->Inject(e);
    e.type = InputEvent::Type::KeyUp;
    m_backend->Inject(e);
    if (shift) {
        e.key = VK_SHIFT;
        m_backend->Inject(e);
    }
}

void TestDriver::Type(const std::string& ansi)
{
    for (char c : ansi) {
        InputEvent e;
        e.type = InputEvent::Type::Char;
        // The cast through BYTE keeps characters above 0x7F positive: 0xE9 arrives as 233 and not
        // as a sign-extended value.
        e.ch = static_cast<BYTE>(c);
        m_backend->Inject(e);
    }
}

// Returns before the item is chosen. The choice is a queued step, so a message loop has to run
// afterwards for it to happen.
void TestDriver::ChooseSystemMenu(HWND window, const std::string& item)
{
    RECT box = SystemMenuBoxOnScreen(window);
    if (IsRectEmpty(&box)) {
        Failure("the window has no system-menu box");
        return;
    }
    ClickAt({(box.left + box.right) / 2, (box.top + box.bottom) / 2});
    // The menu opens in a loop of its own, which asks for the next step when it waits.
    Next([this, item] {
        RECT r;
        if (!OpenMenuItemRect(item.c_str(), &r)) {
            Failure("no open menu has an item \"" + item + "\"");
            // Escape closes the menu, so the test goes on to its next check.
            Key(VK_ESCAPE);
            return;
        }
        ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    });
}

std::string TestDriver::Text(HWND window) const
{
    int length = GetWindowTextLength(window);
    // GetWindowText writes a terminating null, so the buffer has room for one more character,
    // which the resize then drops.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    GetWindowText(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Each call composes the whole screen afresh. A point outside it reads as 0 and not as an error.
Pixel TestDriver::PixelAt(POINT screen) const
{
    Surface s = m_backend->Compose();
    return s.Contains(screen.x, screen.y) ? s.At(screen.x, screen.y) : 0;
}

Pixel TestDriver::PixelAtClient(HWND window, POINT client) const
{
    // The point is a by-value copy, so converting it in place leaves the caller's point alone.
    ClientToScreen(window, &client);
    return PixelAt(client);
}

bool TestDriver::SaveScreenshot(const std::string& path) const
{
    return WritePng(m_backend->Compose(), path);
}

} // namespace w16
