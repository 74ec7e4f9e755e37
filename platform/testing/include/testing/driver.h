// The test driver: a headless screen and a hand-moved clock for one test, input
// put in at controls or points, a script of steps for loops that wait, and what
// is on the screen read back.
#pragma once

#include "backend/headless/headless_backend.h"
#include "kernel/clock.h"

#include <chrono>
#include <deque>
#include <functional>
#include <string>

namespace w16 {

class TestDriver {
public:
    explicit TestDriver(const LocalDateTime& start = {1994, 3, 5, 9, 30, 0, 0}, SIZE screen = {1024, 768});
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    HeadlessBackend& Screen() { return *m_backend; }
    ManualClock& Clock() { return m_clock; }

    // Steps run one at a time whenever a message loop would wait (a modal dialog,
    // a menu, a drag). A loop that waits with no step left stops the test. Steps
    // still queued when the driver goes never ran: that is a failure of the test,
    // reported through the failure handler.
    void Then(std::function<void()> step);
    // Runs the next step before the ones already queued.
    void Next(std::function<void()> step);

    // What the driver does on a failure it finds itself (steps that never ran): by
    // default it writes the message on stderr and aborts; a test framework puts
    // its own in, so the failure counts against the test and the rest still run.
    using FailureHandler = void (*)(const std::string& message);
    static void SetFailureHandler(FailureHandler handler);

    // Handles every message there is without waiting: for windows with no loop of their own.
    void RunUntilIdle();
    // Moves the clock in one-second ticks (or the given step), handling messages after each.
    void Advance(std::chrono::milliseconds by, std::chrono::milliseconds step = std::chrono::seconds{1});

    // Input, as a person gives it.
    void Click(HWND window);
    void ClickAt(POINT screen);
    void ClickClient(HWND window, POINT client);
    void DoubleClickAt(POINT screen);
    void Press(POINT screen, int clicks = 1);
    void MoveTo(POINT screen);
    void Release(POINT screen);
    void Key(UINT virtualKey, bool alt = false, bool shift = false);
    void Type(const std::string& ansi);
    // Opens the window's system menu with its box and, once it is open, chooses the item.
    void ChooseSystemMenu(HWND window, const std::string& item);

    // What the screen shows.
    std::string Text(HWND window) const;
    Pixel PixelAt(POINT screen) const;
    Pixel PixelAtClient(HWND window, POINT client) const;
    bool SaveScreenshot(const std::string& path) const;

private:
    ManualClock m_clock;
    HeadlessBackend* m_backend;
    std::deque<std::function<void()>> m_steps;
};

POINT CentreOnScreen(HWND window);

} // namespace w16
