// Fuzzes the resource compiler's script reader: any bytes, taken as a .rc
// script beside a dialog file, a symbol header (in a search folder), a bitmap,
// an icon and a data file, compile to resources of the four kinds, each with a
// number or a name, or are refused with a message; and every file the script
// made the compiler read lies in the script's folder or the search folder.
//
// An input that holds '/' is passed over: its file names could reach any host
// file (a FIFO, /dev/zero), which is the build's to choose, not a fuzzer's.
#include "reach.h"
#include "script.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fuzzreach::Reach Compiled("a script compiled");
fuzzreach::Reach Several("a script of two resources or more compiled");
fuzzreach::Reach Refused("a script refused with a message");

const fs::path& Folder()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "rc-script-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        fs::copy(RC_SCRIPT_FIXTURES, pattern, fs::copy_options::recursive);
        std::atexit([] {
            std::error_code error;
            fs::remove_all(Folder(), error);
        });
        return fs::path(pattern);
    }();
    return folder;
}

bool Inside(const fs::path& path, const fs::path& folder)
{
    const fs::path relative = path.lexically_normal().lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.find('/') != std::string_view::npos)
        return 0;
    fuzzreach::Input();
    const fs::path script = Folder() / "fuzz.rc";
    std::ofstream(script, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));

    std::ostringstream messages;
    w16rc::Diagnostics diagnostics(messages);
    std::vector<fs::path> inputs;
    const auto compiled = w16rc::CompileScript(script, diagnostics, inputs, {Folder() / "inc"});
    for (const fs::path& input : inputs) {
        if (!Inside(input, Folder()))
            std::abort();
    }
    if (!compiled) {
        if (diagnostics.ErrorCount() == 0)
            std::abort();
        Refused.Hit();
        return 0;
    }
    if (diagnostics.ErrorCount() != 0)
        std::abort();
    for (const w16rc::CompiledResource& resource : *compiled) {
        if ((resource.type != 2 && resource.type != 5 && resource.type != 10 && resource.type != 14)
            || resource.id.has_value() == !resource.name.empty() || (resource.id && *resource.id == 0))
            std::abort();
    }
    Compiled.Hit();
    if (compiled->size() >= 2)
        Several.Hit();
    return 0;
}
