// Fuzzes progman's writer of desktop entries as AddItem feeds it: any command
// line, title and working folder (the input's first three lines) make an entry
// or are refused with a reason. An entry is UTF-8 throughout, one key a line of
// the keys the store writes, with no control character in a value, and goes
// with its item; nothing is written outside the store's folders.
//
// The store's folders and drive c: lie in a temporary folder made for the run.
// No icon is read (the store draws its plain one), so no input names a host
// file that is then read.
#include "kernel/codepage.h"
#include "kernel/files.h"
#include "progman/core/menu_store.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fuzzreach::Reach Written("an entry written and removed");
fuzzreach::Reach WithPath("an entry with a working folder");
fuzzreach::Reach Refused("an item refused with its reason");

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Run {
    fs::path root;
    std::unique_ptr<progman::MenuStore> store;

    Run()
    {
        std::string pattern = (fs::temp_directory_path() / "menu-entry-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        fs::create_directories(root / "c" / "bin");
        setenv("W16_DRIVE_C", (root / "c").c_str(), 1);
        w16::ResetDriveTable();
        progman::MenuStoreOptions options;
        options.roots = {root / "data", root / "config"};
        store = std::make_unique<progman::MenuStore>(options);
        if (!store->CreateGroup("Fuzz").ok)
            std::abort();
        std::atexit([] {
            std::error_code error;
            fs::remove_all(TheRun().root, error);
        });
    }
    static Run& TheRun()
    {
        static Run run;
        return run;
    }
};

// The line at `at`, and `at` moved past it.
std::string NextLine(std::string_view text, std::size_t& at)
{
    if (at >= text.size())
        return {};
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line(text.substr(at, end - at));
    at = end + 1;
    return line;
}

void CheckEntry(const std::string& entry)
{
    static const std::set<std::string> keys{"Type", "Name", "Exec", "Icon", "Path", "Categories"};
    if (!w16::IsValidUtf8(entry) || entry.rfind("[Desktop Entry]\n", 0) != 0 || entry.back() != '\n')
        std::abort();
    std::set<std::string> seen;
    for (std::size_t at = entry.find('\n') + 1; at < entry.size();) {
        const std::size_t end = entry.find('\n', at);
        const std::string line = entry.substr(at, end - at);
        at = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || !keys.count(line.substr(0, equals))
            || !seen.insert(line.substr(0, equals)).second)
            std::abort();
        for (char c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                std::abort();
        }
    }
    if (!seen.count("Exec") || !seen.count("Name"))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    Run& run = Run::TheRun();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    progman::ItemRequest request;
    request.commandLine = NextLine(text, at);
    request.title = NextLine(text, at);
    request.workDir = NextLine(text, at);
    if (request.title->empty())
        request.title = "item";

    const progman::StoreResult added = run.store->AddItem(request);
    if (!added.ok) {
        if (added.reason.empty())
            std::abort();
        Refused.Hit();
        return 0;
    }
    const progman::ProgmanGroup* group = run.store->CurrentGroup();
    if (!group || group->items.size() != 1)
        std::abort();
    const progman::ProgmanItem item = group->items.back();
    const fs::path desktop = run.store->DesktopFilePath(item);
    if (desktop.parent_path() != run.root / "data" / "applications")
        std::abort();
    const std::string entry = ReadFile(desktop);
    CheckEntry(entry);
    if (entry.find("\nPath=") != std::string::npos)
        WithPath.Hit();
    if (!run.store->DeleteItem(item.title).ok || fs::exists(desktop) || fs::exists(run.store->IconPath(item)))
        std::abort();
    Written.Hit();
    return 0;
}
