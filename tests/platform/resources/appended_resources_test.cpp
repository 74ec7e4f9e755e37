// The reader of resources appended to a prepared program file: a good block
// found ahead of the built-in resources, and blocks that lie about their sizes,
// are cut short or overflow with their names, each refused whole; their bytes
// last, and a picture among them is decoded only where it is drawn.
#include "kernel/appended_resources.h"

#include "gdi/dc.h"
#include "gdi/dib.h"
#include "gdi/draw.h"
#include "gdi/objects.h"
#include "gdi/surface_dc.h"
#include "gdi_object.h"
#include "kernel/memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace w16;

namespace {

struct Entry {
    WORD typeId;
    std::string typeName;
    WORD nameId;
    std::string name;
    std::string data;
};

void Put16(std::vector<BYTE>& out, std::uint32_t value)
{
    out.push_back(static_cast<BYTE>(value));
    out.push_back(static_cast<BYTE>(value >> 8));
}
void Put32(std::vector<BYTE>& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}
void Set32(std::vector<BYTE>& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
}
void PutText(std::vector<BYTE>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// A whole block as the preparing tool writes it; `dataOffsetAt` receives where
// each entry's data offset lies, for tests that make it lie.
std::vector<BYTE> Block(const std::vector<Entry>& entries, std::vector<std::size_t>* dataOffsetAt = nullptr)
{
    std::vector<BYTE> out;
    PutText(out, "W16RSRC1");
    Put32(out, static_cast<std::uint32_t>(entries.size()));
    std::size_t tableEnd = out.size();
    for (const Entry& e : entries)
        tableEnd += 16 + e.typeName.size() + e.name.size();
    std::uint32_t dataAt = static_cast<std::uint32_t>(tableEnd);
    for (const Entry& e : entries) {
        Put16(out, e.typeId);
        Put16(out, static_cast<std::uint32_t>(e.typeName.size()));
        PutText(out, e.typeName);
        Put16(out, e.nameId);
        Put16(out, static_cast<std::uint32_t>(e.name.size()));
        PutText(out, e.name);
        if (dataOffsetAt)
            dataOffsetAt->push_back(out.size());
        Put32(out, dataAt);
        Put32(out, static_cast<std::uint32_t>(e.data.size()));
        dataAt += static_cast<std::uint32_t>(e.data.size());
    }
    for (const Entry& e : entries)
        PutText(out, e.data);
    Put32(out, static_cast<std::uint32_t>(out.size() + 16));
    Put32(out, 0);
    PutText(out, "W16RSEND");
    return out;
}

std::vector<BYTE> ProgramWith(const std::vector<BYTE>& block)
{
    std::vector<BYTE> file;
    file.reserve(100 + block.size());
    file.resize(100, 0x7F); // the program image in front
    file.insert(file.end(), block.begin(), block.end());
    return file;
}

const std::vector<Entry> kPrepared = {
    {10, "", 0, "PictureInformation", std::string("VOLMIREX\0", 9) + "record"},
    {2, "", 0, "Picture", "pixels"},
    {0, "CUSTOM", 7, "", ""},
};

std::unique_ptr<AppendedResources> Parse(const std::vector<BYTE>& file, std::string& problem)
{
    return ParseAppendedResources(file, file.size(), problem);
}

} // namespace

TEST(AppendedResources, AGoodBlockGivesItsEntriesWithTheirNamesAndBytes)
{
    std::string problem;
    auto block = Parse(ProgramWith(Block(kPrepared)), problem);
    ASSERT_TRUE(block) << problem;
    ASSERT_EQ(block->entries.size(), 3u);
    const ResourceEntry& record = block->entries[0];
    EXPECT_EQ(record.typeId, 10);
    EXPECT_EQ(record.typeName, nullptr);
    EXPECT_STREQ(record.name, "PictureInformation");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data), record.size), kPrepared[0].data);
    const ResourceEntry& custom = block->entries[2];
    EXPECT_STREQ(custom.typeName, "CUSTOM");
    EXPECT_EQ(custom.nameId, 7);
    EXPECT_EQ(custom.name, nullptr);
    EXPECT_EQ(custom.size, 0u);
}

TEST(AppendedResources, AFileWithoutABlockIsNoFault)
{
    std::string problem;
    for (const std::vector<BYTE>& file : {std::vector<BYTE>{}, std::vector<BYTE>(15, 0), std::vector<BYTE>(4096, 0)}) {
        EXPECT_FALSE(Parse(file, problem));
        EXPECT_EQ(problem, "");
    }
    // Another format's footer, whose reserved word is not ours.
    std::vector<BYTE> foreign = ProgramWith(Block(kPrepared));
    Set32(foreign, foreign.size() - 12, 1);
    EXPECT_FALSE(Parse(foreign, problem));
    EXPECT_EQ(problem, "");
}

TEST(AppendedResources, BrokenBlocksAreRefusedWhole)
{
    const std::vector<BYTE> good = ProgramWith(Block(kPrepared));
    const std::size_t blockAt = 100;
    const std::size_t footerAt = good.size() - 16;
    std::vector<std::size_t> dataOffsetAt;
    Block(kPrepared, &dataOffsetAt);

    struct Case {
        const char* what;
        std::vector<BYTE> file;
        std::string problem;
    };
    std::vector<Case> cases;
    auto edited = [&](const char* what, auto edit, std::string problem) {
        std::vector<BYTE> file = good;
        edit(file);
        cases.push_back({what, std::move(file), std::move(problem)});
    };
    edited(
        "block size beyond the file", [&](auto& f) { Set32(f, footerAt, static_cast<std::uint32_t>(f.size() + 1)); },
        "its size is larger than the file");
    edited(
        "block size of 4 GiB", [&](auto& f) { Set32(f, footerAt, 0xFFFFFFFF); }, "its size is larger than the file");
    edited(
        "block size smaller than any block", [&](auto& f) { Set32(f, footerAt, 27); },
        "its size is too small for a block");
    edited(
        "block size missing the start by one",
        [&](auto& f) { Set32(f, footerAt, static_cast<std::uint32_t>(f.size() - blockAt - 1)); },
        "its size does not lead to its start");
    edited(
        "count beyond the table", [&](auto& f) { Set32(f, blockAt + 8, 0x10000000); },
        "it counts more entries than it can hold");
    // The fourth entry is read from the first one's data, "VOLMIREX": a name of 0x4D4C bytes.
    edited(
        "count one too many", [&](auto& f) { Set32(f, blockAt + 8, 4); }, "an entry's type runs past the entry table");
    edited(
        "data past the footer", [&](auto& f) { Set32(f, blockAt + dataOffsetAt[1] + 4, 1000); },
        "an entry's data lies outside the block");
    edited(
        "data offset and size wrapping 32 bits",
        [&](auto& f) {
            Set32(f, blockAt + dataOffsetAt[1], 0xFFFFFFF0);
            Set32(f, blockAt + dataOffsetAt[1] + 4, 0x20);
        },
        "an entry's data lies outside the block");
    edited(
        "data inside the block's header", [&](auto& f) { Set32(f, blockAt + dataOffsetAt[1], 4); },
        "an entry's data lies outside the block");
    // The first entry's name length, overflowing into the data and the footer.
    edited(
        "name running past the table",
        [&](auto& f) {
            f[blockAt + 12 + 6] = 0xFF;
            f[blockAt + 12 + 7] = 0xFF;
        },
        "an entry's name runs past the entry table");
    cases.push_back({"name with a NUL", ProgramWith(Block({{10, "", 0, std::string("Pic\0x", 5), "d"}})),
        "an entry's name holds a NUL"});
    cases.push_back({"type with an id and a name", ProgramWith(Block({{10, "RCDATA", 0, "Pic", "d"}})),
        "an entry has both an id and a name for its type"});
    cases.push_back({"name with neither", ProgramWith(Block({{10, "", 0, "", "d"}})),
        "an entry has neither an id nor a name for its name"});

    for (const Case& c : cases) {
        std::string problem;
        EXPECT_FALSE(Parse(c.file, problem)) << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
    }

    // A tail read short of the block the footer names.
    std::string problem;
    const std::span<const BYTE> shortTail = std::span<const BYTE>(good).last(40);
    EXPECT_FALSE(ParseAppendedResources(shortTail, good.size(), problem));
    EXPECT_EQ(problem, "the block was not read whole");
}

TEST(AppendedResources, AddedFromTheFileTheyAreFoundBeforeTheBuiltInOnes)
{
    static const BYTE builtInRecord[] = {1, 2, 3};
    static const ResourceEntry builtIn[] = {
        {10, nullptr, 0, "PictureInformation", builtInRecord, sizeof builtInRecord},
        {10, nullptr, 0, "Other", builtInRecord, sizeof builtInRecord},
    };
    const HINSTANCE instance = RegisterInstance(builtIn);
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "w16-appended-program";
    const std::vector<BYTE> file = ProgramWith(Block(kPrepared));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    ASSERT_TRUE(AddAppendedResources(instance, path.c_str()));
    HRSRC record = FindResource(instance, "PictureInformation", RT_RCDATA);
    ASSERT_TRUE(record);
    EXPECT_EQ(SizeofResource(instance, record), kPrepared[0].data.size());
    EXPECT_EQ(SizeofResource(instance, FindResource(instance, "Other", RT_RCDATA)), 3u);

    // A file without a block, and a missing file, add nothing and say nothing.
    const HINSTANCE plain = RegisterInstance(builtIn);
    std::ofstream(path, std::ios::binary) << std::string(64, 'x');
    EXPECT_FALSE(AddAppendedResources(plain, path.c_str()));
    EXPECT_FALSE(AddAppendedResources(plain, (path.string() + "-missing").c_str()));
    EXPECT_EQ(SizeofResource(plain, FindResource(plain, "PictureInformation", RT_RCDATA)), 3u);
    std::filesystem::remove(path);
}

TEST(AppendedResources, ALargeResourceReadsTheSameEachTimeItIsLoaded)
{
    // Several pages of a pattern that shows any page lost or misplaced, between two
    // small resources that share its first and last pages.
    std::string picture(5 * 4096 + 123, '\0');
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(i * 7 + i / 4096);
    const std::vector<Entry> entries = {
        {10, "", 1, "", "before"},
        {2, "", 0, "Picture", picture},
        {10, "", 2, "", "after"},
    };
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "w16-appended-large";
    const std::vector<BYTE> file = ProgramWith(Block(entries));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const HINSTANCE instance = RegisterInstance({});
    ASSERT_TRUE(AddAppendedResources(instance, path.c_str()));

    auto bytesOf = [&](LPCSTR name, LPCSTR type) {
        const HGLOBAL data = LoadResource(instance, FindResource(instance, name, type));
        const auto* locked = static_cast<const char*>(LockResource(data));
        std::string bytes = locked ? std::string(locked, *BytesAvailableAt(locked)) : std::string();
        UnlockResourceData(data);
        FreeResource(data);
        return bytes;
    };
    // The small ones stay readable while the large one's pages come and go.
    const HGLOBAL held = LoadResource(instance, FindResource(instance, MAKEINTRESOURCE(1), RT_RCDATA));
    const auto* before = static_cast<const char*>(LockResource(held));
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(bytesOf("Picture", RT_BITMAP), picture) << "round " << round;
        EXPECT_EQ(bytesOf(MAKEINTRESOURCE(2), RT_RCDATA), "after");
        EXPECT_EQ(std::string(before, 6), "before");
    }
    UnlockResourceData(held);
    FreeResource(held);
    std::filesystem::remove(path);
}

namespace {

// An instance with the resources of a program file written at `path` with `entries` appended.
HINSTANCE InstanceOfProgram(const std::filesystem::path& path, const std::vector<Entry>& entries)
{
    const std::vector<BYTE> file = ProgramWith(Block(entries));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const HINSTANCE instance = RegisterInstance({});
    return AddAppendedResources(instance, path.c_str()) ? instance : HINSTANCE{};
}

} // namespace

// What lies in a block read from the file stays until the process ends; nothing else counts.
TEST(AppendedResources, TheirBytesLastUnchangedAndNothingElseDoes)
{
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "w16-appended-lasting";
    const HINSTANCE instance = InstanceOfProgram(path, kPrepared);
    ASSERT_TRUE(instance);
    const HGLOBAL data = LoadResource(instance, FindResource(instance, "Picture", RT_BITMAP));
    const auto* pixels = static_cast<const BYTE*>(LockResource(data));
    ASSERT_NE(pixels, nullptr);
    const std::vector<BYTE> heap(6, 1);
    struct Case {
        const char* what;
        const void* p;
        std::size_t bytes;
        bool want;
    };
    const Case cases[] = {
        {"the resource", pixels, 6, true},
        {"its last byte", pixels + 5, 1, true},
        {"the block's end and beyond", pixels, 1 << 20, false},
        {"a vector's bytes", heap.data(), heap.size(), false},
        {"nothing", nullptr, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LastsUnchanged(c.p, c.bytes), c.want) << c.what;
    UnlockResourceData(data);
    FreeResource(data);
    std::filesystem::remove(path);
}

namespace {

// A 13 x 7 DIB, bottom-up, of `bits` a pixel: a header, a table of distinct
// colours (none for 24 bits) and rows of a pattern that shows any shift.
std::string PictureDib(int bits)
{
    const int width = 13;
    const int height = 7;
    const int colours = bits <= 8 ? 1 << bits : 0;
    const std::size_t stride = DibStride(width, static_cast<std::size_t>(bits));
    std::vector<BYTE> out(sizeof(BITMAPINFOHEADER) + 4 * static_cast<std::size_t>(colours), 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    std::memcpy(out.data(), &header, sizeof header);
    for (int i = 0; i < colours; ++i) {
        BYTE* e = out.data() + sizeof header + 4 * static_cast<std::size_t>(i);
        e[0] = static_cast<BYTE>(i * 37);
        e[1] = static_cast<BYTE>(255 - i);
        e[2] = static_cast<BYTE>(i * 11 + 3);
    }
    for (int y = 0; y < height; ++y) {
        std::vector<BYTE> row(stride, 0);
        for (int x = 0; x < width; ++x) {
            const int v = x * 3 + y * 5;
            if (bits == 24) {
                row[static_cast<std::size_t>(3 * x)] = static_cast<BYTE>(v * 9);
                row[static_cast<std::size_t>(3 * x + 1)] = static_cast<BYTE>(v * 5 + 1);
                row[static_cast<std::size_t>(3 * x + 2)] = static_cast<BYTE>(200 - v);
            } else {
                const int index = v % colours;
                const std::size_t bit = static_cast<std::size_t>(x * bits);
                row[bit / 8] |= static_cast<BYTE>(index << (8 - bits - static_cast<int>(bit % 8)));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return std::string(out.begin(), out.end());
}

// A memory bitmap a DIB was copied to, and its pixels.
struct Copied {
    HBITMAP target;
    std::shared_ptr<Surface> pixels;
};

} // namespace

// A picture among the appended resources is decoded only where it is copied to,
// straight into the target, and reads as one decoded at once would.
TEST(AppendedResources, APictureAmongThemIsDecodedWhereItIsDrawn)
{
    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        const std::string dib = PictureDib(bits);
        const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "w16-appended-picture";
        const HINSTANCE instance = InstanceOfProgram(path, {{2, "", 0, "Picture", dib}});
        ASSERT_TRUE(instance);
        const HGLOBAL data = LoadResource(instance, FindResource(instance, "Picture", RT_BITMAP));
        const auto* lent = static_cast<const BYTE*>(LockResource(data));
        ASSERT_NE(lent, nullptr);
        const std::size_t rowsAt = sizeof(BITMAPINFOHEADER) + (bits <= 8 ? 4u << bits : 0u);
        const std::vector<BYTE> copy(dib.begin(), dib.end());
        const auto* info = reinterpret_cast<const BITMAPINFO*>(copy.data());
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(copy.data());
        HBITMAP lasting = CreateDIBitmap(nullptr, header, CBM_INIT, lent + rowsAt, info, DIB_RGB_COLORS);
        HBITMAP decoded = CreateDIBitmap(nullptr, header, CBM_INIT, copy.data() + rowsAt, info, DIB_RGB_COLORS);
        ASSERT_TRUE(lasting);
        ASSERT_TRUE(decoded);
        BITMAP bm{};
        GetObject(HGDIOBJ{lasting}, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, 13);
        EXPECT_EQ(bm.bmHeight, 7);
        ASSERT_NE(Lookup<BitmapObject>(lasting), nullptr);
        EXPECT_NE(Lookup<BitmapObject>(lasting)->Pending(), nullptr) << "decoded before it was drawn";
        EXPECT_EQ(Lookup<BitmapObject>(decoded)->Pending(), nullptr) << "bytes the program may free are kept";

        struct Copy {
            int x, y, width, height, sourceX, sourceY;
        };
        // Whole, shifted into the target's corner, cut by the target's edges on each side, from inside the picture.
        const Copy copies[] = {{0, 0, 13, 7, 0, 0}, {4, 3, 13, 7, 0, 0}, {-5, -2, 13, 7, 0, 0}, {2, 1, 5, 4, 6, 2},
            {1, 1, 40, 40, 3, 1}};
        for (const Copy& c : copies) {
            SCOPED_TRACE(c.x * 100 + c.y);
            Copied got[2];
            HBITMAP sources[2] = {lasting, decoded};
            for (int i = 0; i < 2; ++i) {
                HDC source = CreateCompatibleDC(nullptr);
                HDC target = CreateCompatibleDC(nullptr);
                got[i].target = CreateCompatibleBitmap(nullptr, 10, 9);
                HBITMAP oldSource = SelectObject(source, sources[i]);
                HBITMAP oldTarget = SelectObject(target, got[i].target);
                EXPECT_TRUE(BitBlt(target, c.x, c.y, c.width, c.height, source, c.sourceX, c.sourceY, SRCCOPY));
                SelectObject(source, oldSource);
                SelectObject(target, oldTarget);
                DeleteDC(source);
                DeleteDC(target);
                got[i].pixels = SurfaceOfBitmap(got[i].target);
            }
            ASSERT_TRUE(got[0].pixels && got[1].pixels);
            EXPECT_TRUE(*got[0].pixels == *got[1].pixels);
            EXPECT_NE(Lookup<BitmapObject>(lasting)->Pending(), nullptr) << "a copy decoded it whole";
            DeleteObject(HGDIOBJ{got[0].target});
            DeleteObject(HGDIOBJ{got[1].target});
        }
        // Drawn on, or copied with another operation, it is decoded first, and reads the same.
        std::shared_ptr<Surface> whole = SurfaceOfBitmap(lasting);
        ASSERT_TRUE(whole);
        EXPECT_EQ(Lookup<BitmapObject>(lasting)->Pending(), nullptr);
        EXPECT_TRUE(*whole == *SurfaceOfBitmap(decoded));
        DeleteObject(HGDIOBJ{lasting});
        DeleteObject(HGDIOBJ{decoded});
        UnlockResourceData(data);
        FreeResource(data);
        std::filesystem::remove(path);
    }
}
