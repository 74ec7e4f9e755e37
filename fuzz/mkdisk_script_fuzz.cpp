// Fuzzes w16mkdisk's reading of a setup script: any bytes run through the
// installer's interpreter with the copies recorded, and every source recorded
// either names a file below the disk's root, as plain names with no separator
// and no "." or "..", or is refused with its reason.
#include "disk_script.h"
#include "reach.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

fuzzreach::Reach OnDisk("a copy's source placed on the disk");
fuzzreach::Reach Refused("a copy's source refused");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fuzzreach::Input();
    std::FILE* script = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!script)
        return 0;
    const std::vector<std::string> sources = mkdisk::CopySources(script);
    std::fclose(script);
    for (const std::string& source : sources) {
        std::string why;
        const std::vector<std::string> names = mkdisk::NamesOnDisk(source, why);
        if (names.empty()) {
            if (why.empty())
                std::abort();
            Refused.Hit();
            continue;
        }
        if (!why.empty())
            std::abort();
        for (const std::string& name : names) {
            if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/") != std::string::npos)
                std::abort();
        }
        OnDisk.Hit();
    }
    return 0;
}
