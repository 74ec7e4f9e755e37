// w16mkview: prepares copies of the picture viewer, each carrying its own
// picture, icon and picture record appended to the viewer's executable.
//
//   w16mkview --viewer VIEWER --out FILE PICTURE [settings]
//   w16mkview --viewer VIEWER --sequence LIST --out-dir DIR [settings]
//
// A copy is written to a temporary file beside its target and renamed into
// place, so a refused or failed run never leaves a half-made copy there.
//
// A sequence is made in a staging folder beside its DIR and put in place once
// every copy is made, so a failed run leaves DIR as it was.
//
// Sections: options; one copy; a sequence; main.
#include "common/program_info.h"
#include "picture.h"
#include "record.h"
#include "resource_block.h"
#include "viewer_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <optional>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- options

constexpr const char* Usage =
    "usage: w16mkview --viewer VIEWER --out FILE [settings] PICTURE\n"
    "       w16mkview --viewer VIEWER --sequence LIST --out-dir DIR [settings]\n"
    "       w16mkview --viewer VIEWER --sequence-from FOLDER|GLOB --out-dir DIR ...\n"
    "       w16mkview --help | --version\n"
    "\n"
    "Writes a copy of the picture viewer VIEWER that shows PICTURE (PNG, JPEG, GIF or\n"
    "BMP, run-length compressed BMP too), with an icon made from it and the settings\n"
    "below in its picture record. A JPEG photograph is turned upright as its camera's\n"
    "orientation tag says.\n"
    "\n"
    "  --bits 1|4|8|24          colours of the picture: 2, 16 or 256 chosen and dithered,\n"
    "                           or 24-bit colour as it is (the default)\n"
    "  --fit WIDTHxHEIGHT       scale a larger picture down to fit, keeping its shape\n"
    "  --fit-screen             fit the window, caption and all, to this machine's\n"
    "                           screen less its task bars (1024x768 when there is\n"
    "                           no display)\n"
    "  --title TEXT             the window's caption (at most 64 characters)\n"
    "  --about TEXT             the About box's text (at most 299 characters)\n"
    "  --delay SECONDS          how long the window stays (with --close-after-delay)\n"
    "  --media FILE             the sound, music or movie to play (at most 143 characters)\n"
    "  --next PROGRAM           the program to start when the window has closed: a path\n"
    "                           from the directory the viewer runs in, or absolute\n"
    "  --background INDEX       palette entry (0-255) of --palette-background\n"
    "  --background COLOUR      a colour, #RRGGBB or a name (black, grey, navy...),\n"
    "                           kept in the palette and painted around the picture\n"
    "  --maximised  --close-after-delay  --close-on-click  --play-at-start\n"
    "  --palette-background  --no-border  --centre-when-maximised\n"
    "                           the record's flags\n"
    "  --absolute-paths         with --sequence: the records name DIR's canonical path;\n"
    "                           a --media or --next that climbs with .. above the\n"
    "                           viewer's folder is stored as an absolute path from here\n"
    "  --help                   show this help and exit\n"
    "  --version                show the version and exit\n"
    "\n"
    "With --sequence, LIST names one picture a line, optionally followed by its media\n"
    "file and by settings for that copy alone (a field with blanks in double quotes;\n"
    "'#' starts a comment line). Paths are taken from LIST's folder. In DIR each\n"
    "picture becomes NN-NAME (01-sunrise, 02-...), its media file is copied beside it\n"
    "as NN-NAME.EXT, and each copy's next program is the following copy, by its bare\n"
    "name: start the sequence from DIR (cd DIR && ./01-...). With --absolute-paths\n"
    "the records name DIR's absolute paths instead, and the sequence runs from anywhere\n"
    "as long as DIR stays where it is. The settings given on the command line apply to\n"
    "every copy, but --media is the sequence's own, and --next names what the last\n"
    "copy starts (none by default; the first copy's name makes a loop). The sequence\n"
    "is made beside DIR and put in place whole, so a failed run leaves DIR as it was.\n"
    "--sequence-from makes the sequence of every picture in a folder (files named\n"
    ".png, .jpg, .jpeg, .gif or .bmp), or of every file a quoted glob matches, in the\n"
    "order of their names, with the settings of the command line for all.\n"
    "The copies of a sequence are prepared in parallel, as many at once as there are\n"
    "cores to run them.\n"
    "Texts and names are UTF-8 here and Windows-1252 in the records.\n";

// Returns 1 so a caller can write `return Fail(...)`; through Run and main that value becomes the
// process's exit status.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "w16mkview: %s\n", message.c_str());
    return 1;
}

struct CopyOptions {
    int bits = 24;
    mkview::ViewerSettings settings;
    bool delayGiven = false;
    std::optional<mkview::Rgb> background;  // a colour to keep in the palette
    std::optional<std::pair<int, int>> fit; // the box the picture is scaled down into
    bool fitScreen = false;
    std::string givenMedia, givenNext; // --media and --next as typed, in UTF-8
};

struct Options {
    std::optional<fs::path> viewer, out, picture, sequence, outDir;
    std::optional<std::string> sequenceFrom;
    bool absolutePaths = false;
    CopyOptions copy;
};

struct FlagOption {
    const char* name;
    std::uint32_t bit;
};

// TakeSetting ORs the bit in, so a flag can be switched on but not off: a line of a sequence
// cannot clear a flag that the command line has set.
constexpr FlagOption FlagOptions[] = {
    {"--maximised", mkview::StartMaximised},
    {"--close-after-delay", mkview::CloseAfterDelay},
    {"--close-on-click", mkview::CloseOnClick},
    {"--play-at-start", mkview::PlayAtStart},
    {"--palette-background", mkview::PaletteBackground},
    {"--no-border", mkview::NoBorder},
    {"--centre-when-maximised", mkview::CentreWhenMaximised},
};

struct NamedColour {
    const char* name;
    mkview::Rgb colour;
};

// The sixteen colours of the HTML palette (grey spelt both ways) and orange.
constexpr NamedColour NamedColours[] = {
    {"black", {0, 0, 0}},
    {"white", {255, 255, 255}},
    {"grey", {128, 128, 128}},
    {"gray", {128, 128, 128}},
    {"silver", {192, 192, 192}},
    {"red", {255, 0, 0}},
    {"maroon", {128, 0, 0}},
    {"yellow", {255, 255, 0}},
    {"olive", {128, 128, 0}},
    {"lime", {0, 255, 0}},
    {"green", {0, 128, 0}},
    {"aqua", {0, 255, 255}},
    {"cyan", {0, 255, 255}},
    {"teal", {0, 128, 128}},
    {"blue", {0, 0, 255}},
    {"navy", {0, 0, 128}},
    {"fuchsia", {255, 0, 255}},
    {"magenta", {255, 0, 255}},
    {"purple", {128, 0, 128}},
    {"orange", {255, 165, 0}},
};

std::optional<mkview::Rgb> ReadColour(const std::string& text)
{
    if (text.size() == 7 && text[0] == '#') {
        mkview::Rgb colour{};
        for (std::size_t i = 0; i < 3; ++i) {
            unsigned value = 0;
            const char* from = text.data() + 1 + i * 2;
            const auto [end, error] = std::from_chars(from, from + 2, value, 16);
            if (error != std::errc{} || end != from + 2)
                return std::nullopt;
            colour[i] = static_cast<std::uint8_t>(value);
        }
        return colour;
    }
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    for (const NamedColour& named : NamedColours)
        if (lower == named.name)
            return named.colour;
    return std::nullopt;
}

// WIDTHxHEIGHT, each side from 1 to the largest a picture may have.
std::optional<std::pair<int, int>> ReadBox(const std::string& text)
{
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return std::nullopt;
    int width = 0, height = 0;
    const auto [widthEnd, widthError] = std::from_chars(text.data(), text.data() + x, width);
    const auto [heightEnd, heightError] = std::from_chars(text.data() + x + 1, text.data() + text.size(), height);
    if (widthError != std::errc{} || heightError != std::errc{} || widthEnd != text.data() + x
        || heightEnd != text.data() + text.size() || x == 0 || width < 1 || height < 1 || width > mkview::MaxPictureSide
        || height > mkview::MaxPictureSide)
        return std::nullopt;
    return std::make_pair(width, height);
}

// Accepts plain decimal digits alone. from_chars takes no sign, blank or "0x" for an unsigned
// value and reports overflow as an error; the comparison with the end of the text refuses trailing
// characters, so "24" gives 24 while "24x", "+24" and "" give nothing.
std::optional<unsigned long> Number(const std::string& text)
{
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Reads the setting at args[i] (and its value) into `copy`; `i` moves past what
// was read. Empty when taken; else the line that refuses it, or "?" when the
// option is none of the settings.
std::string TakeSetting(const std::vector<std::string>& args, std::size_t& i, CopyOptions& copy)
{
    const std::string& name = args[i];
    for (const FlagOption& flag : FlagOptions)
        if (name == flag.name) {
            copy.settings.flags |= flag.bit;
            return {};
        }
    if (name == "--fit-screen") {
        copy.fitScreen = true;
        return {};
    }
    static const char* const valued[] = {"--bits", "--title", "--about", "--delay", "--media", "--next", "--background",
        "--fit"};
    if (std::find_if(std::begin(valued), std::end(valued), [&](const char* v) { return name == v; })
        == std::end(valued))
        return "?";
    if (i + 1 >= args.size())
        return name + " wants a value; see --help";
    const std::string& value = args[++i];
    if (name == "--bits") {
        const std::optional<unsigned long> bits = Number(value);
        if (!bits || (*bits != 1 && *bits != 4 && *bits != 8 && *bits != 24))
            return "--bits is 1, 4, 8 or 24, not \"" + value + "\"";
        copy.bits = static_cast<int>(*bits);
    } else if (name == "--delay") {
        const std::optional<unsigned long> delay = Number(value);
        if (!delay || *delay > 65535)
            return "--delay is a number of seconds from 0 to 65535, not \"" + value + "\"";
        copy.settings.delaySeconds = static_cast<std::uint16_t>(*delay);
        copy.delayGiven = true;
    } else if (name == "--background") {
        const std::optional<unsigned long> index = Number(value);
        const std::optional<mkview::Rgb> colour = index ? std::nullopt : ReadColour(value);
        if ((!index || *index > 255) && !colour)
            return "--background is a palette index from 0 to 255 or a colour (#RRGGBB or a name such as navy), not \""
                + value + "\"";
        if (colour) {
            // A colour given by value is meant to be seen around the picture.
            copy.background = colour;
            copy.settings.flags |= mkview::PaletteBackground;
        } else {
            copy.background.reset();
            copy.settings.backgroundIndex = static_cast<std::uint16_t>(*index);
        }
    } else if (name == "--fit") {
        copy.fit = ReadBox(value);
        if (!copy.fit)
            return "--fit is WIDTHxHEIGHT with each side from 1 to 32767, as 1024x768, not \"" + value + "\"";
    } else {
        // The record's texts are the viewer's, in Windows-1252; names among them
        // are turned back into the host's UTF-8 by the viewer when it opens them.
        const std::optional<std::string> text = mkview::ToWindowsText(value);
        if (!text)
            return "the text of " + name + " \"" + value + "\" has a character that Windows-1252 lacks";
        std::string& field = name == "--title" ? copy.settings.title
            : name == "--about"                ? copy.settings.about
            : name == "--media"                ? copy.settings.mediaFile
                                               : copy.settings.nextProgram;
        field = *text;
        if (name == "--media")
            copy.givenMedia = value;
        else if (name == "--next")
            copy.givenNext = value;
    }
    return {};
}

// ---------------------------------------------------------------- one copy

std::optional<std::vector<std::uint8_t>> ReadWhole(const fs::path& path, std::string& error)
{
    // The error_code overloads report a failure through `code` instead of throwing, so an
    // unreadable path ends as a message in `error`.
    std::error_code code;
    if (!fs::is_regular_file(path, code)) {
        error =
            "cannot read " + path.string() + ": " + (fs::exists(path, code) ? "not a regular file" : "no such file");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fs::file_size(path, code)));
    // The size is taken once, before reading, so a file that shrinks in between fails here instead
    // of yielding a buffer with a zeroed tail. An empty file is no error and gives an empty
    // vector.
    if (!in || code || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    return bytes;
}

// Writes `parts` one after another into a new file beside `target`, mode 0755,
// and renames it into place. The file has no name while it is written (where
// the file system allows), so a run killed on the way leaves nothing behind;
// it is named beside the target only for the moment before the rename.
std::string WriteAtomically(const fs::path& target, std::initializer_list<std::span<const std::uint8_t>> parts)
{
    fs::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool unnamed = fd >= 0;
    if (!unnamed)
        fd = mkstemp(pattern.data());
    if (fd < 0)
        return "cannot make a file in " + dir.string() + ": " + std::strerror(errno);
    auto give_up = [&](const std::string& why) {
        close(fd);
        if (!unnamed)
            unlink(pattern.c_str());
        return "cannot write " + target.string() + ": " + why;
    };
    for (std::span<const std::uint8_t> part : parts) {
        std::size_t done = 0;
        while (done < part.size()) {
            const ssize_t wrote = write(fd, part.data() + done, part.size() - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return give_up(std::strerror(errno));
            done += static_cast<std::size_t>(wrote);
        }
    }
    if (fchmod(fd, 0755) != 0 || fsync(fd) != 0)
        return give_up(std::strerror(errno));
    if (unnamed) {
        // A name of its own first: a link cannot take the place of the old copy.
        const int placeholder = mkstemp(pattern.data());
        if (placeholder < 0)
            return give_up(std::strerror(errno));
        close(placeholder);
        unlink(pattern.c_str());
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, pattern.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return give_up(std::strerror(errno));
    }
    if (close(fd) != 0) {
        unlink(pattern.c_str());
        return "cannot write " + target.string() + ": " + std::strerror(errno);
    }
    if (std::rename(pattern.c_str(), target.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        unlink(pattern.c_str());
        return "cannot put the copy in place at " + target.string() + ": " + why;
    }
    return {};
}

// Whether a relative path's ".." steps lead above the folder it starts from.
// Either slash separates, as the viewer's file names take both.
bool ClimbsAbove(std::string_view path)
{
    if (path.size() >= 2 && path[1] == ':') // a drive's own folder is its root
        path.remove_prefix(2);
    if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
        return false;
    int depth = 0;
    while (!path.empty()) {
        const std::size_t end = std::min(path.find_first_of("/\\"), path.size());
        const std::string_view part = path.substr(0, end);
        if (part == "..") {
            if (--depth < 0)
                return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return false;
}

// The viewer opens its media file and its next program from the folder it
// runs in, which it sees as the root of drive a:, and ".." climbs no higher
// than a root: such a path could only fail when the copy runs. It is refused
// now, or with --absolute-paths taken from this folder and stored whole.
std::string KeepInStartFolder(CopyOptions& copy, bool absolutePaths)
{
    const struct {
        const char* option;
        const std::string& given;
        std::string& field;
    } paths[] = {{"--media", copy.givenMedia, copy.settings.mediaFile},
        {"--next", copy.givenNext, copy.settings.nextProgram}};
    for (const auto& path : paths) {
        if (!ClimbsAbove(path.given))
            continue;
        if (!absolutePaths)
            return std::string(path.option) + " \"" + path.given
                + "\" climbs with \"..\" above the folder the viewer runs in, which it cannot leave that way; "
                  "give an absolute path, or --absolute-paths to store it so";
        std::string slashed = path.given;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        std::error_code code;
        const fs::path whole = (fs::current_path(code) / slashed).lexically_normal();
        if (code)
            return "cannot tell the current folder for " + std::string(path.option) + ": " + code.message();
        const std::optional<std::string> text = mkview::ToWindowsText(whole.string());
        if (!text)
            return std::string(path.option) + " would name " + whole.string()
                + ", which has a character that Windows-1252 lacks";
        path.field = *text;
    }
    return {};
}

// The settings of one copy that the record's own checks do not see.
std::string CheckCopy(const CopyOptions& copy)
{
    if (std::string refused = mkview::CheckSettings(copy.settings); !refused.empty())
        return refused;
    if (copy.delayGiven && !(copy.settings.flags & mkview::CloseAfterDelay))
        return "--delay is how long the window stays before it closes, and wants --close-after-delay";
    if (copy.fit && copy.fitScreen)
        return "--fit and --fit-screen each give the size to fit; take one";
    return {};
}

// The box the picture is scaled down into, if any: --fit's, or the screen
// less the window's caption, which the viewer puts above the picture.
std::optional<std::pair<int, int>> FitBox(const CopyOptions& copy)
{
    if (copy.fit)
        return copy.fit;
    if (!copy.fitScreen)
        return std::nullopt;
    const auto [width, height] = mkview::ScreenSize();
    constexpr int caption = 20; // the layer's caption bar
    const int below = (copy.settings.flags & mkview::NoBorder) ? 0 : caption;
    return std::make_pair(width, std::max(1, height - below));
}

std::string Prepare(std::span<const std::uint8_t> viewer, const fs::path& picturePath, const CopyOptions& copy,
    const fs::path& out)
{
    if (std::string refused = CheckCopy(copy); !refused.empty())
        return refused;
    std::string error;
    const std::optional<std::vector<std::uint8_t>> file = ReadWhole(picturePath, error);
    if (!file)
        return error;
    mkview::PictureResult decoded = mkview::DecodePicture(*file);
    if (const std::string* why = std::get_if<std::string>(&decoded))
        return picturePath.string() + ": " + *why;
    mkview::RgbaImage image = std::move(std::get<mkview::RgbaImage>(decoded));
    if (const std::optional<std::pair<int, int>> box = FitBox(copy)) {
        const auto [width, height] = mkview::FitSize(image.width, image.height, box->first, box->second);
        image = mkview::Scaled(image, width, height);
    }

    const mkview::ReducedPicture picture = mkview::ReducePicture(image, copy.bits, error, copy.background);
    if (!error.empty())
        return picturePath.string() + ": " + error;
    std::vector<std::uint8_t> icon = mkview::MakeIcon(image, error);
    if (!error.empty())
        return picturePath.string() + ": " + error;
    mkview::ViewerSettings settings = copy.settings;
    if (copy.background)
        settings.backgroundIndex = picture.reservedIndex;
    const std::array<std::uint8_t, mkview::RecordSize> record = mkview::EncodeRecord(settings, picture);

    constexpr std::uint16_t rtBitmap = 2, rtRcdata = 10, rtGroupIcon = 14;
    std::vector<mkview::AppendedResource> resources(3);
    resources[0] = {rtRcdata, {}, 0, "PictureInformation", std::vector<std::uint8_t>(record.begin(), record.end())};
    resources[1] = {rtBitmap, {}, 0, "Picture", mkview::EncodeDib(picture)};
    resources[2] = {rtGroupIcon, {}, 0, "VOLMIREX", std::move(icon)};
    const std::optional<std::vector<std::uint8_t>> block = mkview::EncodeResourceBlock(resources);
    if (!block)
        return picturePath.string() + ": the picture is too large for the resource block (4 GiB)";
    return WriteAtomically(out, {viewer, *block});
}

// ---------------------------------------------------------------- a sequence

// DIR where the copies live for good: absolute, with no "." or ".." and through
// no link (a link's target is where they are), so that a record naming a copy
// by it stays good as long as DIR itself stays, and spends none of its 143
// characters on detours. `exists` tells whether DIR is there already; a missing
// DIR's parents are made, for the staging folder that lies beside it.
std::optional<fs::path> SequenceFolder(const fs::path& given, bool& exists, std::string& error)
{
    fs::path path = given;
    while (path.has_relative_path() && path.filename().empty()) // "seq/" names "seq"
        path = path.parent_path();
    if (path.empty()) {
        error = "--out-dir names no folder";
        return std::nullopt;
    }
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code code;
    if (!fs::exists(path, code)) {
        if (fs::is_symlink(fs::symlink_status(path, code))) {
            error = "--out-dir " + given.string() + " is a link that leads nowhere";
            return std::nullopt;
        }
        fs::create_directories(parent, code);
        if (code) {
            error = "cannot make " + parent.string() + ": " + code.message();
            return std::nullopt;
        }
    }
    exists = fs::exists(path, code);
    if (exists && !fs::is_directory(path, code)) {
        error = "--out-dir " + given.string() + " is not a folder";
        return std::nullopt;
    }
    fs::path folder = exists ? fs::canonical(path, code) : fs::canonical(parent, code) / path.filename();
    if (code) {
        error = "cannot tell where " + given.string() + " lies: " + code.message();
        return std::nullopt;
    }
    return folder;
}

// Whether `name` is that of a staging folder for `folderName`: mkdtemp's six
// letters or digits after ".DIR.".
bool IsStagingName(const std::string& name, const std::string& folderName)
{
    const std::string prefix = "." + folderName + ".";
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
        [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// How long a staging folder may stand unlocked before it counts as left behind:
// it is made a moment before its run locks it, and a run that is there holds
// the lock from then on.
constexpr std::time_t StaleAfterSeconds = 60;

// Removes what killed runs into the same folder left in `beside`: staging folders
// of `folderName`'s name, real folders (not links), that no run holds locked and
// that have not changed for a minute. A run ended by a signal it could not
// handle (kill -9) had no chance to remove its own.
void RemoveStaleStaging(const fs::path& beside, const std::string& folderName)
{
    std::error_code code;
    for (const fs::directory_entry& entry : fs::directory_iterator(beside, code)) {
        const fs::path& path = entry.path();
        if (!IsStagingName(path.filename().string(), folderName))
            continue;
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status {};
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &status) == 0
            && status.st_mtime + StaleAfterSeconds < std::time(nullptr) && status.st_uid == geteuid()) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        close(fd);
    }
}

// The folder a sequence is made in, removed with what it still holds unless
// everything in it has been put in place. The run holds a lock on it for as
// long as it lives, which tells a later run that it is not left behind.
class Staging {
public:
    Staging() = default;
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    ~Staging()
    {
        std::error_code code;
        if (!m_path.empty())
            fs::remove_all(m_path, code);
        if (m_lock >= 0)
            close(m_lock);
    }

    // Beside DIR, so that one rename puts a new DIR in place; for a DIR that is
    // there already and a file system of its own (a mount point), inside it,
    // as each copy is then renamed into it. With the mode a new folder gets,
    // which a new DIR keeps.
    std::string Make(const fs::path& folder, bool exists)
    {
        fs::path beside = folder.parent_path();
        struct stat inFolder {};
        struct stat inParent {};
        if (exists && stat(folder.c_str(), &inFolder) == 0 && stat(beside.c_str(), &inParent) == 0
            && inFolder.st_dev != inParent.st_dev)
            beside = folder;
        RemoveStaleStaging(beside, folder.filename().string());
        std::string pattern = (beside / ("." + folder.filename().string() + ".XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            return "cannot make a folder in " + beside.string() + ": " + std::strerror(errno);
        m_path = pattern;
        m_lock = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_lock < 0 || flock(m_lock, LOCK_EX | LOCK_NB) != 0)
            return "cannot lock the folder " + pattern + ": " + std::strerror(errno);
        const mode_t mask = umask(0);
        umask(mask);
        if (chmod(pattern.c_str(), 0777 & ~mask) != 0)
            return "cannot set the mode of " + pattern + ": " + std::strerror(errno);
        return {};
    }
    const fs::path& Path() const { return m_path; }
    void Emptied() { m_path.clear(); }

private:
    fs::path m_path;
    int m_lock = -1;
};

// The pictures of --sequence-from: those of a folder by their extensions, or
// every file a glob matches; in the order of their names either way.
std::optional<mkview::SequenceList> PicturesFrom(const std::string& from, std::string& error)
{
    std::vector<std::string> paths;
    std::error_code code;
    if (fs::is_directory(from, code)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(from, code)) {
            std::string extension = entry.path().extension().string();
            for (char& c : extension)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            const bool picture = extension == ".png" || extension == ".jpg" || extension == ".jpeg"
                || extension == ".gif" || extension == ".bmp";
            if (picture && entry.path().filename().string()[0] != '.' && entry.is_regular_file(code))
                paths.push_back(entry.path().string());
        }
        if (code) {
            error = "cannot read the folder " + from + ": " + code.message();
            return std::nullopt;
        }
        if (paths.empty()) {
            error = "--sequence-from " + from + " holds no picture (.png, .jpg, .jpeg, .gif or .bmp)";
            return std::nullopt;
        }
    } else {
        glob_t found{};
        const int status = glob(from.c_str(), 0, nullptr, &found);
        for (std::size_t i = 0; status == 0 && i < found.gl_pathc; ++i)
            if (fs::is_regular_file(found.gl_pathv[i], code))
                paths.push_back(found.gl_pathv[i]);
        globfree(&found);
        if (paths.empty()) {
            error = "--sequence-from " + from + " is no folder and, as a glob, matches no file";
            return std::nullopt;
        }
    }
    // Name order, byte by byte, whatever the locale.
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return fs::path(a).filename().string() < fs::path(b).filename().string()
            || (fs::path(a).filename() == fs::path(b).filename() && a < b);
    });
    mkview::SequenceList list;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        mkview::SequenceLine line;
        line.line = i + 1;
        line.picture = paths[i];
        list.lines.push_back(std::move(line));
    }
    return list;
}

// libimagequant spreads its work over OpenMP threads when its library has them;
// asked through the loader, so that the tool needs no OpenMP of its own.
void QuantiseOnOneThread()
{
    using SetThreads = void (*)(int);
    if (void* symbol = dlsym(RTLD_DEFAULT, "omp_set_num_threads"))
        reinterpret_cast<SetThreads>(symbol)(1);
}

// How many copies are prepared at once: one a core this process may run on.
std::size_t Workers(std::size_t copies)
{
    std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    return std::min(cores, copies);
}

int PrepareSequence(std::span<const std::uint8_t> viewer, const Options& options)
{
    const bool fromList = options.sequence.has_value();
    const std::string listName = fromList ? options.sequence->string() : *options.sequenceFrom;
    // A list's lines are named by number; pictures found in a folder by their paths, which the messages carry.
    auto failAt = [&](std::size_t line, const std::string& why) {
        return Fail(fromList ? listName + ":" + std::to_string(line) + ": " + why : why);
    };
    std::string error;
    mkview::SequenceList list;
    if (fromList) {
        const std::optional<std::vector<std::uint8_t>> listBytes = ReadWhole(*options.sequence, error);
        if (!listBytes)
            return Fail(error);
        list = mkview::ParseSequenceList(
            std::string_view(reinterpret_cast<const char*>(listBytes->data()), listBytes->size()));
        if (!list.error.empty())
            return failAt(list.errorLine, list.error);
        if (list.lines.empty())
            return Fail(listName + " names no picture");
    } else {
        std::optional<mkview::SequenceList> found = PicturesFrom(*options.sequenceFrom, error);
        if (!found)
            return Fail(error);
        list = std::move(*found);
    }

    bool exists = false;
    const std::optional<fs::path> folder = SequenceFolder(*options.outDir, exists, error);
    if (!folder)
        return Fail(error);
    std::string folderText;
    if (options.absolutePaths) {
        const std::optional<std::string> text = mkview::ToWindowsText((*folder / "").string());
        if (!text)
            return Fail(
                "the records would name " + folder->string() + ", which has a character that Windows-1252 lacks");
        folderText = *text;
    }
    // The copies' names are made of letters that the code page has.
    auto recordPath = [&](const std::string& name) { return folderText + *mkview::ToWindowsText(name); };
    const fs::path listDir = fromList ? options.sequence->parent_path() : fs::path();
    const std::size_t count = list.lines.size();
    const int digits = count > 99 ? static_cast<int>(std::to_string(count).size()) : 2;

    // Every line's settings and names are checked before any copy is made.
    struct Planned {
        std::size_t line = 0;
        fs::path picture, media;
        std::string name, mediaName; // the host's names in DIR
        CopyOptions copy;
    };
    std::vector<Planned> plan;
    std::error_code code;
    for (std::size_t n = 0; n < count; ++n) {
        const mkview::SequenceLine& line = list.lines[n];
        Planned planned;
        planned.line = line.line;
        planned.copy = options.copy;
        const std::vector<std::string>& args = line.options;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string name = args[i];
            std::string refused = TakeSetting(args, i, planned.copy);
            if (refused == "?" || name == "--media" || name == "--next")
                refused = "\"" + name + "\" is not a setting of one copy";
            if (!refused.empty())
                return failAt(line.line, refused);
        }
        char number[16];
        std::snprintf(number, sizeof number, "%0*zu", digits, n + 1);
        planned.picture = listDir / line.picture;
        planned.name = std::string(number) + "-" + mkview::SequenceCopyName(planned.picture.stem().string());
        if (!line.media.empty()) {
            planned.media = listDir / line.media;
            if (!fs::is_regular_file(planned.media, code))
                return failAt(line.line, "cannot read the media file " + planned.media.string());
            // The viewer chooses the player by the extension, and the copy keeps it.
            const std::string extension = planned.media.extension().string();
            if (extension.size() < 2)
                return failAt(line.line,
                    "the media file " + planned.media.string() + " has no extension (.wav, .mid, .avi)");
            const std::optional<std::string> inRecord = mkview::ToWindowsText(extension);
            if (!inRecord)
                return failAt(line.line,
                    "the extension of " + planned.media.string() + " has a character that Windows-1252 lacks");
            planned.mediaName = planned.name + extension;
            planned.copy.settings.mediaFile = folderText + *mkview::ToWindowsText(planned.name) + *inRecord;
        }
        plan.push_back(std::move(planned));
    }
    for (std::size_t n = 0; n < plan.size(); ++n) {
        plan[n].copy.settings.nextProgram =
            n + 1 < plan.size() ? recordPath(plan[n + 1].name) : options.copy.settings.nextProgram;
        if (std::string refused = CheckCopy(plan[n].copy); !refused.empty())
            return failAt(plan[n].line, refused);
    }
    // What an earlier sequence left in DIR is replaced file by file; anything
    // else in the way is left alone, and so is the whole sequence.
    if (exists) {
        if (access(folder->c_str(), W_OK | X_OK) != 0)
            return Fail("cannot write into " + folder->string() + ": " + std::strerror(errno));
        for (const Planned& planned : plan)
            for (const std::string& name : {planned.mediaName, planned.name}) {
                const fs::file_status status = fs::symlink_status(*folder / name, code);
                if (!name.empty() && fs::exists(status) && !fs::is_regular_file(status))
                    return failAt(planned.line, (*folder / name).string() + " is in the way: it is not a file");
            }
    }

    Staging staging;
    if (std::string failed = staging.Make(*folder, exists); !failed.empty())
        return Fail(failed);
    for (const Planned& planned : plan) {
        if (!planned.media.empty()) {
            const std::optional<std::vector<std::uint8_t>> media = ReadWhole(planned.media, error);
            if (!media)
                return failAt(planned.line, error);
            const fs::path staged = staging.Path() / planned.mediaName;
            if (std::string failed = WriteAtomically(staged, {*media}); !failed.empty())
                return failAt(planned.line, failed);
            // Media files are data, not programs.
            fs::permissions(staged,
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, code);
        }
    }
    // The copies are independent of one another: each worker takes the next
    // one not yet taken, and the first failure in the sequence's order is told.
    std::vector<std::string> failures(plan.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t n; (n = next.fetch_add(1)) < plan.size();) {
            try {
                failures[n] = Prepare(viewer, plan[n].picture, plan[n].copy, staging.Path() / plan[n].name);
            } catch (const std::exception& e) {
                failures[n] = e.what();
            }
        }
    };
    const std::size_t workerCount = Workers(plan.size());
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < workerCount; ++i)
        workers.emplace_back([&] {
            // The quantiser's own threads would only crowd the cores the copies already share.
            QuantiseOnOneThread();
            work();
        });
    if (workerCount > 1)
        QuantiseOnOneThread();
    work();
    for (std::thread& worker : workers)
        worker.join();
    for (std::size_t n = 0; n < plan.size(); ++n)
        if (!failures[n].empty())
            return failAt(plan[n].line, failures[n]);

    if (!exists) {
        if (std::rename(staging.Path().c_str(), folder->c_str()) != 0)
            return Fail("cannot put the sequence in place at " + folder->string() + ": " + std::strerror(errno));
        staging.Emptied();
    } else {
        // The last copy first, each after its media file, so that no copy put
        // in place names a file that is not there yet.
        for (auto planned = plan.rbegin(); planned != plan.rend(); ++planned)
            for (const std::string& name : {planned->mediaName, planned->name}) {
                if (name.empty())
                    continue;
                if (std::rename((staging.Path() / name).c_str(), (*folder / name).c_str()) != 0)
                    return Fail(
                        "cannot put " + name + " in place in " + folder->string() + ": " + std::strerror(errno));
            }
    }
    for (const Planned& planned : plan)
        std::printf("w16mkview: %s\n", (*folder / planned.name).c_str());
    return 0;
}

} // namespace

// ---------------------------------------------------------------- main

namespace {

int Run(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help")
            return ProgramInfoWrite("w16mkview", Usage);
        if (arg == "--version")
            return ProgramInfoWrite("w16mkview", ProgramInfoVersionLine("w16mkview"));
        std::string refused = TakeSetting(args, i, options.copy);
        if (refused.empty())
            continue;
        if (refused != "?")
            return Fail(refused);
        if (arg == "--absolute-paths") {
            options.absolutePaths = true;
            continue;
        }
        std::optional<fs::path>* target = arg == "--viewer" ? &options.viewer
            : arg == "--out"                                ? &options.out
            : arg == "--sequence"                           ? &options.sequence
            : arg == "--out-dir"                            ? &options.outDir
                                                            : nullptr;
        if (arg == "--sequence-from") {
            if (i + 1 >= args.size())
                return Fail(arg + " wants a value; see --help");
            options.sequenceFrom = args[++i];
        } else if (target) {
            if (i + 1 >= args.size())
                return Fail(arg + " wants a value; see --help");
            *target = args[++i];
        } else if (arg.rfind("-", 0) == 0 && arg != "-") {
            return Fail("unknown option \"" + arg + "\"; see --help");
        } else if (options.picture) {
            return Fail("one picture at a time (\"" + arg + "\" is a second); see --help");
        } else {
            options.picture = arg;
        }
    }
    if (!options.viewer)
        return Fail("--viewer names the built viewer to copy; see --help");
    if (options.sequence && options.sequenceFrom)
        return Fail("--sequence and --sequence-from each name the pictures; take one");
    const bool sequence = options.sequence.has_value() || options.sequenceFrom.has_value();
    const char* sequenceOption = options.sequence ? "--sequence" : "--sequence-from";
    if (sequence && (!options.outDir || options.out || options.picture))
        return Fail(std::string(sequenceOption) + " wants --out-dir and no --out or picture; see --help");
    if (sequence && !options.copy.settings.mediaFile.empty())
        return Fail(options.sequence ? "--media is set by each line of the sequence; see --help"
                                     : "--media goes with one copy or a list's line, not with --sequence-from");
    if (!sequence && (!options.out || !options.picture || options.outDir))
        return Fail("--out and a picture are needed (or --sequence and --out-dir); see --help");
    if (std::string refused = KeepInStartFolder(options.copy, options.absolutePaths); !refused.empty())
        return Fail(refused);

    std::string error;
    const std::optional<std::vector<std::uint8_t>> viewer = ReadWhole(*options.viewer, error);
    if (!viewer)
        return Fail(error);
    const std::span<const std::uint8_t> program(viewer->data(), mkview::ProgramLength(*viewer));
    // A copy of any other file would carry the picture and never show it.
    if (std::string notOurs = mkview::CheckViewerFile(program); !notOurs.empty())
        return Fail(
            "--viewer " + options.viewer->string() + " is not the picture viewer volmirex or a copy of it: " + notOurs);
    if (sequence)
        return PrepareSequence(program, options);
    if (std::string failed = Prepare(program, *options.picture, options.copy, *options.out); !failed.empty())
        return Fail(failed);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Out of memory or a library's failure: one line, like every other refusal.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        // Printed directly, since Fail takes a std::string, and building one could throw again
        // when memory is short.
        std::fprintf(stderr, "w16mkview: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "w16mkview: an unexpected failure\n");
    }
    // Reached only after a caught exception; the same status that Fail gives.
    return 1;
}
