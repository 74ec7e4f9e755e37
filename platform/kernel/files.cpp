// Program paths, the Windows directory and text files.
//
// Sections: the drive table; where a host path leads; the Windows directory's
// drive; mapping a program path; text files; replacing a file; directories.
#include "kernel/files.h"

#include "kernel/codepage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/magic.h>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace w16 {

namespace {

namespace fs = std::filesystem;

// ---- The drive table

constexpr std::size_t DriveCount = 26;

// Only the 26 ASCII letters name drives, whatever the locale calls a letter.
bool IsDriveLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::size_t Slot(char letter)
{
    return static_cast<std::size_t>(std::tolower(static_cast<unsigned char>(letter)) - 'a');
}

char Letter(std::size_t slot)
{
    return static_cast<char>('A' + slot);
}

struct Drive {
    std::string root; // as the table gives it, absolute
    fs::path place;   // where the root leads once its links are followed: what "inside the drive" is measured by
};

struct DriveTable {
    bool loaded = false;
    std::array<std::optional<Drive>, DriveCount> drives;
};

// The process's current directory; nullopt when it has been deleted.
std::optional<fs::path> CurrentDirectory()
{
    std::error_code error;
    fs::path current = fs::current_path(error);
    if (error || !fs::is_directory(current, error))
        return std::nullopt;
    return current;
}

// ---- Where a host path leads

// The names of a path, without its root and the empty name of a final "/".
std::vector<std::string> Names(const fs::path& path)
{
    std::vector<std::string> names;
    for (const fs::path& part : path.relative_path()) {
        if (!part.empty())
            names.push_back(part.string());
    }
    return names;
}

// Where a host path leads once every symbolic link on the way is followed, the
// last one too when `followLast`, as the kernel would walk it; a part that does
// not exist is taken as written. nullopt for a loop of links, a link that
// cannot be read, or a relative path when there is no current directory.
std::optional<fs::path> PlaceOf(const fs::path& path, bool followLast)
{
    fs::path absolute = path;
    if (!absolute.is_absolute()) {
        std::optional<fs::path> current = CurrentDirectory();
        if (!current)
            return std::nullopt;
        absolute = *current / path;
    }
    std::vector<std::string> pending = Names(absolute);
    std::reverse(pending.begin(), pending.end());
    fs::path done = "/";
    // As many links as the kernel follows before it calls it a loop.
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".")
            continue;
        if (name == "..") {
            done = done.parent_path();
            continue;
        }
        fs::path next = done / name;
        struct stat status {};
        if ((pending.empty() && !followLast) || lstat(next.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            done = std::move(next);
            continue;
        }
        if (++links > 40)
            return std::nullopt;
        std::error_code error;
        fs::path target = fs::read_symlink(next, error);
        if (error)
            return std::nullopt;
        if (target.is_absolute())
            done = "/";
        std::vector<std::string> inner = Names(target);
        pending.insert(pending.end(), inner.rbegin(), inner.rend());
    }
    return done;
}

// True when `inner` is `outer` or lies below it; with `strictly`, only below.
// Both are paths without "." and "..", as PlaceOf gives them.
bool Within(const fs::path& inner, const fs::path& outer, bool strictly = false)
{
    const std::vector<std::string> in = Names(inner);
    const std::vector<std::string> out = Names(outer);
    if (in.size() < out.size() + (strictly ? 1 : 0))
        return false;
    return std::equal(out.begin(), out.end(), in.begin());
}

Drive MakeDrive(std::string root)
{
    std::optional<fs::path> place = PlaceOf(root, true);
    // A root whose links cannot be followed holds nothing that can be written.
    return Drive{std::move(root), place ? *place : fs::path()};
}

// ---- The Windows directory's drive

// The Windows directory: $XDG_CONFIG_HOME when it is absolute (a relative one
// is invalid and ignored), else ~/.config; nullopt without either.
std::optional<fs::path> ConfigurationDirectory()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config && fs::path(config).is_absolute())
        return fs::path(config);
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".config";
    return std::nullopt;
}

// The drive whose root is `root`, mapped now to the last free letter when none
// is, so that the same setting gives the same letter in every program;
// nullopt when every letter is taken.
std::optional<char> DriveOfItsOwn(DriveTable& table, const std::string& root)
{
    for (std::size_t slot = DriveCount; slot-- > Slot('d');) {
        if (table.drives[slot] && table.drives[slot]->root == root)
            return Letter(slot);
    }
    for (std::size_t slot = DriveCount; slot-- > Slot('d');) {
        if (!table.drives[slot]) {
            table.drives[slot] = MakeDrive(root);
            return Letter(slot);
        }
    }
    return std::nullopt;
}

// The drive form of a host path through the first of `letters` whose root holds it as written.
std::optional<std::string> DriveForm(const DriveTable& table, const std::string& hostPath, std::string_view letters)
{
    fs::path host = fs::path(hostPath).lexically_normal();
    for (char letter : letters) {
        const std::optional<Drive>& drive = table.drives[Slot(letter)];
        if (!drive)
            continue;
        fs::path relative = host.lexically_relative(fs::path(drive->root).lexically_normal());
        if (relative.empty() || *relative.begin() == "..")
            continue;
        std::string out(1, Letter(Slot(letter)));
        out += ':';
        for (const fs::path& part : relative) {
            if (part == "." || part.empty())
                continue;
            out += '\\';
            // Host names are UTF-8; a name the code page cannot carry keeps its bytes.
            AnsiConversion name = Utf8ToAnsi(part.string());
            out += name.ok ? name.text : part.string();
        }
        return out.size() == 2 ? out + "\\" : out;
    }
    return std::nullopt;
}

// The Windows directory's drive form: on c: when it lies in the home, once its
// links are followed too (a program's settings are written there); else a
// drive of its own. Not on a: or b:, which move with the directory a program
// is started in, nor on the home when a host name below it holds a "\", which
// the layer would split. nullopt when no letter is free.
std::optional<std::string> WindowsDirectoryForm(DriveTable& table, const fs::path& dir)
{
    const std::optional<Drive>& home = table.drives[Slot('c')];
    if (home && dir.string().find('\\') == std::string::npos) {
        std::optional<fs::path> place = PlaceOf(dir, true);
        std::optional<std::string> form = DriveForm(table, dir.string(), "c");
        if (form && place && !home->place.empty() && Within(*place, home->place))
            return form;
    }
    std::optional<char> letter = DriveOfItsOwn(table, dir.string());
    if (!letter)
        return std::nullopt;
    return std::string(1, *letter) + ":\\";
}

DriveTable& Drives()
{
    static DriveTable table;
    if (!table.loaded) {
        table.loaded = true;
        std::optional<fs::path> start = CurrentDirectory();
        // A relative root is taken from the directory the program was started in,
        // once, so that it names the same place whatever happens to the current directory.
        auto absolute = [&start](const char* root) {
            fs::path path(root);
            return (path.is_relative() && start ? *start / path : path).string();
        };
        const char* home = std::getenv("HOME");
        if (home && *home)
            table.drives[Slot('c')] = MakeDrive(absolute(home));
        // Started from a directory that has since been deleted, the setup disk is
        // nowhere; the home directory is where the user would look next.
        std::optional<std::string> disk = start ? std::optional(start->string()) : std::nullopt;
        if (!disk && home && *home)
            disk = absolute(home);
        if (disk) {
            table.drives[Slot('a')] = MakeDrive(*disk);
            table.drives[Slot('b')] = MakeDrive(*disk);
        }
        for (std::size_t slot = 0; slot < DriveCount; ++slot) {
            std::string name = std::string("W16_DRIVE_") + Letter(slot);
            if (const char* root = std::getenv(name.c_str()); root && *root)
                table.drives[slot] = MakeDrive(absolute(root));
        }
        // Every program gives the Windows directory the same drive before it is
        // asked for, so that a path one program wrote on it means the same to another.
        if (std::optional<fs::path> windows = ConfigurationDirectory())
            WindowsDirectoryForm(table, *windows);
    }
    return table;
}

// ---- Mapping a program path

// The current drive: the one whose root holds the current directory, the one
// nearest to it when several do (the setup disk rather than the home it lies
// in), the first letter of equals.
std::optional<std::size_t> CurrentDrive(const DriveTable& table, const fs::path& current)
{
    std::optional<std::size_t> best;
    for (std::size_t slot = 0; slot < DriveCount; ++slot) {
        const std::optional<Drive>& drive = table.drives[slot];
        if (!drive || drive->place.empty() || !Within(current, drive->place))
            continue;
        if (!best || Names(drive->place).size() > Names(table.drives[*best]->place).size())
            best = slot;
    }
    return best;
}

// ---- Names that differ only in case

// Windows-1252 text with every letter in one case: two names are the same to a
// program exactly when their folded forms are equal.
std::string Folded(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded)
        c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
    return folded;
}

// Every name that differs only in case from a wanted one, which is every name
// an installer makes, would otherwise cost a read of the whole folder: a copy
// of n files into one folder read it n times. So the folders looked in last
// keep an index of their names by folded form. The kernel queues news of each
// change to a watched folder before the call that made it returns, whoever
// made it, so an index that has taken in its queue is what a read of the
// folder would find now. The news is trusted only from file systems that hold
// their folders themselves: a network or FUSE folder can change without it,
// and is read as before.
class FolderIndex {
public:
    // The entry below `base` whose name folds as `component` does, when there
    // is exactly one; "" when there is none; nullopt when the folder must be
    // read instead (two names fold alike, the folder cannot be watched).
    std::optional<std::string> Find(const fs::path& base, std::string_view component)
    {
        std::lock_guard guard(lock);
        if (owner != ::getpid()) {
            // A forked child shares the queue with its parent: what it took
            // from it the parent would miss, so the child starts a queue of its own.
            Forget();
            owner = ::getpid();
        }
        const fs::path place = base.empty() ? fs::path(".") : base;
        struct stat status {};
        if (::stat(place.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return std::nullopt;
        if (!TakeNews())
            return std::nullopt;
        Folder* folder = FolderOf(status.st_dev, status.st_ino);
        if (!folder)
            folder = Watch(place, status);
        if (!folder)
            return std::nullopt;
        folder->lastUse = ++uses;
        ++counts.indexed;
        auto found = folder->byFolded.find(Folded(component));
        if (found == folder->byFolded.end())
            return std::string();
        if (found->second.size() != 1)
            return std::nullopt; // which of them a read finds first is the folder's to say
        return *found->second.begin();
    }

    void CountRead()
    {
        std::lock_guard guard(lock);
        ++counts.read;
    }

    FolderLookupCounts Counts()
    {
        std::lock_guard guard(lock);
        return counts;
    }

    void Forget()
    {
        if (queue >= 0)
            ::close(queue);
        queue = -1;
        folders.clear();
    }

private:
    struct Folder {
        dev_t device = 0;
        ino_t inode = 0;
        std::uint64_t lastUse = 0;
        std::set<std::string> names; // in the host's UTF-8, those the code page can spell
        std::unordered_map<std::string, std::set<std::string>> byFolded;
    };

    // As many folders as an installer works in at once, with room to spare;
    // each costs one of the user's watches.
    static constexpr std::size_t FolderLimit = 16;
    static constexpr std::uint32_t Changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

    Folder* FolderOf(dev_t device, ino_t inode)
    {
        for (auto& [watch, folder] : folders) {
            if (folder.device == device && folder.inode == inode)
                return &folder;
        }
        return nullptr;
    }

    // Takes in every change queued so far; false when the news cannot be had.
    bool TakeNews()
    {
        if (queue < 0) {
            queue = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (queue < 0)
                return false;
        }
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            ssize_t got = ::read(queue, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (got < 0 && errno == EAGAIN)
                    return true;
                Forget();
                return false;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    // News was lost: every index is read again when next needed.
                    ++counts.overflows;
                    Forget();
                    queue = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
                    return queue >= 0;
                }
                auto folder = folders.find(event->wd);
                if (folder == folders.end())
                    continue;
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
                    folders.erase(folder);
                    continue;
                }
                if (event->len == 0)
                    continue;
                std::string name(event->name); // NUL-padded by the kernel
                if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    Add(folder->second, name);
                else if (event->mask & (IN_DELETE | IN_MOVED_FROM))
                    Remove(folder->second, name);
            }
        }
    }

    static void Add(Folder& folder, const std::string& name)
    {
        AnsiConversion converted = Utf8ToAnsi(name);
        if (!converted.ok || !folder.names.insert(name).second)
            return;
        folder.byFolded[Folded(converted.text)].insert(name);
    }

    static void Remove(Folder& folder, const std::string& name)
    {
        if (folder.names.erase(name) == 0)
            return;
        auto entry = folder.byFolded.find(Folded(Utf8ToAnsi(name).text));
        if (entry == folder.byFolded.end())
            return;
        entry->second.erase(name);
        if (entry->second.empty())
            folder.byFolded.erase(entry);
    }

    static bool KeepsItsOwnFolders(const fs::path& place)
    {
        struct statfs system {};
        if (::statfs(place.c_str(), &system) != 0)
            return false;
        switch (static_cast<unsigned long>(system.f_type)) {
        case EXT4_SUPER_MAGIC: // ext2 and ext3 too
        case TMPFS_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
        case RAMFS_MAGIC: return true;
        default: return false;
        }
    }

    // Starts watching a folder, then reads it: a change made during the read
    // is both seen and queued, and taking it in once more changes nothing.
    Folder* Watch(const fs::path& place, const struct stat& status)
    {
        if (!KeepsItsOwnFolders(place))
            return nullptr;
        if (folders.size() >= FolderLimit) {
            auto oldest = std::min_element(folders.begin(), folders.end(),
                [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
            ::inotify_rm_watch(queue, oldest->first);
            folders.erase(oldest);
            ++counts.dropped;
        }
        int watch = ::inotify_add_watch(queue, place.c_str(), Changes | IN_DELETE_SELF | IN_ONLYDIR);
        if (watch < 0)
            return nullptr;
        // The path may have come to name another folder since it was looked at.
        struct stat now {};
        if (::stat(place.c_str(), &now) != 0 || now.st_dev != status.st_dev || now.st_ino != status.st_ino) {
            if (folders.find(watch) == folders.end())
                ::inotify_rm_watch(queue, watch);
            return nullptr;
        }
        ++counts.built;
        Folder& folder = folders[watch];
        folder = Folder{};
        folder.device = status.st_dev;
        folder.inode = status.st_ino;
        std::error_code error;
        for (fs::directory_iterator it(place, error), end; !error && it != end; it.increment(error))
            Add(folder, it->path().filename().string());
        if (error) {
            ::inotify_rm_watch(queue, watch);
            folders.erase(watch);
            return nullptr;
        }
        return &folder;
    }

    std::mutex lock;
    pid_t owner = 0;
    int queue = -1;
    std::uint64_t uses = 0;
    std::map<int, Folder> folders; // by watch
    FolderLookupCounts counts;
};

FolderIndex& Folders()
{
    static FolderIndex index;
    return index;
}

// The host name of one component below `base`: the existing entry that differs
// only in case when there is no exact one. A program's component is
// Windows-1252 and the host's names are UTF-8 (`ansi`).
std::string HostName(const fs::path& base, const std::string& component, bool ansi)
{
    std::string hostName = ansi ? AnsiToUtf8(component) : component;
    std::error_code error;
    if (component == "." || component == ".." || fs::exists(base / hostName, error))
        return hostName;
    if (ansi) {
        if (std::optional<std::string> indexed = Folders().Find(base, component))
            return indexed->empty() ? hostName : *indexed;
    }
    if (ansi)
        Folders().CountRead();
    // Stepped with an error code: a directory that goes away while it is read must not throw.
    for (fs::directory_iterator it(base.empty() ? fs::path(".") : base, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        AnsiConversion converted = ansi ? Utf8ToAnsi(name) : AnsiConversion{name, true, 0};
        if (converted.ok && SameTextIgnoringCase(converted.text, component))
            return name;
    }
    return hostName;
}

std::vector<std::string> Components(std::string_view path)
{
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
    return components;
}

fs::path JoinNames(const fs::path& base, const std::vector<std::string>& names)
{
    fs::path path = base;
    for (const std::string& name : names)
        path /= name;
    return path;
}

// A host path as it stands: no drive, no climbing rule. Its components are the
// program's Windows-1252 like any other (a command line's words are turned into
// it), but a component that names an entry byte for byte is taken first, so a
// path whose bytes came from the host unconverted still finds its file.
std::string HostPathAsItStands(std::string_view path)
{
    fs::path result = "/";
    std::error_code error;
    for (const std::string& component : Components(path))
        result /= fs::exists(result / component, error) ? component : HostName(result, component, true);
    return result.string();
}

} // namespace

void ResetDriveTable()
{
    Drives() = DriveTable{};
}

FolderLookupCounts FolderLookups()
{
    return Folders().Counts();
}

std::optional<std::string> HostPath(const std::string& programPath, PathUse use)
{
    // A C string ends at its NUL; a name with one in it names no file.
    if (programPath.find('\0') != std::string::npos)
        return std::nullopt;
    std::string_view path = programPath;
    if (!path.empty() && path[0] == '/')
        return HostPathAsItStands(path);
    DriveTable& table = Drives();
    // The names already below `base` (the current directory's, for a relative
    // path); ".." takes them away one by one, and never `base` itself.
    fs::path base;
    std::vector<std::string> names;
    // What a written path must stay in; empty when nothing may be written.
    fs::path bound;
    if (path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0])) {
        const std::optional<Drive>& drive = table.drives[Slot(path[0])];
        if (!drive)
            return std::nullopt;
        // A path such as "a:setup.scr" starts at the drive's root: the layer
        // keeps no current directory for each drive.
        base = drive->root;
        bound = drive->place;
        path.remove_prefix(2);
    } else {
        std::optional<fs::path> current = CurrentDirectory();
        std::optional<std::size_t> slot = current ? CurrentDrive(table, *current) : std::nullopt;
        if (slot) {
            const Drive& drive = *table.drives[*slot];
            base = drive.root;
            bound = drive.place;
            if (path.empty() || path[0] != '\\') {
                std::vector<std::string> below = Names(*current);
                names.assign(below.begin() + static_cast<std::ptrdiff_t>(Names(drive.place).size()), below.end());
            }
        } else if (!path.empty() && path[0] == '\\') {
            // No drive holds the current directory, so there is no root to put
            // the path on; the host's own root is never taken for one.
            return std::nullopt;
        } else if (current) {
            // Relative to a current directory outside every drive: that
            // directory is as far up as the path may go.
            bound = *current;
        }
    }
    for (const std::string& component : Components(path)) {
        if (component == ".")
            continue;
        if (component == "..") {
            if (!names.empty())
                names.pop_back();
            continue;
        }
        names.push_back(HostName(JoinNames(base, names), component, true));
    }
    fs::path result = JoinNames(base, names);
    if (use != PathUse::Read) {
        std::optional<fs::path> place = bound.empty() ? std::nullopt : PlaceOf(result, use == PathUse::Write);
        // The drive's root itself is not an entry to make or remove.
        if (!place || !Within(*place, bound, use == PathUse::Entry))
            return std::nullopt;
    }
    return result.empty() ? std::string(".") : result.string();
}

std::string ProgramPath(const std::string& hostPath)
{
    // The c: drive first: it is where the user's files are, and a: and b: only hold the start directory.
    std::optional<std::string> form = DriveForm(Drives(), hostPath, "cabdefghijklmnopqrstuvwxyz");
    if (form)
        return *form;
    // On no drive it stays a host path, in the program's code page where it can be.
    AnsiConversion text = Utf8ToAnsi(hostPath);
    return text.ok ? text.text : hostPath;
}

std::string DosPath(std::string_view programPath)
{
    std::string path(programPath);
    if (!path.empty() && path[0] == '/')
        path[0] = '\\';
    return path;
}

UINT GetWindowsDirectory(char* buffer, UINT size)
{
    if (!buffer || size == 0)
        return 0;
    std::optional<fs::path> dir = ConfigurationDirectory();
    if (!dir)
        return 0;
    std::error_code error;
    fs::create_directories(*dir, error);
    if (!fs::is_directory(*dir, error))
        return 0;
    DriveTable& table = Drives();
    std::optional<std::string> program = WindowsDirectoryForm(table, *dir);
    // A program builds its file names by joining with '\\' and cuts what does
    // not fit its buffer: a form too long is reached through a drive letter of
    // its own instead.
    if (program && program->size() + 1 > size) {
        std::optional<char> letter = DriveOfItsOwn(table, dir->string());
        program = letter ? std::optional(std::string(1, *letter) + ":\\") : std::nullopt;
    }
    if (!program || program->size() + 1 > size)
        return 0;
    program->copy(buffer, program->size());
    buffer[program->size()] = '\0';
    return static_cast<UINT>(program->size());
}

// ---- Text files

std::FILE* ProgramFileOpen(const char* path, const char* mode)
{
    if (!path || !mode || !*mode)
        return nullptr;
    std::string plain(1, mode[0]);
    for (const char* m = mode + 1; *m; ++m) {
        if (*m == '+' || *m == 'b')
            plain += *m;
    }
    if (plain[0] != 'r' && plain[0] != 'w' && plain[0] != 'a')
        return nullptr;
    bool reading = plain[0] == 'r' && plain.find('+') == std::string::npos;
    std::optional<std::string> host = HostPath(path, reading ? PathUse::Read : PathUse::Write);
    if (!host)
        return nullptr;
    return std::fopen(host->c_str(), plain.c_str());
}

std::FILE* ProgramFileOpenRegular(const char* path)
{
    if (!path)
        return nullptr;
    std::optional<std::string> host = HostPath(path, PathUse::Read);
    return host ? HostFileOpenRegular(host->c_str()) : nullptr;
}

std::FILE* HostFileOpenRegular(const char* hostPath)
{
    if (!hostPath)
        return nullptr;
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come,
    // and the program would stop there before it has a window to close.
    int fd = ::open(hostPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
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
    std::optional<std::string> source = from ? HostPath(from, PathUse::Entry) : std::nullopt;
    std::optional<std::string> target = to ? HostPath(to, PathUse::Entry) : std::nullopt;
    if (!source || !target)
        return false;
    std::error_code error;
    fs::rename(*source, *target, error);
    return !error;
}

bool ProgramFileRemove(const char* path)
{
    std::optional<std::string> host = path ? HostPath(path, PathUse::Entry) : std::nullopt;
    std::error_code error;
    return host && fs::remove(*host, error);
}

// ---- Replacing a file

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
    // The file is written where its links lead, so that is what must stay in the drive.
    std::optional<std::string> host = path ? HostPath(path, PathUse::Write) : std::nullopt;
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

// ---- Directories

bool ProgramMakeDirectory(const char* path)
{
    std::optional<std::string> host = path ? HostPath(path, PathUse::Entry) : std::nullopt;
    std::error_code error;
    return host && fs::create_directory(*host, error);
}

} // namespace w16
