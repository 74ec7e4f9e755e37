// CopyExpandedFile over the expansion library, alone and as the script's copy.
#include "installer/core/setup_script.h"
#include "kernel/end_request.h"
#include "kernel/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using namespace w16;

namespace {

class CopyFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(::testing::TempDir())
            / (std::string("w16-copy-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        fs::create_directories(root / "home" / "apps");
        previous = fs::current_path();
        fs::current_path(root);
        // Started from the disk, which is the current drive.
        setenv("HOME", (root / "home").c_str(), 1);
        ResetDriveTable();
        Write("plain.txt", "plain text\n");
        Write("empty.txt", "");
        // "hello" in the SZDD form: its header, then one flag byte of literals.
        Write("hello.tx_",
            std::string("SZDD\x88\xF0\x27\x33"
                        "A"
                        "t"
                        "\x05\0\0\0"
                        "\xFF"
                        "hello",
                20));
    }
    void TearDown() override
    {
        fs::current_path(previous);
        ResetDriveTable();
        SetupScriptEffects = {};
    }
    static void Write(const char* name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
    static std::string Read(const char* name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path root;
    fs::path previous;
};

} // namespace

TEST_F(CopyFile, CopiedExpandedOrRefused)
{
    EXPECT_EQ(CopyExpandedFile("plain.txt", "plain.out"), 0);
    EXPECT_EQ(Read("plain.out"), "plain text\n");
    // The 20 bytes of the compressed file give the five letters; the plain file above has no such
    // header and goes through byte for byte.
    EXPECT_EQ(CopyExpandedFile("hello.tx_", "hello.txt"), 0);
    EXPECT_EQ(Read("hello.txt"), "hello");

    Write("longer.out", "an existing and longer file");
    EXPECT_EQ(CopyExpandedFile("plain.txt", "longer.out"), 0);
    EXPECT_EQ(Read("longer.out"), "plain text\n") << "cut to length 0 first";

    EXPECT_EQ(CopyExpandedFile("empty.txt", "empty.out"), 1) << "nothing written counts as a failure";
    // The destination is created before the copy turns out to be empty, so a failure can leave a
    // file behind.
    EXPECT_TRUE(fs::exists("empty.out"));
    EXPECT_EQ(CopyExpandedFile("missing.txt", "missing.out"), 1);
    EXPECT_FALSE(fs::exists("missing.out")) << "the destination is not touched";
    EXPECT_EQ(CopyExpandedFile("plain.txt", "nodir\\plain.out"), 1) << "copy makes no directories";
}

// The copy is written under a name of its own and renamed when whole, so a
// copy stopped short (the process asked to end, for the whole process: in a
// child) leaves the destination as it was and nothing beside it.
TEST_F(CopyFile, ACopyStoppedShortLeavesTheDestinationAsItWas)
{
    Write("hello.txt", "the file before");
    EXPECT_EXIT(
        {
            RequestEnd();
            int failed = CopyExpandedFile("plain.txt", "hello.txt") + CopyExpandedFile("hello.tx_", "new.txt");
            std::size_t files = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root))
                ++files;
            // The sources, the home and the old destination; nothing more.
            std::_Exit(failed == 2 && Read("hello.txt") == "the file before" && files == 5 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CopyFile, AnEmptySourceFailsTheScriptsStep)
{
    SetupScriptEffects = {};
    // Connects the script's copy command to the real function; the other effects stay at their
    // defaults.
    SetupScriptEffects.CopyExpandedFile = CopyExpandedFile;
    struct Case {
        const char* script;
        short status;
    };
    const Case cases[] = {
        {"copy empty.txt e.out\n", 1},
        {"copy plain.txt p.out\n", 0},
    };
    for (const Case& c : cases) {
        Write("SETUP.SCR", c.script);
        // The run returns 1 in both cases, even when its step failed; only StepStatus tells them
        // apart.
        ASSERT_EQ(RunSetupScript(HWND{}, "", ""), 1);
        EXPECT_EQ(StepStatus, c.status) << c.script;
    }
}

TEST_F(CopyFile, TheScriptsPathsStayOnTheirDrives)
{
    SetupScriptEffects = {};
    SetupScriptEffects.CopyExpandedFile = CopyExpandedFile;
    // Where a path rooted on no drive went when the host's root stood in for the current drive's.
    const fs::path hostRoot = "/w16-copy-test-empty-destination.txt";
    struct Case {
        const char* line;
        const char* destination;
        fs::path written; // empty: the copy fails
        fs::path notWritten;
    };
    const Case cases[] = {
        // An empty destination: "\\name" is the setup disk's root, the current drive's.
        {"copy plain.txt %1\\w16-copy-test-empty-destination.txt", "", root / hostRoot.filename(), hostRoot},
        {"copy plain.txt %1\\..\\..\\..\\up.txt", "c:\\apps", root / "home" / "up.txt", root.parent_path() / "up.txt"},
        {"copy plain.txt c:\\..\\..\\..\\..\\w16-copy-test-top.txt", "", root / "home" / "w16-copy-test-top.txt",
            "/w16-copy-test-top.txt"},
        // A leading "/" is the current drive's root too: no script names a host path.
        {"copy plain.txt /w16-copy-test-slash.txt", "", root / "w16-copy-test-slash.txt", "/w16-copy-test-slash.txt"},
        {"copy plain.txt ROOT/host.txt", "", {}, root / "host.txt"},
        {"copy /plain.txt slash-source.txt", "", root / "slash-source.txt", {}},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        if (std::size_t at = line.find("ROOT"); at != std::string::npos)
            line.replace(at, 4, root.string());
        Write("SETUP.SCR", line + "\n");
        ASSERT_EQ(RunSetupScript(HWND{}, c.destination, ""), 1);
        EXPECT_EQ(StepStatus, c.written.empty() ? 1 : 0) << line;
        if (!c.written.empty()) {
            EXPECT_TRUE(fs::is_regular_file(c.written)) << line;
        }
        if (!c.notWritten.empty()) {
            EXPECT_FALSE(fs::exists(c.notWritten)) << line;
            fs::remove(c.notWritten);
        }
    }
}
