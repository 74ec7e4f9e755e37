// Which found files may be taken to run: the user's own, in the user's own folder,
// with no one else allowed to change either.
#include "kernel/guarded_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace w16;

TEST(GuardedFile, OnlyAFileAndFolderNoOneElseMayChangeAreTaken)
{
    const fs::path root = fs::path(::testing::TempDir()) / "w16-guarded-file";
    fs::remove_all(root);
    fs::create_directories(root);
    fs::permissions(root, fs::perms::owner_all);
    const fs::path file = root / "libmodule.so";
    std::ofstream(file) << "x";
    constexpr auto own = fs::perms::owner_read | fs::perms::owner_write;
    constexpr auto folder = fs::perms::owner_all;
    struct Case {
        const char* what;
        fs::perms file;
        fs::perms folder;
        bool taken;
    };
    const Case cases[] = {
        {"the user's own, in the user's own folder", own, folder, true},
        {"a file its group may write", own | fs::perms::group_write, folder, false},
        {"a file anyone may write", own | fs::perms::others_write, folder, false},
        {"a folder its group may write", own, folder | fs::perms::group_write, false},
        {"a folder anyone may write", own, folder | fs::perms::others_write, false},
    };
    for (const Case& c : cases) {
        fs::permissions(file, c.file);
        fs::permissions(root, c.folder);
        EXPECT_EQ(IsGuardedFile(file.string()), c.taken) << c.what;
    }
    fs::permissions(root, folder);
    EXPECT_FALSE(IsGuardedFile((root / "missing.so").string())) << "a file that is not there";
    // Root's own files and folders are taken as well: the installed library folder.
    EXPECT_TRUE(IsGuardedFile("/bin/sh")) << "a file of root's";
    fs::remove_all(root);
}
