// The menu store and the executor on a temporary XDG home: entries that the
// freedesktop validator accepts, groups that leave nothing behind, hostile
// names that stay inside the folders and inert in Exec, and the state file.
#include "progman/core/menu_store.h"

#include "kernel/codepage.h"
#include "kernel/files.h"
#include "kernel/icon.h"
#include "progman/core/executor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sys/wait.h>

using namespace progman;
namespace fs = std::filesystem;

namespace {

// Validation is an extra: where this program is missing, Validate returns nothing and the callers
// skip that check.
const char* const kValidator = "/usr/bin/desktop-file-validate";

// A file that cannot be opened reads as empty text; EntryKeys then reports it, as it finds no
// header.
std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::string_view text)
{
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is in the file when
    // the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

// Every regular file under `root`, relative to it.
std::set<std::string> Listing(const fs::path& root)
{
    // A sorted set, so listings from before and after can be compared directly. Folders are left
    // out: an empty folder that stays behind does not count as a trace.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

// The keys of a desktop entry's one group, each line checked to be a key or
// the group's header, so that no value can have made a line of its own.
std::map<std::string, std::string> EntryKeys(const std::string& text)
{
    std::map<std::string, std::string> keys;
    std::size_t at = 0;
    int headers = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        // A last line without a newline is taken whole, and moving to the end of the text stops
        // the loop.
        at = end == std::string::npos ? text.size() : end + 1;
        if (line == "[Desktop Entry]") {
            ++headers;
            continue;
        }
        // The first '=' divides key from value, so a value may hold more of them. A line with
        // none, a blank one included, is reported as a failure.
        std::size_t equals = line.find('=');
        EXPECT_NE(equals, std::string::npos) << line;
        if (equals == std::string::npos)
            continue;
        // A key that is already in the map makes emplace return false, which catches a repeated
        // key instead of hiding it.
        EXPECT_TRUE(keys.emplace(line.substr(0, equals), line.substr(equals + 1)).second) << "twice: " << line;
    }
    EXPECT_EQ(headers, 1);
    return keys;
}

// An Exec value read back as a launcher reads it: the string escapes first,
// then the quoting, then "%%"; any other field code fails the read.
std::optional<std::vector<std::string>> ReadExec(const std::string& value)
{
    // First pass: undoes the string escapes of a desktop entry. A backslash at the very end or
    // before a letter outside the list makes the value unreadable. Four backslashes in the file
    // become two here, and one after the quoting is undone below.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            unescaped += value[i];
            continue;
        }
        if (++i == value.size())
            return std::nullopt;
        switch (value[i]) {
        case 's': unescaped += ' '; break;
        case 'n': unescaped += '\n'; break;
        case 't': unescaped += '\t'; break;
        case 'r': unescaped += '\r'; break;
        case '\\': unescaped += '\\'; break;
        default: return std::nullopt;
        }
    }
    // Second pass: splits at spaces. A word that opens with a quote runs to the closing one and
    // may hold spaces; a quote that is not closed fails the read.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < unescaped.size()) {
        if (unescaped[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        if (unescaped[i] == '"') {
            for (++i;; ++i) {
                if (i == unescaped.size())
                    return std::nullopt;
                char c = unescaped[i];
                if (c == '"')
                    break;
                if (c == '\\') {
                    if (++i == unescaped.size())
                        return std::nullopt;
                    c = unescaped[i];
                    // Inside quotes a backslash may stand before these four characters and no
                    // others.
                    if (c != '"' && c != '`' && c != '$' && c != '\\')
                        return std::nullopt;
                } else if (c == '`' || c == '$') {
                    return std::nullopt; // must be escaped inside quotes
                }
                word += c;
            }
            ++i;
        } else {
            for (; i < unescaped.size() && unescaped[i] != ' '; ++i) {
                if (std::string_view("\t\n\"'\\><~|&;$*?#()`").find(unescaped[i]) != std::string_view::npos)
                    return std::nullopt; // reserved: only quoted
                word += unescaped[i];
            }
        }
        // Third pass, on each finished word: "100%%" becomes "100%". A single percent sign, or one
        // before another character such as "%f", fails, because a launcher would put something
        // else in its place.
        std::string plain;
        for (std::size_t k = 0; k < word.size(); ++k) {
            if (word[k] == '%') {
                if (k + 1 == word.size() || word[k + 1] != '%')
                    return std::nullopt;
                ++k;
            }
            plain += word[k];
        }
        // Added even when empty, so a quoted empty word counts as an argument.
        words.push_back(plain);
    }
    return words;
}

// desktop-file-validate's verdict, with what it said; an empty optional when
// it is not installed.
std::optional<std::pair<bool, std::string>> Validate(const fs::path& file)
{
    if (!fs::exists(kValidator))
        return std::nullopt;
    // The path reaches the shell between single quotes, so it must not contain one. Standard error
    // joins the output so that a failed test can show the complaint.
    std::string command = std::string(kValidator) + " '" + file.string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    int status = pclose(pipe);
    // A validator that was killed or could not be run counts as a failed verdict, not as an absent
    // one.
    return std::make_pair(WIFEXITED(status) && WEXITSTATUS(status) == 0, output);
}

ItemRequest Item(const std::string& commandLine, const std::string& title)
{
    ItemRequest request;
    request.commandLine = commandLine;
    request.title = title;
    return request;
}

class MenuStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in the string itself, so it needs writable characters, and
        // root may be taken from the string only after the call.
        std::string pattern = (fs::path(::testing::TempDir()) / "progman-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        drive = root / "drive-c";
        fs::create_directories(drive / "keldowan");
        // Our programs carry no extension; the installer names them with one.
        WriteFile(drive / "keldowan" / "keldowan", "#!/bin/sh\n");
        fs::permissions(drive / "keldowan" / "keldowan", fs::perms::owner_all);
        setenv("W16_DRIVE_C", drive.c_str(), 1);
        // The drive table must be reset once the variable has changed, or C: could still point
        // where it did before. TearDown does the same after removing the variable.
        w16::ResetDriveTable();
        // Both roots lie under the temporary folder, so one listing of it shows everything the
        // store writes.
        options.roots = {root / "data", root / "config"};
    }

    void TearDown() override
    {
        unsetenv("W16_DRIVE_C");
        w16::ResetDriveTable();
        std::error_code error;
        // The form with an error code does not throw, so a failed clean-up cannot break the test
        // run.
        fs::remove_all(root, error);
    }

    fs::path Applications() const { return root / "data" / "applications"; }
    fs::path Directories() const { return root / "data" / "desktop-directories"; }
    fs::path Merged() const { return root / "config" / "menus" / "applications-merged"; }
    fs::path Icons() const { return root / "data" / "w16-progman" / "icons"; }

    // Each of the item's files sits directly in its own folder, and the entry
    // holds only the keys the store writes.
    void ExpectSoundItem(const MenuStore& store, const ProgmanItem& item, const std::vector<std::string>& words)
    {
        fs::path desktop = store.DesktopFilePath(item);
        EXPECT_EQ(desktop.parent_path(), Applications());
        EXPECT_EQ(store.IconPath(item).parent_path(), Icons());
        ASSERT_TRUE(fs::is_regular_file(desktop)) << desktop;
        ASSERT_TRUE(fs::is_regular_file(store.IconPath(item)));
        std::map<std::string, std::string> keys = EntryKeys(ReadFile(desktop));
        for (const auto& [key, value] : keys) {
            // A key outside this set would mean that a title or command line had managed to add a
            // line to the entry.
            static const std::set<std::string> known{"Type", "Name", "Exec", "Icon", "Path", "Categories"};
            EXPECT_TRUE(known.count(key)) << key;
        }
        // Looking up a missing key yields an empty string, so an absent entry shows up as an
        // ordinary mismatch.
        EXPECT_EQ(keys["Type"], "Application");
        EXPECT_EQ(keys["Icon"], store.IconPath(item).string());
        std::optional<std::vector<std::string>> exec = ReadExec(keys["Exec"]);
        // An ASSERT leaves just this helper; the calling test carries on with its next line.
        ASSERT_TRUE(exec) << keys["Exec"];
        EXPECT_EQ(*exec, words) << keys["Exec"];
        if (auto verdict = Validate(desktop)) {
            EXPECT_TRUE(verdict->first) << verdict->second;
        }
    }

    fs::path root;
    fs::path drive;
    // A test may change these before it builds its store, as the icon test does with loadIcon.
    MenuStoreOptions options;
};

TEST_F(MenuStoreTest, AGroupOfTwoItemsIsValidAndGoesWithoutATrace)
{
    // The user's own files beside ours, and one folder already there.
    WriteFile(Applications() / "mine.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=true\n");
    WriteFile(Directories() / "w16-progman-keldowan-notes.txt", "mine");
    MenuStore store(options);
    // Taken after the user's own files are in place. One of them begins like the store's own
    // names, so a deletion that went by prefix would show up as a difference.
    std::set<std::string> before = Listing(root);

    ExecuteResult result = ExecuteProgmanCommands(store, R"([DeleteGroup(Keldowan)])");
    EXPECT_FALSE(result.ok); // not there yet
    result = ExecuteProgmanCommands(store,
        R"([CreateGroup(Keldowan)][AddItem(c:\keldowan\keldowan.exe,"Keldowan Almanac",c:\keldowan\keldowan.exe,0)])"
        R"([AddItem(c:\keldowan\readme.exe c:\keldowan\read me.txt,Read Me,,,,,c:\keldowan)][ShowGroup(Keldowan,1)])");
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(result.showGroup, "Keldowan");
    EXPECT_EQ(result.showCommand, 1);

    // Groups are found without regard to case. The pointer leads into the store's own list and
    // must not be used once the group is deleted.
    const ProgmanGroup* group = store.FindGroup("KELDOWAN");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->items.size(), 2u);
    std::string home = drive.string();
    // The command says keldowan.exe, but the drive holds a file without the extension, and that
    // existing file is what the entry runs.
    ExpectSoundItem(store, group->items[0], {home + "/keldowan/keldowan"});
    // No such program: the exact mapping stays; the arguments split as the C run-time splits them.
    ExpectSoundItem(store, group->items[1], {home + "/keldowan/readme.exe", "c:\\keldowan\\read", "me.txt"});
    // The seventh field of AddItem is the working folder. It is mapped to a host path here, while
    // paths among the arguments stay as typed.
    EXPECT_EQ(EntryKeys(ReadFile(store.DesktopFilePath(group->items[1])))["Path"], home + "/keldowan");
    EXPECT_EQ(EntryKeys(ReadFile(store.DesktopFilePath(group->items[0])))["Name"], "Keldowan Almanac");

    fs::path directory = store.DirectoryFilePath(*group);
    EXPECT_EQ(directory.parent_path(), Directories());
    std::map<std::string, std::string> folder = EntryKeys(ReadFile(directory));
    EXPECT_EQ(folder["Type"], "Directory");
    EXPECT_EQ(folder["Name"], "Keldowan");
    if (auto verdict = Validate(directory)) {
        EXPECT_TRUE(verdict->first) << verdict->second;
    }
    std::string menu = ReadFile(store.MenuFilePath(*group));
    EXPECT_EQ(store.MenuFilePath(*group).parent_path(), Merged());
    EXPECT_NE(menu.find("<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\""), std::string::npos);
    EXPECT_NE(menu.find("<Directory>" + group->directoryFile + "</Directory>"), std::string::npos);
    // The menu file finds its items by category: the one written in each entry must be the one the
    // menu includes. The entry holds a list closed by ';', the menu a bare name.
    std::string category = EntryKeys(ReadFile(store.DesktopFilePath(group->items[0])))["Categories"];
    ASSERT_FALSE(category.empty());
    category.pop_back(); // the list's closing ';'
    EXPECT_NE(menu.find("<Category>" + category + "</Category>"), std::string::npos) << menu;

    result = ExecuteProgmanCommands(store, "[DeleteGroup(keldowan)][ExitProgman(0)]");
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_TRUE(result.exitRequested);
    EXPECT_FALSE(result.saveRequested);
    std::set<std::string> after = Listing(root);
    // The state file is the one thing allowed to remain after the group is deleted.
    after.erase(fs::relative(store.StatePath(), root).string());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(store.Groups().empty());
}

struct HostileCase {
    const char* name; // group name and item title
    const char* commandLine;
    std::vector<std::string> words; // what runs, below the drive's root for the first; none: refused
    const char* shown = nullptr;    // where it matters, the Name a menu reads back for the group and the item
};

// A string value read back as a desktop entry's reader reads it: the blanks after
// '=' go, then the escapes are undone.
std::string ReadEntryString(const std::string& value)
{
    std::string out;
    std::size_t i = value.find_first_not_of(' ');
    for (; i != std::string::npos && i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        default: out += value[i]; break;
        }
    }
    return out;
}

const HostileCase kHostile[] = {
    {"../x", R"(c:\bin\prog.exe ../x)", {"/bin/prog.exe", "../x"}},
    {"a/b", R"(c:\bin\prog.exe a/b)", {"/bin/prog.exe", "a/b"}},
    {"..", R"(c:\..\..\etc\prog)", {"/etc/prog"}}, // ".." stops at the drive's root
    {".hidden", R"(c:\bin\prog .hidden)", {"/bin/prog", ".hidden"}},
    {"say \"hi\"", R"(c:\bin\prog.exe "say \"hi\"" 'single')", {"/bin/prog.exe", "say \"hi\"", "'single'"}},
    {"line\nbreak\r\tand\x01more", R"(c:\bin\prog.exe x)", {"/bin/prog.exe", "x"}},
    {"%f %u %%", R"(c:\bin\prog.exe %f %U %% %)", {"/bin/prog.exe", "%f", "%U", "%%", "%"}},
    {"$HOME", R"(c:\bin\prog.exe $HOME ${HOME} $(id))", {"/bin/prog.exe", "$HOME", "${HOME}", "$(id)"}},
    {"`id`", R"(c:\bin\prog.exe `id` \`id\`)", {"/bin/prog.exe", "`id`", "\\`id\\`"}},
    {"a; rm -rf ~", R"(c:\bin\prog.exe ; rm -rf ~ | cat > x & y)",
        {"/bin/prog.exe", ";", "rm", "-rf", "~", "|", "cat", ">", "x", "&", "y"}},
    {"back\\slash\\\\", R"(c:\bin\prog.exe a\\b c:\ "d\ e\")", {"/bin/prog.exe", "a\\\\b", "c:\\", "d\\ e\""}},
    {"[Desktop Entry]\nExec=evil", R"("c:\my progs\prog.exe" "x
Exec=evil")",
        {}},
    {"a=b", R"(c:\a=b\prog.exe a=b)", {}},
    {"Ünïcödé ©", "c:\\bin\\prog.exe \xE9t\xE9", {"/bin/prog.exe", "\xC3\xA9t\xC3\xA9"}},
    // A reader drops the blanks after '=', so a leading one is written as an escape.
    {" leading blank", R"(c:\bin\prog.exe x)", {"/bin/prog.exe", "x"}, " leading blank"},
};

TEST_F(MenuStoreTest, HostileNamesStayInsideTheFoldersAndInertInExec)
{
    std::string longName(300, 'x');
    longName += "/../../..";
    MenuStore store(options);
    std::set<std::string> files;
    for (const HostileCase& c : kHostile) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(store.CreateGroup(c.name).ok);
        const ProgmanGroup* group = store.CurrentGroup();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(store.DirectoryFilePath(*group).parent_path(), Directories());
        EXPECT_EQ(store.MenuFilePath(*group).parent_path(), Merged());
        StoreResult added = store.AddItem(Item(c.commandLine, c.name));
        if (c.words.empty()) {
            // A control character in a command line, or '=' in its program, is refused, never written.
            EXPECT_FALSE(added.ok);
            continue;
        }
        ASSERT_TRUE(added.ok) << added.reason;
        std::vector<std::string> words = c.words;
        words[0] = drive.string() + words[0];
        ExpectSoundItem(store, group->items.back(), words);
        std::string name = EntryKeys(ReadFile(store.DesktopFilePath(group->items.back())))["Name"];
        EXPECT_EQ(name.find_first_of("\n\r\t\x01"), std::string::npos);
        if (c.shown) {
            EXPECT_EQ(ReadEntryString(name), c.shown);
            EXPECT_EQ(ReadEntryString(EntryKeys(ReadFile(store.DirectoryFilePath(*group)))["Name"]), c.shown);
        }
        if (auto verdict = Validate(store.DirectoryFilePath(*group))) {
            EXPECT_TRUE(verdict->first) << verdict->second;
        }
    }
    ASSERT_TRUE(store.CreateGroup(longName).ok);
    ASSERT_TRUE(store.AddItem(Item(R"(c:\bin\prog.exe)", longName)).ok);
    EXPECT_LE(store.DesktopFilePath(store.CurrentGroup()->items[0]).filename().string().size(), 255u);
    // Nothing was written outside the four folders and the state.
    for (const std::string& file : Listing(root)) {
        fs::path path = root / file;
        fs::path parent = path.parent_path();
        EXPECT_TRUE(parent == Applications() || parent == Directories() || parent == Merged() || parent == Icons()
            || path == store.StatePath() || parent.string().rfind(drive.string(), 0) == 0)
            << file;
    }
}

// Host paths come in as they stand; an entry carries them only when they are
// UTF-8 that every reader of the entry takes, else its program's path is the
// bytes read as the code page's letters and its working folder is left out.
TEST_F(MenuStoreTest, EntriesCarryOnlyWellFormedUtf8)
{
    struct Case {
        const char* bytes;
        bool kept;
    };
    const Case cases[] = {
        {"\xC3\xA9t\xC3\xA9", true},
        {"\xF0\x9F\x8E\xB2", true},
        {"\xF5\x80\x80\x80", false}, // no character opens with F5-F7
        {"\xF7\xBF\xBF\xBF", false},
        {"\xF4\x90\x80\x80", false}, // past the last plane
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xE0\x80\xAF", false},     // overlong
        {"\xF0\x80\x80\xAF", false},
        {"\xC1\xBF", false},
    };
    MenuStore store(options);
    ASSERT_TRUE(store.CreateGroup("Paths").ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        const std::string folder = (root / "host" / c.bytes).string();
        fs::create_directories(folder);
        ItemRequest request = Item(folder + "/prog", "Prog");
        request.workDir = folder;
        ASSERT_TRUE(store.AddItem(request).ok);
        const ProgmanItem& item = store.CurrentGroup()->items.back();
        const std::string text = ReadFile(store.DesktopFilePath(item));
        EXPECT_TRUE(w16::IsValidUtf8(text)) << text;
        std::map<std::string, std::string> keys = EntryKeys(text);
        std::optional<std::vector<std::string>> exec = ReadExec(keys["Exec"]);
        ASSERT_TRUE(exec) << keys["Exec"];
        const std::string program = c.kept ? folder + "/prog" : w16::AnsiToUtf8(folder + "/prog");
        EXPECT_EQ(*exec, std::vector<std::string>{program});
        EXPECT_EQ(keys.count("Path"), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(ReadEntryString(keys["Path"]), folder);
        }
        if (auto verdict = Validate(store.DesktopFilePath(item))) {
            EXPECT_TRUE(verdict->first) << verdict->second;
        }
    }
}

TEST_F(MenuStoreTest, NamesThatMeetInASlugKeepTheirOwnFiles)
{
    MenuStore store(options);
    // Both group names come down to a_b, and the titles x/y, x_y and x?y all to x_y, so file names
    // built from slugs alone would collide.
    ASSERT_TRUE(ExecuteProgmanCommands(store, "[CreateGroup(A/B)][AddItem(c:\\p,x/y)][AddItem(c:\\p,x_y)]").ok);
    ASSERT_TRUE(ExecuteProgmanCommands(store, "[CreateGroup(A_B)][AddItem(c:\\p,x/y)][AddItem(c:\\p,\"x?y\")]").ok);
    std::set<fs::path> seen;
    for (const ProgmanGroup& group : store.Groups()) {
        EXPECT_TRUE(seen.insert(store.DirectoryFilePath(group)).second);
        EXPECT_TRUE(seen.insert(store.MenuFilePath(group)).second);
        for (const ProgmanItem& item : group.items) {
            EXPECT_TRUE(seen.insert(store.DesktopFilePath(item)).second) << item.desktopFile;
            EXPECT_TRUE(seen.insert(store.IconPath(item)).second);
        }
    }
    // Two groups with a directory and a menu file each make 4; four items with an entry and an
    // icon each make 8; together 12 different paths.
    EXPECT_EQ(seen.size(), 12u);
    ASSERT_TRUE(store.DeleteGroup("A/B").ok);
    const ProgmanGroup* other = store.FindGroup("A_B");
    ASSERT_NE(other, nullptr);
    // Deleting A/B must leave the files of its near namesake in place.
    EXPECT_TRUE(fs::exists(store.DirectoryFilePath(*other)));
    for (const ProgmanItem& item : other->items)
        EXPECT_TRUE(fs::exists(store.DesktopFilePath(item))) << item.desktopFile;
}

struct ExecuteCase {
    const char* commands;
    bool ok;
    const char* reason; // part of the reason when not ok
};

TEST_F(MenuStoreTest, ExecutorFollowsProgramManager)
{
    // The rows run in order on one store and build on each other. G gets One, Two, Three;
    // replacing Two makes it One, Deux, Three. Creating H makes H current, and ShowGroup(G,2)
    // turns back to G, so DeleteItem(One) works on G and leaves Deux and Three.
    const ExecuteCase cases[] = {
        {"[AddItem(c:\\p)]", false, "no current group"},
        {"[DeleteGroup(none)]", false, "no such group"},
        {"[ShowGroup(none,1)]", false, "no such group"},
        {"[DeleteItem(x)]", false, "no current group"},
        {"[Reload]", false, "not supported"},
        {"[CreateGroup(G)][AddItem(c:\\p,One)][AddItem(c:\\p,Two)][AddItem(c:\\p,Three)]", true, ""},
        // Creating it again keeps it, and its items.
        {"[CreateGroup(g)]", true, ""},
        {"[DeleteItem(none)]", false, "no such item"},
        {"[ReplaceItem(two)][AddItem(c:\\q,Deux)]", true, ""},
        // Malformed: nothing runs, not even the good command before.
        {"[DeleteGroup(G)][Oops]", false, "unknown command"},
        {"[CreateGroup(H)][ShowGroup(G,2)][DeleteItem(One)]", true, ""},
    };
    MenuStore store(options);
    for (const ExecuteCase& c : cases) {
        ExecuteResult result = ExecuteProgmanCommands(store, c.commands);
        EXPECT_EQ(result.ok, c.ok) << c.commands << ": " << result.reason;
        if (!c.ok) {
            EXPECT_NE(result.reason.find(c.reason), std::string::npos) << c.commands << ": " << result.reason;
        }
    }
    // G and H: creating "g" added no third group, and the malformed line did not delete G.
    ASSERT_EQ(store.Groups().size(), 2u);
    const ProgmanGroup* g = store.FindGroup("G");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->showCommand, 2);
    ASSERT_EQ(g->items.size(), 2u);
    EXPECT_EQ(g->items[0].title, "Deux"); // in the place of the item it replaced
    EXPECT_EQ(g->items[1].title, "Three");
    EXPECT_EQ(store.CurrentGroup(), g);

    ExecuteResult exit = ExecuteProgmanCommands(store, "[ExitProgman(1)]");
    // The argument 1 asks for saving on exit; the 0 used in the first test does not.
    EXPECT_TRUE(exit.ok && exit.exitRequested && exit.saveRequested);
}

TEST_F(MenuStoreTest, StateComesBackAfterARestart)
{
    {
        // The inner block destroys the first store before the second is built, so what comes back
        // can only have come from disk.
        MenuStore store(options);
        ASSERT_TRUE(ExecuteProgmanCommands(store,
            "[CreateGroup(\"Tools, old \"\"and\"\" "
            "new\")][AddItem(c:\\keldowan\\keldowan.exe,Almanac,c:\\k.ico,2,10,20,"
            "c:\\keldowan,65,1)][CreateGroup(Games)][AddItem(c:\\p,\"back\\slash\")][ShowGroup(Games,7)]")
                        .ok);
        ASSERT_TRUE(store.Save().ok);
    }
    MenuStore again(options);
    again.Load();
    ASSERT_EQ(again.Groups().size(), 2u);
    const ProgmanGroup& tools = again.Groups()[0];
    // Within quotes a comma does not end the field, and a doubled quote stands for one.
    EXPECT_EQ(tools.name, "Tools, old \"and\" new");
    ASSERT_EQ(tools.items.size(), 1u);
    const ProgmanItem item = tools.items[0]; // a copy: it outlives its group below
    EXPECT_EQ(item.title, "Almanac");
    EXPECT_EQ(item.commandLine, "c:\\keldowan\\keldowan.exe");
    EXPECT_EQ(item.iconFile, "c:\\k.ico");
    EXPECT_EQ(item.iconIndex, 2);
    EXPECT_EQ(item.workDir, "c:\\keldowan");
    // The last three fields were the working folder, the hot key 65 and the minimise flag 1. The
    // 10 and 20 before them are not checked here.
    EXPECT_EQ(item.hotKey, 65);
    EXPECT_TRUE(item.minimize);
    EXPECT_TRUE(fs::exists(again.DesktopFilePath(item)));
    EXPECT_EQ(again.Groups()[1].showCommand, 7);
    EXPECT_EQ(again.Groups()[1].items[0].title, "back\\slash");
    ASSERT_NE(again.CurrentGroup(), nullptr);
    // The current group is part of the saved state: Games was the last one created and shown.
    EXPECT_EQ(again.CurrentGroup()->name, "Games");
    // The reloaded store removes what the first one wrote.
    ASSERT_TRUE(again.DeleteGroup("Tools, old \"and\" new").ok);
    EXPECT_FALSE(fs::exists(again.DesktopFilePath(item)));
}

TEST_F(MenuStoreTest, AStateFileCannotNameFilesElsewhere)
{
    WriteFile(root / "data" / "precious", "keep");
    WriteFile(Applications() / "other.desktop", "keep");
    // An item before any group is dropped. Bad names a path outside its folder, a file without the
    // store's prefix, an icon with the prefix but with slashes, and a menu name ending in an
    // escaped zero byte. Its second item and the group "bad" repeat earlier names in another case,
    // and a slug with a slash loses its group. Bad and Fine remain.
    WriteFile(root / "data" / "w16-progman" / "groups.ini",
        "current=Bad\n[item]\ntitle=orphan\n"
        "[group]\nname=Bad\nslug=bad\ndirectory=../precious\nmenu=w16-progman-bad.menu\\x00\n"
        "[item]\ntitle=x\nslug=x\ndesktop=other.desktop\nicon=w16-progman-../../../precious.png\n"
        "[item]\ntitle=X\nslug=y\ndesktop=w16-progman-bad-y.desktop\n"
        "[group]\nname=bad\nslug=other\n"
        "[group]\nname=Slugless\nslug=../up\n"
        "garbage line\n[group]\nname=Fine\nslug=fine\nshow=99\n");
    MenuStore store(options);
    store.Load();
    ASSERT_EQ(store.Groups().size(), 2u);
    const ProgmanGroup& bad = store.Groups()[0];
    // A name that fails the check is loaded as empty while its group or item is kept.
    EXPECT_EQ(bad.directoryFile, "");
    EXPECT_EQ(bad.menuFile, "");
    ASSERT_EQ(bad.items.size(), 1u); // the second "x" is the same title
    EXPECT_EQ(bad.items[0].desktopFile, "");
    EXPECT_EQ(bad.items[0].iconPng, "");
    // 99 is not taken as a show command; the group falls back to 1.
    EXPECT_EQ(store.Groups()[1].showCommand, 1);
    // Deletion is where a planted name would do harm: the store removes the files its state names,
    // and both files must survive it.
    ASSERT_TRUE(store.DeleteGroup("Bad").ok);
    EXPECT_EQ(ReadFile(root / "data" / "precious"), "keep");
    EXPECT_EQ(ReadFile(Applications() / "other.desktop"), "keep");
}

TEST(StoreState, FormatsAndParsesBack)
{
    StoreState state;
    ProgmanGroup group;
    // A newline, a control character, '=' and text that looks like a section header: each could be
    // misread in a line-based file unless it is escaped.
    group.name = "a\\b\nc\x7f=[group]";
    group.slug = "a_b";
    group.showCommand = 3;
    group.directoryFile = "p-a_b.directory";
    group.menuFile = "p-a_b.menu";
    ProgmanItem item;
    item.title = "[item]\r\nx=y";
    // Ends in the typed characters \x41, which must not come back as the letter A, so backslashes
    // need escaping of their own.
    item.commandLine = "c:\\x.exe \"q\" \\x41";
    item.slug = "t";
    item.iconIndex = -4;
    item.desktopFile = "p-a_b-t.desktop";
    item.iconPng = "p-a_b-t.png";
    group.items.push_back(item);
    state.groups.push_back(group);
    state.current = group.name;
    // "p" is the prefix that the file names above begin with; names without the expected prefix
    // are emptied on reading, as the test before shows.
    StoreState back = ParseStoreState(FormatStoreState(state), "p");
    ASSERT_EQ(back.groups.size(), 1u);
    EXPECT_EQ(back.current, group.name);
    const ProgmanGroup& g = back.groups[0];
    EXPECT_EQ(g.name, group.name);
    EXPECT_EQ(g.showCommand, 3);
    EXPECT_EQ(g.directoryFile, group.directoryFile);
    EXPECT_EQ(g.menuFile, group.menuFile);
    ASSERT_EQ(g.items.size(), 1u);
    EXPECT_EQ(g.items[0].title, item.title);
    EXPECT_EQ(g.items[0].commandLine, item.commandLine);
    EXPECT_EQ(g.items[0].iconIndex, -4);
    EXPECT_EQ(g.items[0].desktopFile, item.desktopFile);
    EXPECT_EQ(g.items[0].iconPng, item.iconPng);
}

// A file as the store writes it: every key in its place. Older files of this
// layout must read and write again to the byte.
TEST(StoreState, TheWrittenLayoutReadsAndWritesAgainToTheByte)
{
    const std::string file =
        "; progman's groups and items, and the files written for each\n"
        "current=Games\n"
        "\n[group]\n"
        "name=Games\n"
        "show=8\n"
        "slug=games\n"
        "directory=p-games.directory\n"
        "menu=p-games.menu\n"
        "[item]\n"
        "title=Solitaire\n"
        "command=sol.exe /x\n"
        "iconfile=c:\\\\sol.ico\n"
        "iconindex=-99999\n"
        "workdir=c:\\\\games\n"
        "hotkey=65535\n"
        "minimize=1\n"
        "slug=solitaire\n"
        "desktop=p-games-solitaire.desktop\n"
        "icon=p-games-solitaire.png\n";
    const StoreState state = ParseStoreState(file, "p");
    ASSERT_EQ(state.groups.size(), 1u);
    ASSERT_EQ(state.groups[0].items.size(), 1u);
    const ProgmanItem& item = state.groups[0].items[0];
    EXPECT_EQ(state.groups[0].showCommand, 8);
    EXPECT_EQ(item.iconFile, "c:\\sol.ico");
    EXPECT_EQ(item.iconIndex, -99999);
    EXPECT_EQ(item.workDir, "c:\\games");
    EXPECT_EQ(item.hotKey, 65535);
    EXPECT_TRUE(item.minimize);
    EXPECT_EQ(FormatStoreState(state), file);
}

TEST(StoreState, ANumberOutsideItsRangeReadsAsItsDefault)
{
    struct Case {
        const char* line;
        int show, iconIndex, hotKey;
        bool minimize;
    };
    const Case cases[] = {
        {"show=0", 1, 0, 0, false},
        {"show=9", 1, 0, 0, false},
        {"show=2x", 1, 0, 0, false},
        {"iconindex=100000", 1, 0, 0, false},
        {"iconindex=-7", 1, -7, 0, false},
        {"hotkey=65536", 1, 0, 0, false},
        {"hotkey=-1", 1, 0, 0, false},
        {"minimize=yes", 1, 0, 0, false},
        {"future=1", 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A group's key is read only in its group, an item's only in its item.
        const bool groupKey = std::string_view(c.line).starts_with("show=");
        const std::string file = std::string("[group]\nname=G\nslug=g\n") + (groupKey ? c.line : "")
            + "\n[item]\ntitle=T\nslug=t\n" + (groupKey ? "" : c.line) + "\n";
        const StoreState state = ParseStoreState(file, "p");
        ASSERT_EQ(state.groups.size(), 1u) << c.line;
        ASSERT_EQ(state.groups[0].items.size(), 1u) << c.line;
        const ProgmanItem& item = state.groups[0].items[0];
        EXPECT_EQ(state.groups[0].showCommand, c.show) << c.line;
        EXPECT_EQ(item.iconIndex, c.iconIndex) << c.line;
        EXPECT_EQ(item.hotKey, c.hotKey) << c.line;
        EXPECT_EQ(item.minimize, c.minimize) << c.line;
    }
}

// Reads four bytes as a big-endian number: the width is at 16 and the height at 20 in a PNG. The
// bytes 0, 0, 0, 32 give 32. A file that is too short gives 0, which equals none of the sizes
// expected below.
std::uint32_t PngSide(const fs::path& png, std::size_t at)
{
    std::string bytes = ReadFile(png);
    if (bytes.size() < at + 4)
        return 0;
    // Goes through unsigned char first, or a byte of 128 and above could widen to a negative value
    // and spoil the other bits.
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

TEST_F(MenuStoreTest, IconsComeFromTheLoaderOrAreDrawn)
{
    std::vector<std::pair<std::string, int>> asked;
    options.loadIcon = [&](const std::string& hostPath, int index) -> std::optional<w16::IconImage> {
        // Noted before the answer, so requests the loader turns down are in the list too.
        asked.emplace_back(hostPath, index);
        if (hostPath.find("keldowan") == std::string::npos)
            return std::nullopt;
        std::string ico = ReadFile(PROGMAN_ICON_FIXTURE);
        return w16::DecodeIcon(ico.data(), ico.size(), 48);
    };
    MenuStore store(options);
    ASSERT_TRUE(ExecuteProgmanCommands(store,
        "[CreateGroup(G)][AddItem(c:\\keldowan\\keldowan.exe,A)][AddItem(c:\\p.exe,B,c:\\keldowan\\keldowan.exe,3)]"
        "[AddItem(c:\\p.exe,C)]")
                    .ok);
    std::string home = drive.string();
    // Without an icon file the program itself is asked, at index 0; B names its own file and index
    // 3. C's program is not known to the loader, so its icon has to be drawn.
    std::vector<std::pair<std::string, int>> expected{{home + "/keldowan/keldowan", 0},
        {home + "/keldowan/keldowan", 3}, {home + "/p.exe", 0}};
    EXPECT_EQ(asked, expected);
    std::string ico = ReadFile(PROGMAN_ICON_FIXTURE);
    // Decoded the same way as in the loader, so the expected size follows the fixture and is not
    // fixed in the test.
    std::optional<w16::IconImage> picture = w16::DecodeIcon(ico.data(), ico.size(), 48);
    ASSERT_TRUE(picture);
    const ProgmanGroup& g = store.Groups()[0];
    EXPECT_EQ(PngSide(store.IconPath(g.items[0]), 16), static_cast<std::uint32_t>(picture->width));
    EXPECT_EQ(PngSide(store.IconPath(g.items[0]), 20), static_cast<std::uint32_t>(picture->height));
    // The drawn window is 32 pixels square.
    EXPECT_EQ(PngSide(store.IconPath(g.items[2]), 16), 32u);
    EXPECT_EQ(ReadFile(store.IconPath(g.items[0])).substr(1, 3), "PNG");
}

TEST(ExecValue, QuotesEveryWordAndRefusesControls)
{
    // A percent sign is doubled against field codes. The lone backslash is doubled for the quoting
    // and again for the entry's string escapes, making four; ReadExec undoes both steps in
    // reverse.
    EXPECT_EQ(ExecValue({"/bin/a b", "100%", "\\"}), R"("/bin/a b" "100%%" "\\\\")");
    // One word with a control character refuses the whole value, not just that word.
    EXPECT_EQ(ExecValue({"x", "a\nb"}), std::nullopt);
}

TEST(SlugOf, StaysAPlainFileName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Keldowan", "keldowan"},
        {"../x", "___x"},
        {".", "_"},
        {"", "unnamed"},
        {"A-b_C 9", "a-b_c_9"},
        {"\xE9t\xE9", "_t_"},
    };
    for (const auto& [name, slug] : cases)
        EXPECT_EQ(SlugOf(name), slug) << name;
    // Slugs are cut to 40 characters, which leaves room for the prefix, a second slug and the
    // extension within a file name.
    EXPECT_EQ(SlugOf(std::string(100, 'a')).size(), 40u);
}

} // namespace

namespace {

TEST(DefaultMenuRoots, FollowTheEnvironmentOrTheHome)
{
    // A null pointer means the variable is not set, an empty string that it is set to nothing;
    // both must lead to the folders under the home.
    struct Case {
        const char* data;
        const char* config;
        const char* wantData;
        const char* wantConfig;
    };
    const Case cases[] = {
        {"/x/data", "/x/config", "/x/data", "/x/config"},
        {nullptr, nullptr, "/home/u/.local/share", "/home/u/.config"},
        {"", "", "/home/u/.local/share", "/home/u/.config"},
        // A relative value is not a base directory at all.
        {"rel/data", "rel", "/home/u/.local/share", "/home/u/.config"},
    };
    // Copied into a string before HOME is changed, because the pointer from getenv may not survive
    // the setenv below.
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/u", 1);
    for (const Case& c : cases) {
        c.data ? setenv("XDG_DATA_HOME", c.data, 1) : unsetenv("XDG_DATA_HOME");
        c.config ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
        MenuRoots roots = DefaultMenuRoots();
        EXPECT_EQ(roots.dataHome, c.wantData);
        EXPECT_EQ(roots.configHome, c.wantConfig);
    }
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace

// The names of the files in a folder, sorted; none when it does not exist.
static std::vector<std::string> FileNames(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(MenuStoreTest, AStateThatCannotBeWrittenUndoesTheWholeExecute)
{
    MenuStore store(options);
    ASSERT_TRUE(ExecuteProgmanCommands(store, "[CreateGroup(Keldowan)][AddItem(c:\\keldowan\\keldowan.exe,Old)]").ok);
    std::vector<std::string> entries = FileNames(Applications());
    std::vector<std::string> icons = FileNames(Icons());
    std::string state = ReadFile(store.StatePath());
    // A full disk, as far as the state goes: its new copy cannot take the old one's place.
    fs::rename(store.StatePath(), root / "state-aside");
    fs::create_directories(store.StatePath() / "in-the-way");

    ExecuteResult result = ExecuteProgmanCommands(store,
        "[AddItem(c:\\keldowan\\keldowan.exe,New)][CreateGroup(Other)][AddItem(c:\\keldowan\\keldowan.exe,Two)]"
        "[ShowGroup(Keldowan,1)][DeleteItem(Old)]");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(FileNames(Applications()), entries) << "no entry stays that the state does not name, none went";
    EXPECT_EQ(FileNames(Icons()), icons);
    EXPECT_TRUE(FileNames(Directories()).size() == 1 && FileNames(Merged()).size() == 1);
    ASSERT_EQ(store.Groups().size(), 1u);
    ASSERT_EQ(store.Groups()[0].items.size(), 1u);
    EXPECT_EQ(store.Groups()[0].items[0].title, "Old");

    fs::remove_all(store.StatePath());
    fs::rename(root / "state-aside", store.StatePath());
    EXPECT_EQ(ReadFile(store.StatePath()), state);
    EXPECT_TRUE(ExecuteProgmanCommands(store, "[AddItem(c:\\keldowan\\keldowan.exe,New)]").ok)
        << "the store goes on where it was";
}

TEST_F(MenuStoreTest, AGroupMadeAgainInOneExecuteKeepsItsFileNames)
{
    MenuStore store(options);
    const char* install = "[DeleteGroup(Keldowan)][CreateGroup(Keldowan)][AddItem(c:\\keldowan\\keldowan.exe,Almanac)]";
    ASSERT_TRUE(ExecuteProgmanCommands(store, "[CreateGroup(Keldowan)]").ok);
    ASSERT_TRUE(ExecuteProgmanCommands(store, install).ok);
    std::vector<std::string> entries = FileNames(Applications());
    std::vector<std::string> folders = FileNames(Directories());
    ASSERT_TRUE(ExecuteProgmanCommands(store, install).ok);
    EXPECT_EQ(FileNames(Applications()), entries);
    EXPECT_EQ(FileNames(Directories()), folders);
    EXPECT_EQ(entries, std::vector<std::string>{"w16-progman-keldowan-almanac.desktop"});
}

TEST_F(MenuStoreTest, WhatAStoreEndedHalfWayLeftIsRemovedAtTheStart)
{
    {
        MenuStore store(options);
        ASSERT_TRUE(
            ExecuteProgmanCommands(store, "[CreateGroup(Keldowan)][AddItem(c:\\keldowan\\keldowan.exe,Kept)]").ok);
    }
    struct Leftover {
        fs::path path;
        bool removed;
    };
    const std::vector<Leftover> files{
        {Applications() / "w16-progman-keldowan-lost.desktop", true},
        {Icons() / "w16-progman-keldowan-lost.png", true},
        {Directories() / "w16-progman-gone.directory", true},
        {Merged() / "w16-progman-gone.menu", true},
        {Applications() / ".w16-progman-keldowan-kept.desktop.a1B2c3", true},
        {root / "data" / "w16-progman" / ".groups.ini.Zz9Yy8", true},
        {Applications() / "someone-elses.desktop", false},
        {Applications() / ".someone-elses.desktop.a1B2c3", false},
        {Merged() / "w16-progman-notes.txt", false},
    };
    for (const Leftover& file : files)
        WriteFile(file.path, "x");
    MenuStore store(options);
    store.Load();
    store.RemoveLeftovers();
    for (const Leftover& file : files)
        EXPECT_EQ(!fs::exists(file.path), file.removed) << file.path;
    ASSERT_EQ(store.Groups().size(), 1u);
    ExpectSoundItem(store, store.Groups()[0].items.at(0), {(drive / "keldowan" / "keldowan").string()});
    EXPECT_TRUE(fs::exists(store.DirectoryFilePath(store.Groups()[0])));
    EXPECT_TRUE(fs::exists(store.MenuFilePath(store.Groups()[0])));
    EXPECT_TRUE(fs::exists(store.StatePath()));

    // Without a state nothing says which entries are ours to keep: they stay.
    fs::remove(store.StatePath());
    WriteFile(files[0].path, "x");
    WriteFile(files[4].path, "x");
    MenuStore bare(options);
    bare.Load();
    bare.RemoveLeftovers();
    EXPECT_TRUE(fs::exists(files[0].path));
    EXPECT_FALSE(fs::exists(files[4].path)) << "a temporary goes all the same";
    EXPECT_TRUE(fs::exists(store.DesktopFilePath(store.Groups()[0].items.at(0))));
}

// The group "StartUp", in any case, also starts its items at login: each has an
// autostart entry as valid as its menu entry, named in the state, and gone with
// the item or the group; no other group writes one.
TEST_F(MenuStoreTest, TheStartUpGroupsItemsStartAtLogin)
{
    const fs::path autostart = root / "config" / "autostart";
    WriteFile(autostart / "mine.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=true\n");
    struct Case {
        const char* group;
        bool startsAtLogin;
    } cases[] = {{"StartUp", true}, {"startup", true}, {"STARTUP", true}, {"Start Up", false}, {"StartUp2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        {
            MenuStore store(options);
            store.Load();
            ASSERT_TRUE(ExecuteProgmanCommands(store,
                std::string("[CreateGroup(") + c.group
                    + ")][AddItem(c:\\keldowan\\keldowan.exe,Almanac)]"
                      "[AddItem(c:\\keldowan\\keldowan.exe /NOTIMEOUT,Quiet)]")
                            .ok);
        }
        MenuStore store(options);
        store.Load();
        const ProgmanGroup* group = store.FindGroup(c.group);
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->items.size(), 2u);
        std::vector<fs::path> entries;
        for (const ProgmanItem& item : group->items) {
            EXPECT_EQ(item.autostartFile.empty(), !c.startsAtLogin);
            if (item.autostartFile.empty())
                continue;
            fs::path entry = store.AutostartFilePath(item);
            EXPECT_EQ(entry.parent_path(), autostart);
            std::map<std::string, std::string> keys = EntryKeys(ReadFile(entry));
            std::map<std::string, std::string> menu = EntryKeys(ReadFile(store.DesktopFilePath(item)));
            EXPECT_EQ(keys["Exec"], menu["Exec"]);
            EXPECT_EQ(keys["Name"], menu["Name"]);
            EXPECT_EQ(keys.count("Categories"), 0u);
            if (auto verdict = Validate(entry)) {
                EXPECT_TRUE(verdict->first) << verdict->second;
            }
            entries.push_back(entry);
        }
        EXPECT_EQ(FileNames(autostart).size(), 1 + entries.size());
        if (c.startsAtLogin) {
            ASSERT_EQ(entries.size(), 2u);
            ASSERT_TRUE(
                ExecuteProgmanCommands(store, std::string("[ShowGroup(") + c.group + ",1)][DeleteItem(Almanac)]").ok);
            EXPECT_FALSE(fs::exists(entries[0]));
            EXPECT_TRUE(fs::exists(entries[1]));
            // A replaced item's place takes the new one, which starts at login as the old one did.
            ASSERT_TRUE(ExecuteProgmanCommands(store, "[ReplaceItem(Quiet)]").ok);
            EXPECT_FALSE(fs::exists(entries[1]));
            ASSERT_TRUE(ExecuteProgmanCommands(store, "[AddItem(c:\\keldowan\\keldowan.exe,Again)]").ok);
            EXPECT_EQ(FileNames(autostart).size(), 2u);
        }
        ASSERT_TRUE(store.DeleteGroup(c.group).ok);
        EXPECT_EQ(FileNames(autostart), std::vector<std::string>{"mine.desktop"});
    }
    EXPECT_EQ(ReadFile(autostart / "mine.desktop"), "[Desktop Entry]\nType=Application\nName=Mine\nExec=true\n");
}

// The folders a store made go again once what it wrote into them has gone; a
// folder that was there before, or that holds anyone else's file, stays.
TEST_F(MenuStoreTest, TheFoldersTheStoreMadeGoOnceEmpty)
{
    WriteFile(Applications() / "mine.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=true\n");
    fs::create_directories(Icons());
    MenuStore store(options);
    ASSERT_TRUE(ExecuteProgmanCommands(store,
        "[CreateGroup(StartUp)][AddItem(c:\\keldowan\\keldowan.exe,Almanac)]"
        "[CreateGroup(Other)][AddItem(c:\\keldowan\\keldowan.exe,Almanac)]")
                    .ok);
    const std::vector<std::string> made{"applications-merged", "menus", "autostart", "desktop-directories"};
    std::vector<std::string> recorded = store.MadeFolders();
    std::sort(recorded.begin(), recorded.end());
    std::vector<std::string> expected = made;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(recorded, expected);
    {
        MenuStore again(options);
        again.Load();
        EXPECT_EQ(again.MadeFolders().size(), made.size()) << "the state keeps them";
    }
    ASSERT_TRUE(store.DeleteGroup("StartUp").ok);
    EXPECT_FALSE(fs::exists(root / "config" / "autostart"));
    EXPECT_TRUE(fs::exists(Merged())) << "the other group's menu is still in it";
    // Someone else's file in one of ours keeps it.
    WriteFile(Directories() / "theirs.directory", "[Desktop Entry]\nType=Directory\nName=Theirs\n");
    ASSERT_TRUE(store.DeleteGroup("Other").ok);
    EXPECT_FALSE(fs::exists(Merged()));
    EXPECT_FALSE(fs::exists(root / "config" / "menus"));
    EXPECT_TRUE(fs::exists(Directories() / "theirs.directory"));
    EXPECT_TRUE(fs::exists(Applications() / "mine.desktop"));
    EXPECT_TRUE(fs::is_directory(Icons())) << "it was there before";
    EXPECT_EQ(store.MadeFolders(), std::vector<std::string>{"desktop-directories"});
    fs::remove(Directories() / "theirs.directory");
    ASSERT_TRUE(ExecuteProgmanCommands(store, "[CreateGroup(Third)][DeleteGroup(Third)]").ok);
    EXPECT_FALSE(fs::exists(Directories()));
    EXPECT_TRUE(store.MadeFolders().empty());
    MenuStore again(options);
    again.Load();
    EXPECT_TRUE(again.MadeFolders().empty());
}

// A state can name only the store's own folders as made, each once.
TEST(StoreState, MadeFoldersAreOnlyTheStoresOwn)
{
    const StoreState state = ParseStoreState(
        "current=\nmade=menus\nmade=..\nmade=/etc\nmade=menus\nmade=autostart\nmade=applications/..\n", "p");
    EXPECT_EQ(state.madeFolders, (std::vector<std::string>{"menus", "autostart"}));
    EXPECT_EQ(ParseStoreState(FormatStoreState(state), "p").madeFolders, state.madeFolders);
}

// A long list's state is swapped with the file it replaces, which is written
// over at the next save: each save leaves a whole state that another store
// reads back, a copy linked to an earlier state keeps what it held, and a list
// emptied again leaves nothing beside its state.
TEST_F(MenuStoreTest, ALongListsStateIsWholeAfterEverySaveAndALinkedCopyKeepsItsOwn)
{
    MenuStore store(options);
    std::string many;
    for (int g = 0; g < 60; ++g)
        many += "[CreateGroup(Group " + std::to_string(g) + ")][AddItem(c:\\keldowan\\keldowan.exe,Almanac)]";
    ASSERT_TRUE(ExecuteProgmanCommands(store, many).ok);
    ASSERT_GT(fs::file_size(store.StatePath()), 16384u) << "long enough to be swapped";
    const std::string linked = ReadFile(store.StatePath());
    fs::create_hard_link(store.StatePath(), root / "linked-copy");
    for (int g = 60; g < 64; ++g) {
        ExecuteResult added = ExecuteProgmanCommands(store,
            "[CreateGroup(Group " + std::to_string(g) + ")][AddItem(c:\\keldowan\\keldowan.exe,Almanac)]");
        ASSERT_TRUE(added.ok) << added.reason;
        MenuStore reader(options);
        reader.Load();
        ASSERT_EQ(reader.Groups().size(), static_cast<std::size_t>(g + 1));
        EXPECT_EQ(reader.Groups().back().name, "Group " + std::to_string(g));
        EXPECT_EQ(ReadFile(store.StatePath()),
            FormatStoreState({store.Groups(), "Group " + std::to_string(g), store.MadeFolders()}));
    }
    EXPECT_EQ(ReadFile(root / "linked-copy"), linked);
    fs::remove(root / "linked-copy");

    std::string none;
    for (int g = 0; g < 64; ++g)
        none += "[DeleteGroup(Group " + std::to_string(g) + ")]";
    ASSERT_TRUE(ExecuteProgmanCommands(store, none).ok);
    std::set<std::string> left = Listing(root);
    left.erase(fs::relative(store.StatePath(), root).string());
    EXPECT_EQ(left, (std::set<std::string>{"drive-c/keldowan/keldowan"}));
}

// Where an execute's changes begin in the list: the groups before it are
// untouched and need no painting again.
TEST_F(MenuStoreTest, AnExecuteSaysWhereItsChangesBegin)
{
    const std::size_t none = static_cast<std::size_t>(-1);
    const struct {
        const char* commands;
        std::size_t first;
    } cases[] = {
        {"[CreateGroup(D)]", 3},
        {"[CreateGroup(C)][AddItem(c:\\keldowan\\keldowan.exe,Almanac)]", 2},
        {"[CreateGroup(c)][CreateGroup(B)]", 1},
        {"[DeleteGroup(A)]", 0},
        {"[ShowGroup(B,1)]", none},
        {"[CreateGroup(D)][DeleteGroup(B)]", 1},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        MenuStore store(options);
        ASSERT_TRUE(ExecuteProgmanCommands(store, "[CreateGroup(A)][CreateGroup(B)][CreateGroup(C)]").ok);
        ExecuteResult result = ExecuteProgmanCommands(store, c.commands);
        ASSERT_TRUE(result.ok) << c.commands << ": " << result.reason;
        EXPECT_EQ(result.firstChanged, c.first) << c.commands;
    }
}

// A dock puts a program's windows under its entry by their class: a program on
// the layer names it after its file, and only such a program's entry says so.
TEST_F(MenuStoreTest, AnEntryNamesTheWindowClassOfAProgramOnTheLayer)
{
    fs::create_directories(drive / "tools");
    fs::copy_file(LAYER_PROGRAM_PATH, drive / "tools" / "tool");
    fs::permissions(drive / "tools" / "tool", fs::perms::owner_all);
    {
        MenuStore store(options);
        store.Load();
        ASSERT_TRUE(ExecuteProgmanCommands(store,
            "[CreateGroup(Tools)][AddItem(c:\\tools\\tool.exe,Tool)][AddItem(c:\\keldowan\\keldowan.exe,Script)]")
                        .ok);
    }
    MenuStore store(options);
    store.Load();
    const ProgmanGroup* group = store.FindGroup("Tools");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->items.size(), 2u);
    const fs::path tool = store.DesktopFilePath(group->items[0]);
    std::map<std::string, std::string> keys = EntryKeys(ReadFile(tool));
    EXPECT_EQ(keys["StartupWMClass"], "Tool");
    if (auto verdict = Validate(tool)) {
        EXPECT_TRUE(verdict->first) << verdict->second;
    }
    EXPECT_EQ(EntryKeys(ReadFile(store.DesktopFilePath(group->items[1]))).count("StartupWMClass"), 0u)
        << "a program not on the layer names its windows' class itself";
}
