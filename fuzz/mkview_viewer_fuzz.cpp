// Fuzzes the preparing tool's test of the file it is given as the viewer: any
// bytes are a viewer or not, with a reason when not, and never a read past them.
#include "viewer_file.h"

#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string why = mkview::CheckViewerFile(std::span<const std::uint8_t>(data, size));
    static_cast<void>(why);
    return 0;
}
