// The faces fontconfig chose in earlier runs: the cache file's text, its stamp, and its reading and writing.
//
// Sections: the text; the stamp; the file.
#include "face_cache.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace w16 {

namespace {

// ---- The text ------------------------------------------------------------

constexpr std::string_view kHeader = "w16-faces 1";

// Every string field starts with '=' (so that an empty one is still a field)
// and has its blanks, line ends, '%' and bytes outside printable ASCII written
// as %XX: a face name or a path may hold any of them.
void PutText(std::string& out, std::string_view text)
{
    out += ' ';
    out += '=';
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F || c == '%') {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
}

void PutNumber(std::string& out, std::int64_t n)
{
    out += ' ';
    out += std::to_string(n);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One line's fields, read in order; any fault makes the line bad.
class Fields {
public:
    explicit Fields(std::string_view line) : m_rest(line) {}

    std::string_view Word()
    {
        std::size_t end = m_rest.find(' ');
        std::string_view word = m_rest.substr(0, end);
        m_rest = end == std::string_view::npos ? std::string_view() : m_rest.substr(end + 1);
        if (word.empty())
            m_bad = true;
        return word;
    }

    std::string Text()
    {
        std::string_view word = Word();
        std::string text;
        if (word.empty() || word[0] != '=') {
            m_bad = true;
            return text;
        }
        for (std::size_t i = 1; i < word.size(); ++i) {
            if (word[i] != '%') {
                text += word[i];
                continue;
            }
            int high = i + 2 < word.size() ? HexDigit(word[i + 1]) : -1;
            int low = high >= 0 ? HexDigit(word[i + 2]) : -1;
            if (low < 0) {
                m_bad = true;
                return text;
            }
            text += static_cast<char>(high * 16 + low);
            i += 2;
        }
        return text;
    }

    std::int64_t Number(std::int64_t lowest, std::int64_t highest)
    {
        std::string_view word = Word();
        std::int64_t n = 0;
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
        if (error != std::errc() || end != word.data() + word.size() || n < lowest || n > highest)
            m_bad = true;
        return n;
    }

    bool Flag() { return Number(0, 1) != 0; }

    bool Good() const { return !m_bad && m_rest.empty(); }

private:
    std::string_view m_rest;
    bool m_bad = false;
};

std::optional<CachedFace> ParseFace(std::string_view line)
{
    Fields f(line);
    CachedFace face;
    if (f.Word() != "face")
        return std::nullopt;
    face.request.face = f.Text();
    face.request.generic = f.Text();
    face.request.weight = static_cast<int>(f.Number(0, 1000));
    face.request.italic = f.Flag();
    face.choice.file = f.Text();
    face.choice.index = static_cast<int>(f.Number(0, 0x7FFFFFFF));
    face.choice.family = f.Text();
    face.choice.emboldened = f.Flag();
    face.choice.slanted = f.Flag();
    face.choice.latin = f.Flag();
    face.choice.fixedPitch = f.Flag();
    face.choice.familyBits = static_cast<BYTE>(f.Number(0, 255));
    face.fileTime = f.Number(INT64_MIN, INT64_MAX);
    face.fileSize = f.Number(0, INT64_MAX);
    if (!f.Good() || face.choice.file.empty() || face.choice.file[0] != '/'
        || face.choice.file.find('\0') != std::string::npos)
        return std::nullopt;
    return face;
}

// ---- The stamp -----------------------------------------------------------

void Mix(std::uint64_t& hash, std::string_view text)
{
    // FNV-1a: the stamp guards against change, not against a forger, who
    // could as well edit the cache itself.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001B3ULL;
    }
    hash ^= 0xFF;
    hash *= 0x100000001B3ULL;
}

void MixFile(std::uint64_t& hash, const std::string& path)
{
    Mix(hash, path);
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        Mix(hash, "-");
        return;
    }
    std::string facts = std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ' '
        + std::to_string(st.st_size) + ' ' + std::to_string(st.st_ino);
    Mix(hash, facts);
}

// A folder of configuration snippets: a snippet added, removed or edited
// changes the stamp, whatever it did to the folder's own time.
void MixFolder(std::uint64_t& hash, const std::string& path)
{
    MixFile(hash, path);
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        MixFile(hash, path + '/' + name);
}

std::string Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// An XDG base folder: the setting when it is an absolute path, else the
// default under the home folder.
std::string BaseFolder(const char* setting, const char* underHome)
{
    std::string value = Setting(setting);
    if (!value.empty() && value[0] == '/')
        return value;
    std::string home = Setting("HOME");
    return home.empty() ? std::string() : home + '/' + underHome;
}

} // namespace

std::optional<FaceCacheContents> ParseFaceCache(std::string_view text)
{
    FaceCacheContents contents;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt; // a file cut short
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kHeader)
                return std::nullopt;
        } else if (lineNumber == 2) {
            Fields f(line);
            if (f.Word() != "stamp")
                return std::nullopt;
            contents.stamp = std::string(f.Word());
            if (!f.Good())
                return std::nullopt;
        } else {
            std::optional<CachedFace> face = ParseFace(line);
            if (!face || contents.faces.size() >= kFaceCacheLimit)
                return std::nullopt;
            contents.faces.push_back(std::move(*face));
        }
    }
    if (lineNumber < 2)
        return std::nullopt;
    return contents;
}

std::string FormatFaceCache(const FaceCacheContents& contents)
{
    std::string out(kHeader);
    out += "\nstamp ";
    out += contents.stamp;
    out += '\n';
    std::size_t skip = contents.faces.size() > kFaceCacheLimit ? contents.faces.size() - kFaceCacheLimit : 0;
    for (std::size_t i = skip; i < contents.faces.size(); ++i) {
        const CachedFace& face = contents.faces[i];
        out += "face";
        PutText(out, face.request.face);
        PutText(out, face.request.generic);
        PutNumber(out, face.request.weight);
        PutNumber(out, face.request.italic);
        PutText(out, face.choice.file);
        PutNumber(out, face.choice.index);
        PutText(out, face.choice.family);
        PutNumber(out, face.choice.emboldened);
        PutNumber(out, face.choice.slanted);
        PutNumber(out, face.choice.latin);
        PutNumber(out, face.choice.fixedPitch);
        PutNumber(out, face.choice.familyBits);
        PutNumber(out, face.fileTime);
        PutNumber(out, face.fileSize);
        out += '\n';
    }
    return out;
}

std::string FontconfigStamp()
{
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    // The settings fontconfig reads, and those that place the user's folders.
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME",
             "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS"}) {
        Mix(hash, name);
        Mix(hash, Setting(name));
    }
    const std::string home = Setting("HOME");
    const std::string config = BaseFolder("XDG_CONFIG_HOME", ".config");
    const std::string data = BaseFolder("XDG_DATA_HOME", ".local/share");
    const std::string cache = BaseFolder("XDG_CACHE_HOME", ".cache");

    std::string file = Setting("FONTCONFIG_FILE");
    MixFile(hash, file.empty() ? "/etc/fonts/fonts.conf" : file);
    MixFolder(hash, "/etc/fonts/conf.d");
    if (!config.empty()) {
        MixFile(hash, config + "/fontconfig/fonts.conf");
        MixFolder(hash, config + "/fontconfig/conf.d");
    }
    // The font folders themselves: a font added at their top changes their
    // time; one added deeper is seen once fc-cache has run, through fontconfig's
    // cache folders below.
    MixFile(hash, "/usr/share/fonts");
    MixFile(hash, "/usr/local/share/fonts");
    if (!home.empty()) {
        MixFile(hash, home + "/.fonts.conf");
        MixFolder(hash, home + "/.fonts.conf.d");
        MixFile(hash, home + "/.fonts");
    }
    if (!data.empty())
        MixFile(hash, data + "/fonts");
    MixFolder(hash, "/var/cache/fontconfig");
    if (!cache.empty())
        MixFolder(hash, cache + "/fontconfig");
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// ---- The file ------------------------------------------------------------

std::string FaceCachePath()
{
    const char* off = std::getenv("W16_FACE_CACHE");
    if (off && std::strcmp(off, "0") == 0)
        return {};
    std::string cache = BaseFolder("XDG_CACHE_HOME", ".cache");
    return cache.empty() ? std::string() : cache + "/w16/faces";
}

std::optional<FaceCacheContents> LoadFaceCache(const std::string& path, const std::string& stamp)
{
    if (path.empty())
        return std::nullopt;
    // Only a regular file of a sensible size is read, and never waited on.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (1 << 20)) {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < text.size()) {
            ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    }
    close(fd);
    std::optional<FaceCacheContents> contents = ParseFaceCache(text);
    if (!contents || contents->stamp != stamp)
        return std::nullopt;
    return contents;
}

void SaveFaceCache(const std::string& path, const FaceCacheContents& contents)
{
    std::size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos || slash == 0)
        return;
    std::string folder = path.substr(0, slash);
    std::string parent = folder.substr(0, folder.rfind('/'));
    if (!parent.empty())
        mkdir(parent.c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return;
    std::string text = FormatFaceCache(contents);
    bool written = true;
    for (std::size_t done = 0; written && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
            done += static_cast<std::size_t>(n);
    }
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0)
        unlink(temporary.c_str());
}

bool FaceFileUnchanged(const CachedFace& face)
{
    struct stat st {};
    if (stat(face.choice.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::int64_t time = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return time == face.fileTime && static_cast<std::int64_t>(st.st_size) == face.fileSize;
}

bool NoteFaceFile(CachedFace& face)
{
    struct stat st {};
    if (stat(face.choice.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    face.fileTime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    face.fileSize = static_cast<std::int64_t>(st.st_size);
    return true;
}

} // namespace w16
