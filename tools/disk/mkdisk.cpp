// w16mkdisk: builds a setup disk from a folder of files and its SETUP.SCR.
//
//   w16mkdisk --from DIR --out DISK [--script FILE] [--no-programs]
//
// The script (DIR/SETUP.SCR unless --script names another) is read as the
// installer reads it; every file a "copy" line takes from the disk (a: or b:)
// must be in DIR, at the same place below it: "a:\sub\file.txt" is
// DIR/sub/file.txt, put on the disk as sub/file.txt. A name ending in '_' stands
// for the file of DIR whose name differs only in that last character, compressed
// in the SZDD form (the convention of such disks: "keldowa_" is "keldowan"
// compressed); other files are copied as they are. Beside them go the installer
// and the Program Manager it starts, so that the disk runs as it is. A UTF-8
// script goes on the disk in Windows-1252, the form the installer reads.
//
// DISK is the tool's to replace only when it made it (its mark file is there)
// or when it is empty; a folder of the user's, one that holds or lies in DIR,
// and one that holds the current directory are refused before anything is
// written. The disk is made in a new folder beside DISK and renamed into place
// at the end; an old disk is renamed away first and removed last, so a refused
// script or a failed write leaves the old disk whole.
//
// Sections: the command line; places on the disk and in DIR; the programs that
// run the disk; where the disk goes; making it.
#include "common/program_info.h"
#include "disk_script.h"
#include "kernel/codepage.h"
#include "kernel/guarded_file.h"
#include "lzexpand/szdd_compress.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- The command line ----

const char Usage[] =
    "usage: w16mkdisk --from DIR --out DISK [--script FILE] [--no-programs]\n"
    "       w16mkdisk --help | --version\n"
    "Builds a setup disk: the script, every file its copy lines take from a: or b:\n"
    "(in their folders; those whose names end in '_' compressed in the SZDD form),\n"
    "and the installer quillix with progman to run it: cd DISK && ./quillix\n"
    "\n"
    "  --from DIR       the folder that holds the files the script copies\n"
    "  --out DISK       the disk's folder: a new or empty one, or a disk that\n"
    "                   w16mkdisk made, which is replaced whole\n"
    "  --script FILE    the setup script to read and put on the disk as SETUP.SCR\n"
    "                   (DIR/SETUP.SCR by default)\n"
    "  --no-programs    leave quillix, progman and the SDL module off the disk\n"
    "                   (they are taken from beside w16mkdisk otherwise)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when the disk is made, 1 when it is refused or cannot be written.\n";

struct Options {
    fs::path from;
    fs::path out;
    fs::path script;
    bool programs = true;
};

int Fail(const std::string& message)
{
    std::fprintf(stderr, "w16mkdisk: %s\n", message.c_str());
    return 1;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// ---- Places on the disk and in DIR ----

// The mark of a disk this tool made, at its root: the one folder besides an
// empty one that --out may replace. Its first line is what is looked for, so a
// file of the same name that something else wrote is not taken for it.
const char MarkName[] = ".w16mkdisk";
const char MarkLine[] = "A setup disk made by w16mkdisk; making the disk again here replaces this folder whole.";

std::string Folded(const std::string& ansi)
{
    std::string folded = ansi;
    for (char& c : folded)
        c = static_cast<char>(w16::FoldCase(static_cast<unsigned char>(c)));
    return folded;
}

enum class Wanted {
    Folder,
    File,
    Original, // the file a compressed name stands for: any last character but '_'
};

// Whether the compressed name `name` ("readme.tx_") stands for the file `original` ("README.TXT").
bool StandsFor(std::string_view name, std::string_view original)
{
    return original.size() == name.size() && original.back() != '_'
        && w16::SameTextIgnoringCase(original.substr(0, original.size() - 1), name.substr(0, name.size() - 1));
}

// The entries of `dir` that `name` (Windows-1252) may name: the exact one when
// it exists, as the installer's layer takes it, else every one that differs
// only in case. Host names are UTF-8; one with no Windows-1252 form cannot be
// named by a script. nullopt when the folder cannot be read.
std::optional<std::vector<fs::path>> FindIn(const fs::path& dir, const std::string& name, Wanted wanted)
{
    auto fits = [wanted](const fs::path& path) {
        std::error_code error;
        return wanted == Wanted::Folder ? fs::is_directory(path, error) : fs::is_regular_file(path, error);
    };
    if (wanted != Wanted::Original) {
        fs::path exact = dir / w16::AnsiToUtf8(name);
        if (fits(exact))
            return std::vector<fs::path>{exact};
    }
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        w16::AnsiConversion candidate = w16::Utf8ToAnsi(it->path().filename().string());
        if (!candidate.ok)
            continue;
        bool same = wanted == Wanted::Original ? StandsFor(name, candidate.text)
                                               : w16::SameTextIgnoringCase(candidate.text, name);
        if (same && fits(it->path()))
            found.push_back(it->path());
    }
    if (error)
        return std::nullopt;
    std::sort(found.begin(), found.end());
    return found;
}

std::string NameList(const std::vector<fs::path>& paths)
{
    std::string list;
    for (const fs::path& path : paths)
        list += (list.empty() ? "" : ", ") + path.filename().string();
    return list;
}

// ---- The programs that run the disk ----

// The installer, and the Program Manager it starts for the script's group:
// without it beside the installer no group is made, and nothing says so.
const char* const ProgramNames[] = {"quillix", "progman"};
// The name the programs' loader opens for their sound and the SDL back end. They
// run without it (through X, silent), so it goes on the disk only when found.
const char SdlModuleName[] = "libw16_sdl.so";

struct Program {
    std::string name;
    fs::path path;
};

fs::path ToolFolder()
{
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

// The top of the build tree when the tool is the one the build made there, so
// that a build's programs are found in its own folders; an installed tool has no
// build tree above it.
std::optional<fs::path> BuildTop(const fs::path& toolFolder)
{
    fs::path top = (toolFolder / W16MKDISK_BUILD_TOP).lexically_normal();
    std::error_code error;
    if (fs::is_regular_file(top / "CMakeCache.txt", error))
        return top;
    return std::nullopt;
}

bool Runnable(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

// Where the programs look for the module, in their order: beside the program,
// in the library folder the package puts it in (relative to the program's, then
// as installed), then along the program's run path, which in the build tree
// leads to the module the build made. One from a shared folder is taken only as
// the programs' loader takes it: the disk's copy would lie beside the programs,
// where it is taken unasked.
std::optional<fs::path> FindSdlModule(const fs::path& programFolder, const std::optional<fs::path>& buildTop)
{
    std::vector<std::pair<fs::path, bool>> candidates = {
        {programFolder / SdlModuleName, false},
        {programFolder / W16MKDISK_MODULE_FROM_BINDIR / SdlModuleName, false},
        {fs::path(W16MKDISK_MODULE_INSTALLED_DIR) / SdlModuleName, true},
    };
    if (buildTop)
        candidates.emplace_back(*buildTop / W16MKDISK_BUILD_MODULE / SdlModuleName, true);
    for (const auto& [path, guarded] : candidates) {
        std::error_code error;
        if (fs::is_regular_file(path, error) && (!guarded || w16::IsGuardedFile(path.string())))
            return path.lexically_normal();
    }
    return std::nullopt;
}

// The programs beside the tool, as installed, or where the build tree makes
// them; empty, with `why` set, when one of the two cannot be found.
std::vector<Program> FindPrograms(std::string& why)
{
    fs::path toolFolder = ToolFolder();
    std::optional<fs::path> buildTop = toolFolder.empty() ? std::nullopt : BuildTop(toolFolder);
    const std::map<std::string, const char*> buildFolders = {
        {"quillix", W16MKDISK_BUILD_QUILLIX},
        {"progman", W16MKDISK_BUILD_PROGMAN},
    };
    std::vector<Program> programs;
    for (const char* name : ProgramNames) {
        std::vector<fs::path> candidates = {toolFolder / name};
        if (buildTop)
            candidates.push_back(*buildTop / buildFolders.at(name) / name);
        auto found = std::find_if(candidates.begin(), candidates.end(), Runnable);
        if (toolFolder.empty() || found == candidates.end()) {
            why = std::string("cannot find ") + name + " beside w16mkdisk ("
                + (toolFolder.empty() ? std::string("its folder is unknown") : toolFolder.string())
                + (buildTop ? " or in its build tree" : "") + "); give --no-programs to make a disk without it";
            return {};
        }
        programs.push_back({name, found->lexically_normal()});
    }
    if (std::optional<fs::path> module = FindSdlModule(programs.front().path.parent_path(), buildTop))
        programs.push_back({SdlModuleName, *module});
    return programs;
}

// ---- Where the disk goes ----

// Whether `inner` lies strictly inside `outer`; both canonical.
bool Inside(const fs::path& inner, const fs::path& outer)
{
    auto i = inner.begin();
    for (const fs::path& part : outer) {
        if (i == inner.end() || *i != part)
            return false;
        ++i;
    }
    return i != inner.end();
}

bool CarriesMark(const fs::path& folder)
{
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(folder / MarkName, error)))
        return false;
    std::ifstream in(folder / MarkName);
    std::string line;
    return std::getline(in, line) && line == MarkLine;
}

struct Place {
    fs::path path;   // the disk's folder, with links followed
    bool oldDisk;    // a disk of the tool's own is there, to be swapped out
    std::string why; // set when the place is refused
};

// Where DISK really is, and whether the tool may put a disk there. Every path
// is compared with its links, "." and ".." resolved, so no spelling of DIR or
// of the current directory slips through.
Place ChoosePlace(const fs::path& out, const fs::path& from)
{
    if (out.empty())
        return {{}, false, "--out names no folder"};
    std::error_code error;
    fs::path place = fs::absolute(out, error);
    if (!error)
        place = fs::weakly_canonical(place, error);
    if (error)
        return {{}, false, "cannot find where " + out.string() + " is"};
    if (place.filename().empty())
        place = place.parent_path();
    fs::path source = fs::canonical(from, error);
    if (error)
        return {{}, false, "cannot find where " + from.string() + " is"};
    fs::path current = fs::canonical(fs::current_path(error), error);
    if (error)
        return {{}, false, "cannot find the current directory"};
    const std::string named = "--out " + out.string();
    if (place == source)
        return {{}, false, named + " is the --from folder; give the disk a folder of its own"};
    if (Inside(place, source))
        return {{}, false,
            named + " lies inside the --from folder " + from.string() + "; give the disk a folder of its own"};
    if (Inside(source, place))
        return {{}, false, named + " holds the --from folder " + from.string() + "; give the disk a folder of its own"};
    // Renamed away, the current directory would leave whoever stands in it in a
    // removed folder, and above it lie the user's other files.
    if (place == current || Inside(current, place))
        return {{}, false, named + " holds the current directory; give the disk a folder of its own"};
    fs::file_status status = fs::symlink_status(place, error);
    if (status.type() == fs::file_type::not_found)
        return {place, false, ""};
    if (status.type() != fs::file_type::directory)
        return {{}, false, out.string() + " exists and is not a folder"};
    if (fs::is_empty(place, error) && !error)
        return {place, false, ""};
    if (CarriesMark(place))
        return {place, true, ""};
    return {{}, false, out.string() + " holds files that w16mkdisk did not make; give a new or empty folder"};
}

// A new folder beside `place` named after it, for the disk while it is made or
// the old one while it is replaced; removed with what it holds unless kept.
class Beside {
public:
    Beside(const fs::path& place, const char* what)
    {
        std::string pattern = (place.parent_path() / (place.filename().string() + what + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~Beside()
    {
        std::error_code error;
        if (!path_.empty())
            fs::remove_all(path_, error);
    }
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;

    const fs::path& Path() const { return path_; }
    void Keep() { path_.clear(); }

private:
    fs::path path_;
};

// ---- Making it ----

std::optional<std::vector<w16::BYTE>> ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<w16::BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWhole(const fs::path& path, const std::vector<w16::BYTE>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// What the disk holds so far, by folded path below its root ("sub\file.txt"):
// the installer's layer ignores case, so "Sub\a" and "SUB\b" share one folder,
// spelled as the script first gave it, and a name is a file or a folder, never both.
struct Entry {
    fs::path onDisk;    // below the disk's root
    std::string source; // the copy that made it
    bool folder;
};

class DiskWriter {
public:
    DiskWriter(fs::path root, fs::path from, std::vector<std::string> reserved)
        : root_(std::move(root)), from_(std::move(from)), reserved_(std::move(reserved))
    {}

    // Puts the file one copy line takes on the disk; an error message, or empty.
    std::string Add(const std::string& source)
    {
        std::string why;
        std::vector<std::string> names = mkdisk::NamesOnDisk(source, why);
        if (names.empty())
            return Quoted(source) + " " + why;
        std::string first = Folded(names.front());
        if (std::find(reserved_.begin(), reserved_.end(), first) != reserved_.end())
            return ReservedWhy(source, names.front());
        fs::path onDisk;
        fs::path inFrom = from_;
        std::string key;
        for (std::size_t i = 0; i < names.size(); ++i) {
            bool folder = i + 1 < names.size();
            key += (key.empty() ? "" : "\\") + Folded(names[i]);
            auto known = entries_.find(key);
            if (known != entries_.end() && known->second.folder != folder)
                return Quoted(source) + " and " + Quoted(known->second.source)
                    + " name one place on the disk as a file and as a folder";
            bool compressed = !folder && names[i].back() == '_';
            if (known == entries_.end() || folder) {
                std::optional<std::vector<fs::path>> found = FindIn(inFrom, names[i],
                    folder           ? Wanted::Folder
                        : compressed ? Wanted::Original
                                     : Wanted::File);
                if (!found)
                    return "cannot read the folder " + inFrom.string();
                if (found->size() > 1)
                    return "the script copies " + Quoted(source) + ", but " + inFrom.string() + " holds more than one "
                        + (folder ? "folder" : "file") + " it may mean (" + NameList(*found) + ")";
                if (found->empty())
                    return "the script copies " + Quoted(source) + ", but " + inFrom.string() + " holds no "
                        + (folder            ? "folder " + Quoted(names[i])
                                : compressed ? "file it stands for"
                                             : "such file");
                inFrom = found->front();
            }
            if (known != entries_.end()) {
                // A file copied twice ("README.TXT" and "readme.txt") is one file on the disk.
                if (!folder)
                    return {};
                onDisk = known->second.onDisk;
                continue;
            }
            onDisk /= w16::AnsiToUtf8(names[i]);
            entries_.emplace(key, Entry{onDisk, source, folder});
            if (folder) {
                std::error_code error;
                if (!fs::create_directory(root_ / onDisk, error) && error)
                    return "cannot make " + (root_ / onDisk).string();
            } else if (std::string failed = WriteFile(inFrom, root_ / onDisk, compressed); !failed.empty()) {
                return failed;
            }
        }
        ++files_;
        return {};
    }

    std::size_t Files() const { return files_; }

private:
    static std::string WriteFile(const fs::path& original, const fs::path& onDisk, bool compressed)
    {
        std::optional<std::vector<w16::BYTE>> bytes = ReadWhole(original);
        if (!bytes)
            return "cannot read " + original.string();
        // The header keeps the name's missing last character as the script's
        // code page spells it; FindIn took only names that have a Windows-1252 form.
        if (compressed)
            *bytes = w16::CompressSzdd(*bytes, w16::Utf8ToAnsi(original.filename().string()).text.back());
        if (!WriteWhole(onDisk, *bytes))
            return "cannot write " + onDisk.string();
        std::error_code error;
        fs::permissions(onDisk, fs::status(original).permissions(), error);
        return {};
    }

    std::string ReservedWhy(const std::string& source, const std::string& name) const
    {
        if (Folded(name) == Folded(MarkName))
            return "the script copies " + Quoted(source) + ", but " + name
                + " is w16mkdisk's own mark of its disks; give the file another name";
        return "the script copies " + Quoted(source) + ", but the disk's own " + name
            + " would replace it; give --no-programs to put the script's own on the disk";
    }

    fs::path root_;
    fs::path from_;
    std::vector<std::string> reserved_; // folded names at the root that are not the script's
    std::map<std::string, Entry> entries_;
    std::size_t files_ = 0;
};

bool CopyProgram(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::permissions(to, fs::status(from).permissions(), error);
    return !error;
}

// Puts the made disk at `place`. A new or empty place takes it in one rename
// (which fails, harmlessly, should the folder have filled meanwhile); an old
// disk is renamed away first, put back when the new one cannot go in, and
// removed only once the new one is there.
std::string PutInPlace(Beside& made, const Place& place)
{
    std::error_code error;
    if (!place.oldDisk) {
        fs::rename(made.Path(), place.path, error);
        if (error)
            return "cannot put the disk in place at " + place.path.string() + ": " + error.message();
        made.Keep();
        return {};
    }
    Beside old(place.path, ".old");
    if (old.Path().empty())
        return "cannot make a folder beside " + place.path.string();
    const fs::path away = old.Path();
    fs::rename(place.path, away, error);
    if (error)
        return "cannot move the old disk away from " + place.path.string() + ": " + error.message();
    fs::rename(made.Path(), place.path, error);
    if (error) {
        std::string why = "cannot put the disk in place at " + place.path.string() + ": " + error.message();
        old.Keep();
        fs::rename(away, place.path, error);
        return error ? why + "; the old disk is in " + away.string() : why;
    }
    made.Keep();
    old.Keep();
    fs::remove_all(away, error);
    if (error)
        std::fprintf(stderr, "w16mkdisk: the old disk could not be removed from %s: %s\n", away.c_str(),
            error.message().c_str());
    return {};
}

// The script as the disk carries it. The installer reads a script's bytes as
// Windows-1252, but a script written on this system is most likely UTF-8, whose
// "Café" would be installed as "CafÃ©": a script that is valid UTF-8 is turned
// into Windows-1252 (a leading byte-order mark dropped). One that is not valid
// UTF-8 is taken to be Windows-1252 already, as its letters above ASCII rarely
// form valid UTF-8 sequences. A character that Windows-1252 lacks could not reach
// the installer, so the script is refused at its line; nullopt with `why` then.
std::optional<std::string> ScriptForDisk(std::string bytes, const fs::path& name, std::string& why)
{
    if (!w16::IsValidUtf8(bytes))
        return bytes;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.erase(0, 3);
    w16::AnsiConversion ansi = w16::Utf8ToAnsi(bytes);
    if (ansi.ok)
        return ansi.text;
    std::size_t line = 1
        + static_cast<std::size_t>(
            std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(ansi.badOffset), '\n'));
    std::size_t length = 1;
    while (ansi.badOffset + length < bytes.size()
        && (static_cast<unsigned char>(bytes[ansi.badOffset + length]) & 0xC0) == 0x80)
        ++length;
    why = name.string() + ":" + std::to_string(line) + ": \"" + bytes.substr(ansi.badOffset, length)
        + "\" is not in Windows-1252, the installer's code page";
    return std::nullopt;
}

int Build(const Options& options)
{
    Place place = ChoosePlace(options.out, options.from);
    if (!place.why.empty())
        return Fail(place.why);
    std::vector<Program> programs;
    std::vector<std::string> reserved = {Folded(MarkName)};
    if (options.programs) {
        std::string why;
        programs = FindPrograms(why);
        if (programs.empty())
            return Fail(why);
        for (const Program& program : programs)
            reserved.push_back(Folded(program.name));
    }

    std::optional<std::vector<w16::BYTE>> read = ReadWhole(options.script);
    if (!read)
        return Fail("cannot read the script " + options.script.string());
    std::string unfit;
    const std::optional<std::string> script =
        ScriptForDisk(std::string(read->begin(), read->end()), options.script, unfit);
    if (!script)
        return Fail(unfit);
    std::vector<std::string> sources;
    // An empty script copies nothing, and a memory stream cannot be opened on no bytes.
    if (!script->empty()) {
        std::FILE* file = fmemopen(const_cast<char*>(script->data()), script->size(), "r");
        if (!file)
            return Fail("cannot read the script " + options.script.string());
        sources = mkdisk::CopySources(file);
        std::fclose(file);
    }

    std::error_code error;
    fs::create_directories(place.path.parent_path(), error);
    Beside made(place.path, ".new");
    if (made.Path().empty())
        return Fail("cannot make a folder beside " + place.path.string());
    // mkdtemp keeps the disk to its maker; a disk is made to be read by others.
    mode_t mask = umask(0);
    umask(mask);
    fs::permissions(made.Path(), static_cast<fs::perms>(0777 & ~mask), error);

    DiskWriter disk(made.Path(), options.from, reserved);
    for (const std::string& source : sources)
        if (std::string why = disk.Add(source); !why.empty())
            return Fail(why);
    for (const Program& program : programs)
        if (!CopyProgram(program.path, made.Path() / program.name))
            return Fail("cannot copy " + program.path.string() + " onto the disk");
    if (!WriteWhole(made.Path() / "SETUP.SCR", std::vector<w16::BYTE>(script->begin(), script->end())))
        return Fail("cannot copy the script");
    std::string mark = std::string(MarkLine) + "\n";
    if (!WriteWhole(made.Path() / MarkName, std::vector<w16::BYTE>(mark.begin(), mark.end())))
        return Fail("cannot write " + (made.Path() / MarkName).string());
    if (std::string why = PutInPlace(made, place); !why.empty())
        return Fail(why);

    std::string holds = std::to_string(disk.Files()) + (disk.Files() == 1 ? " file" : " files");
    std::vector<std::string> beside = {"SETUP.SCR"};
    for (const Program& program : programs)
        beside.push_back(program.name);
    for (std::size_t i = 0; i < beside.size(); ++i)
        holds += (i + 1 == beside.size() ? " and " : ", ") + beside[i];
    std::printf("w16mkdisk: %s holds %s\n", options.out.c_str(), holds.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::optional<fs::path> from, out, script;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help")
            return ProgramInfoWrite("w16mkdisk", Usage);
        if (arg == "--version")
            return ProgramInfoWrite("w16mkdisk", ProgramInfoVersionLine("w16mkdisk"));
        if (arg == "--no-programs") {
            options.programs = false;
            continue;
        }
        if (i + 1 >= argc)
            return Fail("\"" + arg + "\" wants a value; see --help");
        if (arg == "--from")
            from = argv[++i];
        else if (arg == "--out")
            out = argv[++i];
        else if (arg == "--script")
            script = argv[++i];
        else
            return Fail("unknown option \"" + arg + "\"; see --help");
    }
    if (!from || !out)
        return Fail("--from and --out are needed; see --help");
    // Checked here, as the search for each copied file would stop the program with an exception.
    std::error_code error;
    if (!fs::is_directory(*from, error))
        return Fail(from->string() + " is not a folder");
    options.from = *from;
    options.out = *out;
    options.script = script ? *script : *from / "SETUP.SCR";
    return Build(options);
}
