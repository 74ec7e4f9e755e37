// LZEXPAND's file calls on real files: expanding, plain copies, permission
// bits, OF_CREATE, the expanded name, and what a faulty source returns.
#include "lzexpand/lzexpand.h"

#include "kernel/files.h"
#include "lzexpand/szdd_compress.h"
#include "szdd_streams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace w16;
using namespace w16::testing;

namespace {

class LzFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(::testing::TempDir())
            / (std::string("w16-lz-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "Disk");
        fs::create_directories(root / "dest");
        setenv("W16_DRIVE_A", (root / "Disk").c_str(), 1);
        setenv("W16_DRIVE_D", (root / "dest").c_str(), 1);
        ResetDriveTable();
    }
    void TearDown() override
    {
        unsetenv("W16_DRIVE_A");
        unsetenv("W16_DRIVE_D");
        ResetDriveTable();
        fs::remove_all(root);
    }
    void Put(const fs::path& path, const std::vector<BYTE>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<BYTE> Get(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
    }
    // Opens, copies and closes as an installer does.
    LONG Copy(const char* from, const char* to)
    {
        OFSTRUCT source, destination;
        std::string fromName = from, toName = to;
        const INT in = LZOpenFile(fromName.data(), &source, OF_READ);
        const INT out = LZOpenFile(toName.data(), &destination, OF_CREATE | OF_WRITE);
        EXPECT_GT(in, 0) << from;
        EXPECT_GT(out, 0) << to;
        const LONG result = LZCopy(in, out);
        LZClose(in);
        LZClose(out);
        return result;
    }
    fs::path root;
};

} // namespace

TEST_F(LzFiles, ExpandsACompressedFileAndCopiesAPlainOne)
{
    std::vector<BYTE> text;
    for (int i = 0; i < 20000; ++i)
        text.push_back(static_cast<BYTE>("Almanac of the year\r\n"[i % 21]));
    Put(root / "Disk" / "ALMANAC.EX_", CompressSzdd(text, 'E'));
    Put(root / "Disk" / "readme.txt", text);
    EXPECT_EQ(Copy("a:\\almanac.ex_", "d:\\almanac.exe"), static_cast<LONG>(text.size()));
    EXPECT_TRUE(Get(root / "dest" / "almanac.exe") == text);
    EXPECT_EQ(Copy("A:\\README.TXT", "d:\\readme.txt"), static_cast<LONG>(text.size()));
    EXPECT_TRUE(Get(root / "dest" / "readme.txt") == text);
    // An empty file either way.
    Put(root / "Disk" / "empty", {});
    Put(root / "Disk" / "empty_", CompressSzdd({}, 0));
    EXPECT_EQ(Copy("a:empty", "d:e1"), 0);
    EXPECT_EQ(Copy("a:empty_", "d:e2"), 0);
}

TEST_F(LzFiles, TheDestinationGetsTheSourcesPermissionBits)
{
    Put(root / "Disk" / "tool", Bytes("#!/bin/sh\n"));
    Put(root / "Disk" / "tool_", CompressSzdd(Bytes("#!/bin/sh\n"), 0));
    for (const char* name : {"tool", "tool_"}) {
        fs::permissions(root / "Disk" / name, fs::perms(0751) | fs::perms::set_uid);
        ASSERT_EQ(Copy((std::string("a:") + name).c_str(), (std::string("d:") + name).c_str()), 10);
        struct stat status {};
        ASSERT_EQ(::stat((root / "dest" / name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0751u) << name; // the set-user bit stays behind
    }
}

TEST_F(LzFiles, AProgramGetsExecuteBitsWhereItMayBeRead)
{
    const std::string elf = std::string(
                                "\x7F"
                                "ELF\x02\x01\x01",
                                7)
        + std::string(300, '\0');
    struct Case {
        const char* name;
        std::string content;
        bool compressed;
        unsigned source;
        mode_t umask;
        unsigned expected;
    };
    const Case cases[] = {
        {"elf_", elf, true, 0644, 022, 0755}, // mscompress stores every file 0644
        {"elf", elf, false, 0644, 022, 0755},
        {"script_", "#!/bin/sh\necho hi\n", true, 0644, 027, 0754},
        {"private", "#!/bin/sh\n", false, 0600, 022, 0700}, // only who may read it may run it
        {"masked_", elf, true, 0644, 077, 0744},
        {"no-run_", elf, true, 0644, 0177, 0644},
        {"kept", elf, false, 0751, 0777, 0751}, // bits the source has are never taken away
        {"text_", "plain text", true, 0644, 022, 0644},
        {"cut",
            "\x7F"
            "EL",
            false, 0644, 022, 0644},
        {"comment", "# not a program", false, 0644, 022, 0644},
        {"later",
            "x\x7F"
            "ELF",
            false, 0644, 022, 0644},
    };
    const mode_t previous = ::umask(022);
    for (const Case& c : cases) {
        const fs::path source = root / "Disk" / c.name;
        Put(source, c.compressed ? CompressSzdd(Bytes(c.content), 0) : Bytes(c.content));
        fs::permissions(source, fs::perms(c.source));
        ::umask(c.umask);
        EXPECT_EQ(Copy((std::string("a:") + c.name).c_str(), (std::string("d:") + c.name).c_str()),
            static_cast<LONG>(c.content.size()))
            << c.name;
        ::umask(022);
        struct stat status {};
        ASSERT_EQ(::stat((root / "dest" / c.name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.expected) << c.name;
    }
    ::umask(previous);
}

TEST_F(LzFiles, AWriteThroughALinkOutOfItsDriveIsRefused)
{
    fs::create_directories(root / "outside");
    fs::create_directory_symlink(root / "outside", root / "dest" / "out");
    Put(root / "Disk" / "a.txt", Bytes("a"));
    struct Case {
        const char* name;
        WORD style;
        WORD error; // 0: opened
    };
    const Case cases[] = {
        {"d:\\out\\a.txt", OF_CREATE, 5},
        {"d:\\out\\a.txt", OF_CREATE | OF_WRITE, 5},
        {"d:\\a.txt", OF_CREATE, 0},
        {"a:\\a.txt", OF_READ, 0},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        OFSTRUCT reopen;
        const INT handle = LZOpenFile(name.data(), &reopen, c.style);
        EXPECT_EQ(handle > 0, c.error == 0) << c.name;
        EXPECT_EQ(reopen.nErrCode, c.error) << c.name;
        LZClose(handle);
    }
    EXPECT_FALSE(fs::exists(root / "outside" / "a.txt"));
}

TEST_F(LzFiles, OfCreateTruncatesAnExistingFile)
{
    Put(root / "dest" / "old.txt", std::vector<BYTE>(5000, 'o'));
    Put(root / "Disk" / "new.txt", Bytes("new"));
    EXPECT_EQ(Copy("a:new.txt", "d:OLD.TXT"), 3); // found without regard to case
    EXPECT_TRUE(Get(root / "dest" / "old.txt") == Bytes("new"));
    EXPECT_FALSE(fs::exists(root / "dest" / "OLD.TXT"));
}

TEST_F(LzFiles, FaultySourcesFailWithTheirErrors)
{
    const std::vector<BYTE> stream = SzddBuilder().Literals("abcdefghij").Match(4080, 18).Data();
    // Far more data than promised: only what the promise allows is read at all.
    std::string letters;
    for (int i = 0; i < 5000; ++i)
        letters += static_cast<char>('a' + i % 26);
    const std::vector<BYTE> longStream = SzddBuilder().Literals(letters).Data();
    std::vector<BYTE> cutHeader = SzddFile(stream, 28);
    cutHeader.resize(11);
    struct Case {
        const char* name;
        std::vector<BYTE> file;
        LONG result;
        std::string left; // what the destination holds afterwards
    };
    const Case cases[] = {
        {"whole", SzddFile(stream, 28), 28, "abcdefghijabcdefghijabcdefgh"},
        {"cut stream", SzddFile(std::span(stream).first(12), 28), LZERROR_READ, "abcdefghij"},
        {"length longer than the stream", SzddFile(stream, 40), LZERROR_READ, "abcdefghijabcdefghijabcdefgh"},
        {"length shorter than the stream", SzddFile(stream, 15), LZERROR_READ, "abcdefghijabcde"},
        {"length far shorter than the stream", SzddFile(longStream, 100), LZERROR_READ, letters.substr(0, 100)},
        {"mode not A", SzddFile(stream, 28, 0, 'B'), LZERROR_UNKNOWNALG, ""},
        {"cut header", cutHeader, LZERROR_READ, ""},
        {"length past the result's range", SzddFile(stream, 0x80000000u), LZERROR_BADVALUE, ""},
    };
    for (const Case& c : cases) {
        Put(root / "Disk" / "source", c.file);
        EXPECT_EQ(Copy("a:source", "d:out"), c.result) << c.name;
        EXPECT_EQ(Get(root / "dest" / "out"), Bytes(c.left)) << c.name;
    }
}

TEST_F(LzFiles, HandlesAreCheckedAndStaleOnesRefused)
{
    Put(root / "Disk" / "a.txt", Bytes("a"));
    std::string name = "a:a.txt", missing = "a:nothing.txt", out = "d:x";
    OFSTRUCT reopen;
    EXPECT_EQ(LZOpenFile(missing.data(), &reopen, OF_READ), LZERROR_BADINHANDLE);
    EXPECT_EQ(reopen.nErrCode, 2);
    std::string noDir = "a:\\none\\x.txt";
    EXPECT_EQ(LZOpenFile(noDir.data(), &reopen, OF_READ), LZERROR_BADINHANDLE);
    EXPECT_EQ(reopen.nErrCode, 3);

    const INT in = LZOpenFile(name.data(), &reopen, OF_READ);
    ASSERT_GT(in, 0);
    EXPECT_EQ(reopen.nErrCode, 0);
    EXPECT_STREQ(reopen.szPathName, "A:\\a.txt");
    const INT dest = LZOpenFile(out.data(), nullptr, OF_CREATE);
    ASSERT_GT(dest, 0);
    EXPECT_EQ(CopyLZFile(dest, in), LZERROR_BADOUTHANDLE); // the source is read-only
    EXPECT_EQ(CopyLZFile(999, dest), LZERROR_BADINHANDLE);
    EXPECT_EQ(CopyLZFile(in, 999), LZERROR_BADOUTHANDLE);
    LZClose(in);
    EXPECT_EQ(CopyLZFile(in, dest), LZERROR_BADINHANDLE);
    const INT again = LZOpenFile(name.data(), nullptr, OF_READ);
    EXPECT_NE(again, in);
    EXPECT_EQ(LZStart(), 1);
    EXPECT_EQ(CopyLZFile(again, dest), 1);
    LZDone();
    LZClose(again);
    LZClose(dest);

    // Not a regular file.
    std::string dir = "a:\\";
    EXPECT_EQ(LZOpenFile(dir.data(), &reopen, OF_READ), LZERROR_BADINHANDLE);
    EXPECT_EQ(reopen.nErrCode, 5);
}

TEST_F(LzFiles, GetExpandedName)
{
    Put(root / "Disk" / "SETUP.EX_", CompressSzdd(Bytes("x"), 'E'));
    Put(root / "Disk" / "keldowan.hl_", CompressSzdd(Bytes("x"), 'P'));
    Put(root / "Disk" / "NONAME._", CompressSzdd(Bytes("x"), 0));
    Put(root / "Disk" / "plain.tx_", Bytes("not compressed"));
    Put(root / "Disk" / "Mixed.Ex_", CompressSzdd(Bytes("x"), 'E'));
    struct Case {
        const char* source;
        const char* expanded;
    };
    const Case cases[] = {
        {"a:\\SETUP.EX_", "a:\\SETUP.EXE"},
        {"a:\\keldowan.hl_", "a:\\keldowan.hlp"},
        {"a:\\KELDOWAN.HL_", "a:\\KELDOWAN.HLP"}, // found without regard to case
        {"a:\\NONAME._", "a:\\NONAME._"},
        {"a:\\plain.tx_", "a:\\plain.tx_"},
        {"a:\\Mixed.Ex_", "a:\\Mixed.ExE"},
    };
    for (const Case& c : cases) {
        std::string source = c.source;
        char buffer[64] = {};
        EXPECT_EQ(GetExpandedName(source.data(), buffer), TRUE) << c.source;
        EXPECT_STREQ(buffer, c.expanded);
    }
    std::string missing = "a:\\missing.ex_";
    char buffer[64] = {};
    EXPECT_EQ(GetExpandedName(missing.data(), buffer), LZERROR_BADINHANDLE);
}
