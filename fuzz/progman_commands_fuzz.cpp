// Fuzzes progman's command parser: any execute string must parse or be refused
// without a crash, and what parses must write back to a string that parses to
// the same commands and takes no more room.
#include "progman/core/progman_commands.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

fuzzreach::Reach Parsed("commands parsed and formatted back");
fuzzreach::Reach Refused("a command string refused");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    progman::ProgmanParse parsed = progman::ParseProgmanCommands(text);
    if (!parsed.ok) {
        if (!parsed.commands.empty() || parsed.error.empty())
            std::abort();
        Refused.Hit();
        return 0;
    }
    if (!parsed.commands.empty())
        Parsed.Hit();
    for (const progman::ProgmanCommand& command : parsed.commands) {
        for (std::size_t i = 0; i <= command.args.size(); ++i) {
            progman::NumberArgument(command, i);
            if (progman::TextArgument(command, i).size() > progman::kMaxArgument)
                std::abort();
        }
    }
    std::string again = progman::FormatProgmanCommands(parsed.commands);
    if (again.size() > text.size())
        std::abort();
    progman::ProgmanParse reparsed = progman::ParseProgmanCommands(again);
    if (!reparsed.ok || reparsed.commands != parsed.commands)
        std::abort();
    return 0;
}
