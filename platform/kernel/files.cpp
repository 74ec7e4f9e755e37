// Program paths, the Windows directory and text files.
#include "kernel/files.h"

#include "kernel/codepage.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace w16 {

namespace {

namespace fs = std::filesystem;

struct DriveTable {
    bool loaded = false;
    std::array<std::optional<std::string>, 26> roots;
};

// The directory the program was started in, if it still exists.
std::optional<std::string> StartDirectory()
{
    std::error_code error;
    fs::path start = fs::current_path(error);
    if (error || !fs::is_directory(start, error))
        return std::nullopt;
    return start.string();
}

DriveTable& Drives()
{
    static DriveTable table;
    if (!table.loaded) {
        table.loaded = true;
        std::optional<std::string> start = StartDirectory();
        const char* home = std::getenv("HOME");
        if (home && *home)
            table.roots['c' - 'a'] = home;
        // Started from a directory that has since been deleted, the setup disk is
        // nowhere; the home directory is where the user would look next.
        std::optional<std::string> disk = start;
        if (!disk && home && *home)
            disk = home;
        table.roots['a' - 'a'] = disk;
        table.roots['b' - 'a'] = disk;
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            std::string name = std::string("W16_DRIVE_") + letter;
            if (const char* root = std::getenv(name.c_str()); root && *root)
                table.roots[static_cast<std::size_t>(letter - 'A')] = root;
        }
    }
    return table;
}

// Appends one component, taking an existing entry that differs only in case when there is no exact one.
// A program's component is Windows-1252 and the host's names are UTF-8 (`ansi`); a host path
// as it stands is compared byte for byte.
fs::path Join(const fs::path& base, const std::string& component, bool ansi)
{
    std::string hostName = ansi ? AnsiToUtf8(component) : component;
    fs::path exact = base / hostName;
    std::error_code error;
    if (component == "." || component == ".." || fs::exists(exact, error))
        return exact;
    // Stepped with an error code: a directory that goes away while it is read must not throw.
    for (fs::directory_iterator it(base.empty() ? fs::path(".") : base, error), end; !error && it != end;
         it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::string name = entry.path().filename().string();
        AnsiConversion converted = ansi ? Utf8ToAnsi(name) : AnsiConversion{name, true, 0};
        if (converted.ok && SameTextIgnoringCase(converted.text, component))
            return base / entry.path().filename();
    }
    return exact;
}

// The drive whose root is `root`, mapped now to the last free letter when none
// is; nullopt when every letter is taken.
std::optional<char> DriveOfItsOwn(const std::string& root)
{
    auto& roots = Drives().roots;
    for (char letter = 'z'; letter >= 'd'; --letter) {
        if (roots[static_cast<std::size_t>(letter - 'a')] == root)
            return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    }
    for (char letter = 'z'; letter >= 'd'; --letter) {
        auto& slot = roots[static_cast<std::size_t>(letter - 'a')];
        if (!slot) {
            slot = root;
            return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        }
    }
    return std::nullopt;
}

} // namespace

void ResetDriveTable()
{
    Drives() = DriveTable{};
}

std::optional<std::string> HostPath(const std::string& programPath)
{
    std::string path = programPath;
    fs::path base;
    bool ansi = true;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        auto& root = Drives().roots[static_cast<std::size_t>(std::tolower(static_cast<unsigned char>(path[0])) - 'a')];
        if (!root)
            return std::nullopt;
        base = *root;
        path = path.substr(2);
    } else if (!path.empty() && path[0] == '/') {
        base = "/";
        ansi = false;
    } else if (!path.empty() && path[0] == '\\') {
        // A rooted path without a drive is on the current directory's drive: the host's root here.
        base = "/";
    }
    std::vector<std::string> components;
    std::string current;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!current.empty())
                components.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        components.push_back(current);
    fs::path result = base;
    for (const std::string& component : components)
        result = Join(result, component, ansi);
    return result.empty() ? std::string(".") : result.string();
}

std::string ProgramPath(const std::string& hostPath)
{
    fs::path host = fs::path(hostPath).lexically_normal();
    // The c: drive first: it is where the user's files are, and a: and b: only hold the start directory.
    for (char letter : std::string("cabdefghijklmnopqrstuvwxyz")) {
        const auto& root = Drives().roots[static_cast<std::size_t>(letter - 'a')];
        if (!root)
            continue;
        fs::path relative = host.lexically_relative(fs::path(*root).lexically_normal());
        if (relative.empty() || *relative.begin() == "..")
            continue;
        std::string out(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
        out += ':';
        for (const fs::path& part : relative) {
            if (part == ".")
                continue;
            out += '\\';
            // Host names are UTF-8; a name the code page cannot carry keeps its bytes.
            AnsiConversion name = Utf8ToAnsi(part.string());
            out += name.ok ? name.text : part.string();
        }
        return out.size() == 2 ? out + "\\" : out;
    }
    return hostPath;
}

UINT GetWindowsDirectory(char* buffer, UINT size)
{
    if (!buffer || size == 0)
        return 0;
    fs::path dir;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config && fs::path(config).is_absolute())
        dir = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        dir = fs::path(home) / ".config";
    else
        return 0;
    std::error_code error;
    fs::create_directories(dir, error);
    if (!fs::is_directory(dir, error))
        return 0;
    std::string program = ProgramPath(dir.string());
    // A program builds its file names by joining with '\\' and cuts what does not
    // fit its buffer, and the layer would split a host name with a '\\' in it:
    // such a directory is reached through a drive letter of its own instead.
    if (program.size() + 1 > size || dir.string().find('\\') != std::string::npos) {
        std::optional<char> letter = DriveOfItsOwn(dir.string());
        if (!letter)
            return 0;
        program = std::string(1, *letter) + ":\\";
    }
    if (program.size() + 1 > size)
        return 0;
    program.copy(buffer, program.size());
    buffer[program.size()] = '\0';
    return static_cast<UINT>(program.size());
}

std::FILE* ProgramFileOpen(const char* path, const char* mode)
{
    if (!path || !mode || !*mode)
        return nullptr;
    std::optional<std::string> host = HostPath(path);
    if (!host)
        return nullptr;
    std::string plain(1, mode[0]);
    for (const char* m = mode + 1; *m; ++m) {
        if (*m == '+' || *m == 'b')
            plain += *m;
    }
    if (plain[0] != 'r' && plain[0] != 'w' && plain[0] != 'a')
        return nullptr;
    return std::fopen(host->c_str(), plain.c_str());
}

bool ProgramFileCommit(std::FILE* file)
{
    if (!file)
        return false;
    bool ok = !std::ferror(file) && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    return std::fclose(file) == 0 && ok;
}

bool ProgramFileReplace(const char* from, const char* to)
{
    std::optional<std::string> source = from ? HostPath(from) : std::nullopt;
    std::optional<std::string> target = to ? HostPath(to) : std::nullopt;
    if (!source || !target)
        return false;
    std::error_code error;
    fs::rename(*source, *target, error);
    return !error;
}

bool ProgramFileRemove(const char* path)
{
    std::optional<std::string> host = path ? HostPath(path) : std::nullopt;
    std::error_code error;
    return host && fs::remove(*host, error);
}

namespace {

struct Replacement {
    std::string fresh;  // the new file, beside the target
    std::string target; // what it replaces: the file itself, never a link to it
};

std::mutex replacementsLock;
std::map<std::FILE*, Replacement>& Replacements()
{
    static std::map<std::FILE*, Replacement> open;
    return open;
}

// The file a path names after every link on the way to it, the last one
// included; a link to nothing names the file it would make.
std::optional<fs::path> FollowLinks(fs::path path)
{
    std::error_code error;
    // As many links as the kernel follows before it calls it a loop.
    for (int hops = 0; hops < 40; ++hops) {
        fs::file_status status = fs::symlink_status(path, error);
        if (error && status.type() != fs::file_type::not_found)
            return std::nullopt;
        if (status.type() != fs::file_type::symlink)
            return path;
        fs::path next = fs::read_symlink(path, error);
        if (error)
            return std::nullopt;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::nullopt;
}

std::string FreshName(const fs::path& target)
{
    static std::mt19937_64 random{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = "." + target.filename().string() + ".";
    for (int i = 0; i < 8; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return (target.parent_path() / (name + ".new")).string();
}

} // namespace

std::FILE* ProgramFileBeginReplace(const char* path)
{
    std::optional<std::string> host = path ? HostPath(path) : std::nullopt;
    if (!host)
        return nullptr;
    std::optional<fs::path> target = FollowLinks(fs::path(*host));
    if (!target || target->filename().empty())
        return nullptr;
    struct stat old {};
    // 0666 goes through the umask at creation, as a first save by fopen would.
    mode_t mode = 0666;
    bool exists = stat(target->c_str(), &old) == 0;
    if (exists) {
        // The save may do no more than an open for writing in place would: a file
        // the user cannot write keeps its protection, one the user cannot read
        // was never read, and its settings are not to be overwritten with defaults.
        if (!S_ISREG(old.st_mode) || faccessat(AT_FDCWD, target->c_str(), R_OK | W_OK, AT_EACCESS) != 0)
            return nullptr;
        mode = old.st_mode & 0777;
    } else if (errno != ENOENT) {
        return nullptr;
    }
    std::lock_guard lock(replacementsLock);
    // A name taken (a stale file, a directory, a link) is passed over for another.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string fresh = FreshName(*target);
        int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        if (exists) {
            // The umask does not apply to a file that had its bits already.
            static_cast<void>(fchmod(fd, mode));
            // A group the user is not in cannot be kept; the file is then in the user's own.
            [[maybe_unused]] int grouped = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        }
        std::FILE* file = fdopen(fd, "w");
        if (!file) {
            close(fd);
            unlink(fresh.c_str());
            return nullptr;
        }
        Replacements()[file] = {fresh, target->string()};
        return file;
    }
    return nullptr;
}

bool ProgramFileEndReplace(std::FILE* file, bool keep)
{
    if (!file)
        return false;
    Replacement replacement;
    {
        std::lock_guard lock(replacementsLock);
        auto it = Replacements().find(file);
        if (it == Replacements().end())
            return false;
        replacement = std::move(it->second);
        Replacements().erase(it);
    }
    bool ok = keep && ProgramFileCommit(file);
    if (!keep)
        std::fclose(file);
    if (ok && rename(replacement.fresh.c_str(), replacement.target.c_str()) == 0) {
        // The rename itself goes to the disk with the directory.
        std::string directory = fs::path(replacement.target).parent_path().string();
        int dir = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            static_cast<void>(fsync(dir));
            close(dir);
        }
        return true;
    }
    unlink(replacement.fresh.c_str());
    return false;
}

bool ProgramMakeDirectory(const char* path)
{
    std::optional<std::string> host = path ? HostPath(path) : std::nullopt;
    std::error_code error;
    return host && fs::create_directory(*host, error);
}

} // namespace w16
