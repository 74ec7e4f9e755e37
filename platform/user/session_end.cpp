// The orderly end of the program when the session, the terminal or the display ends.
#include "user/session_end.h"

#include "kernel/end_request.h"
#include "user/desktop.h"
#include "user/event_sources.h"
#include "user/user.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace w16 {

namespace {

bool ending = false;
// The handler's view of `ending`: once the end has begun, for whatever cause,
// the loop that would read the pipe may be gone (the display lost, the program
// past its loop), so a signal then must not wait for it.
volatile std::sig_atomic_t endBegun = 0;

// The self-pipe: the handler may only write(), so the loop does the rest.
int signalPipe[2] = {-1, -1};
EventSource signalSource;
volatile std::sig_atomic_t signalled = 0;

void OnEndSignal(int signal)
{
    if (signalled || endBegun) {
        // Someone means it: a request after the orderly end began is not for another one.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    signalled = 1;
    RequestEnd();
    int saved = errno;
    char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
    errno = saved;
}

void OnSignalPipe(int fd, unsigned)
{
    char bytes[16];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
    EndSession();
}

} // namespace

void EndSession()
{
    if (ending)
        return;
    ending = true;
    endBegun = 1;
    RequestEnd();
    // A copy: a window may close itself when it hears of the end.
    std::vector<HWND> windows = TopLevelWindows();
    for (HWND hwnd : windows) {
        if (IsWindow(hwnd))
            SendMessage(hwnd, WM_ENDSESSION, TRUE, 0);
    }
    PostQuitMessage(0);
}

bool SessionEnding()
{
    return ending;
}

void EndSessionOnSignals()
{
    if (signalPipe[0] >= 0)
        return;
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("no pipe for the end signals; they end the program at once");
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    signalSource = RegisterEventSource(signalPipe[0], EventReadable, OnSignalPipe);
    if (!signalSource) {
        close(signalPipe[0]);
        close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        // A signal the starter set to be ignored (nohup) stays ignored.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

} // namespace w16
