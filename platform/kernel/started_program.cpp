// The started side of WinExec: the show state and the ready signal.
#include "kernel/started_program.h"

#include "kernel/ready_mark.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace w16 {

namespace {

// What WinExec reads in this program's file before it waits for the signal
// below: every program that links the signal carries the mark with it.
[[gnu::used, gnu::section(".note.w16.ready"), gnu::aligned(4)]] constexpr ReadyMarkNote ReadyMark{};

struct StartRequest {
    std::once_flag taken;
    int show = -1;
    std::atomic<int> readyFd{-1};
};

StartRequest& Request()
{
    static StartRequest request;
    return request;
}

// The variable is outside input: only a descriptor that is open for writing
// and is a socket or a pipe can be the starter's channel, so that a stale value
// never makes us write into a file of our own.
bool IsReadyChannel(int fd)
{
    struct stat info {};
    if (fd <= STDERR_FILENO || fstat(fd, &info) != 0 || !(S_ISSOCK(info.st_mode) || S_ISFIFO(info.st_mode)))
        return false;
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && ((flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR);
}

void TakeOnce()
{
    StartRequest& request = Request();
    std::call_once(request.taken, [&request] {
        if (const char* show = std::getenv(StartShowVariable); show && *show) {
            if (std::optional<int> value = ParseStartNumber(show, 9))
                request.show = *value;
            else
                std::fprintf(stderr, "%s=\"%s\" is not a show state 0..9; ignored\n", StartShowVariable, show);
        }
        if (const char* ready = std::getenv(StartReadyVariable); ready && *ready) {
            std::optional<int> fd = ParseStartNumber(ready, INT_MAX);
            if (fd && IsReadyChannel(*fd)) {
                fcntl(*fd, F_SETFD, FD_CLOEXEC);
                request.readyFd.store(*fd);
            } else {
                std::fprintf(stderr, "%s=\"%s\" is not a descriptor handed to this program; ignored\n",
                    StartReadyVariable, ready);
            }
        }
        unsetenv(StartShowVariable);
        unsetenv(StartReadyVariable);
    });
}

// A starter that gave up waiting has closed its end: the byte must then be
// lost quietly, not end this program with SIGPIPE.
void WriteReadyByte(int fd)
{
    const char byte = 1;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode)) {
        while (send(fd, &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
        return;
    }
    sigset_t pipeOnly;
    sigset_t before;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
    ssize_t written;
    while ((written = write(fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    // The SIGPIPE raised here is taken before the mask comes off; when the
    // program blocks SIGPIPE itself, a pending one may be its own and stays.
    if (written < 0 && errno == EPIPE && !sigismember(&before, SIGPIPE)) {
        const timespec none{};
        sigtimedwait(&pipeOnly, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

} // namespace

std::optional<int> ParseStartNumber(std::string_view text, int max)
{
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > max)
            return std::nullopt;
    }
    return static_cast<int>(value);
}

int TakeStartShow(int fallback)
{
    TakeOnce();
    return Request().show >= 0 ? Request().show : fallback;
}

void SignalStartedProgramReady()
{
    TakeOnce();
    int fd = Request().readyFd.exchange(-1);
    if (fd < 0)
        return;
    WriteReadyByte(fd);
    close(fd);
}

} // namespace w16
