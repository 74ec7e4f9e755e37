// The setup script's interpreter: scripts in a temporary directory, their effects recorded.
#include "installer/core/setup_script.h"

#include "kernel/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace w16;

namespace {

const HWND MainBox{0x0101};
// Stored in the signed 16-bit StepStatus, 0x8202 becomes -32254, so a test for "greater than zero"
// would take this server for a failure.
const HWND ProgmanServer{0x8202}; // above 0x7FFF: a negative status is still "reached"

// One log shared by all the recorders, which are plain functions without a context argument.
// Entries are kept in call order, so comparing the list checks the order of the effects as well as
// their texts.
std::vector<std::string> Effects;

void RecordStatusLine(HWND mainBox, const char* text)
{
    EXPECT_EQ(mainBox, MainBox);
    Effects.push_back(std::string("status:") + text);
}

void RecordMessage(HWND owner, const char* text)
{
    EXPECT_EQ(owner, MainBox);
    Effects.push_back(std::string("message:") + text);
}

// Program Manager answers every group but one.
HWND RecordGroup(const char* name)
{
    Effects.push_back(std::string("group:") + name);
    return std::strcmp(name, "Unreachable") == 0 ? HWND{} : ProgmanServer;
}

void RecordItem(const char* commandLine, const char* title, const char* iconFile)
{
    Effects.push_back(std::string("item:") + commandLine + "|" + title + "|" + iconFile);
}

void RecordClose()
{
    Effects.push_back("close");
}

// A source whose name holds "bad" fails to copy, as an empty or missing one would.
int RecordCopy(const char* source, const char* destination)
{
    // The result becomes StepStatus, where 0 is success and anything else lets a later onerror
    // show its text.
    Effects.push_back(std::string("copy:") + source + ">" + destination);
    return std::strstr(source, "bad") ? 1 : 0;
}

const char Destination[] = "c:\\apps\\tool";
const char Windows[] = "c:\\windows";

class SetupScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(::testing::TempDir())
            / (std::string("w16-script-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "home");
        previous = fs::current_path();
        fs::current_path(root);
        setenv("HOME", (root / "home").c_str(), 1);
        ResetDriveTable();
        std::strcpy(ProductName, "Untitled");
        DefaultPath[0] = '\0';
        StepStatus = 0;
        Effects.clear();
        SetupScriptEffects = {RecordStatusLine, RecordMessage, RecordGroup, RecordItem, RecordClose, RecordCopy,
            nullptr};
    }
    void TearDown() override
    {
        fs::current_path(previous);
        ResetDriveTable();
        SetupScriptEffects = {};
    }
    void WriteScript(const std::string& text) { std::ofstream(root / "SETUP.SCR", std::ios::binary) << text; }
    fs::path root;
    fs::path previous;
};

} // namespace

TEST_F(SetupScript, MainPassEffects)
{
    // 12 + 131 = 143 characters here and 5 + 26 + 1 + 25 = 57 in the next line. Joined they make
    // one line of 200, cut exactly where the second command begins, so both commands run.
    const std::string line143 = "groupcreate " + std::string(131, 'A');
    const std::string line57 = "copy " + std::string(26, 's') + " " + std::string(25, 'd');
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> effects;
        // Used by the cases that name no destination of their own; only the two about blanks and $
        // give one.
        const char* destination = Destination;
    };
    // Values are put in for %1 and %2 before the line is divided, and $ turns into a blank only
    // afterwards. With "c:\my apps", the line "copy a %1\t.exe" becomes four words, and the copy
    // takes "c:\my" as its destination; with "c:\my$apps" it stays three words. The Ctrl-Z literal
    // is split in two because the "c" of "copy" would otherwise be read as another hexadecimal
    // digit.
    const Case cases[] = {
        {"blank, comment-only and unknown lines", "   ; note\n\n\t\nrem copy a b\n", {"close"}},
        {"words after the third are ignored", "copy  a:\\one.txt   %1\\one.txt   extra  words\n",
            {"status:Copying a:\\one.txt", "copy:a:\\one.txt>c:\\apps\\tool\\one.txt", "close"}},
        {"%2 is the Windows directory, and the last line needs no line feed", "copy a:\\tool.in_ %2\\tool.ini",
            {"status:Copying a:\\tool.in_", "copy:a:\\tool.in_>c:\\windows\\tool.ini", "close"}},
        {"a % goes with the character after it, or alone at the end",
            "groupcreate %%1\ngroupcreate a%9xb\ngroupcreate c%\n", {"group:1", "group:axb", "group:c", "close"}},
        {"$ is a blank; a missing icon file is the command line",
            "groupcreate Tools\ngroupadd %1\\tool.exe Tool$Program\ngroupadd prog.exe Title icon.ico\n",
            {"group:Tools", "item:c:\\apps\\tool\\tool.exe|Tool Program|c:\\apps\\tool\\tool.exe",
                "item:prog.exe|Title|icon.ico", "close"}},
        {"command words are case-blind", "COPY a b\nCopy c d\nGroupCreate G\nGROUPADD x y\n",
            {"status:Copying a", "copy:a>b", "status:Copying c", "copy:c>d", "group:G", "item:x|y|x", "close"}},
        {"the main pass ignores setname and setpath", "setname X\nsetpath \\x\n", {"close"}},
        {"onerror after a successful copy shows nothing", "copy good x\nonerror - shown?\n",
            {"status:Copying good", "copy:good>x", "close"}},
        {"every onerror after a failed copy shows its third word",
            "copy bad x\nonerror - First$text ignored\nonerror 2 Second\n",
            {"status:Copying bad", "copy:bad>x", "message:First text", "message:Second", "close"}},
        {"onerror before any copy or group shows nothing", "onerror - early\n", {"close"}},
        {"onerror shows once Program Manager was reached",
            "groupcreate Unreachable\nonerror - no\ngroupcreate Tools\nonerror - yes\ncopy good x\nonerror - no\n",
            {"group:Unreachable", "group:Tools", "message:yes", "status:Copying good", "copy:good>x", "close"}},
        {"carriage returns vanish and Ctrl-Z ends the file",
            "co\rpy a b\r\n\x1a"
            "copy c d\n",
            {"status:Copying a", "copy:a>b", "close"}},
        {"a 200-character line is read as 143 and 57", line143 + line57 + "\n",
            {"group:" + std::string(131, 'A'), "status:Copying " + std::string(26, 's'),
                "copy:" + std::string(26, 's') + ">" + std::string(25, 'd'), "close"}},
        {"a blank in the destination divides its word", "copy a %1\\t.exe\n",
            {"status:Copying a", "copy:a>c:\\my", "close"}, "c:\\my apps"},
        {"a $ in the destination becomes a blank", "copy a %1\\t.exe\n",
            {"status:Copying a", "copy:a>c:\\my apps\\t.exe", "close"}, "c:\\my$apps"},
        {"bytes above 127 are word characters", "groupcreate \xC9t\xE9\xA0\x81\n",
            {"group:\xC9t\xE9\xA0\x81", "close"}},
    };
    for (const Case& c : cases) {
        WriteScript(c.script);
        Effects.clear();
        // The result is 1 whenever the script could be read, even if a copy in it failed.
        EXPECT_EQ(RunSetupScript(MainBox, c.destination, Windows), 1) << c.name;
        EXPECT_EQ(Effects, c.effects) << c.name;
    }
}

// A copy leaves its result and a groupcreate the server's window as a 16-bit word, so 0 means
// success after a copy but an unreachable Program Manager after a group. In the last case the
// group's 0 replaces the failed copy's 1.
TEST_F(SetupScript, StepStatusHoldsTheLastCopyOrGroup)
{
    struct Case {
        const char* script;
        short status;
    };
    const Case cases[] = {
        {"copy bad.txt x\n", 1},
        {"copy bad.txt x\ncopy good.txt y\n", 0},
        {"copy bad.txt x\ngroupadd a b\nonerror - m\n", 1}, // neither an item nor a message changes it
        {"groupcreate Tools\n", static_cast<short>(HandleWord(ProgmanServer))},
        {"copy bad.txt x\ngroupcreate Unreachable\n", 0},
    };
    for (const Case& c : cases) {
        WriteScript(c.script);
        // No case expects 7, so a value left over from before the run cannot pass for a result.
        StepStatus = 7;
        RunSetupScript(MainBox, Destination, Windows);
        EXPECT_EQ(StepStatus, c.status) << c.script;
    }
}

// The program asked to end during a copy: no later line runs, and Program
// Manager's side is still closed, as at the script's end.
TEST_F(SetupScript, AnEndAskedDuringACopyStopsTheRunBeforeItsNextLine)
{
    SetupScriptEffects.EndAsked = [] { return Effects.empty() || Effects.back().rfind("copy:", 0) != 0 ? 0 : 1; };
    WriteScript("groupcreate Tools\ncopy bad.txt x\nonerror - m\ncopy good.txt y\ngroupadd a b\n");
    EXPECT_EQ(RunSetupScript(MainBox, Destination, Windows), 1);
    EXPECT_EQ(Effects, (std::vector<std::string>{"group:Tools", "status:Copying bad.txt", "copy:bad.txt>x", "close"}));
}

// The pre-pass is given no destination or Windows directory, so "%1" stays as it is written, while
// $ still becomes a blank. A later line replaces an earlier one, and a setname without a word
// empties the name.
TEST_F(SetupScript, PrePassReadsOnlyNameAndPath)
{
    struct Case {
        const char* script;
        const char* productName;
        const char* defaultPath;
    };
    const Case cases[] = {
        {"copy a b\ngroupcreate G\nonerror - m\n", "Untitled", ""},
        {"setname Tool$Deluxe\n", "Tool Deluxe", ""},
        {"setname Tool\nsetname\n", "", ""},
        {"setpath \\one\nsetpath \\two ; the second wins\n", "Untitled", "\\two"},
        {"SETNAME A\nSetPath B\n", "A", "B"},
        {"setpath %1\n", "Untitled", "%1"},
    };
    for (const Case& c : cases) {
        WriteScript(c.script);
        std::strcpy(ProductName, "Untitled");
        DefaultPath[0] = '\0';
        EXPECT_EQ(ReadScriptSettings(MainBox), 1) << c.script;
        EXPECT_STREQ(ProductName, c.productName) << c.script;
        EXPECT_STREQ(DefaultPath, c.defaultPath) << c.script;
    }
    EXPECT_TRUE(Effects.empty());
}

// A FIFO in the script's place is not waited on: the installer answers as for
// no script, on another thread so that a wait fails here and not at the
// runner's time limit.
TEST_F(SetupScript, AFifoInTheScriptsPlaceIsNoScript)
{
    ASSERT_EQ(mkfifo((root / "SETUP.SCR").c_str(), 0600), 0);
    std::future<int> read = std::async(std::launch::async,
        [] { return ReadScriptSettings(MainBox) * 10 + RunSetupScript(MainBox, Destination, Windows); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "the script's open waits for a writer\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    EXPECT_EQ(read.get(), 0);
    EXPECT_TRUE(Effects.empty());
}

TEST_F(SetupScript, AMissingScriptDoesNothing)
{
    std::strcpy(ProductName, "Kept");
    // SetUp emptied the directory and no script was written. The result 0 tells this from a script
    // that was read but set nothing, which gives 1.
    EXPECT_EQ(ReadScriptSettings(MainBox), 0);
    EXPECT_STREQ(ProductName, "Kept");
    EXPECT_EQ(RunSetupScript(MainBox, Destination, Windows), 0);
    EXPECT_TRUE(Effects.empty()) << "not even Program Manager's close";
}

TEST_F(SetupScript, OverlongTextsAreCutAtTheirBuffers)
{
    // A source of 139 characters, the most that the expanded line leaves after "copy ": the
    // status line keeps 145 characters in all.
    const std::string longDestination(119, 'd');
    const std::string source = longDestination + std::string(20, 's');
    // Expanded in full this would be 5 + 119 + 30 characters and more. Plain characters stop at
    // 144, so 20 of the 30 remain, and the blank and the "x" are lost; the copy therefore gets an
    // empty destination.
    WriteScript("copy %1" + std::string(30, 's') + " x\n");
    RunSetupScript(MainBox, longDestination.c_str(), Windows);
    ASSERT_EQ(Effects.size(), 3u);
    // "Copying " takes 8 of the 145 characters, which leaves 137 of the 139 in the source.
    EXPECT_EQ(Effects[0], "status:Copying " + source.substr(0, 145 - 8));
    EXPECT_EQ(Effects[1], "copy:" + source + ">") << "the copy has the whole word; the rest of the line is gone";

    // Two values of 119 characters: the second is appended only as far as the expanded line holds.
    WriteScript("groupcreate %1%1\n");
    Effects.clear();
    RunSetupScript(MainBox, longDestination.c_str(), Windows);
    ASSERT_FALSE(Effects.empty());
    // "groupcreate " and the first value fill 12 + 119 = 131 characters, so 14 of the second value
    // still fit: 119 + 14 = 133.
    EXPECT_EQ(Effects[0], "group:" + std::string(145 - 12, 'd'));

    // The pre-pass has only the chunk of 143: a product name of 135 characters, then a line of its own.
    WriteScript("setname " + std::string(150, 'n') + "\n");
    ReadScriptSettings(MainBox);
    EXPECT_EQ(std::string(ProductName), std::string(135, 'n'));
}

TEST(SetupScriptLine, Expansion)
{
    struct Case {
        std::string line;
        std::string expanded;
    };
    // The two limits differ by one. In the last case 143 characters are already there, so the
    // value may still begin, and two of its characters bring the line to 145.
    const Case cases[] = {
        {"%%1", "1"}, {"%9x", "x"}, {"abc%", "abc"}, {"a%1b%2c", "ac:\\apps\\toolbc:\\windowsc"},
        {std::string(150, 'a'), std::string(144, 'a')},               // copying stops at 144
        {std::string(143, 'a') + "%1", std::string(143, 'a') + "c:"}, // a value goes on to 145
    };
    for (const Case& c : cases) {
        char expanded[ExpandedLineSize];
        ExpandScriptLine(c.line.c_str(), expanded, Destination, Windows);
        EXPECT_EQ(expanded, c.expanded) << c.line;
    }
}

TEST(SetupScriptLine, Words)
{
    struct Case {
        std::string line;
        std::string words[ScriptWordCount];
    };
    // Control characters divide words just as blanks do, and a fifth word is dropped. A run of 145
    // fills one word with 144 characters and carries its last one into the next, which pushes "z"
    // to third place.
    const Case cases[] = {
        {"  one\ttwo\x1f three  four five", {"one", "two", "three", "four"}}, {"a$b$", {"a b ", "", "", ""}},
        {"", {"", "", "", ""}},
        {std::string(145, 'w') + " z", {std::string(144, 'w'), "w", "z", ""}}, // the rest of a run is a word
    };
    for (const Case& c : cases) {
        char words[ScriptWordCount][ScriptWordSize];
        // Filled with rubbish first, so that a word which is not there must really be written as
        // an empty string to pass.
        std::memset(words, 'x', sizeof words);
        SplitScriptWords(c.line.c_str(), words);
        for (int i = 0; i < ScriptWordCount; ++i)
            EXPECT_EQ(words[i], c.words[i]) << c.line << " word " << i + 1;
    }
}

TEST_F(SetupScript, DirectoryChain)
{
    struct Case {
        std::string path;
        fs::path made;
        fs::path notMade;
    };
    // The destination is read as the script's paths are: a DOS path, ".." within its drive.
    const Case cases[] = {
        {"/w16-chain-test\\", root / "w16-chain-test", "/w16-chain-test"},
        {root.string() + "\\host\\", {}, root / "host"},
        {"c:\\..\\..\\w16-up\\", root / "home" / "w16-up", root.parent_path() / "w16-up"},
        {"\\w16-chain-rooted\\", root / "w16-chain-rooted", "/w16-chain-rooted"},
    };
    for (const Case& c : cases) {
        CreateDirectoryChain(c.path.c_str());
        if (!c.made.empty()) {
            EXPECT_TRUE(fs::is_directory(c.made)) << c.path;
        }
        if (!c.notMade.empty()) {
            EXPECT_FALSE(fs::exists(c.notMade)) << c.path;
            fs::remove(c.notMade);
        }
    }
    CreateDirectoryChain("c:\\apps\\tool\\");
    EXPECT_TRUE(fs::is_directory(root / "home" / "apps" / "tool"));
    CreateDirectoryChain("c:\\one\\two");
    EXPECT_TRUE(fs::is_directory(root / "home" / "one"));
    EXPECT_FALSE(fs::exists(root / "home" / "one" / "two")) << "only what stands before a backslash";
    CreateDirectoryChain("q:\\elsewhere\\");
    EXPECT_FALSE(fs::exists(root / "q:")) << "an unmapped drive is made nowhere";
    EXPECT_FALSE(fs::exists(root / "elsewhere"));
    // Only the first 145 characters are walked.
    const std::string name(141, 'a');
    CreateDirectoryChain(("c:\\" + name + "\\b\\").c_str());
    EXPECT_TRUE(fs::is_directory(root / "home" / name));
    EXPECT_FALSE(fs::exists(root / "home" / name / "b"));
}
