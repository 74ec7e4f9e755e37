// Fuzzes the reader of the preparing tool's sequence lists: any text gives
// lines with a picture each, or one error, never both and never a crash.
#include "record.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    const std::vector<mkview::SequenceLine> lines =
        mkview::ParseSequenceList(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!error.empty() && !lines.empty())
        std::abort();
    for (const mkview::SequenceLine& line : lines)
        if (line.picture.empty())
            std::abort();
    return 0;
}
