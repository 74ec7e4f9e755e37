// Fuzzes the reader of the preparing tool's sequence lists: any text gives
// lines with a picture each, or one error with the line it is on, never both
// and never a crash.
#include "record.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const mkview::SequenceList list = mkview::ParseSequenceList(text);
    if (!list.error.empty() && (!list.lines.empty() || list.errorLine == 0))
        std::abort();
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
