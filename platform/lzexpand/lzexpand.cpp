// LZEXPAND's calls: the table of open files, opening, copying and expanding.
//
// Sections: the table of open files; opening; programs; copying; expanded names.
#include "lzexpand/lzexpand.h"

#include "kernel/end_request.h"
#include "kernel/files.h"
#include "lzexpand/szdd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace w16 {

namespace {

// ---- The table of open files ----

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Descriptor() { Reset(); }
    int Get() const { return m_fd; }
    void Reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

struct OpenFile {
    Descriptor fd;
    bool readable = false;
    bool writable = false;
};

struct FileTable {
    std::map<INT, OpenFile> files;
    INT last = 0;
};

FileTable& Files()
{
    static FileTable table;
    return table;
}

// Numbers go round from 1 to the largest INT, skipping those in use, so a
// closed handle names nothing until the numbers have gone all the way round.
INT AddFile(OpenFile file)
{
    FileTable& table = Files();
    constexpr int Largest = std::numeric_limits<INT>::max();
    if (table.files.size() >= static_cast<std::size_t>(Largest))
        return LZERROR_GLOBALLOC;
    INT handle = table.last;
    do
        handle = static_cast<INT>(handle == Largest ? 1 : handle + 1);
    while (table.files.contains(handle));
    table.last = handle;
    table.files.emplace(handle, std::move(file));
    return handle;
}

OpenFile* FindFile(INT handle)
{
    auto found = Files().files.find(handle);
    return found == Files().files.end() ? nullptr : &found->second;
}

// ---- Opening ----

WORD DosError(int error, const std::string& hostPath)
{
    switch (error) {
    case ENOENT: {
        std::error_code ignored;
        const std::filesystem::path parent = std::filesystem::path(hostPath).parent_path();
        return parent.empty() || std::filesystem::is_directory(parent, ignored) ? 2 : 3;
    }
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    default: return 5;
    }
}

// Only a regular file is opened: a pipe or a device named by a program would
// hold the call or be written to. O_NONBLOCK keeps a FIFO from holding the open.
Descriptor OpenRegular(const std::string& hostPath, int flags, int& error)
{
    Descriptor fd(::open(hostPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
    if (fd.Get() < 0) {
        error = errno;
        return fd;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        error = EACCES;
        return Descriptor();
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void FillReopen(OFSTRUCT* reopen, const std::string& hostPath, WORD error)
{
    if (!reopen)
        return;
    *reopen = OFSTRUCT{};
    reopen->cBytes = static_cast<BYTE>(sizeof(OFSTRUCT));
    reopen->fFixedDisk = 1;
    reopen->nErrCode = error;
    const std::string name = hostPath.empty() ? std::string() : ProgramPath(hostPath);
    const std::size_t kept = std::min(name.size(), sizeof reopen->szPathName - 1);
    std::memcpy(reopen->szPathName, name.data(), kept);
}

// ---- Copying ----

bool WriteAll(int fd, std::span<const BYTE> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// Reads up to `limit` bytes from `offset`; false on a read error.
bool ReadUpTo(int fd, off_t offset, std::size_t limit, std::vector<BYTE>& out)
{
    out.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::pread(fd, out.data() + got, limit - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

// ---- Programs ----

// Enough of a file's start to tell a program: an ELF header's magic, or "#!".
constexpr std::size_t ProgramMagicSize = 4;

void KeepHead(std::vector<BYTE>& head, std::span<const BYTE> block)
{
    const std::size_t wanted = ProgramMagicSize - std::min(head.size(), ProgramMagicSize);
    head.insert(head.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, block.size())));
}

bool IsProgram(std::span<const BYTE> head)
{
    static constexpr BYTE Elf[] = {0x7F, 'E', 'L', 'F'};
    return (head.size() >= sizeof Elf && std::equal(std::begin(Elf), std::end(Elf), head.begin()))
        || (head.size() >= 2 && head[0] == '#' && head[1] == '!');
}

// The process's umask, from the kernel's report: setting it to read it back
// would race with files that other threads make meanwhile.
mode_t CurrentUmask()
{
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// A program copied from a disk must run once installed, though the tools that
// make disks store every file without execute bits: each class that may read
// the file may run it, as far as the umask lets a new program be run. A class
// that cannot read a script could not run it either.
mode_t WithExecuteBits(mode_t mode)
{
    return mode | (((mode & 0444) >> 2) & ~CurrentUmask() & 0111);
}

constexpr std::size_t LargestResult = static_cast<std::size_t>(std::numeric_limits<LONG>::max());

// The most one step of a copy moves before it looks whether the process was
// asked to end: a few tenths of a second on a slow disk.
constexpr std::size_t CopyStep = std::size_t{16} << 20;

// The kernel copies between the files itself where it can; otherwise large
// reads and writes. The source is read from its start whatever its position.
LONG CopyPlain(int source, int destination)
{
    off_t offset = 0;
    std::size_t total = 0;
    bool kernelCopy = true;
    std::vector<BYTE> buffer;
    for (;;) {
        if (EndRequested())
            return LZERROR_WRITE;
        const std::size_t want = std::min<std::size_t>(LargestResult - total + 1, CopyStep);
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(source, &offset, destination, nullptr, want, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && total == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
            if (n < 0)
                return errno == EIO ? LZERROR_READ : LZERROR_WRITE;
            if (n == 0)
                break;
            total += static_cast<std::size_t>(n);
        } else {
            if (buffer.empty())
                buffer.resize(std::min(std::size_t{1} << 20, CopyStep));
            const ssize_t n = ::pread(source, buffer.data(), std::min(buffer.size(), want), offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return LZERROR_READ;
            if (n == 0)
                break;
            if (!WriteAll(destination, std::span<const BYTE>(buffer.data(), static_cast<std::size_t>(n))))
                return LZERROR_WRITE;
            offset += n;
            total += static_cast<std::size_t>(n);
        }
        if (total > LargestResult)
            return LZERROR_BADVALUE; // the count would not fit the result
    }
    return static_cast<LONG>(total);
}

LONG Expand(int source, const SzddHeader& header, off_t sourceSize, int destination, std::vector<BYTE>& head)
{
    if (header.expandedLength > LargestResult)
        return LZERROR_BADVALUE;
    // No honest stream needs more than nine bytes for eight, so reading no more
    // than that (and a margin for the last group) keeps a lying file from
    // filling memory: what is read then already gives more than the promised
    // length, whatever lies past it.
    const std::size_t length = header.expandedLength;
    const std::size_t honest = length + length / 8 + 64;
    const std::size_t present =
        sourceSize > static_cast<off_t>(SzddHeaderSize) ? static_cast<std::size_t>(sourceSize) - SzddHeaderSize : 0;
    std::vector<BYTE> data;
    if (!ReadUpTo(source, static_cast<off_t>(SzddHeaderSize), std::min(honest, present), data))
        return LZERROR_READ;
    const SzddResult result = ExpandSzddData(data, length, [destination, &head](std::span<const BYTE> block) {
        KeepHead(head, block);
        return !EndRequested() && WriteAll(destination, block);
    });
    switch (result.status) {
    case SzddStatus::Complete: return static_cast<LONG>(result.written);
    case SzddStatus::SinkFailed: return LZERROR_WRITE;
    case SzddStatus::Short:
    case SzddStatus::Long: break;
    }
    return LZERROR_READ;
}

} // namespace

INT LZOpenFile(LPSTR fileName, OFSTRUCT* reopen, WORD style)
{
    if (!fileName) {
        FillReopen(reopen, {}, 2);
        return LZERROR_BADVALUE;
    }
    const int access = style & 0x3;
    // A file opened to be written or removed must stay in its drive once its links are followed.
    const PathUse use = style & OF_DELETE          ? PathUse::Entry
        : (style & OF_CREATE) || access != OF_READ ? PathUse::Write
                                                   : PathUse::Read;
    const std::optional<std::string> hostPath = HostPath(fileName, use);
    if (!hostPath) {
        // A path that maps, but not for this use, leads out of its drive: refused, not missing.
        const bool refused = use != PathUse::Read && HostPath(fileName).has_value();
        FillReopen(reopen, {}, refused ? 5 : 3);
        return LZERROR_BADINHANDLE;
    }
    if (access == 3) {
        FillReopen(reopen, *hostPath, 12);
        return LZERROR_BADVALUE;
    }
    if (style & OF_DELETE) {
        const bool removed = ::unlink(hostPath->c_str()) == 0;
        FillReopen(reopen, *hostPath, removed ? 0 : DosError(errno, *hostPath));
        return removed ? 1 : LZERROR_BADINHANDLE;
    }
    OpenFile file;
    int flags = O_RDONLY;
    if (style & OF_CREATE) {
        // Made to be written: a new empty file is of no use for reading alone.
        flags = (access == OF_WRITE ? O_WRONLY : O_RDWR) | O_CREAT | O_TRUNC;
    } else if (access == OF_WRITE) {
        flags = O_WRONLY;
    } else if (access == OF_READWRITE) {
        flags = O_RDWR;
    }
    int error = 0;
    file.fd = OpenRegular(*hostPath, flags, error);
    if (file.fd.Get() < 0) {
        FillReopen(reopen, *hostPath, DosError(error, *hostPath));
        return LZERROR_BADINHANDLE;
    }
    FillReopen(reopen, *hostPath, 0);
    if (style & OF_EXIST)
        return 1;
    file.readable = (flags & O_ACCMODE) != O_WRONLY;
    file.writable = (flags & O_ACCMODE) != O_RDONLY;
    return AddFile(std::move(file));
}

void LZClose(INT handle)
{
    Files().files.erase(handle);
}

INT LZStart()
{
    return 1;
}

void LZDone() {}

LONG CopyLZFile(INT source, INT destination)
{
    const OpenFile* in = FindFile(source);
    if (!in || !in->readable)
        return LZERROR_BADINHANDLE;
    const OpenFile* out = FindFile(destination);
    if (!out || !out->writable)
        return LZERROR_BADOUTHANDLE;
    struct stat status {};
    if (::fstat(in->fd.Get(), &status) != 0)
        return LZERROR_READ;
    // Setuid and the like stay behind: an installer copies files, not privileges.
    if (::fchmod(out->fd.Get(), status.st_mode & 0777) != 0)
        return LZERROR_WRITE;

    std::vector<BYTE> start;
    if (!ReadUpTo(in->fd.Get(), 0, SzddHeaderSize, start))
        return LZERROR_READ;
    const SzddHeader header = ReadSzddHeader(start);
    // The first bytes written, which tell whether the copy is a program.
    std::vector<BYTE> head;
    LONG result = LZERROR_READ;
    try {
        switch (header.kind) {
        case SzddKind::Plain:
            KeepHead(head, start);
            result = CopyPlain(in->fd.Get(), out->fd.Get());
            break;
        case SzddKind::Compressed: result = Expand(in->fd.Get(), header, status.st_size, out->fd.Get(), head); break;
        case SzddKind::UnknownMode: return LZERROR_UNKNOWNALG;
        case SzddKind::CutHeader: return LZERROR_READ;
        }
    } catch (const std::bad_alloc&) {
        return LZERROR_GLOBALLOC;
    }
    if (result > 0 && IsProgram(head) && ::fchmod(out->fd.Get(), WithExecuteBits(status.st_mode & 0777)) != 0)
        return LZERROR_WRITE;
    return result;
}

LONG LZCopy(INT source, INT destination)
{
    return CopyLZFile(source, destination);
}

// ---- Expanded names ----

INT GetExpandedName(LPSTR source, LPSTR buffer)
{
    if (!source || !buffer)
        return LZERROR_BADVALUE;
    const std::optional<std::string> hostPath = HostPath(source);
    if (!hostPath)
        return LZERROR_BADINHANDLE;
    int error = 0;
    const Descriptor fd = OpenRegular(*hostPath, O_RDONLY, error);
    if (fd.Get() < 0)
        return LZERROR_BADINHANDLE;
    std::vector<BYTE> start;
    if (!ReadUpTo(fd.Get(), 0, SzddHeaderSize, start))
        return LZERROR_READ;
    const SzddHeader header = ReadSzddHeader(start);

    std::string name = source;
    if (header.kind == SzddKind::Compressed && header.missingLastChar != 0 && !name.empty() && name.back() == '_') {
        const std::size_t lastPart = name.find_last_of("\\/:");
        const std::string_view part = std::string_view(name).substr(lastPart == std::string::npos ? 0 : lastPart + 1);
        const bool lower = std::any_of(part.begin(), part.end(), [](char c) { return c >= 'a' && c <= 'z'; })
            && std::none_of(part.begin(), part.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
        char missing = header.missingLastChar;
        if (lower && missing >= 'A' && missing <= 'Z')
            missing = static_cast<char>(missing - 'A' + 'a');
        name.back() = missing;
    }
    std::memmove(buffer, name.c_str(), name.size() + 1);
    return TRUE;
}

} // namespace w16
