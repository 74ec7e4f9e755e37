// Fuzzes the reader of the preparing tool's sequence lists: any text gives
// lines with a picture each, or one error with the line it is on, never both
// and never a crash.
#include "reach.h"
#include "record.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

fuzzreach::Reach Listed("a list read with pictures");
fuzzreach::Reach Refused("a list refused with its line");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const mkview::SequenceList list = mkview::ParseSequenceList(text);
    if (!list.error.empty() && (!list.lines.empty() || list.errorLine == 0))
        std::abort();
    if (!list.error.empty())
        Refused.Hit();
    else if (!list.lines.empty())
        Listed.Hit();
    std::size_t previous = 0;
    for (const mkview::SequenceLine& line : list.lines) {
        if (line.picture.empty() || line.line <= previous)
            std::abort();
        previous = line.line;
        // Any name gives a copy's name that the record can hold.
        if (!mkview::ToWindowsText(mkview::SequenceCopyName(line.picture)))
            std::abort();
    }
    return 0;
}
