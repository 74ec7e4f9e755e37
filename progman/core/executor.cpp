// The executor: each parsed command becomes one call on the menu store.
#include "progman/core/executor.h"

#include "progman/core/progman_commands.h"

#include <algorithm>

namespace progman {

namespace {

// Arguments go by position: 0 is the command line, 1 the title, 2 the icon file, and so on to the
// minimize flag at 8. A number that cannot be had counts as 0.
ItemRequest ItemOf(const ProgmanCommand& command)
{
    ItemRequest request;
    request.commandLine = TextArgument(command, 0);
    // The title stays unset when the command has no second argument, and AddItem then makes one
    // from the program's name.
    if (command.args.size() > 1)
        request.title = command.args[1];
    request.iconFile = TextArgument(command, 2);
    request.iconIndex = static_cast<int>(NumberArgument(command, 3).value_or(0));
    // Arguments 4 and 5 place the icon in the group's window, which a menu has not.
    request.workDir = TextArgument(command, 6);
    request.hotKey = static_cast<int>(NumberArgument(command, 7).value_or(0));
    request.minimize = NumberArgument(command, 8).value_or(0) != 0;
    return request;
}

// The group a command changes, as the store names it; "" for none.
std::string ChangedGroup(const MenuStore& store, const ProgmanCommand& command)
{
    switch (command.verb) {
    case ProgmanVerb::CreateGroup:
    case ProgmanVerb::DeleteGroup: {
        const ProgmanGroup* group = store.FindGroup(TextArgument(command, 0));
        return group ? group->name : std::string();
    }
    case ProgmanVerb::AddItem:
    case ProgmanVerb::DeleteItem:
    case ProgmanVerb::ReplaceItem: return store.CurrentGroup() ? store.CurrentGroup()->name : std::string();
    default: return {};
    }
}

StoreResult Run(MenuStore& store, const ProgmanCommand& command, ExecuteResult& result)
{
    switch (command.verb) {
    case ProgmanVerb::CreateGroup:
        // The group file is the platform's .GRP file; the store keeps its own state instead.
        return store.CreateGroup(TextArgument(command, 0));
    case ProgmanVerb::DeleteGroup: return store.DeleteGroup(TextArgument(command, 0));
    case ProgmanVerb::ShowGroup: {
        int show = static_cast<int>(NumberArgument(command, 1).value_or(0));
        StoreResult shown = store.ShowGroup(TextArgument(command, 0), show);
        if (shown.ok) {
            // A successful ShowGroup has just made the group current, so CurrentGroup is not null
            // here. The name comes out in the store's spelling rather than the command's.
            result.showGroup = store.CurrentGroup()->name;
            result.showCommand = show;
        }
        return shown;
    }
    case ProgmanVerb::AddItem: return store.AddItem(ItemOf(command));
    case ProgmanVerb::DeleteItem: return store.DeleteItem(TextArgument(command, 0));
    case ProgmanVerb::ReplaceItem: return store.ReplaceItem(TextArgument(command, 0));
    case ProgmanVerb::ExitProgman:
        // Both flags are set before Save runs, so they stand even when it fails. Commands after
        // this one still run, since the exit is only requested.
        result.exitRequested = true;
        result.saveRequested = NumberArgument(command, 0).value_or(0) != 0;
        return result.saveRequested ? store.Save() : StoreResult{true, {}};
    case ProgmanVerb::Reload: return {false, "Reload is not supported"};
    }
    return {false, "unknown command"};
}

} // namespace

ExecuteResult ExecuteProgmanCommands(MenuStore& store, std::string_view commandString, StoreCursor* cursor)
{
    ExecuteResult result;
    ProgmanParse parsed = ParseProgmanCommands(commandString);
    if (!parsed.ok) {
        result.reason = parsed.error;
        return result;
    }
    if (cursor)
        store.ExchangeCursor(*cursor);
    const unsigned loads = store.Loads();
    store.BeginBatch();
    result.ok = true;
    auto noteChange = [&](std::string name) {
        if (name.empty())
            return;
        const std::vector<ProgmanGroup>& groups = store.Groups();
        const ProgmanGroup* group = store.FindGroup(name);
        result.firstChanged =
            std::min(result.firstChanged, group ? static_cast<std::size_t>(group - groups.data()) : groups.size());
        if (std::find(result.changedGroups.begin(), result.changedGroups.end(), name) == result.changedGroups.end())
            result.changedGroups.push_back(std::move(name));
    };
    for (const ProgmanCommand& command : parsed.commands) {
        noteChange(ChangedGroup(store, command));
        StoreResult done = Run(store, command, result);
        if (command.verb == ProgmanVerb::CreateGroup)
            noteChange(ChangedGroup(store, command));
        if (!done.ok) {
            result.ok = false;
            result.reason = std::string(VerbName(command.verb)) + ": " + done.reason;
            break;
        }
    }
    StoreResult committed = store.CommitBatch();
    if (!committed.ok || store.Loads() != loads)
        result.firstChanged = 0;
    if (result.ok && !committed.ok) {
        result.ok = false;
        result.reason = committed.reason;
    }
    if (cursor)
        store.ExchangeCursor(*cursor);
    return result;
}

} // namespace progman
