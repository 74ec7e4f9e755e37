// Program paths, the Windows directory and text files.
#include "kernel/files.h"

#include "kernel/codepage.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace w16 {

namespace {

namespace fs = std::filesystem;

struct DriveTable {
    bool loaded = false;
    std::array<std::optional<std::string>, 26> roots;
};

DriveTable& Drives()
{
    static DriveTable table;
    static const std::string start = fs::current_path().string();
    if (!table.loaded) {
        table.loaded = true;
        const char* home = std::getenv("HOME");
        if (home && *home)
            table.roots['c' - 'a'] = home;
        table.roots['a' - 'a'] = start;
        table.roots['b' - 'a'] = start;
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
    for (const fs::directory_entry& entry : fs::directory_iterator(base.empty() ? fs::path(".") : base, error)) {
        std::string name = entry.path().filename().string();
        AnsiConversion converted = ansi ? Utf8ToAnsi(name) : AnsiConversion{name, true, 0};
        if (converted.ok && SameTextIgnoringCase(converted.text, component))
            return base / entry.path().filename();
    }
    return exact;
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

bool ProgramMakeDirectory(const char* path)
{
    std::optional<std::string> host = path ? HostPath(path) : std::nullopt;
    std::error_code error;
    return host && fs::create_directory(*host, error);
}

} // namespace w16
