// The menu store: groups and items as menu folders and desktop entries.
//
// Sections: text escapes and names; writing files; Exec; the state file;
// the store's commands.
#include "progman/core/menu_store.h"

#include "gdi/png.h"
#include "kernel/codepage.h"
#include "kernel/command_line.h"
#include "kernel/exec.h"
#include "kernel/files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace progman {

namespace fs = std::filesystem;

namespace {

// ---- Text escapes and names -------------------------------------------------

bool IsControl(unsigned char c)
{
    // Bytes from 0x80 up pass, so accented Windows-1252 letters and UTF-8 sequences are not taken
    // for controls.
    return c < 0x20 || c == 0x7F;
}

bool HasControl(std::string_view text)
{
    for (char c : text) {
        if (IsControl(static_cast<unsigned char>(c)))
            return true;
    }
    return false;
}

// A Desktop Entry string value: only the backslash needs its escape once no
// control character is left; a leading blank would be lost to trimming, so it
// takes its own.
std::string EntryString(std::string_view text)
{
    // Callers clear control characters first: DisplayName turns them into blanks, and WriteItem
    // tests its paths with HasControl. " Edit" becomes "\sEdit", while later blanks stay as they
    // are.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == ' ' && i == 0)
            out += "\\s";
        else
            out += c;
    }
    return out;
}

// A name or title shown in the menu: Windows-1252 to UTF-8 on one line.
std::string DisplayName(std::string_view ansi)
{
    // Control bytes become blanks first, so a line break in a title cannot end the Name line and
    // start another key in the entry.
    std::string oneLine(ansi);
    for (char& c : oneLine) {
        if (IsControl(static_cast<unsigned char>(c)))
            c = ' ';
    }
    std::string utf8 = w16::AnsiToUtf8(oneLine);
    // The five bytes the code page leaves undefined come out as C1 controls.
    std::string out;
    // C1 controls are U+0080 to U+009F, in UTF-8 the byte 0xC2 followed by 0x80 to 0x9F, and each
    // pair becomes one blank. From 0xC2 0xA0 on the characters are ordinary text and are copied.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (static_cast<unsigned char>(utf8[i]) == 0xC2 && i + 1 < utf8.size()
            && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            out += ' ';
            ++i;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

std::string XmlEscape(std::string_view text)
{
    // Each input character is looked at once and the result goes to a separate string, so the '&'
    // of an inserted entity is not escaped again.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// Names are compared as the platform compares them; the hash only tells
// apart names whose slugs meet, so a simple one will do.
std::string HashSuffix(std::string_view name)
{
    std::uint32_t hash = 2166136261u;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // Eight hex digits and the closing zero fill the nine bytes. The digits are lower case, so a
    // slug with this suffix keeps to the characters IsSlug allows.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
    return text;
}

bool IsSlug(std::string_view text)
{
    // Dots and slashes are not among the allowed characters, so a slug placed in a file name can
    // neither look like an ending nor lead into another folder.
    if (text.empty() || text.size() > 64)
        return false;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    }
    return true;
}

// A file name the state may name: ours by its prefix and ending, and a plain
// name that cannot reach another folder.
bool IsOurFileName(std::string_view name, std::string_view prefix, std::string_view ending)
{
    // At least one character must be left for the slug. "w16-progman-main.menu" has 21 bytes: 11
    // for the prefix, 1 for the '-', 5 for the ending, which leaves "main". This test comes first
    // because the indexing and the substr lengths below rely on it.
    if (name.size() <= prefix.size() + 1 + ending.size() || name.size() > 200)
        return false;
    if (name.substr(0, prefix.size()) != prefix || name[prefix.size()] != '-')
        return false;
    if (name.substr(name.size() - ending.size()) != ending)
        return false;
    return IsSlug(name.substr(prefix.size() + 1, name.size() - prefix.size() - 1 - ending.size()));
}

// The last component of a Windows path, without its extension.
std::string ProgramTitle(const std::string& program)
{
    // "C:\APPS\EDIT.EXE" gives "EDIT". The ':' is a separator too, for a path such as
    // "C:EDIT.EXE". A path that ends in a separator gives an empty title, which AddItem refuses.
    std::size_t start = program.find_last_of("\\/:");
    std::string name = program.substr(start == std::string::npos ? 0 : start + 1);
    std::size_t dot = name.rfind('.');
    // A dot in first place is no extension; cutting there would leave nothing.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

bool EndsWithProgramExtension(std::string_view word)
{
    // The word must be longer than the ending, so callers can cut four bytes off and still have a
    // name.
    return word.size() > 4
        && (w16::SameTextIgnoringCase(word.substr(word.size() - 4), ".exe")
            || w16::SameTextIgnoringCase(word.substr(word.size() - 4), ".com"));
}

// A program path on the host: the exact file, or the one without ".exe" or
// ".com" when only that exists, since our programs carry no extension.
std::optional<std::string> HostProgramPath(const std::string& program)
{
    std::optional<std::string> exact = w16::HostPath(program);
    if (!exact)
        return std::nullopt;
    std::error_code error;
    if (EndsWithProgramExtension(program) && !fs::exists(*exact, error)) {
        std::optional<std::string> bare = w16::HostPath(program.substr(0, program.size() - 4));
        if (bare && fs::exists(*bare, error))
            return bare;
    }
    // This is also the answer when neither file exists. Only a path that HostPath cannot map gives
    // nullopt; a missing file does not.
    return exact;
}

// ---- Writing files ----------------------------------------------------------

// Puts a rename in the folder of `path` on the disk.
void FlushFolderOf(const fs::path& path)
{
    int dir = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// Writes the whole file beside its final name, flushes it to the disk and
// renames it over: a reader sees the old file or the new one, never a part.
// With `flush` false the caller flushes the file and its folder later, before
// anything that relies on it is written (see FlushToDisk).
bool WriteFileAtomically(const fs::path& path, std::string_view bytes, bool flush = true)
{
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, 0644) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ok = ok && (!flush || fsync(fd) == 0);
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    if (!flush)
        return true;
    FlushFolderOf(path);
    return true;
}

// Flushes files written without it, then their folders, each once: done in a
// row, the file system commits them together.
bool FlushToDisk(const std::vector<fs::path>& files)
{
    bool ok = true;
    std::set<fs::path> folders;
    for (const fs::path& path : files) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue; // taken away again in the batch
        ok = fsync(fd) == 0 && ok;
        close(fd);
        folders.insert(path.parent_path());
    }
    for (const fs::path& folder : folders) {
        int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }
    return ok;
}

// Writes all of `bytes` at the start of an open file and cuts it there.
bool WriteWhole(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
}

// The state file is written whole at every change, and grows with the groups.
// A new file each time would have the file system find room for all of it and
// free the old file's room again; so the file it replaced is kept beside it as
// a spare, written over in place next time and swapped with the state in one
// rename: a reader still sees the old state or the new one, never a part, and
// only the state file's own bytes are copied. A state of a few groups is
// cheap to place anew and has no spare, so that a store emptied again leaves
// only its state behind. The spare is ours only while no other name links to
// it; one that is linked elsewhere is left alone and a new one made. Only a
// regular file is swapped: anything else in the state's place (or a file
// system that cannot swap two names) gets the written spare renamed over it,
// as a new file would be, and what that refuses is refused.
bool WriteStateFile(const fs::path& path, std::string_view bytes)
{
    constexpr std::size_t SmallState = 16384;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const fs::path spare = path.parent_path() / ("." + path.filename().string() + ".spare");
    if (bytes.size() <= SmallState) {
        if (!WriteFileAtomically(path, bytes))
            return false;
        unlink(spare.c_str());
        return true;
    }
    int fd = open(spare.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1)) {
        close(fd);
        fd = -1;
        if (unlink(spare.c_str()) == 0)
            fd = open(spare.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    if (fd < 0)
        return WriteFileAtomically(path, bytes);
    bool ok = fchmod(fd, 0644) == 0 && WriteWhole(fd, bytes) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    struct stat standing {};
    const bool swappable = lstat(path.c_str(), &standing) == 0 && S_ISREG(standing.st_mode);
    if (ok && (!swappable || renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0))
        ok = std::rename(spare.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(spare.c_str());
        return false;
    }
    FlushFolderOf(path);
    return true;
}

// Removes one file the store wrote; never a folder.
void RemoveWritten(const fs::path& path)
{
    std::error_code error;
    // symlink_status does not follow a link, so a link is removed itself and its target stays. A
    // file that is already gone is passed over quietly.
    fs::file_status status = fs::symlink_status(path, error);
    if (!error && fs::exists(status) && !fs::is_directory(status))
        fs::remove(path, error);
}

// A window, for a program whose icon cannot be had: frame, caption and client.
w16::IconImage GenericIcon()
{
    w16::IconImage image;
    image.width = 32;
    image.height = 32;
    // Zero is fully transparent. The drawing below leaves it standing as a margin of two columns
    // at each side and four rows above and below.
    image.argb.assign(32 * 32, 0);
    for (int y = 4; y < 28; ++y) {
        for (int x = 2; x < 30; ++x) {
            std::uint32_t colour = 0xFFFFFFFF;
            // Black draws the frame and the line at row 10 between caption and client. In the
            // caption, rows 5 to 9, columns 3 to 7 are grey and the rest dark blue. Rows 11 to 26
            // stay white.
            if (x == 2 || x == 29 || y == 4 || y == 27 || y == 10)
                colour = 0xFF000000;
            else if (y < 10)
                colour = x < 8 ? 0xFFC0C0C0 : 0xFF000080;
            image.argb[static_cast<std::size_t>(y * 32 + x)] = colour;
        }
    }
    return image;
}

bool UsableImage(const w16::IconImage& image)
{
    // The image comes from the loadIcon callback, and the PNG encoder gets its pixels as a bare
    // pointer, so the pixel count must match the sides. They are tested first, which keeps the
    // product at 65536 or less.
    return image.width > 0 && image.height > 0 && image.width <= 256 && image.height <= 256
        && image.argb.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

// ---- The state file ---------------------------------------------------------

std::string StateEscape(std::string_view text)
{
    // The state is written whole at every change, and nearly every value is plain.
    bool plain = true;
    for (char c : text)
        plain = plain && c != '\\' && !IsControl(static_cast<unsigned char>(c));
    if (plain)
        return std::string(text);
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (IsControl(byte)) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> StateUnescape(std::string_view text)
{
    // Undoes StateEscape. A backslash must be followed by a second one or by 'x' and two hex
    // digits; otherwise the whole value is refused, and ParseStoreState leaves the field at its
    // default.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        if (i + 3 < text.size() && text[i + 1] == 'x') {
            unsigned value = 0;
            // from_chars stops at the first character that is no hex digit, so "\x0g" ends one
            // short and is refused. After a good escape i moves on by 3 and the loop adds the
            // fourth.
            auto [end, ec] = std::from_chars(text.data() + i + 2, text.data() + i + 4, value, 16);
            if (ec != std::errc() || end != text.data() + i + 4)
                return std::nullopt;
            out += static_cast<char>(value);
            i += 3;
            continue;
        }
        return std::nullopt;
    }
    return out;
}

std::optional<int> StateNumber(std::string_view text, int low, int high)
{
    int value = 0;
    // The number must fill the whole text: "12a", " 5" and an empty text give nullopt, as does a
    // value outside low to high. The callers choose the default.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// One field of a group or an item in the state file: its key and the member that
// holds it, text, a number (with its range, and what a value outside it reads as)
// or a flag. The writer and the reader both go by these lists, in their order.
template <typename Record>
struct StateField {
    std::string_view key;
    std::string Record::*text = nullptr;
    int Record::*number = nullptr;
    int low = 0;
    int high = 0;
    int fallback = 0;
    bool Record::*flag = nullptr;
    // Left out when empty, so that a file without it writes back to the byte.
    bool omitEmpty = false;
};

constexpr StateField<ProgmanGroup> GroupFields[] = {
    {.key = "name", .text = &ProgmanGroup::name},
    {.key = "show", .number = &ProgmanGroup::showCommand, .low = 1, .high = 8, .fallback = 1},
    {.key = "slug", .text = &ProgmanGroup::slug},
    {.key = "directory", .text = &ProgmanGroup::directoryFile},
    {.key = "menu", .text = &ProgmanGroup::menuFile},
};

constexpr StateField<ProgmanItem> ItemFields[] = {
    {.key = "title", .text = &ProgmanItem::title},
    {.key = "command", .text = &ProgmanItem::commandLine},
    {.key = "iconfile", .text = &ProgmanItem::iconFile},
    {.key = "iconindex", .number = &ProgmanItem::iconIndex, .low = -99999, .high = 99999},
    {.key = "workdir", .text = &ProgmanItem::workDir},
    {.key = "hotkey", .number = &ProgmanItem::hotKey, .low = 0, .high = 65535},
    {.key = "minimize", .flag = &ProgmanItem::minimize},
    {.key = "slug", .text = &ProgmanItem::slug},
    {.key = "desktop", .text = &ProgmanItem::desktopFile},
    {.key = "icon", .text = &ProgmanItem::iconPng},
    {.key = "autostart", .text = &ProgmanItem::autostartFile, .omitEmpty = true},
};

// The folders the store writes into, by the names the state gives those it
// made; a folder comes before the one that holds it, so that emptied folders
// go from the inside out.
constexpr std::string_view MadeFolderNames[] = {"applications-merged", "menus", "autostart", "applications",
    "desktop-directories", "icons"};

bool IsMadeFolderName(std::string_view name)
{
    return std::find(std::begin(MadeFolderNames), std::end(MadeFolderNames), name) != std::end(MadeFolderNames);
}

template <typename Record, std::size_t N>
void FormatFields(std::string& out, const Record& record, const StateField<Record> (&fields)[N])
{
    for (const StateField<Record>& field : fields) {
        if (field.omitEmpty && (record.*field.text).empty())
            continue;
        out += field.key;
        out += '=';
        if (field.text)
            out += StateEscape(record.*field.text);
        else if (field.number)
            out += std::to_string(record.*field.number);
        else
            out += record.*field.flag ? "1" : "0";
        out += '\n';
    }
}

// A key the list does not know is passed over, as a later version's would be.
template <typename Record, std::size_t N>
void ParseField(Record& record, const StateField<Record> (&fields)[N], std::string_view key, const std::string& value)
{
    for (const StateField<Record>& field : fields) {
        if (field.key != key)
            continue;
        if (field.text)
            record.*field.text = value;
        else if (field.number)
            record.*field.number = StateNumber(value, field.low, field.high).value_or(field.fallback);
        else
            record.*field.flag = value == "1";
        return;
    }
}

} // namespace

// ---- Public helpers ---------------------------------------------------------

MenuRoots DefaultMenuRoots()
{
    const char* home = std::getenv("HOME");
    fs::path homePath = home && *home ? fs::path(home) : fs::path("/");
    // A variable that is unset, empty or relative is ignored in favour of the folder under the
    // home directory, because the base directory standard allows absolute paths only.
    auto root = [&](const char* variable, const char* fallback) {
        const char* value = std::getenv(variable);
        if (value && *value == '/')
            return fs::path(value);
        return homePath / fallback;
    };
    return {root("XDG_DATA_HOME", ".local/share"), root("XDG_CONFIG_HOME", ".config")};
}

std::string SlugOf(std::string_view name)
{
    // "Main Group!" gives "main_group_". Different names can meet in one slug, as "Main?" and
    // "Main!" do, so UniqueGroupSlug and UniqueItemSlug must settle which slug is used.
    std::string slug;
    for (char c : name) {
        if (slug.size() == 40)
            break;
        if (c >= 'A' && c <= 'Z')
            slug += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            slug += c;
        else
            slug += '_';
    }
    return slug.empty() ? "unnamed" : slug;
}

bool IsStartUpGroup(std::string_view name)
{
    return w16::SameTextIgnoringCase(name, "StartUp");
}

std::optional<std::string> ExecValue(const std::vector<std::string>& words)
{
    std::string exec;
    for (const std::string& word : words) {
        // A line break would end the Exec line, so the whole command is refused rather than
        // changed.
        if (HasControl(word))
            return std::nullopt;
        if (!exec.empty())
            exec += ' ';
        // Quoting every word makes blanks and the shell's characters plain,
        // and a doubled '%' cannot start a field code.
        exec += '"';
        // After this pass 50% reads "50%%" and $HOME reads "\$HOME", quotes included. An empty
        // word still gives a pair of quotes, so it stays an argument of its own.
        for (char c : word) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                exec += '\\';
            if (c == '%')
                exec += '%';
            exec += c;
        }
        exec += '"';
    }
    // The quoting above is read after the string escapes, so its backslashes double again.
    std::string value;
    // The word a\b reads "a\\b" after the quoting and "a\\\\b" after this pass. A reader of the
    // entry takes the string escapes off first and the quoting second, so the two passes must keep
    // this order.
    for (char c : exec) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

std::optional<std::vector<std::string>> HostCommand(const std::string& commandLine)
{
    w16::CommandLineParts parts = w16::SplitCommandLine(commandLine);
    if (parts.program.empty())
        return std::nullopt;
    std::vector<std::string> words;
    if (parts.program.find_first_of("\\/:") == std::string::npos) {
        // A bare name is for the launcher to find on PATH.
        std::string name = parts.program;
        if (EndsWithProgramExtension(name))
            name.resize(name.size() - 4);
        words.push_back(w16::AnsiToUtf8(name));
    } else {
        std::optional<std::string> host = HostProgramPath(parts.program);
        if (!host)
            return std::nullopt;
        // A document rather than a program (an installer's "Documentation" item
        // names its text file) opens in the desktop's program for it.
        struct stat info {};
        if (stat(host->c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(host->c_str(), X_OK) != 0)
            words.push_back("xdg-open");
        words.push_back(w16::IsValidUtf8(*host) ? *host : w16::AnsiToUtf8(*host));
    }
    for (const std::string& argument : w16::SplitArguments(parts.arguments))
        words.push_back(w16::AnsiToUtf8(argument));
    return words;
}

namespace {

std::string FormatStateHead(const std::string& current, const std::vector<std::string>& made)
{
    std::string head =
        "; progman's groups and items, and the files written for each\ncurrent=" + StateEscape(current) + "\n";
    for (const std::string& folder : made)
        head += "made=" + folder + "\n";
    return head;
}

std::string FormatGroupSection(const ProgmanGroup& group)
{
    std::string out = "\n[group]\n";
    FormatFields(out, group, GroupFields);
    for (const ProgmanItem& item : group.items) {
        out += "[item]\n";
        FormatFields(out, item, ItemFields);
    }
    return out;
}

std::string FormatState(const std::vector<ProgmanGroup>& groups, const std::string& current,
    const std::vector<std::string>& made)
{
    std::string out = FormatStateHead(current, made);
    for (const ProgmanGroup& group : groups)
        out += FormatGroupSection(group);
    return out;
}

} // namespace

std::string FormatStoreState(const StoreState& state)
{
    return FormatState(state.groups, state.current, state.madeFolders);
}

namespace {

// The records as the file has them, before anything in them is trusted.
StoreState ReadStateRecords(std::string_view text)
{
    enum class Section { Top, Group, Item, Skipped } section = Section::Top;
    StoreState read;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == ';')
            continue;
        if (line == "[group]") {
            read.groups.emplace_back();
            section = Section::Group;
            continue;
        }
        if (line == "[item]") {
            if (section == Section::Group || section == Section::Item) {
                read.groups.back().items.emplace_back();
                section = Section::Item;
            } else {
                section = Section::Skipped;
            }
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || section == Section::Skipped)
            continue;
        std::string_view key = line.substr(0, equals);
        std::optional<std::string> value = StateUnescape(line.substr(equals + 1));
        if (!value)
            continue;
        if (section == Section::Top) {
            if (key == "current")
                read.current = *value;
            else if (key == "made")
                read.madeFolders.push_back(*value);
        } else if (section == Section::Group) {
            ParseField(read.groups.back(), GroupFields, key, *value);
        } else {
            ParseField(read.groups.back().items.back(), ItemFields, key, *value);
        }
    }
    return read;
}

// An item worth keeping has a title and a slug that no item before it in the group has.
std::vector<ProgmanItem> SoundItems(std::vector<ProgmanItem>& read, std::string_view prefix)
{
    std::vector<ProgmanItem> items;
    for (ProgmanItem& item : read) {
        bool taken = false;
        for (const ProgmanItem& kept : items)
            taken = taken || w16::SameTextIgnoringCase(kept.title, item.title) || kept.slug == item.slug;
        if (item.title.empty() || !IsSlug(item.slug) || taken)
            continue;
        if (!IsOurFileName(item.desktopFile, prefix, ".desktop"))
            item.desktopFile.clear();
        if (!IsOurFileName(item.iconPng, prefix, ".png"))
            item.iconPng.clear();
        if (!IsOurFileName(item.autostartFile, prefix, ".desktop"))
            item.autostartFile.clear();
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

StoreState ParseStoreState(std::string_view text, std::string_view prefix)
{
    StoreState read = ReadStateRecords(text);
    // What a damaged or forged file names is dropped here, so that nothing
    // after can write or remove outside the store's folders or twice over.
    StoreState state;
    for (ProgmanGroup& group : read.groups) {
        bool taken = false;
        for (const ProgmanGroup& kept : state.groups)
            taken = taken || w16::SameTextIgnoringCase(kept.name, group.name) || kept.slug == group.slug;
        if (group.name.empty() || !IsSlug(group.slug) || taken)
            continue;
        if (!IsOurFileName(group.directoryFile, prefix, ".directory"))
            group.directoryFile.clear();
        if (!IsOurFileName(group.menuFile, prefix, ".menu"))
            group.menuFile.clear();
        group.items = SoundItems(group.items, prefix);
        state.groups.push_back(std::move(group));
    }
    for (const ProgmanGroup& group : state.groups) {
        if (w16::SameTextIgnoringCase(group.name, read.current))
            state.current = group.name;
    }
    // Only the store's own folders, each once: a forged name removes nothing else.
    for (const std::string& folder : read.madeFolders) {
        if (IsMadeFolderName(folder)
            && std::find(state.madeFolders.begin(), state.madeFolders.end(), folder) == state.madeFolders.end())
            state.madeFolders.push_back(folder);
    }
    return state;
}

// ---- The store --------------------------------------------------------------

MenuStore::MenuStore(MenuStoreOptions options) : options_(std::move(options))
{
    // The prefix goes into folder and file names and is what IsOurFileName compares with, so it
    // has to keep the slug rule too.
    if (!IsSlug(options_.prefix))
        options_.prefix = "w16-progman";
}

fs::path MenuStore::StatePath() const
{
    return options_.roots.dataHome / options_.prefix / "groups.ini";
}

fs::path MenuStore::DesktopFilePath(const ProgmanItem& item) const
{
    // The path helpers only join names. An empty file name would give the folder itself, so it
    // must be filled in or tested before the path is used to remove something.
    return options_.roots.dataHome / "applications" / item.desktopFile;
}

fs::path MenuStore::IconPath(const ProgmanItem& item) const
{
    return options_.roots.dataHome / options_.prefix / "icons" / item.iconPng;
}

fs::path MenuStore::DirectoryFilePath(const ProgmanGroup& group) const
{
    return options_.roots.dataHome / "desktop-directories" / group.directoryFile;
}

fs::path MenuStore::MenuFilePath(const ProgmanGroup& group) const
{
    // The desktop merges the menu files in this folder into its applications menu, so a group can
    // be added or removed without touching the main menu file.
    return options_.roots.configHome / "menus" / "applications-merged" / group.menuFile;
}

fs::path MenuStore::AutostartFilePath(const ProgmanItem& item) const
{
    return options_.roots.configHome / "autostart" / item.autostartFile;
}

fs::path MenuStore::FolderPath(std::string_view madeName) const
{
    if (madeName == "applications-merged")
        return options_.roots.configHome / "menus" / "applications-merged";
    if (madeName == "menus" || madeName == "autostart")
        return options_.roots.configHome / madeName;
    if (madeName == "icons")
        return options_.roots.dataHome / options_.prefix / "icons";
    return options_.roots.dataHome / madeName;
}

// Only a folder that holds nothing goes (rmdir refuses any other): whatever
// the user or another program put into one of ours keeps it.
void MenuStore::RemoveEmptyMadeFolders()
{
    bool removed = false;
    for (std::string_view name : MadeFolderNames) {
        auto made = std::find(made_.begin(), made_.end(), name);
        if (made == made_.end())
            continue;
        if (rmdir(FolderPath(name).c_str()) == 0 || errno == ENOENT) {
            made_.erase(made);
            removed = true;
        }
    }
    // The state stops naming them, so that a folder of that name made later by
    // someone else is never taken for ours.
    if (removed)
        Save();
}

std::optional<MenuStore::FileStamp> MenuStore::StateStamp() const
{
    struct stat info {};
    if (stat(StatePath().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
        static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

void MenuStore::Load()
{
    // The file a save replaces is written over at the save after it, under the
    // batch's lock: a read outside a batch holds the lock shared, so that it
    // reads one state whole.
    int shared = -1;
    if (batchDepth_ == 0) {
        shared = open(StatePath().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (shared >= 0) {
            while (flock(shared, LOCK_SH) != 0 && errno == EINTR) {
            }
        }
    }
    struct SharedLock {
        int fd;
        ~SharedLock()
        {
            if (fd >= 0)
                close(fd);
        }
    } unlockAtEnd{shared};
    ++loads_;
    groups_.clear();
    made_.clear();
    cursor_ = StoreCursor{};
    stamp_ = StateStamp();
    savedText_.clear();
    sections_.clear();
    // Only a regular file, opened without waiting: a FIFO in its place would hold
    // Program Manager in its start, deaf to a signal.
    std::FILE* file = w16::HostFileOpenRegular(StatePath().c_str());
    if (!file)
        return;
    // A state file is a few kilobytes; a huge one is not ours.
    constexpr std::size_t kMaxState = 16u << 20;
    std::string text;
    char buffer[65536];
    std::size_t got = 0;
    while (text.size() <= kMaxState && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || text.size() > kMaxState)
        return;
    StoreState state = ParseStoreState(text, options_.prefix);
    groups_ = std::move(state.groups);
    cursor_.current = std::move(state.current);
    made_ = std::move(state.madeFolders);
    savedText_ = std::move(text);
}

StoreResult MenuStore::Save() const
{
    // Each group's part of the text is kept from the last write until the group
    // changes, so a store of many groups costs only the copying of their text.
    std::string text = FormatStateHead(cursor_.current, made_);
    text.reserve(savedText_.size() + 4096);
    for (const ProgmanGroup& group : groups_) {
        auto section = sections_.find(group.slug);
        if (section == sections_.end())
            section = sections_.emplace(group.slug, FormatGroupSection(group)).first;
        text += section->second;
    }
    if (!WriteStateFile(StatePath(), text))
        return {false, "cannot write the state file"};
    stamp_ = StateStamp();
    savedText_ = std::move(text);
    return {true, {}};
}

void MenuStore::ExchangeCursor(StoreCursor& cursor)
{
    std::swap(cursor, cursor_);
}

// Another Program Manager of the same user (another desktop session on the same
// home) may have changed the state since we read it; its groups are kept, and
// each conversation's cursor still names its group.
void MenuStore::ReloadIfChangedElsewhere()
{
    // Another writer always leaves a state behind; one gone is not its work.
    std::optional<FileStamp> now = StateStamp();
    if (!now || now == stamp_)
        return;
    StoreCursor cursor = cursor_;
    Load();
    cursor_ = std::move(cursor);
}

void MenuStore::BeginBatch()
{
    if (batchDepth_++ > 0)
        return;
    std::error_code error;
    fs::path folder = StatePath().parent_path();
    fs::create_directories(folder, error);
    lockFd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lockFd_ >= 0) {
        while (flock(lockFd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ReloadIfChangedElsewhere();
    currentBefore_ = cursor_.current;
    dirty_ = false;
    written_.clear();
    discarded_.clear();
    unflushed_.clear();
}

StoreResult MenuStore::CommitBatch()
{
    if (batchDepth_ == 0 || --batchDepth_ > 0)
        return {true, {}};
    StoreResult result{true, {}};
    if (dirty_ && !FlushToDisk(unflushed_))
        result = {false, "cannot write the entries to the disk"};
    if (dirty_ && result.ok)
        result = Save();
    if (result.ok) {
        for (const fs::path& path : discarded_)
            RemoveWritten(path);
        if (!discarded_.empty() && !made_.empty())
            RemoveEmptyMadeFolders();
    } else {
        // The old state still stands: what it names stays, what only the new one
        // named goes with it.
        groups_ = ParseStoreState(savedText_, options_.prefix).groups;
        sections_.clear();
        std::set<fs::path> named;
        for (const ProgmanGroup& group : groups_) {
            named.insert(DirectoryFilePath(group));
            named.insert(MenuFilePath(group));
            for (const ProgmanItem& item : group.items) {
                named.insert(DesktopFilePath(item));
                named.insert(IconPath(item));
                named.insert(AutostartFilePath(item));
            }
        }
        for (const fs::path& path : written_) {
            if (!named.count(path))
                RemoveWritten(path);
        }
        cursor_.current = currentBefore_;
        cursor_.replaceAt.reset();
    }
    written_.clear();
    discarded_.clear();
    unflushed_.clear();
    dirty_ = false;
    if (lockFd_ >= 0)
        close(lockFd_);
    lockFd_ = -1;
    return result;
}

StoreResult MenuStore::Changed()
{
    dirty_ = true;
    return {true, {}};
}

void MenuStore::Discard(const fs::path& path)
{
    if (batchDepth_ > 0)
        discarded_.push_back(path);
    else
        RemoveWritten(path);
}

bool MenuStore::WriteStoreFile(const fs::path& path, std::string_view bytes)
{
    // The folders this write makes are ours to remove once they are empty again.
    std::error_code error;
    std::vector<std::string> missing;
    for (std::string_view name : MadeFolderNames) {
        fs::path folder = FolderPath(name);
        auto [end, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
        if (end == folder.end() && !fs::exists(fs::symlink_status(folder, error))
            && std::find(made_.begin(), made_.end(), name) == made_.end())
            missing.emplace_back(name);
    }
    // A new file is flushed with the batch's others just before the state that
    // names it; one that takes the place of a file the state names now must be
    // whole on the disk before it does.
    bool replaces = fs::exists(fs::symlink_status(path, error));
    if (!WriteFileAtomically(path, bytes, replaces))
        return false;
    if (!replaces)
        unflushed_.push_back(path);
    for (std::string& name : missing)
        made_.push_back(std::move(name));
    // Written anew over a file that was to go: it stays.
    std::erase(discarded_, path);
    written_.push_back(path);
    return true;
}

void MenuStore::RemoveLeftovers()
{
    BeginBatch();
    // Without a state at all (never written, or taken away by hand) nothing
    // says which entries are ours to keep; only our temporaries go then.
    const bool haveState = StateStamp().has_value();
    std::set<std::string> named{StatePath().filename().string()};
    for (const ProgmanGroup& group : groups_) {
        named.insert(group.directoryFile);
        named.insert(group.menuFile);
        for (const ProgmanItem& item : group.items) {
            named.insert(item.desktopFile);
            named.insert(item.iconPng);
            named.insert(item.autostartFile);
        }
    }
    ProgmanGroup probeGroup;
    ProgmanItem probeItem;
    probeGroup.directoryFile = probeGroup.menuFile = probeItem.desktopFile = probeItem.iconPng = "x";
    const std::pair<fs::path, std::string_view> folders[] = {
        {DirectoryFilePath(probeGroup).parent_path(), ".directory"},
        {MenuFilePath(probeGroup).parent_path(), ".menu"},
        {DesktopFilePath(probeItem).parent_path(), ".desktop"},
        {IconPath(probeItem).parent_path(), ".png"},
        {StatePath().parent_path(), ".ini"},
        {FolderPath("autostart"), ".desktop"},
    };
    for (const auto& [folder, ending] : folders) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            std::string name = it->path().filename().string();
            // A temporary is ".NAME.XXXXXX", left by a write that was cut short.
            bool temporary = name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.';
            std::string stem = temporary ? name.substr(1, name.size() - 8) : name;
            bool ours = IsOurFileName(stem, options_.prefix, ending) || (temporary && named.count(stem));
            if (ours && (temporary || (haveState && !named.count(stem))))
                RemoveWritten(it->path());
        }
    }
    CommitBatch();
}

ProgmanGroup* MenuStore::Find(std::string_view name)
{
    // The pointer returned leads into groups_, so adding or erasing a group makes it invalid.
    for (ProgmanGroup& group : groups_) {
        if (w16::SameTextIgnoringCase(group.name, name))
            return &group;
    }
    return nullptr;
}

const ProgmanGroup* MenuStore::FindGroup(std::string_view name) const
{
    // The cast lets both lookups share one search; Find itself changes nothing.
    return const_cast<MenuStore*>(this)->Find(name);
}

const ProgmanGroup* MenuStore::CurrentGroup() const
{
    return cursor_.current.empty() ? nullptr : FindGroup(cursor_.current);
}

bool MenuStore::FileFree(const fs::path& path) const
{
    // A file this batch does away with is free for the batch to write anew.
    if (std::find(discarded_.begin(), discarded_.end(), path) != discarded_.end())
        return true;
    std::error_code error;
    return !fs::exists(fs::symlink_status(path, error));
}

std::string MenuStore::UniqueGroupSlug(const std::string& name) const
{
    std::string base = SlugOf(name);
    std::string hashed = base + "-" + HashSuffix(name);
    // The plain slug is tried first, then the one with the hash, then a number after it. With
    // "main_" taken by "Main?", "Main!" gets "main_-" and eight hex digits, and after that the
    // same with "-2".
    for (int n = 0;; ++n) {
        std::string slug = n == 0 ? base : n == 1 ? hashed : hashed + "-" + std::to_string(n);
        bool free = true;
        for (const ProgmanGroup& group : groups_)
            free = free && group.slug != slug;
        // The probe only carries file names to the path helpers. Looking at the disk as well keeps
        // a new group from writing over a file that the loaded state does not list.
        ProgmanGroup probe;
        probe.directoryFile = options_.prefix + "-" + slug + ".directory";
        probe.menuFile = options_.prefix + "-" + slug + ".menu";
        if (free && FileFree(DirectoryFilePath(probe)) && FileFree(MenuFilePath(probe)))
            return slug;
    }
}

std::string MenuStore::UniqueItemSlug(const ProgmanGroup& group, const std::string& title) const
{
    std::string base = SlugOf(title);
    std::string hashed = base + "-" + HashSuffix(title);
    for (int n = 0;; ++n) {
        std::string slug = n == 0 ? base : n == 1 ? hashed : hashed + "-" + std::to_string(n);
        bool free = true;
        for (const ProgmanItem& item : group.items)
            free = free && item.slug != slug;
        ProgmanItem probe;
        probe.desktopFile = options_.prefix + "-" + group.slug + "-" + slug + ".desktop";
        probe.iconPng = options_.prefix + "-" + group.slug + "-" + slug + ".png";
        probe.autostartFile = probe.desktopFile;
        if (free && FileFree(DesktopFilePath(probe)) && FileFree(IconPath(probe))
            && (!IsStartUpGroup(group.name) || FileFree(AutostartFilePath(probe))))
            return slug;
    }
}

void MenuStore::RemoveItemFiles(const ProgmanItem& item)
{
    if (!item.desktopFile.empty())
        Discard(DesktopFilePath(item));
    if (!item.iconPng.empty())
        Discard(IconPath(item));
    if (!item.autostartFile.empty())
        Discard(AutostartFilePath(item));
}

namespace {

// A command outside a caller's batch is a batch of its own.
class OneBatch {
public:
    explicit OneBatch(MenuStore& store) : store_(store) { store_.BeginBatch(); }
    OneBatch(const OneBatch&) = delete;
    OneBatch& operator=(const OneBatch&) = delete;
    ~OneBatch()
    {
        if (!ended_)
            store_.CommitBatch();
    }
    StoreResult End(StoreResult result)
    {
        ended_ = true;
        StoreResult committed = store_.CommitBatch();
        return result.ok && !committed.ok ? committed : result;
    }

private:
    MenuStore& store_;
    bool ended_ = false;
};

} // namespace

StoreResult MenuStore::CreateGroup(const std::string& name)
{
    if (name.empty())
        return {false, "a group needs a name"};
    OneBatch batch(*this);
    cursor_.replaceAt.reset();
    if (Find(name)) {
        cursor_.current = Find(name)->name;
        return batch.End({true, {}});
    }
    ProgmanGroup group;
    group.name = name;
    group.slug = UniqueGroupSlug(name);
    group.directoryFile = options_.prefix + "-" + group.slug + ".directory";
    group.menuFile = options_.prefix + "-" + group.slug + ".menu";

    std::string directory =
        "[Desktop Entry]\nType=Directory\nName=" + EntryString(DisplayName(name)) + "\nIcon=folder\n";
    std::string menuName = options_.prefix + "-" + group.slug;
    std::string menu =
        "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
        "<Menu>\n"
        "  <Name>Applications</Name>\n"
        "  <Menu>\n"
        "    <Name>"
        + XmlEscape(menuName) + "</Name>\n    <Directory>" + XmlEscape(group.directoryFile)
        + "</Directory>\n    <Include>\n      <Category>" + XmlEscape("X-" + menuName)
        + "</Category>\n    </Include>\n  </Menu>\n</Menu>\n";
    if (!WriteStoreFile(DirectoryFilePath(group), directory))
        return batch.End({false, "cannot write the group's folder entry"});
    if (!WriteStoreFile(MenuFilePath(group), menu)) {
        RemoveWritten(DirectoryFilePath(group));
        return batch.End({false, "cannot write the group's menu file"});
    }
    groups_.push_back(std::move(group));
    cursor_.current = name;
    return batch.End(Changed());
}

StoreResult MenuStore::DeleteGroup(const std::string& name)
{
    OneBatch batch(*this);
    ProgmanGroup* group = Find(name);
    if (!group)
        return batch.End({false, "no such group"});
    for (const ProgmanItem& item : group->items)
        RemoveItemFiles(item);
    if (!group->directoryFile.empty())
        Discard(DirectoryFilePath(*group));
    if (!group->menuFile.empty())
        Discard(MenuFilePath(*group));
    if (w16::SameTextIgnoringCase(cursor_.current, group->name)) {
        cursor_.current.clear();
        cursor_.replaceAt.reset();
    }
    sections_.erase(group->slug);
    groups_.erase(groups_.begin() + (group - groups_.data()));
    return batch.End(Changed());
}

StoreResult MenuStore::ShowGroup(const std::string& name, int showCommand)
{
    OneBatch batch(*this);
    ProgmanGroup* group = Find(name);
    if (!group)
        return batch.End({false, "no such group"});
    if (showCommand < 1 || showCommand > 8)
        return batch.End({false, "show command out of range"});
    group->showCommand = showCommand;
    sections_.erase(group->slug);
    if (!w16::SameTextIgnoringCase(cursor_.current, group->name))
        cursor_.replaceAt.reset();
    cursor_.current = group->name;
    return batch.End({true, {}});
}

StoreResult MenuStore::WriteItem(const ProgmanGroup& group, ProgmanItem& item)
{
    std::optional<std::vector<std::string>> words = HostCommand(item.commandLine);
    if (!words)
        return {false, "the program's path names no drive we have"};
    // An entry's program may not hold '=' even quoted; its arguments may.
    if (words->front().find('=') != std::string::npos)
        return {false, "the program's path holds '='"};
    std::optional<std::string> exec = ExecValue(*words);
    if (!exec)
        return {false, "control character in the command line"};

    item.slug = UniqueItemSlug(group, item.title);
    std::string fileStem = options_.prefix + "-" + group.slug + "-" + item.slug;
    item.desktopFile = fileStem + ".desktop";
    item.iconPng = fileStem + ".png";

    std::string iconPath = IconPath(item).string();
    if (HasControl(iconPath) || !w16::IsValidUtf8(iconPath))
        return {false, "the icon folder's path cannot go in an entry"};
    w16::IconImage image = ItemIcon(item);
    std::vector<w16::BYTE> png = w16::EncodePngArgb(image.width, image.height, image.argb.data());
    if (png.empty()
        || !WriteStoreFile(IconPath(item), std::string_view(reinterpret_cast<const char*>(png.data()), png.size())))
        return {false, "cannot write the item's icon"};

    std::string entry = "[Desktop Entry]\nType=Application\nName=" + EntryString(DisplayName(item.title))
        + "\nExec=" + *exec + "\nIcon=" + EntryString(iconPath) + "\n";
    if (!item.workDir.empty()) {
        std::optional<std::string> dir = w16::HostPath(item.workDir);
        if (dir && !HasControl(*dir) && w16::IsValidUtf8(*dir))
            entry += "Path=" + EntryString(*dir) + "\n";
    }
    // A program on the layer names its windows' class after its file: with it, a
    // dock puts the program's windows under this entry.
    if (std::optional<std::string> windowClass = w16::WindowClassOfProgram(words->front());
        windowClass && !HasControl(*windowClass) && w16::IsValidUtf8(*windowClass))
        entry += "StartupWMClass=" + EntryString(*windowClass) + "\n";
    // The session starts the same program at login; a menu's category has no place there.
    std::string autostart = entry;
    entry += "Categories=X-" + options_.prefix + "-" + group.slug + ";\n";
    if (!WriteStoreFile(DesktopFilePath(item), entry)) {
        RemoveWritten(IconPath(item));
        return {false, "cannot write the item's entry"};
    }
    if (IsStartUpGroup(group.name)) {
        item.autostartFile = item.desktopFile;
        if (!WriteStoreFile(AutostartFilePath(item), autostart)) {
            RemoveWritten(IconPath(item));
            RemoveWritten(DesktopFilePath(item));
            return {false, "cannot write the item's login entry"};
        }
    }
    return {true, {}};
}

w16::IconImage MenuStore::ItemIcon(const ProgmanItem& item) const
{
    if (!options_.loadIcon)
        return GenericIcon();
    // The icon file first; when it cannot be read (installers name the whole
    // command line, arguments and all, when they have no icon file), the program's own.
    if (!item.iconFile.empty()) {
        // An icon file that cannot be mapped or read, or an image of an unusable size, is no
        // error; the search goes on to the program.
        if (std::optional<std::string> host = HostProgramPath(item.iconFile)) {
            std::optional<w16::IconImage> image = options_.loadIcon(*host, item.iconIndex);
            if (image && UsableImage(*image))
                return *image;
        }
    }
    if (std::optional<std::vector<std::string>> words = HostCommand(item.commandLine); words && !words->empty()) {
        // A document's picture is asked of the document, not of the program that opens it.
        const std::string& program = words->size() >= 2 && words->front() == "xdg-open" ? (*words)[1] : words->front();
        // The icon index belongs to the icon file named in the request, so the program is asked
        // for its first icon instead.
        std::optional<w16::IconImage> image = options_.loadIcon(program, 0);
        if (image && UsableImage(*image))
            return *image;
    }
    return GenericIcon();
}

StoreResult MenuStore::AddItem(const ItemRequest& request)
{
    OneBatch batch(*this);
    ProgmanGroup* group = Find(cursor_.current);
    if (!group)
        return batch.End({false, "no current group"});
    sections_.erase(group->slug);
    ProgmanItem item;
    item.commandLine = request.commandLine;
    item.title = request.title && !request.title->empty()
        ? *request.title
        : ProgramTitle(w16::SplitCommandLine(request.commandLine).program);
    if (item.title.empty())
        return batch.End({false, "an item needs a command line"});
    item.iconFile = request.iconFile;
    item.iconIndex = request.iconIndex;
    item.workDir = request.workDir;
    item.hotKey = request.hotKey;
    item.minimize = request.minimize;

    std::size_t at = group->items.size();
    if (cursor_.replaceAt && *cursor_.replaceAt <= group->items.size())
        at = *cursor_.replaceAt;
    cursor_.replaceAt.reset();
    for (std::size_t i = 0; i < group->items.size(); ++i) {
        if (w16::SameTextIgnoringCase(group->items[i].title, item.title)) {
            RemoveItemFiles(group->items[i]);
            group->items.erase(group->items.begin() + static_cast<std::ptrdiff_t>(i));
            at = i;
            break;
        }
    }
    StoreResult written = WriteItem(*group, item);
    if (!written.ok) {
        // The item of that title is gone all the same, as the platform's is.
        Changed();
        return batch.End(written);
    }
    group->items.insert(group->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return batch.End(Changed());
}

std::optional<std::size_t> MenuStore::RemoveItem(const std::string& title)
{
    ProgmanGroup* group = Find(cursor_.current);
    if (!group)
        return std::nullopt;
    sections_.erase(group->slug);
    for (std::size_t i = 0; i < group->items.size(); ++i) {
        if (w16::SameTextIgnoringCase(group->items[i].title, title)) {
            RemoveItemFiles(group->items[i]);
            group->items.erase(group->items.begin() + static_cast<std::ptrdiff_t>(i));
            return i;
        }
    }
    return std::nullopt;
}

StoreResult MenuStore::DeleteItem(const std::string& title)
{
    OneBatch batch(*this);
    if (!Find(cursor_.current))
        return batch.End({false, "no current group"});
    if (!RemoveItem(title))
        return batch.End({false, "no such item"});
    cursor_.replaceAt.reset();
    return batch.End(Changed());
}

StoreResult MenuStore::ReplaceItem(const std::string& title)
{
    OneBatch batch(*this);
    if (!Find(cursor_.current))
        return batch.End({false, "no current group"});
    std::optional<std::size_t> at = RemoveItem(title);
    if (!at)
        return batch.End({false, "no such item"});
    StoreResult saved = batch.End(Changed());
    if (saved.ok)
        cursor_.replaceAt = at;
    return saved;
}

} // namespace progman
