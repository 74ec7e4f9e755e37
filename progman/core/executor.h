// Runs an installer's execute string against the menu store.
#pragma once

#include "progman/core/menu_store.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace progman {

struct ExecuteResult {
    bool ok = false;                      // every command succeeded; false too when malformed, and then nothing changed
    bool exitRequested = false;           // ExitProgman was run
    bool saveRequested = false;           // ... with its save flag set
    std::optional<std::string> showGroup; // the last group ShowGroup named
    int showCommand = 0;                  // its show command
    std::string reason;                   // short English, for the log, when not ok
    // The groups the commands made, removed or changed the items of, by their
    // names as the store has them (a removed one's as it had it), so that a
    // caller redoes only what they show.
    std::vector<std::string> changedGroups;
    // Where the first of them stood in the list when it was changed: the groups
    // before it are as they were, in the same places. The list's end when none
    // changed; 0 when the store was read anew or put back as it was.
    std::size_t firstChanged = static_cast<std::size_t>(-1);
};

// Parses the whole string first; then runs the commands in order, stopping at
// the first that fails, as Program Manager does, as one batch on the store
// (what ran before a failure stays). With a cursor, the commands go where that
// conversation's earlier ones left it, and it is moved on; without, the store's own.
ExecuteResult ExecuteProgmanCommands(MenuStore& store, std::string_view commandString, StoreCursor* cursor = nullptr);

} // namespace progman
