// w16mkview: prepares copies of the picture viewer, each carrying its own
// picture, icon and picture record appended to the viewer's executable.
//
//   w16mkview --viewer VIEWER --out FILE PICTURE [settings]
//   w16mkview --viewer VIEWER --sequence LIST --out-dir DIR [settings]
//
// A copy is written to a temporary file beside its target and renamed into
// place, so a refused or failed run never leaves a half-made copy there.
//
// Sections: options; one copy; a sequence; main.
#include "common/program_info.h"
#include "picture.h"
#include "record.h"
#include "resource_block.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- options

constexpr const char* Usage =
    "usage: w16mkview --viewer VIEWER --out FILE [settings] PICTURE\n"
    "       w16mkview --viewer VIEWER --sequence LIST --out-dir DIR [settings]\n"
    "       w16mkview --help | --version\n"
    "\n"
    "Writes a copy of the picture viewer VIEWER that shows PICTURE (PNG, JPEG, GIF or\n"
    "BMP), with an icon made from it and the settings below in its picture record.\n"
    "\n"
    "  --bits 1|4|8|24          colours of the picture: 2, 16 or 256 chosen and dithered,\n"
    "                           or 24-bit colour as it is (the default)\n"
    "  --title TEXT             the window's caption (at most 64 characters)\n"
    "  --about TEXT             the About box's text (at most 299 characters)\n"
    "  --delay SECONDS          how long the window stays with --close-after-delay\n"
    "  --media FILE             the sound, music or movie to play (at most 143 characters)\n"
    "  --next PROGRAM           the program to start when the window has closed: a path\n"
    "                           from the directory the viewer runs in, or absolute\n"
    "  --background INDEX       palette entry (0-255) of --palette-background\n"
    "  --maximised  --close-after-delay  --close-on-click  --play-at-start\n"
    "  --palette-background  --no-border  --centre-when-maximised\n"
    "                           the record's flags\n"
    "  --absolute-paths         with --sequence: the records name absolute paths\n"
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
    "copy starts (none by default; the first copy's name makes a loop).\n";

int Fail(const std::string& message)
{
    std::fprintf(stderr, "w16mkview: %s\n", message.c_str());
    return 1;
}

struct CopyOptions {
    int bits = 24;
    mkview::ViewerSettings settings;
};

struct Options {
    std::optional<fs::path> viewer, out, picture, sequence, outDir;
    bool absolutePaths = false;
    CopyOptions copy;
};

struct FlagOption {
    const char* name;
    std::uint32_t bit;
};

constexpr FlagOption FlagOptions[] = {
    {"--maximised", mkview::StartMaximised},
    {"--close-after-delay", mkview::CloseAfterDelay},
    {"--close-on-click", mkview::CloseOnClick},
    {"--play-at-start", mkview::PlayAtStart},
    {"--palette-background", mkview::PaletteBackground},
    {"--no-border", mkview::NoBorder},
    {"--centre-when-maximised", mkview::CentreWhenMaximised},
};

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
    static const char* const valued[] = {"--bits", "--title", "--about", "--delay", "--media", "--next",
        "--background"};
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
    } else if (name == "--background") {
        const std::optional<unsigned long> index = Number(value);
        if (!index || *index > 255)
            return "--background is a palette index from 0 to 255, not \"" + value + "\"";
        copy.settings.backgroundIndex = static_cast<std::uint16_t>(*index);
    } else if (name == "--title" || name == "--about") {
        const std::optional<std::string> text = mkview::ToWindowsText(value);
        if (!text)
            return "the text of " + name + " has a character that Windows-1252 lacks";
        (name == "--title" ? copy.settings.title : copy.settings.about) = *text;
    } else if (name == "--media") {
        copy.settings.mediaFile = value;
    } else {
        copy.settings.nextProgram = value;
    }
    return {};
}

// ---------------------------------------------------------------- one copy

std::optional<std::vector<std::uint8_t>> ReadWhole(const fs::path& path, std::string& error)
{
    std::error_code code;
    if (!fs::is_regular_file(path, code)) {
        error =
            "cannot read " + path.string() + ": " + (fs::exists(path, code) ? "not a regular file" : "no such file");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fs::file_size(path, code)));
    if (!in || code || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    return bytes;
}

// The viewer without a block that an earlier preparation appended, so that a
// prepared copy can serve as the viewer again.
std::size_t ViewerLength(const std::vector<std::uint8_t>& viewer)
{
    const std::size_t footer = mkview::ResourceFooterSize;
    if (viewer.size() < footer + 12
        || std::memcmp(viewer.data() + viewer.size() - 8, mkview::ResourceFooterMagic, 8) != 0)
        return viewer.size();
    const std::uint8_t* size = viewer.data() + viewer.size() - footer;
    const std::size_t blockSize =
        std::size_t{size[0]} | std::size_t{size[1]} << 8 | std::size_t{size[2]} << 16 | std::size_t{size[3]} << 24;
    if (blockSize < footer + 12 || blockSize > viewer.size()
        || std::memcmp(viewer.data() + viewer.size() - blockSize, mkview::ResourceBlockMagic, 8) != 0)
        return viewer.size();
    return viewer.size() - blockSize;
}

// Writes `parts` one after another into a new file beside `target`, mode 0755,
// and renames it into place.
std::string WriteAtomically(const fs::path& target, std::initializer_list<std::span<const std::uint8_t>> parts)
{
    fs::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return "cannot make a file in " + dir.string() + ": " + std::strerror(errno);
    auto give_up = [&](const std::string& why) {
        close(fd);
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

std::string Prepare(std::span<const std::uint8_t> viewer, const fs::path& picturePath, const CopyOptions& copy,
    const fs::path& out)
{
    if (std::string refused = mkview::CheckSettings(copy.settings); !refused.empty())
        return refused;
    std::string error;
    const std::optional<std::vector<std::uint8_t>> file = ReadWhole(picturePath, error);
    if (!file)
        return error;
    mkview::PictureResult decoded = mkview::DecodePicture(*file);
    if (const std::string* why = std::get_if<std::string>(&decoded))
        return picturePath.string() + ": " + *why;
    const mkview::RgbaImage& image = std::get<mkview::RgbaImage>(decoded);

    const mkview::ReducedPicture picture = mkview::ReducePicture(image, copy.bits, error);
    if (!error.empty())
        return picturePath.string() + ": " + error;
    std::vector<std::uint8_t> icon = mkview::MakeIcon(image, error);
    if (!error.empty())
        return picturePath.string() + ": " + error;
    const std::array<std::uint8_t, mkview::RecordSize> record = mkview::EncodeRecord(copy.settings, picture);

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

// A file name made of the picture's name: letters, digits, '.', '-' and '_' kept.
std::string SafeStem(const fs::path& picture)
{
    std::string stem;
    for (const char c : picture.stem().string())
        stem += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
    return stem.empty() ? "picture" : stem;
}

int PrepareSequence(std::span<const std::uint8_t> viewer, const Options& options)
{
    std::string error;
    const std::optional<std::vector<std::uint8_t>> listBytes = ReadWhole(*options.sequence, error);
    if (!listBytes)
        return Fail(error);
    const std::vector<mkview::SequenceLine> lines = mkview::ParseSequenceList(
        std::string_view(reinterpret_cast<const char*>(listBytes->data()), listBytes->size()), error);
    if (!error.empty())
        return Fail(options.sequence->string() + ": " + error);
    if (lines.empty())
        return Fail(options.sequence->string() + " names no picture");

    const fs::path listDir = options.sequence->parent_path();
    std::error_code code;
    fs::create_directories(*options.outDir, code);
    if (code)
        return Fail("cannot make " + options.outDir->string() + ": " + code.message());
    const fs::path outDir = fs::absolute(*options.outDir, code);
    const int digits = lines.size() > 99 ? static_cast<int>(std::to_string(lines.size()).size()) : 2;
    auto recordPath = [&](const std::string& name) { return options.absolutePaths ? (outDir / name).string() : name; };

    // Every line's settings and names are checked before any copy is written.
    struct Planned {
        fs::path picture, media;
        std::string name, mediaName;
        CopyOptions copy;
    };
    std::vector<Planned> plan;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        Planned planned;
        planned.copy = options.copy;
        std::vector<std::string> args = lines[n].options;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string name = args[i];
            std::string refused = TakeSetting(args, i, planned.copy);
            if (refused == "?" || name == "--media" || name == "--next")
                refused = "\"" + name + "\" is not a setting of one copy";
            if (!refused.empty())
                return Fail(options.sequence->string() + ", picture " + std::to_string(n + 1) + ": " + refused);
        }
        char number[16];
        std::snprintf(number, sizeof number, "%0*zu", digits, n + 1);
        planned.picture = listDir / lines[n].picture;
        planned.name = std::string(number) + "-" + SafeStem(planned.picture);
        if (!lines[n].media.empty()) {
            planned.media = listDir / lines[n].media;
            if (!fs::is_regular_file(planned.media, code))
                return Fail("cannot read the media file " + planned.media.string());
            // The viewer chooses the player by the extension, and the copy keeps it.
            if (planned.media.extension().string().size() < 2)
                return Fail("the media file " + planned.media.string() + " has no extension (.wav, .mid, .avi)");
            planned.mediaName = planned.name + planned.media.extension().string();
            planned.copy.settings.mediaFile = recordPath(planned.mediaName);
        }
        plan.push_back(std::move(planned));
    }
    for (std::size_t n = 0; n < plan.size(); ++n) {
        plan[n].copy.settings.nextProgram =
            n + 1 < plan.size() ? recordPath(plan[n + 1].name) : options.copy.settings.nextProgram;
        if (std::string refused = mkview::CheckSettings(plan[n].copy.settings); !refused.empty())
            return Fail(plan[n].name + ": " + refused);
    }
    for (const Planned& planned : plan) {
        if (!planned.media.empty()) {
            const std::optional<std::vector<std::uint8_t>> media = ReadWhole(planned.media, error);
            if (!media)
                return Fail(error);
            // Media files are data, not programs.
            if (std::string failed = WriteAtomically(outDir / planned.mediaName, {*media}); !failed.empty())
                return Fail(failed);
            fs::permissions(outDir / planned.mediaName,
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, code);
        }
        if (std::string failed = Prepare(viewer, planned.picture, planned.copy, outDir / planned.name); !failed.empty())
            return Fail(failed);
        std::printf("w16mkview: %s\n", (outDir / planned.name).c_str());
    }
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
        if (target) {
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
    const bool sequence = options.sequence.has_value();
    if (sequence && (!options.outDir || options.out || options.picture))
        return Fail("--sequence wants --out-dir and no --out or picture; see --help");
    if (sequence && !options.copy.settings.mediaFile.empty())
        return Fail("--media is set by each line of the sequence; see --help");
    if (!sequence && (!options.out || !options.picture || options.outDir))
        return Fail("--out and a picture are needed (or --sequence and --out-dir); see --help");

    std::string error;
    const std::optional<std::vector<std::uint8_t>> viewer = ReadWhole(*options.viewer, error);
    if (!viewer)
        return Fail(error);
    const std::span<const std::uint8_t> program(viewer->data(), ViewerLength(*viewer));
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
        std::fprintf(stderr, "w16mkview: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "w16mkview: an unexpected failure\n");
    }
    return 1;
}
