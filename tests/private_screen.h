// A private X server for a test that needs a display of its own.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// A private X server (Xvfb) of the given screen, ended with the test however
// the test ends: it is started directly, not through a shell, so that it holds
// none of the test's output streams (which ctest reads until they close), and it
// is told to end should this process die first.
class PrivateScreen {
public:
    explicit PrivateScreen(const char* screen)
    {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            dup2(ready[1], 3); // dup2 clears the close-on-exec flag of the copy
            // -noreset: a property a test sets on the root outlives the client that set it.
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
                static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes its display's number once it accepts clients; an end of
        // the pipe before that is a server that failed to start.
        char buffer[16];
        std::size_t got = 0;
        while (pid > 0 && got < sizeof buffer) {
            const ssize_t n = read(ready[0], buffer + got, sizeof buffer - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
            if (std::memchr(buffer, '\n', got) != nullptr)
                break;
        }
        close(ready[0]);
        const std::string text(buffer, got);
        if (!text.empty() && text.back() == '\n')
            display = ":" + text.substr(0, text.size() - 1);
    }
    ~PrivateScreen()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    PrivateScreen(const PrivateScreen&) = delete;
    PrivateScreen& operator=(const PrivateScreen&) = delete;

    std::string display; // empty when the server did not start
private:
    pid_t pid = -1;
};
