// Program Manager's groups and items kept as freedesktop menu folders and
// desktop entries, with a state file that remembers exactly what was written.
//
// Per group, with P the prefix and G the group's slug:
//   $XDG_DATA_HOME/desktop-directories/P-G.directory      the folder's name and icon
//   $XDG_CONFIG_HOME/menus/applications-merged/P-G.menu    a folder under Applications
//                                                           holding Category X-P-G
// Per item, with I the item's slug:
//   $XDG_DATA_HOME/applications/P-G-I.desktop              the entry, in Category X-P-G
//   $XDG_DATA_HOME/P/icons/P-G-I.png                       its icon
//   $XDG_CONFIG_HOME/autostart/P-G-I.desktop               the same entry, started at
//                                                           login, for the group "StartUp"
// and $XDG_DATA_HOME/P/groups.ini, the state.
//
// Items join their folder by category rather than by file name, so that adding
// an item never rewrites the group's menu file.
#pragma once

#include "kernel/icon.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace progman {

struct MenuRoots {
    std::filesystem::path dataHome;   // $XDG_DATA_HOME, else ~/.local/share
    std::filesystem::path configHome; // $XDG_CONFIG_HOME, else ~/.config
};
// The roots from the environment; a relative XDG value is ignored, as the
// base-directory rules say.
MenuRoots DefaultMenuRoots();

// The picture of icon `index` in the file at `hostPath`, or nullopt when
// there is none; the store then draws a plain application icon.
using IconLoader = std::function<std::optional<w16::IconImage>(const std::string& hostPath, int index)>;

struct MenuStoreOptions {
    MenuRoots roots;
    std::string prefix = "w16-progman"; // ASCII letters, digits and '-' only
    IconLoader loadIcon;
};

struct ProgmanItem {
    std::string title;       // as the installer gave it (Windows-1252)
    std::string commandLine; // the Windows-style command line
    std::string iconFile;    // program path, "" for the program's own icon
    int iconIndex = 0;
    std::string workDir; // program path, "" when not given
    int hotKey = 0;
    bool minimize = false;
    std::string slug;
    std::string desktopFile; // file names inside their folders, as written
    std::string iconPng;
    std::string autostartFile; // only in the group "StartUp"
};

struct ProgmanGroup {
    std::string name;
    int showCommand = 1; // SW_SHOWNORMAL
    std::string slug;
    std::string directoryFile;
    std::string menuFile;
    std::vector<ProgmanItem> items;
};

// What AddItem takes: the arguments of the command, the absent ones as their defaults.
struct ItemRequest {
    std::string commandLine;
    std::optional<std::string> title; // absent: the program's name
    std::string iconFile;
    int iconIndex = 0;
    std::string workDir;
    int hotKey = 0;
    bool minimize = false;
};

struct StoreResult {
    bool ok = false;
    std::string reason; // short English, for the log, when not ok
};

// Where one conversation's commands go: the group it created or showed last,
// and the place a ReplaceItem left for the next AddItem. Each installer talking
// to us at once has its own, so that their items never cross.
struct StoreCursor {
    std::string current; // the group's name, "" for none
    std::optional<std::size_t> replaceAt;
};

class MenuStore {
public:
    explicit MenuStore(MenuStoreOptions options);

    // Reads the state file; a missing one is an empty store. Malformed lines,
    // and records that would name files outside the store's folders, are skipped.
    void Load();
    // Writes the state file in one step (temporary file, flush, rename).
    StoreResult Save() const;
    // Removes what a store that was ended half-way left behind: files of ours
    // that the state does not name (written, then the end came before the
    // state was) and our temporaries; without a state file, only the
    // temporaries. Only for the one program that owns the store, at its start.
    void RemoveLeftovers();

    // The commands between these are one transaction: the files are written as
    // the commands run, the state once at the end (one flush for all), and the
    // files the commands did away with are removed only once the new state no
    // longer names them. A state that cannot be written undoes the lot: the
    // files just written go, and the store is as it was. A command outside a
    // batch is a batch of its own. Another process on the same store waits
    // for the batch to end, and the state it wrote in between is read first.
    void BeginBatch();
    StoreResult CommitBatch();

    // The cursor the commands use from now on; the store's own one is given
    // back by the exchange (see StoreCursor).
    void ExchangeCursor(StoreCursor& cursor);

    // Case-blind, as the platform compares names. Each change that writes or
    // removes files saves the state at once, so that it always lists them.
    StoreResult CreateGroup(const std::string& name);
    StoreResult DeleteGroup(const std::string& name);
    StoreResult ShowGroup(const std::string& name, int showCommand);
    // Into the current group. An item of the same title is replaced in place.
    StoreResult AddItem(const ItemRequest& request);
    StoreResult DeleteItem(const std::string& title);
    // Deletes the item; the next AddItem into its group takes its place.
    StoreResult ReplaceItem(const std::string& title);

    // The item's picture: icon `iconIndex` of its icon file, else the first icon
    // of its program, else a plain application icon.
    w16::IconImage ItemIcon(const ProgmanItem& item) const;

    const std::vector<ProgmanGroup>& Groups() const { return groups_; }
    // Counts the times the state was read (at Load, and when a batch found it
    // changed by another process), so that a caller knows to redo all it shows.
    unsigned Loads() const { return loads_; }
    const ProgmanGroup* FindGroup(std::string_view name) const;
    const ProgmanGroup* CurrentGroup() const;

    std::filesystem::path StatePath() const;
    std::filesystem::path DesktopFilePath(const ProgmanItem& item) const;
    std::filesystem::path IconPath(const ProgmanItem& item) const;
    std::filesystem::path DirectoryFilePath(const ProgmanGroup& group) const;
    std::filesystem::path MenuFilePath(const ProgmanGroup& group) const;
    std::filesystem::path AutostartFilePath(const ProgmanItem& item) const;
    // The folders the store made itself (by their names in StoreState::madeFolders),
    // which it removes again once nothing is left in them.
    const std::vector<std::string>& MadeFolders() const { return made_; }

private:
    ProgmanGroup* Find(std::string_view name);
    std::string UniqueGroupSlug(const std::string& name) const;
    std::string UniqueItemSlug(const ProgmanGroup& group, const std::string& title) const;
    bool FileFree(const std::filesystem::path& path) const;
    void RemoveItemFiles(const ProgmanItem& item);
    // A file of the store that goes once the batch is saved.
    void Discard(const std::filesystem::path& path);
    bool WriteStoreFile(const std::filesystem::path& path, std::string_view bytes);
    StoreResult Changed();
    void ReloadIfChangedElsewhere();
    // Takes the current group's item of that title away with its files; where it stood.
    std::optional<std::size_t> RemoveItem(const std::string& title);
    StoreResult WriteItem(const ProgmanGroup& group, ProgmanItem& item);
    std::filesystem::path FolderPath(std::string_view madeName) const;
    void RemoveEmptyMadeFolders();

    MenuStoreOptions options_;
    std::vector<ProgmanGroup> groups_;
    StoreCursor cursor_;
    std::vector<std::string> made_;
    unsigned loads_ = 0;

    // The open batch (see BeginBatch).
    int batchDepth_ = 0;
    int lockFd_ = -1;
    bool dirty_ = false;
    // The state as last read or written: what a batch that cannot be saved returns to.
    mutable std::string savedText_;
    // Each group's part of that text, by slug, until the group changes.
    mutable std::map<std::string, std::string> sections_;
    std::string currentBefore_;
    std::vector<std::filesystem::path> written_;
    std::vector<std::filesystem::path> discarded_;
    std::vector<std::filesystem::path> unflushed_; // new files the batch flushes before its state
    // The state file as we last read or wrote it, to see another process's writes.
    struct FileStamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t seconds = 0, nanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };
    std::optional<FileStamp> StateStamp() const;
    mutable std::optional<FileStamp> stamp_;
};

// The text of a state file, and its reading back; both public for the tests
// and the fuzz target. Reading never fails: what it cannot use, it skips.
struct StoreState {
    std::vector<ProgmanGroup> groups;
    std::string current;
    // The store's folders it made itself, by name ("applications", "menus", ...).
    std::vector<std::string> madeFolders;
};
std::string FormatStoreState(const StoreState& state);
StoreState ParseStoreState(std::string_view text, std::string_view prefix);

// A file-name part made from a name: ASCII lower-case letters, digits, '-'
// and '_' only, never empty, never starting with '.', at most 40 bytes.
std::string SlugOf(std::string_view name);

// Whether a group's items also start at login: the group "StartUp", in any case.
bool IsStartUpGroup(std::string_view name);

// An Exec value for the words (the program first) as the Desktop Entry rules
// want it: each word quoted with '"', '`', '$' and '\' escaped, '%' doubled,
// then the whole escaped as a string value. nullopt when a word holds a
// control character, which no escape can carry.
std::optional<std::string> ExecValue(const std::vector<std::string>& words);

// The host words an item's Windows command line runs as: the program mapped to
// a host path (without ".exe" or ".com" when only that exists), the arguments
// as the C run-time splits them, all in UTF-8.
std::optional<std::vector<std::string>> HostCommand(const std::string& commandLine);

} // namespace progman
