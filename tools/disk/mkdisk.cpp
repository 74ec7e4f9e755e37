// w16mkdisk: builds a setup disk from a folder of files and its SETUP.SCR.
//
//   w16mkdisk --from DIR --out DISK [--script FILE]
//
// The script (DIR/SETUP.SCR unless --script names another) is read as the
// installer reads it; every file a "copy" line takes from the disk (a: or b:)
// must be in DIR. A name ending in '_' stands for the file of DIR whose name
// differs only in that last character, compressed in the SZDD form (the
// convention of such disks: "keldowa_" is "keldowan" compressed); other files
// are copied as they are. The disk is written into a new folder beside DISK and
// put in its place at the end, so a refused script leaves no half-made disk.
#include "common/program_info.h"
#include "installer/core/setup_script.h"
#include "kernel/codepage.h"
#include "lzexpand/szdd_compress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char Usage[] =
    "usage: w16mkdisk --from DIR --out DISK [--script FILE]\n"
    "       w16mkdisk --help | --version\n"
    "Builds a setup disk: the script, and every file its copy lines take from a: or b:,\n"
    "those whose names end in '_' compressed in the SZDD form.\n"
    "\n"
    "  --from DIR       the folder that holds the files the script copies\n"
    "  --out DISK       the disk's folder, made anew (whatever was there is replaced)\n"
    "  --script FILE    the setup script to read and put on the disk as SETUP.SCR\n"
    "                   (DIR/SETUP.SCR by default)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when the disk is made, 1 when it is refused or cannot be written.\n";

std::vector<std::string> Sources;

int RecordCopy(const char* source, const char*)
{
    Sources.emplace_back(source);
    return 0;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "w16mkdisk: %s\n", message.c_str());
    return 1;
}

// The file of `dir` named `name` without regard to case, or with any last
// character when `anyLast` is set; nullopt when there is none or more than one.
std::optional<fs::path> FindIn(const fs::path& dir, const std::string& name, bool anyLast)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        std::string candidate = entry.path().filename().string();
        if (anyLast) {
            if (candidate.size() == name.size()
                && w16::SameTextIgnoringCase(candidate.substr(0, candidate.size() - 1), name.substr(0, name.size() - 1))
                && candidate.back() != '_')
                found.push_back(entry.path());
        } else if (w16::SameTextIgnoringCase(candidate, name)) {
            found.push_back(entry.path());
        }
    }
    if (found.size() != 1)
        return std::nullopt;
    return found.front();
}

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

int Build(const fs::path& from, const fs::path& out, const fs::path& script)
{
    std::FILE* file = std::fopen(script.c_str(), "r");
    if (!file)
        return Fail("cannot read the script " + script.string());
    SetupScriptEffects = ScriptEffects{};
    SetupScriptEffects.CopyExpandedFile = RecordCopy;
    RunSetupScriptFrom(file, w16::HWND{}, "c:\\destination", "c:\\windows");
    std::fclose(file);

    fs::path staging = out;
    staging += ".new";
    std::error_code error;
    fs::remove_all(staging, error);
    if (!fs::create_directories(staging, error))
        return Fail("cannot make " + staging.string());
    std::set<std::string> done;
    for (const std::string& source : Sources) {
        std::string lower = source;
        if (lower.size() < 3 || lower[1] != ':' || (std::tolower(lower[0]) != 'a' && std::tolower(lower[0]) != 'b')) {
            fs::remove_all(staging, error);
            return Fail("\"" + source + "\" is not on the disk (a: or b:)");
        }
        std::string name = source.substr(source.find_last_of("\\/:") + 1);
        if (name.empty() || name.find("..") != std::string::npos) {
            fs::remove_all(staging, error);
            return Fail("\"" + source + "\" names no file");
        }
        // The disk's file system ignores case: "README.TXT" and "readme.txt" are one file.
        std::string folded = name;
        for (char& c : folded)
            c = static_cast<char>(w16::FoldCase(static_cast<unsigned char>(c)));
        if (!done.insert(folded).second)
            continue;
        bool compressed = name.back() == '_';
        std::optional<fs::path> original = FindIn(from, name, compressed);
        if (!original) {
            fs::remove_all(staging, error);
            return Fail("the script copies \"" + source + "\", but " + from.string() + " holds no "
                + (compressed ? "file it stands for" : "such file"));
        }
        std::optional<std::vector<w16::BYTE>> bytes = ReadWhole(*original);
        if (!bytes) {
            fs::remove_all(staging, error);
            return Fail("cannot read " + original->string());
        }
        if (compressed) {
            char last = original->filename().string().back();
            *bytes = w16::CompressSzdd(*bytes, last);
        }
        if (!WriteWhole(staging / name, *bytes)) {
            fs::remove_all(staging, error);
            return Fail("cannot write " + (staging / name).string());
        }
        fs::permissions(staging / name, fs::status(*original).permissions(), error);
    }
    fs::copy_file(script, staging / "SETUP.SCR", fs::copy_options::overwrite_existing, error);
    if (error) {
        fs::remove_all(staging, error);
        return Fail("cannot copy the script");
    }
    fs::remove_all(out, error);
    fs::rename(staging, out, error);
    if (error)
        return Fail("cannot put the disk in place at " + out.string());
    std::printf("w16mkdisk: %s holds %zu files and SETUP.SCR\n", out.c_str(), done.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<fs::path> from, out, script;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help")
            return ProgramInfoWrite("w16mkdisk", Usage);
        if (arg == "--version")
            return ProgramInfoWrite("w16mkdisk", ProgramInfoVersionLine("w16mkdisk"));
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
    return Build(*from, *out, script ? *script : *from / "SETUP.SCR");
}
