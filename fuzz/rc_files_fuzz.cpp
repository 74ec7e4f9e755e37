// Fuzzes the resource compiler's checks of the picture files a script names:
// the first byte chooses the reader ('I' an icon, anything else a bitmap), the
// rest is the file. A bitmap is taken as the file less its 14-byte file
// header, an icon whole, or the file is refused with a message.
#include "files.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

fuzzreach::Reach Bitmap("a bitmap taken");
fuzzreach::Reach Icon("an icon taken");
fuzzreach::Reach Refused("a picture file refused with a message");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fuzzreach::Input();
    const bool icon = data[0] == 'I';
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::ostringstream messages;
    w16rc::Diagnostics diagnostics(messages);
    const w16rc::Location where{"fuzz.rc", 3};
    const auto taken = icon ? w16rc::IconResource(bytes, where, "fuzz", diagnostics)
                            : w16rc::BitmapResource(bytes, where, "fuzz", diagnostics);
    if (!taken) {
        if (diagnostics.ErrorCount() == 0)
            std::abort();
        Refused.Hit();
        return 0;
    }
    if (diagnostics.ErrorCount() != 0)
        std::abort();
    if (icon) {
        if (taken->size() != bytes.size() || std::memcmp(taken->data(), bytes.data(), bytes.size()) != 0)
            std::abort();
        Icon.Hit();
    } else {
        if (bytes.size() < 14 || taken->size() != bytes.size() - 14
            || std::memcmp(taken->data(), bytes.data() + 14, taken->size()) != 0)
            std::abort();
        Bitmap.Hit();
    }
    return 0;
}
