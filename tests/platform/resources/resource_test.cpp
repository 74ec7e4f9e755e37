// The resource calls: finding, loading, locking and freeing, over the fixture
// table that the build compiled with w16rc and over small tables made here.
#include "kernel/resource.h"

#include "fixture_resources.h"
#include "kernel/handles.h"
#include "kernel/memory.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace w16;

namespace {

std::vector<BYTE> Without14ByteHeader(std::vector<BYTE> file)
{
    file.erase(file.begin(), file.begin() + 14);
    return file;
}

} // namespace

TEST(Resources, CompiledFilesComeBackAsTheirBytes)
{
    const HINSTANCE instance = FixtureInstance();
    EXPECT_EQ(ResourceBytes(instance, "Sky", RT_BITMAP), Without14ByteHeader(FixtureFile("sky.bmp")));
    EXPECT_EQ(ResourceBytes(instance, "Keldowan", RT_GROUP_ICON), FixtureFile("two sizes.ico"));
    EXPECT_EQ(ResourceBytes(instance, MAKEINTRESOURCE(1), RT_RCDATA), FixtureFile("data.bin"));
}

TEST(Resources, NamesMatchInAnyCaseAndNumbersAlsoAsHashStrings)
{
    const HINSTANCE instance = FixtureInstance();
    const HRSRC about = FindResource(instance, "About", RT_DIALOG);
    ASSERT_TRUE(about);
    for (const char* spelling : {"ABOUT", "about", "aBoUt"})
        EXPECT_EQ(FindResource(instance, spelling, RT_DIALOG), about) << spelling;

    const HRSRC seven = FindResource(instance, MAKEINTRESOURCE(7), RT_DIALOG);
    ASSERT_TRUE(seven);
    EXPECT_EQ(FindResource(instance, "#7", RT_DIALOG), seven);
    EXPECT_EQ(FindResource(instance, "#7", MAKEINTRESOURCE(5)), seven);
    EXPECT_EQ(FindResource(instance, "#7", "#5"), seven);

    const struct {
        LPCSTR name;
        LPCSTR type;
    } missing[] = {
        {"About", RT_BITMAP},  // right name, wrong type
        {"Abou", RT_DIALOG},   // a prefix is not the name
        {"About ", RT_DIALOG}, // neither is a longer one
        {MAKEINTRESOURCE(8), RT_DIALOG}, {MAKEINTRESOURCE(0), RT_DIALOG}, {"#", RT_DIALOG},
        {"#7x", RT_DIALOG}, // a name, not a number
        {"Sky", "BITMAP"},  // types by number are not types by name
    };
    for (const auto& m : missing)
        EXPECT_FALSE(FindResource(instance, m.name, m.type));
}

TEST(Resources, AnsiLettersFoldAsThePlatformFoldsThem)
{
    static const BYTE bytes[] = {1};
    static const ResourceEntry table[] = {{10, nullptr, 0,
        "\xC6"
        "FTERRA\x8A",
        bytes, 1}};
    const HINSTANCE instance = RegisterInstance(table);
    EXPECT_TRUE(FindResource(instance,
        "\xE6"
        "fterra\x9A",
        RT_RCDATA));
    EXPECT_FALSE(FindResource(instance, "AEFTERRAS", RT_RCDATA));
}

TEST(Resources, AddedTablesAreSearchedFirstNewestFirst)
{
    static const BYTE builtIn[] = {'b'};
    static const BYTE first[] = {'1'};
    static const BYTE second[] = {'2'};
    static const ResourceEntry builtInTable[] = {
        {10, nullptr, 0, "Record", builtIn, 1},
        {10, nullptr, 0, "OnlyBuiltIn", builtIn, 1},
    };
    static const ResourceEntry firstTable[] = {{10, nullptr, 0, "RECORD", first, 1}};
    static const ResourceEntry secondTable[] = {{10, nullptr, 0, "record", second, 1}};

    const HINSTANCE instance = RegisterInstance(builtInTable);
    EXPECT_EQ(ResourceBytes(instance, "Record", RT_RCDATA), std::vector<BYTE>{'b'});
    ASSERT_TRUE(AddInstanceResources(instance, firstTable));
    EXPECT_EQ(ResourceBytes(instance, "Record", RT_RCDATA), std::vector<BYTE>{'1'});
    ASSERT_TRUE(AddInstanceResources(instance, secondTable));
    EXPECT_EQ(ResourceBytes(instance, "Record", RT_RCDATA), std::vector<BYTE>{'2'});
    EXPECT_EQ(ResourceBytes(instance, "OnlyBuiltIn", RT_RCDATA), std::vector<BYTE>{'b'});

    EXPECT_FALSE(AddInstanceResources(HINSTANCE{}, firstTable));
}

TEST(Resources, LockedBytesAreRegisteredUntilTheLastUnlock)
{
    const HINSTANCE instance = FixtureInstance();
    const HRSRC info = FindResource(instance, MAKEINTRESOURCE(1), RT_RCDATA);
    const HGLOBAL data = LoadResource(instance, info);
    const DWORD size = SizeofResource(instance, info);
    ASSERT_EQ(size, 6u);

    void* first = LockResource(data);
    void* second = LockResource(data);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(BytesAvailableAt(first), size);
    EXPECT_EQ(BytesAvailableAt(static_cast<BYTE*>(first) + 4), 2u);

    // GlobalUnlock ends a resource's lock as it ends a block's.
    EXPECT_EQ(GlobalUnlock(data), TRUE); // one lock left
    EXPECT_EQ(BytesAvailableAt(first), size);
    EXPECT_EQ(GlobalUnlock(data), FALSE); // the last
    EXPECT_EQ(BytesAvailableAt(first), std::nullopt);
    EXPECT_EQ(UnlockResourceData(data), FALSE); // not locked any more
    EXPECT_EQ(FreeResource(data), FALSE);
}

TEST(Resources, LoadingTwiceCountsLoadsOfOneBlock)
{
    const HINSTANCE instance = FixtureInstance();
    const HRSRC info = FindResource(instance, "Sky", RT_BITMAP);
    const std::size_t before = LiveHandleCount(HandleKind::ResourceData);

    const HGLOBAL a = LoadResource(instance, info);
    const HGLOBAL b = LoadResource(instance, info);
    EXPECT_EQ(a, b);
    EXPECT_EQ(LiveHandleCount(HandleKind::ResourceData), before + 1);
    EXPECT_EQ(FreeResource(a), FALSE);
    EXPECT_NE(LockResource(a), nullptr); // still loaded once
    EXPECT_EQ(UnlockResourceData(a), FALSE);
    EXPECT_EQ(FreeResource(a), FALSE);
    EXPECT_EQ(LiveHandleCount(HandleKind::ResourceData), before);
    EXPECT_EQ(FreeResource(a), TRUE); // gone
}

TEST(Resources, ReadOnlyTablesLendTheirOwnBytesAndCopiedOnesDoNot)
{
    static const BYTE bytes[] = {1, 2, 3, 4, 5};
    static const ResourceEntry table[] = {{10, nullptr, 4, nullptr, bytes, sizeof bytes}};
    struct Case {
        ResourceStorage storage;
        bool lent;
    };
    for (const Case c : {Case{ResourceStorage::Copied, false}, Case{ResourceStorage::ReadOnly, true}}) {
        const HINSTANCE instance = RegisterInstance({});
        ASSERT_TRUE(AddInstanceResources(instance, table, c.storage));
        const HGLOBAL data = LoadResource(instance, FindResource(instance, MAKEINTRESOURCE(4), RT_RCDATA));
        const auto* locked = static_cast<const BYTE*>(LockResource(data));
        ASSERT_NE(locked, nullptr);
        EXPECT_EQ(locked == bytes, c.lent);
        EXPECT_TRUE(std::equal(bytes, bytes + sizeof bytes, locked));
        // Lent or copied, the range is the program's block while it is locked.
        EXPECT_EQ(BytesAvailableAt(locked + 1), sizeof bytes - 1);
        EXPECT_EQ(UnlockResourceData(data), FALSE);
        EXPECT_EQ(BytesAvailableAt(locked), std::nullopt);
        EXPECT_EQ(FreeResource(data), FALSE);
    }
}

TEST(Resources, FreeingWhileLockedDropsTheRegistration)
{
    const HINSTANCE instance = FixtureInstance();
    const HGLOBAL data = LoadResource(instance, FindResource(instance, "Sky", RT_BITMAP));
    void* bytes = LockResource(data);
    ASSERT_TRUE(BytesAvailableAt(bytes));
    EXPECT_EQ(FreeResource(data), FALSE);
    EXPECT_EQ(BytesAvailableAt(bytes), std::nullopt);
}

TEST(Resources, EmptyResourcesLoadButHoldNoReadableBytes)
{
    static const BYTE none[] = {0};
    static const ResourceEntry table[] = {{10, nullptr, 3, nullptr, none, 0}};
    const HINSTANCE instance = RegisterInstance(table);
    const HRSRC info = FindResource(instance, MAKEINTRESOURCE(3), RT_RCDATA);
    const HGLOBAL data = LoadResource(instance, info);
    EXPECT_EQ(SizeofResource(instance, info), 0u);
    void* bytes = LockResource(data);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(BytesAvailableAt(bytes), std::nullopt);
    UnlockResourceData(data);
    FreeResource(data);
}

TEST(Resources, ZeroStaleAndForeignHandlesFailQuietly)
{
    const HINSTANCE instance = FixtureInstance();
    const HRSRC info = FindResource(instance, "Sky", RT_BITMAP);
    const HGLOBAL stale = LoadResource(instance, info);
    ASSERT_EQ(FreeResource(stale), FALSE);
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);

    // Handles of the wrong kind, reinterpreted.
    const HINSTANCE infoAsInstance{info.value};
    const HRSRC blockAsInfo{block.value};
    const HGLOBAL infoAsData{info.value};
    const HINSTANCE otherInstance = RegisterInstance(std::span<const ResourceEntry>(TestResources, TestResourcesCount));

    EXPECT_FALSE(FindResource(HINSTANCE{}, "Sky", RT_BITMAP));
    EXPECT_FALSE(FindResource(infoAsInstance, "Sky", RT_BITMAP));
    EXPECT_FALSE(FindResource(instance, nullptr, RT_BITMAP));
    EXPECT_FALSE(FindResource(instance, "Sky", nullptr));

    for (const HRSRC bad : {HRSRC{}, blockAsInfo}) {
        EXPECT_FALSE(LoadResource(instance, bad));
        EXPECT_EQ(SizeofResource(instance, bad), 0u);
    }
    // A resource found through one instance is not another instance's.
    EXPECT_FALSE(LoadResource(otherInstance, info));
    EXPECT_EQ(SizeofResource(otherInstance, info), 0u);
    EXPECT_FALSE(LoadResource(HINSTANCE{}, info));

    for (const HGLOBAL bad : {HGLOBAL{}, stale, block, infoAsData}) {
        EXPECT_EQ(LockResource(bad), nullptr);
        EXPECT_EQ(UnlockResourceData(bad), FALSE);
        EXPECT_EQ(FreeResource(bad), TRUE); // FreeResource's failure value
    }
    EXPECT_EQ(GlobalUnlock(stale), FALSE);
    GlobalFree(block);
}

TEST(Resources, FindingAgainLeaksNoHandles)
{
    const HINSTANCE instance = FixtureInstance();
    FindResource(instance, "About", RT_DIALOG);
    const std::size_t before = LiveHandleCount();
    for (int i = 0; i < 3; ++i)
        ResourceBytes(instance, "About", RT_DIALOG);
    EXPECT_EQ(LiveHandleCount(), before);
}
