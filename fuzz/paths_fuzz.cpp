// Fuzzes the drive mapping: any bytes, read as a DOS path from a disk, map for
// every use to a host path inside a drive of the table, never to one outside
// every drive, and never with a "." or ".." left for the host to resolve.
#include "kernel/files.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace w16;

namespace {

fs::path Root;

// A disk, a home with a drive inside it and a configuration directory outside
// it, with names in mixed case for the lookup to find; the program runs from
// a folder of the disk.
std::vector<fs::path> MakeDrives()
{
    std::string pattern = (fs::temp_directory_path() / "w16-paths-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    Root = pattern;
    const fs::path disk = Root / "Disk", home = Root / "home", apps = home / "Apps", config = Root / "config";
    fs::create_directories(disk / "Sub");
    fs::create_directories(apps / "Tool");
    fs::create_directories(config);
    std::ofstream(disk / "SETUP.SCR") << "x";
    std::ofstream(disk / "Sub" / "\xC3\xA9t\xC3\xA9.TXT") << "x"; // été
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("W16_DRIVE_A", disk.c_str(), 1);
    setenv("W16_DRIVE_B", disk.c_str(), 1);
    setenv("W16_DRIVE_D", apps.c_str(), 1);
    if (chdir((disk / "Sub").c_str()) != 0)
        std::abort();
    ResetDriveTable();
    std::atexit([] {
        std::error_code error;
        fs::remove_all(Root, error);
    });
    return {disk, home, apps, config};
}

bool Inside(const fs::path& path, const fs::path& root)
{
    auto in = path.begin();
    for (auto part = root.begin(); part != root.end(); ++part, ++in) {
        if (in == path.end() || *in != *part)
            return false;
    }
    return true;
}

} // namespace

namespace {

fuzzreach::Reach Mapped("a DOS path placed on a drive");
fuzzreach::Reach Refused("a DOS path refused");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    static const std::vector<fs::path> drives = MakeDrives();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string dos = DosPath(text);
    if (dos.size() != text.size() || (!dos.empty() && dos[0] == '/'))
        std::abort();
    for (PathUse use : {PathUse::Read, PathUse::Write, PathUse::Entry}) {
        const std::optional<std::string> host = HostPath(dos, use);
        if (!host) {
            Refused.Hit();
            continue;
        }
        Mapped.Hit();
        const fs::path path = *host;
        // The current directory lies on a drive, so every DOS path is placed on one.
        if (!path.is_absolute())
            std::abort();
        for (const fs::path& part : path) {
            if (part == "." || part == "..")
                std::abort();
        }
        bool inside = false;
        for (const fs::path& root : drives)
            inside = inside || Inside(path, root);
        if (!inside)
            std::abort();
    }
    return 0;
}
