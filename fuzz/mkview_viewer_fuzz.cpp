// Fuzzes the preparing tool's test of the file it is given as the viewer: any
// bytes are a viewer or not, with a reason when not, and never a read past them.
#include "reach.h"
#include "viewer_file.h"

#include <cstdint>
#include <span>
#include <string>

namespace {

fuzzreach::Reach Accepted("a file taken for the viewer");
fuzzreach::Reach Refused("a file refused with its reason");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    const std::string why = mkview::CheckViewerFile(std::span<const std::uint8_t>(data, size));
    if (why.empty())
        Accepted.Hit();
    else
        Refused.Hit();
    return 0;
}
