// w16mkdisk's reading of a setup script.
#include "disk_script.h"

#include "installer/core/setup_script.h"

#include <cctype>

namespace mkdisk {

namespace {

std::vector<std::string>* Recording = nullptr;

int RecordCopy(const char* source, const char*)
{
    Recording->emplace_back(source);
    return 0;
}

} // namespace

std::vector<std::string> CopySources(std::FILE* script)
{
    std::vector<std::string> sources;
    Recording = &sources;
    SetupScriptEffects = ScriptEffects{};
    SetupScriptEffects.CopyExpandedFile = RecordCopy;
    RunSetupScriptFrom(script, w16::HWND{}, "c:\\destination", "c:\\windows");
    SetupScriptEffects = ScriptEffects{};
    Recording = nullptr;
    return sources;
}

std::vector<std::string> NamesOnDisk(const std::string& source, std::string& why)
{
    if (source.size() < 2 || source[1] != ':'
        || (std::tolower(static_cast<unsigned char>(source[0])) != 'a'
            && std::tolower(static_cast<unsigned char>(source[0])) != 'b')) {
        why = "is not on the disk (a: or b:)";
        return {};
    }
    std::vector<std::string> names;
    std::string current;
    bool last = false;
    for (std::size_t i = 2; !last; ++i) {
        last = i == source.size();
        if (!last && source[i] != '\\' && source[i] != '/') {
            current += source[i];
            continue;
        }
        // The layer stops ".." at the root; a disk maker says so instead, as a
        // script that climbs there most likely names another file than it means.
        if (current == "..") {
            if (names.empty()) {
                why = "names a file above the disk's root";
                return {};
            }
            names.pop_back();
        } else if (!current.empty() && current != ".") {
            names.push_back(current);
        }
        if (last && (current.empty() || current == "." || current == "..")) {
            why = "names no file";
            return {};
        }
        current.clear();
    }
    return names;
}

} // namespace mkdisk
