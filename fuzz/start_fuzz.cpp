// Fuzzes what a program reads of its start (kernel/started_program.h): any text
// in W16_SHOW or W16_READY_FD is a plain decimal within its bound, or refused.
#include "kernel/started_program.h"
#include "reach.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

fuzzreach::Reach Number("a number read");
fuzzreach::Reach Refused("text refused");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int max : {9, INT_MAX}) {
        std::optional<int> value = w16::ParseStartNumber(text, max);
        if (!value) {
            Refused.Hit();
            continue;
        }
        Number.Hit();
        if (*value < 0 || *value > max || text.empty()
            || text.find_first_not_of("0123456789") != std::string_view::npos)
            std::abort();
    }
    return 0;
}
