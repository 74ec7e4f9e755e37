// The Program Manager command language that installers send over DDE:
// "[CreateGroup(Keldowan)][AddItem(c:\keldowan\keldowan.exe,"Keldowan Almanac")]".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace progman {

// An execute string longer than this, or an argument longer than the next, is
// refused whole: no installer needs more, and the limits bound what one
// conversation can make us write.
inline constexpr std::size_t kMaxCommandString = 8192;
inline constexpr std::size_t kMaxArgument = 1024;

enum class ProgmanVerb {
    CreateGroup, // name [, group file]
    DeleteGroup, // name
    ShowGroup,   // name, show command 1..8
    AddItem,     // command line [, title [, icon file [, icon index [, x, y [, work dir [, hot key [, minimize]]]]]]]
    DeleteItem,  // title
    ReplaceItem, // title
    ExitProgman, // save state
    Reload,      // [name]
};

struct ProgmanCommand {
    ProgmanVerb verb = ProgmanVerb::Reload;
    // The arguments as given, unquoted. A missing optional argument is beyond
    // the end; one given empty ("a,,b") is an empty string.
    std::vector<std::string> args;

    bool operator==(const ProgmanCommand&) const = default;
};

struct ProgmanParse {
    bool ok = false;
    std::vector<ProgmanCommand> commands; // all of them when ok, none otherwise
    std::string error;                    // a short English reason when not ok
};

// Parses a whole execute string. Any malformed part refuses all of it, so that
// a caller runs either every command or none.
ProgmanParse ParseProgmanCommands(std::string_view text);

// The command's name as Program Manager spells it.
std::string_view VerbName(ProgmanVerb verb);

// The argument at `index` as a number: nullopt when it is absent or given
// empty. The parser has already refused a non-number where one is due.
std::optional<long> NumberArgument(const ProgmanCommand& command, std::size_t index);
// The argument at `index`, or "" when absent.
const std::string& TextArgument(const ProgmanCommand& command, std::size_t index);

// The commands written back in the language, quoting only where needed, so
// that parsing the result gives the same commands and is never longer than a
// string that parsed to them.
std::string FormatProgmanCommands(const std::vector<ProgmanCommand>& commands);

} // namespace progman
