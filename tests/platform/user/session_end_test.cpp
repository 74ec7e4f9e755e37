// The orderly end from outside: the end signals and a lost display each tell the
// windows WM_ENDSESSION and end every loop with the quit message; a second
// signal ends the process at once. Each case runs in a child process of its own,
// as signal handlers and the end belong to the whole process.
#include "user/session_end.h"

#include "fixture.h"
#include "user/event_sources.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace w16 {
namespace {

// How the end is asked for; 0 is the display going away.
enum class Cause { Terminate = SIGTERM, HangUp = SIGHUP, Interrupt = SIGINT, DisplayLost = 0 };

// Ends the child with 0 when a dialog in a modal run inside a modal run heard
// WM_ENDSESSION once and every run ended by the quit message.
[[noreturn]] void EndFrom(Cause cause)
{
    TestDriver driver;
    EndSessionOnSignals();
    driver.Then([&] {
        driver.Then([&] {
            if (cause == Cause::DisplayLost) {
                InputEvent lost;
                lost.type = InputEvent::Type::DisplayLost;
                driver.Screen().Inject(lost);
            } else {
                std::raise(static_cast<int>(cause));
            }
        });
        // A nested run, as a program's setup dialog opened from its main window.
        DialogBox(TestInstance(), "Plain", GetActiveWindow(), LoggingDialogProc);
    });
    Log().clear();
    int result = DialogBox(TestInstance(), "AllControls", nullptr, LoggingDialogProc);
    std::size_t ends = LoggedMessages({WM_ENDSESSION}).size();
    MSG msg{};
    bool quit = !GetMessage(&msg, nullptr, 0, 0) && msg.wParam == 0;
    if (result != -1 && result != 0)
        std::fprintf(stderr, "the modal run ended with %d\n", result);
    if (ends != 2 || !quit || !SessionEnding()) {
        std::fprintf(stderr, "%zu end messages, quit %d\n", ends, quit);
        std::exit(1);
    }
    std::exit(0);
}

TEST(SessionEnd, EachCauseEndsEveryRunAfterTellingTheWindows)
{
    for (Cause cause : {Cause::Terminate, Cause::HangUp, Cause::Interrupt, Cause::DisplayLost})
        EXPECT_EXIT(EndFrom(cause), ::testing::ExitedWithCode(0), "") << static_cast<int>(cause);
}

TEST(SessionEnd, ASecondSignalEndsTheProcessAtOnce)
{
    EXPECT_EXIT(
        {
            TestDriver driver;
            EndSessionOnSignals();
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST(SessionEnd, ASignalAfterTheDisplayWentEndsTheProcessAtOnce)
{
    // Past the lost display nothing may read the loop's sources again.
    EXPECT_EXIT(
        {
            TestDriver driver;
            EndSessionOnSignals();
            InputEvent lost;
            lost.type = InputEvent::Type::DisplayLost;
            driver.Screen().Inject(lost);
            MSG msg{};
            while (GetMessage(&msg, nullptr, 0, 0)) {
            }
            std::raise(SIGTERM);
            std::exit(SessionEnding() ? 0 : 2);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST(SessionEnd, ASignalTheStarterIgnoredStaysIgnored)
{
    EXPECT_EXIT(
        {
            TestDriver driver;
            std::signal(SIGHUP, SIG_IGN);
            unsigned sources = EventSourceCount();
            EndSessionOnSignals();
            std::raise(SIGHUP);
            std::raise(SIGHUP);
            std::exit(EventSourceCount() == sources + 1 && !SessionEnding() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace w16
