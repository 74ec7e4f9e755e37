// WinExec: a command line started as a detached host program, and, for a
// program that carries the layer's ready mark, the wait for its first look at
// the message queue.
//
// Sections: finding the program; the start, prepared; the start, detached;
// waiting for the program.
#include "kernel/exec.h"

#include "kernel/codepage.h"
#include "kernel/command_line.h"
#include "kernel/exec_wait.h"
#include "kernel/files.h"
#include "kernel/ready_mark.h"
#include "kernel/started_program.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace w16 {

namespace {

namespace fs = std::filesystem;

// The platform's return values; anything below 32 is a failure.
constexpr UINT Started = 33;
constexpr UINT NoDescriptors = 0;
constexpr UINT FileNotFound = 2;
constexpr UINT PathNotFound = 3;
constexpr UINT FileBusy = 5;
constexpr UINT NoMemoryToStart = 8;
constexpr UINT InvalidProgram = 11;

constexpr std::chrono::milliseconds DefaultWait{5000};

// --- Finding the program --------------------------------------------------------

enum class Probe { Missing, NotRunnable, Runnable };

Probe ProbeFile(const fs::path& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return Probe::Missing;
    return faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0 ? Probe::Runnable : Probe::NotRunnable;
}

// The name as written, and without ".exe" or ".com": the platform's programs
// carry those endings and ours do not.
std::vector<std::string> NameForms(const std::string& name)
{
    std::vector<std::string> forms{name};
    if (name.size() > 4) {
        std::string_view ending = std::string_view(name).substr(name.size() - 4);
        if (SameTextIgnoringCase(ending, ".exe") || SameTextIgnoringCase(ending, ".com"))
            forms.push_back(name.substr(0, name.size() - 4));
    }
    return forms;
}

struct Found {
    std::string path; // set when found runnable
    UINT failure = FileNotFound;
};

// Looks for `name` (Windows-1252) in `dir` up to case: the exact entry first,
// then the others in name order, so the choice never hangs on directory order.
// A name that is there but may not be run is remembered in `failure`.
std::optional<fs::path> FindInDirectory(const fs::path& dir, const std::string& name, UINT& failure)
{
    std::string hostName = AnsiToUtf8(name);
    std::vector<std::string> matches;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::string entry = it->path().filename().string();
        AnsiConversion ansi = Utf8ToAnsi(entry);
        if (entry != hostName && ansi.ok && SameTextIgnoringCase(ansi.text, name))
            matches.push_back(entry);
    }
    std::sort(matches.begin(), matches.end());
    matches.insert(matches.begin(), hostName);
    for (const std::string& entry : matches) {
        switch (ProbeFile(dir / entry)) {
        case Probe::Runnable: return dir / entry;
        case Probe::NotRunnable: failure = InvalidProgram; break;
        case Probe::Missing: break;
        }
    }
    return std::nullopt;
}

// Beside the running program, in the Windows directory, then on PATH. Only
// absolute PATH entries count: an empty or relative one would run whatever lies
// in the current directory.
std::vector<fs::path> SearchDirectories()
{
    std::vector<fs::path> dirs;
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        dirs.push_back(self.parent_path());
    std::array<char, 4096> windows{};
    if (GetWindowsDirectory(windows.data(), static_cast<UINT>(windows.size())) != 0) {
        if (std::optional<std::string> host = HostPath(windows.data()))
            dirs.emplace_back(*host);
    }
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest = path;
        while (!rest.empty()) {
            std::size_t colon = rest.find(':');
            std::string_view entry = rest.substr(0, colon);
            if (!entry.empty() && entry.front() == '/')
                dirs.emplace_back(std::string(entry));
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    return dirs;
}

Found FindBareName(const std::string& name)
{
    Found found;
    std::vector<std::string> forms = NameForms(name);
    for (const fs::path& dir : SearchDirectories()) {
        for (const std::string& form : forms) {
            if (std::optional<fs::path> path = FindInDirectory(dir, form, found.failure))
                return Found{path->string(), 0};
        }
    }
    return found;
}

Found FindPathName(const std::string& name)
{
    Found found{{}, PathNotFound};
    for (const std::string& form : NameForms(name)) {
        std::optional<std::string> host = HostPath(form);
        if (!host)
            continue;
        fs::path path(*host);
        std::error_code error;
        if (path.has_parent_path() && !fs::is_directory(path.parent_path(), error))
            continue;
        switch (ProbeFile(path)) {
        case Probe::Runnable: return Found{path.string(), 0};
        case Probe::NotRunnable: found.failure = InvalidProgram; break;
        case Probe::Missing:
            if (found.failure == PathNotFound)
                found.failure = FileNotFound;
            break;
        }
    }
    return found;
}

bool HasDirectoryPart(const std::string& name)
{
    bool drive = name.size() >= 2 && name[1] == ':'
        && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return drive || name.find_first_of("\\/") != std::string::npos;
}

// --- The start, prepared ------------------------------------------------------------

// A descriptor that closes itself.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        Reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~Descriptor() { Reset(); }
    int Get() const { return m_fd; }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// A descriptor above the standard three: a process started with one of those
// closed gets it back from pipe(), and the started program would then take our
// channel for its standard input or output.
bool RaiseAboveStandard(Descriptor& fd)
{
    if (fd.Get() > STDERR_FILENO)
        return true;
    int raised = fcntl(fd.Get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    fd.Reset(raised);
    return raised >= 0;
}

struct Channel {
    Descriptor read;
    Descriptor write;
};

// Close-on-exec at birth, so that no program another thread starts meanwhile inherits them.
// The ready channel is a socket pair: a started program whose starter has
// stopped listening then loses its byte without a SIGPIPE (MSG_NOSIGNAL).
bool OpenChannel(Channel& channel, bool socket)
{
    int fds[2];
    int made = socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) : pipe2(fds, O_CLOEXEC);
    if (made != 0)
        return false;
    channel.read.Reset(fds[0]);
    channel.write.Reset(fds[1]);
    return RaiseAboveStandard(channel.read) && RaiseAboveStandard(channel.write);
}

// Every string that execve needs, made before fork: after it, the child of a
// process with threads may only make async-signal-safe calls, so no allocation.
struct ExecImage {
    std::vector<std::string> strings; // the arguments, then the environment
    std::size_t argumentCount = 0;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

bool IsStartVariable(const char* entry)
{
    for (const char* name : {StartShowVariable, StartReadyVariable}) {
        std::size_t length = std::strlen(name);
        if (std::strncmp(entry, name, length) == 0 && entry[length] == '=')
            return true;
    }
    return false;
}

// `readyFd` below 0: the program is not told of a ready descriptor.
void BuildImage(ExecImage& image, const std::string& path, const std::string& arguments, UINT show, int readyFd)
{
    image.strings.push_back(path);
    for (std::string& word : HostArguments(arguments))
        image.strings.push_back(std::move(word));
    image.argumentCount = image.strings.size();
    for (char** entry = environ; entry && *entry; ++entry) {
        if (!IsStartVariable(*entry))
            image.strings.emplace_back(*entry);
    }
    image.strings.push_back(std::string(StartShowVariable) + "=" + std::to_string(show));
    if (readyFd >= 0)
        image.strings.push_back(std::string(StartReadyVariable) + "=" + std::to_string(readyFd));
    for (std::size_t i = 0; i < image.strings.size(); ++i)
        (i < image.argumentCount ? image.argv : image.envp).push_back(image.strings[i].data());
    image.argv.push_back(nullptr);
    image.envp.push_back(nullptr);
}

// --- The start, detached --------------------------------------------------------------

// What the error pipe carries when the start fails in the children.
struct StartFailure {
    int stage; // StageFork or StageExec
    int error;
};
constexpr int StageFork = 1;
constexpr int StageExec = 2;

[[noreturn]] void ReportAndExit(int errorFd, int stage, int error)
{
    const StartFailure failure{stage, error};
    // A pipe write this small is whole or nothing; nothing is left to do if it fails.
    if (write(errorFd, &failure, sizeof failure) < 0) {
    }
    _exit(127);
}

// Closes [first, last] (async-signal-safe); the loop serves kernels without close_range.
void CloseRange(unsigned first, unsigned last, unsigned limit)
{
    if (first > last)
        return;
    if (close_range(first, last, 0) == 0)
        return;
    for (unsigned fd = first; fd <= last && fd < limit; ++fd)
        close(static_cast<int>(fd));
}

// The started program's side of the fork: nothing of ours but the standard
// three and the channels (the ready one only when `readyFd` is 0 or more),
// default signal handling, then the program.
[[noreturn]] void RunProgram(const ExecImage& image, int readyFd, int errorFd, unsigned fdLimit)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Handlers are reset by exec anyway; ignored signals (SIGPIPE, say) would stay ignored.
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigaction(s, &standard, nullptr);
    }
    if (readyFd < 0)
        readyFd = errorFd;
    else if (fcntl(readyFd, F_SETFD, 0) != 0)
        ReportAndExit(errorFd, StageExec, errno);
    unsigned low = static_cast<unsigned>(std::min(readyFd, errorFd));
    unsigned high = static_cast<unsigned>(std::max(readyFd, errorFd));
    CloseRange(STDERR_FILENO + 1, low - 1, fdLimit);
    CloseRange(low + 1, high - 1, fdLimit);
    CloseRange(high + 1, ~0U, fdLimit);
    execve(image.argv[0], image.argv.data(), image.envp.data());
    ReportAndExit(errorFd, StageExec, errno);
}

unsigned DescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (1u << 20))
        return 1u << 20;
    return static_cast<unsigned>(limit.rlim_cur);
}

UINT ExecFailure(int error)
{
    switch (error) {
    case ENOENT: return FileNotFound; // gone since the search, or its interpreter is missing
    case ENOTDIR: return PathNotFound;
    case ETXTBSY: return FileBusy;
    case ENOMEM:
    case E2BIG:
    case EAGAIN: return NoMemoryToStart;
    case EMFILE:
    case ENFILE: return NoDescriptors;
    default: return InvalidProgram; // EACCES, ENOEXEC, ELIBBAD, …: there, but not a program we can run
    }
}

// --- Waiting for the program --------------------------------------------------------

std::atomic<StartedProgramWait>& TheWait()
{
    static std::atomic<StartedProgramWait> wait{WaitForDescriptor};
    return wait;
}

std::chrono::milliseconds WaitBound()
{
    const char* text = std::getenv("W16_WINEXEC_WAIT_MS");
    if (!text || !*text)
        return DefaultWait;
    if (std::optional<int> ms = ParseStartNumber(text, 600000))
        return std::chrono::milliseconds{*ms};
    std::fprintf(stderr, "W16_WINEXEC_WAIT_MS=\"%s\" is not a number of milliseconds up to 600000; ignored\n", text);
    return DefaultWait;
}

ssize_t ReadSome(int fd, void* buffer, std::size_t size)
{
    ssize_t got;
    while ((got = read(fd, buffer, size)) < 0 && errno == EINTR) {
    }
    return got;
}

// The exec's outcome comes first and fast (no program code has run yet, so
// nothing can be sent to us): the error pipe closes when the program is
// running, or carries why it is not. Then, for a program that will say
// (`readyFd` 0 or more), its own word, in the wait that may serve our loop: a
// byte once its loop waits for messages, or end of file when it ends first.
UINT AwaitProgram(int readyFd, int errorFd)
{
    auto deadline = std::chrono::steady_clock::now() + WaitBound();
    StartFailure failure{};
    std::size_t got = 0;
    while (got < sizeof failure) {
        if (!WaitForDescriptor(errorFd, deadline))
            return Started;
        ssize_t n = ReadSome(errorFd, reinterpret_cast<char*>(&failure) + got, sizeof failure - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got == sizeof failure)
        return failure.stage == StageFork ? NoMemoryToStart : ExecFailure(failure.error);
    if (readyFd >= 0 && TheWait().load()(readyFd, deadline)) {
        char byte;
        ReadSome(readyFd, &byte, 1);
    }
    return Started;
}

} // namespace

bool WaitForDescriptor(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

void SetStartedProgramWait(StartedProgramWait wait)
{
    TheWait().store(wait ? wait : WaitForDescriptor);
}

std::string ProgramClassName(std::string_view fileName)
{
    std::string name(fileName);
    // ASCII only: the upper case of a byte of a multi-byte name would be no
    // character at all, and file names are no code page's text.
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

std::optional<std::string> WindowClassOfProgram(const std::string& hostPath)
{
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos || slash + 1 == hostPath.size() || !CarriesReadyMark(hostPath))
        return std::nullopt;
    return ProgramClassName(std::string_view(hostPath).substr(slash + 1));
}

UINT WinExec(const char* commandLine, UINT show)
{
    if (!commandLine)
        return FileNotFound;
    CommandLineParts parts = SplitCommandLine(commandLine);
    if (parts.program.empty())
        return FileNotFound;
    Found found = HasDirectoryPart(parts.program) ? FindPathName(parts.program) : FindBareName(parts.program);
    if (found.path.empty())
        return found.failure;

    // Only a program that carries the mark ever says it is ready; any other (a
    // script, a program not on the layer) would only hold us for the whole bound,
    // and is not handed a descriptor it would never use. The file may change
    // between this look and the exec; that costs at most the wait.
    const bool saysReady = CarriesReadyMark(found.path);
    Channel ready;
    Channel errors;
    if ((saysReady && !OpenChannel(ready, true)) || !OpenChannel(errors, false))
        return NoDescriptors;
    ExecImage image;
    BuildImage(image, found.path, parts.arguments, show, ready.write.Get());
    unsigned fdLimit = DescriptorLimit();

    // Two forks: the middle process makes a session of its own and exits at once,
    // so the program is nobody's child here (never our zombie) and no hang-up or
    // terminal signal of ours reaches it.
    pid_t middle = fork();
    if (middle < 0)
        return NoMemoryToStart;
    if (middle == 0) {
        setsid();
        pid_t program = fork();
        if (program < 0)
            ReportAndExit(errors.write.Get(), StageFork, errno);
        if (program > 0)
            _exit(0);
        RunProgram(image, ready.write.Get(), errors.write.Get(), fdLimit);
    }
    ready.write.Reset();
    errors.write.Reset();
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return AwaitProgram(ready.read.Get(), errors.read.Get());
}

} // namespace w16
