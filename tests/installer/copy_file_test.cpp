// CopyExpandedFile over the expansion library, alone and as the script's copy.
#include "installer/core/setup_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using namespace w16;

namespace {

// Runs CopyExpandedFile on small files in a directory of the test's own, first directly and then
// as the copy step of a setup script. SetUp makes that directory the current one, because the
// names are relative, and writes a plain, an empty and a compressed source. TearDown goes back to
// the previous directory and clears SetupScriptEffects, which is shared by the whole process.
class CopyFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(::testing::TempDir())
            / (std::string("w16-copy-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        previous = fs::current_path();
        fs::current_path(root);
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
