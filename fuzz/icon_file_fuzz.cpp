// Fuzzes the reader of icons in files: any bytes, taken as an .ico file or a
// program file with its icon section and appended block, must be read without
// a crash or a read outside them, and any picture that comes out must be whole.
#include "kernel/icon.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

fuzzreach::Reach Extracted("an icon drawn from the file");
fuzzreach::Reach Refused("a file with no icon at that place");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    const std::span<const w16::BYTE> file(data, size);
    // The first icon and the second, which in a program with an appended block lies in the section.
    for (int index : {0, 1}) {
        const std::optional<w16::IconImage> image = w16::ExtractIconImageFromBytes(file, index, 32);
        if (image
            && (image->width <= 0 || image->height <= 0
                || image->argb.size()
                    != static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height)))
            std::abort();
        if (image)
            Extracted.Hit();
        else
            Refused.Hit();
    }
    return 0;
}
