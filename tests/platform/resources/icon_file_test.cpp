// Icons read from files: the built program and a stripped copy, this test's own
// file, .ico files, hand-made ELF files that lie in every way a header can, the
// appended block, and files that hold no icon at all.
#include "kernel/icon.h"
#include "kernel/icon_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace w16;

namespace {

// Tests icon extraction from real programs, .ico files and small ELF images built in memory.
// Expected pictures come from decoding the same .ico bytes directly, so a test compares two routes
// to one image instead of stored pixels. MinimalElf wraps an encoded icon block in just enough ELF
// structure to be read, and WithAppended or PreparedCopy adds a further source of icons after the
// end of the program. The damage tests first rely on the intact bytes giving an icon, then change
// a fresh copy for each case and expect either no icon or a fall back to the program's own
// section.
std::vector<BYTE> ReadWhole(const std::string& path)
{
    // Stream-buffer iterators take raw bytes with no whitespace skipped. A file that cannot be
    // opened yields an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Named after the process, so that two builds running their tests at once never share a file.
std::string TempPath(const std::string& name)
{
    // The process number keeps programs apart but not tests within one program: two TempFile
    // objects alive together need different names, or they would overwrite and remove each other's
    // file.
    return ::testing::TempDir() + "icon_file_test_" + std::to_string(::getpid()) + "_" + name;
}

// A file that lasts as long as the object.
struct TempFile {
    TempFile(const std::string& name, std::span<const BYTE> bytes) : path(TempPath(name))
    {
        // The stream is local to the constructor, so the data is flushed and the file closed
        // before a test opens the path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A copy would hold the same path, and whichever object died first would remove the file under
    // the other.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { std::filesystem::remove(path); }

    const std::string path;
};

const std::vector<BYTE>& TwoSizesIco()
{
    static const std::vector<BYTE> bytes = ReadWhole(std::string(FIXTURE_DIR) + "/two sizes.ico");
    return bytes;
}

const std::vector<BYTE>& KeldowanIco()
{
    static const std::vector<BYTE> bytes = ReadWhole(KELDOWAN_ICO);
    return bytes;
}

bool SameImage(const std::optional<IconImage>& a, const std::optional<IconImage>& b)
{
    // Two empty results do not count as equal. Otherwise a failed extraction compared with a
    // failed decode would pass.
    return a && b && a->width == b->width && a->height == b->height && a->argb == b->argb;
}

bool SameAsIco(const std::optional<IconImage>& image, const std::vector<BYTE>& ico)
{
    // No size is passed to the decoder here, so compare with an image that was also extracted
    // without one.
    return SameImage(image, DecodeIcon(ico.data(), ico.size()));
}

// Overwrites bytes in place, lowest first, and does not grow the vector: `at + bytes` must lie
// within it. Putting 0x0102 in two bytes writes 02 01.
void Put(std::vector<BYTE>& v, std::size_t at, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        v[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
}

std::vector<BYTE> Block(std::initializer_list<IconBlockEntry> entries)
{
    // The encoder's result is used without a check, so the entries must be ones it accepts: each
    // with a number or a name, not both and not neither.
    return EncodeIconBlock(std::vector<IconBlockEntry>(entries))->bytes;
}

// The smallest ELF file that a program of ours could be: the file header, the
// section names, the icon section, and a section table of the null section,
// the names and the icons.
constexpr std::size_t NamesAt = 64;
// ".shstrtab" starts at offset 1 and "w16icons" at 11. The section headers in MinimalElf refer to
// the names by these offsets, so a change here must be carried over there.
constexpr char Names[] = "\0.shstrtab\0w16icons"; // with the literal's own NUL, 20 bytes
// The names end at 64 + 20 = 84, and 88 is the next multiple of 8.
constexpr std::size_t IconsAt = 88;
constexpr std::size_t SectionEntry = 64;

struct Elf {
    std::vector<BYTE> bytes;
    std::size_t tableAt;
    std::size_t Section(std::size_t index) const { return tableAt + index * SectionEntry; }
};

Elf MinimalElf(std::span<const BYTE> icons)
{
    Elf elf;
    // Rounds the end of the icons up to a multiple of 8. With 100 bytes of icons, 88 + 100 = 188
    // becomes 192.
    elf.tableAt = (IconsAt + icons.size() + 7) / 8 * 8;
    // Filling with zeros also makes the null section, which is entry 0 of the table, and leaves
    // the fields not set below at zero.
    elf.bytes.assign(elf.tableAt + 3 * SectionEntry, 0);
    std::vector<BYTE>& v = elf.bytes;
    const BYTE ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), v.begin());
    Put(v, 16, 2, 2);  // an executable
    Put(v, 18, 62, 2); // for x86-64
    Put(v, 20, 1, 4);
    // The section table's place, followed by the sizes of the file header and of one table entry,
    // the number of sections, and the index of the section that holds the names. The damage cases
    // patch these same offsets.
    Put(v, 0x28, elf.tableAt, 8);
    Put(v, 0x34, 64, 2);
    Put(v, 0x3A, SectionEntry, 2);
    Put(v, 0x3C, 3, 2);
    Put(v, 0x3E, 1, 2);
    std::memcpy(v.data() + NamesAt, Names, sizeof Names);
    std::copy(icons.begin(), icons.end(), v.begin() + IconsAt);
    const std::size_t names = elf.Section(1);
    // In a section header the name offset is at 0, the type at 4, the flags at 8, the file offset
    // at 0x18 and the size at 0x20.
    Put(v, names, 1, 4);
    Put(v, names + 4, 3, 4); // strings
    Put(v, names + 0x18, NamesAt, 8);
    Put(v, names + 0x20, sizeof Names, 8);
    const std::size_t section = elf.Section(2);
    Put(v, section, 11, 4);
    Put(v, section + 4, 1, 4); // program data
    Put(v, section + 8, 2, 8); // loaded
    Put(v, section + 0x18, IconsAt, 8);
    Put(v, section + 0x20, icons.size(), 8);
    return elf;
}

// A tool's prepared copy: `block` appended after the image, and the footer.
std::vector<BYTE> WithAppended(std::vector<BYTE> file, std::span<const BYTE> block)
{
    // Taken before anything is appended, because the footer records where the block starts in the
    // file.
    const std::size_t offset = file.size();
    file.insert(file.end(), block.begin(), block.end());
    const std::vector<BYTE> footer = EncodeIconFooter(offset, block.size());
    file.insert(file.end(), footer.begin(), footer.end());
    return file;
}

const std::vector<BYTE>& SectionBlock()
{
    // The section holds the two-sizes icon, so a test that appends the other icon can tell by the
    // picture which source answered.
    static const std::vector<BYTE> block = Block({{0, "Main", TwoSizesIco()}});
    return block;
}

void ExpectKeldowanIcon(const std::string& path)
{
    const std::optional<IconImage> image = ExtractIconImage(path, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 32);
    // The top byte of a pixel is its alpha. At least one pixel must be not fully transparent,
    // which a blank image would fail.
    EXPECT_TRUE(std::any_of(image->argb.begin(), image->argb.end(), [](std::uint32_t p) { return p >> 24; }));
    EXPECT_TRUE(SameAsIco(image, KeldowanIco()));
    EXPECT_FALSE(ExtractIconImage(path, 1));
}

TEST(IconFile, TheBuiltProgramGivesItsIcon)
{
    ExpectKeldowanIcon(KELDOWAN_PATH);
}

TEST(IconFile, AStrippedCopyGivesItsIcon)
{
    if (std::string(STRIPPED_KELDOWAN_PATH).empty())
        GTEST_SKIP() << "the build found no strip program";
    ExpectKeldowanIcon(STRIPPED_KELDOWAN_PATH);
}

TEST(IconFile, IconsAreNumberedInTheOrderOfTheScript)
{
    // On Linux this path leads to the running executable, so the test reads the icons linked into
    // itself.
    EXPECT_TRUE(SameAsIco(ExtractIconImage("/proc/self/exe", 0), TwoSizesIco()));
    EXPECT_TRUE(SameAsIco(ExtractIconImage("/proc/self/exe", 1), KeldowanIco()));
    EXPECT_FALSE(ExtractIconImage("/proc/self/exe", 2));
    const std::optional<IconImage> small = ExtractIconImage("/proc/self/exe", 0, 16);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 16);
}

// A prepared copy: the program with a resource block appended, one group icon in it.
std::vector<BYTE> PreparedCopy(const std::vector<BYTE>& program, const std::vector<BYTE>& ico)
{
    auto put = [](std::vector<BYTE>& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<BYTE>(value >> (8 * i)));
    };
    const std::string name = "VOLMIREX";
    std::vector<BYTE> block{'W', '1', '6', 'R', 'S', 'R', 'C', '1'};
    put(block, 1, 4);
    put(block, 14, 2); // RT_GROUP_ICON
    put(block, 0, 2);
    put(block, 0, 2);
    put(block, static_cast<std::uint32_t>(name.size()), 2);
    block.insert(block.end(), name.begin(), name.end());
    // The offset of the icon data, counted from the start of the block. The 8 skips this field and
    // the size after it: with the eight-letter name the block is 28 bytes long here, so the data
    // starts at 36.
    put(block, static_cast<std::uint32_t>(block.size() + 8), 4);
    put(block, static_cast<std::uint32_t>(ico.size()), 4);
    block.insert(block.end(), ico.begin(), ico.end());
    // The length of the whole block, with the 16 bytes still to come: this field, the zero after
    // it and the eight-byte end mark.
    put(block, static_cast<std::uint32_t>(block.size() + 16), 4);
    put(block, 0, 4);
    for (char c : std::string("W16RSEND"))
        block.push_back(static_cast<BYTE>(c));
    std::vector<BYTE> file = program;
    file.insert(file.end(), block.begin(), block.end());
    return file;
}

TEST(IconFile, APreparedCopysOwnIconComesBeforeTheProgramsIcons)
{
    const std::vector<BYTE> keldowan = ReadWhole(KELDOWAN_PATH);
    const TempFile copy("prepared", PreparedCopy(keldowan, TwoSizesIco()));
    // Numbering runs on from one source to the next: the appended icon is 0, the program's own
    // moves to 1, and 2 is past the end.
    EXPECT_TRUE(SameAsIco(ExtractIconImage(copy.path, 0), TwoSizesIco()));
    EXPECT_TRUE(SameAsIco(ExtractIconImage(copy.path, 1), KeldowanIco()));
    EXPECT_FALSE(ExtractIconImage(copy.path, 2));
    // A block that fails its checks hides nothing: the program's own icon serves.
    std::vector<BYTE> broken = PreparedCopy(keldowan, TwoSizesIco());
    // The count follows the eight-byte mark at the start of the block. It now claims nine entries
    // where there is one.
    broken[keldowan.size() + 8] = 9; // the entry count
    const TempFile damaged("damaged", broken);
    EXPECT_TRUE(SameAsIco(ExtractIconImage(damaged.path, 0), KeldowanIco()));
}

TEST(IconFile, AnIcoFileHasOneIcon)
{
    const std::string path = std::string(FIXTURE_DIR) + "/two sizes.ico";
    EXPECT_TRUE(SameAsIco(ExtractIconImage(path, 0), TwoSizesIco()));
    EXPECT_FALSE(ExtractIconImage(path, 1));
    EXPECT_FALSE(ExtractIconImage(path, -1));
}

TEST(IconFile, FilesWithoutIconsGiveNone)
{
    const std::string text = "[Desktop Entry]\nName=not an icon\n";
    const BYTE png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // The temporary TempFile lives until the end of the full expression, so the file still exists
    // while it is being read.
    EXPECT_FALSE(
        ExtractIconImage(TempFile("text", std::span(reinterpret_cast<const BYTE*>(text.data()), text.size())).path, 0));
    EXPECT_FALSE(ExtractIconImage(TempFile("png", png).path, 0));
    EXPECT_FALSE(ExtractIconImage(TempFile("empty", {}).path, 0));
    EXPECT_FALSE(ExtractIconImage(TempPath("missing"), 0));
    EXPECT_FALSE(ExtractIconImage(FIXTURE_DIR, 0));
    // A pipe with no writer would hold a reader forever.
    const std::string fifo = TempPath("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ExtractIconImage(fifo, 0));
    // TempFile writes ordinary files, so the pipe is removed by hand.
    std::filesystem::remove(fifo);
    // A program without an icon section.
    Elf bare = MinimalElf(SectionBlock());
    Put(bare.bytes, bare.Section(2), 1, 4); // the icon section is now named ".shstrtab"
    EXPECT_FALSE(ExtractIconImageFromBytes(bare.bytes, 0));
}

TEST(IconFile, AHandMadeProgramFileGivesItsIcon)
{
    const std::vector<BYTE> file = MinimalElf(SectionBlock()).bytes;
    EXPECT_TRUE(SameAsIco(ExtractIconImageFromBytes(file, 0), TwoSizesIco()));
    EXPECT_TRUE(SameAsIco(ExtractIconImage(TempFile("minimal", file).path, 0), TwoSizesIco()));
    EXPECT_FALSE(ExtractIconImageFromBytes(file, 1));
    EXPECT_FALSE(ExtractIconImageFromBytes(file, -1));
}

// Each case damages the hand-made program file; none may give an icon, nor read
// outside the file (the sanitizer build sees to that).
TEST(IconFile, DamagedProgramFilesGiveNone)
{
    const Elf elf = MinimalElf(SectionBlock());
    const std::size_t names = elf.Section(1);
    const std::size_t icons = elf.Section(2);
    // This is 2^64 - 16, chosen so that a sum wraps to a small number. Added to the icon offset 88
    // it gives 72, which lies inside the file, so a plain check of offset plus size against the
    // file length would accept it.
    constexpr std::uint64_t Huge = std::numeric_limits<std::uint64_t>::max() - 15;
    // Offsets from IconsAt follow the encoded block: version at 8, icon count at 10, block size at
    // 12, then the first entry's number at 16, its data length at 24 and its data at 28. In the
    // last case, 18 is the image offset in an .ico directory: a 6-byte header and 12 bytes into
    // the first entry. A names size of 15 leaves four letters of "w16icons", which starts at 11.
    const struct {
        const char* what;
        std::function<void(std::vector<BYTE>&)> damage;
    } cases[] = {
        {"cut inside the file header", [](std::vector<BYTE>& v) { v.resize(40); }},
        {"cut inside the section table", [](std::vector<BYTE>& v) { v.resize(v.size() - 10); }},
        {"cut inside the icons", [](std::vector<BYTE>& v) { v.resize(IconsAt + 40); }},
        {"32-bit", [](std::vector<BYTE>& v) { v[4] = 1; }},
        {"big-endian", [](std::vector<BYTE>& v) { v[5] = 2; }},
        {"section table past the end", [](std::vector<BYTE>& v) { Put(v, 0x28, v.size(), 8); }},
        {"section table offset that wraps", [&](std::vector<BYTE>& v) { Put(v, 0x28, Huge, 8); }},
        {"more sections than the file holds", [](std::vector<BYTE>& v) { Put(v, 0x3C, 0xFFFF, 2); }},
        {"no sections", [](std::vector<BYTE>& v) { Put(v, 0x3C, 0, 2); }},
        {"section entries of another size", [](std::vector<BYTE>& v) { Put(v, 0x3A, 40, 2); }},
        {"names section past the table", [](std::vector<BYTE>& v) { Put(v, 0x3E, 3, 2); }},
        {"names section that is not strings", [&](std::vector<BYTE>& v) { Put(v, names + 4, 1, 4); }},
        {"names past the end", [&](std::vector<BYTE>& v) { Put(v, names + 0x18, v.size() - 4, 8); }},
        {"names size that wraps", [&](std::vector<BYTE>& v) { Put(v, names + 0x20, Huge, 8); }},
        {"icon name past the names", [&](std::vector<BYTE>& v) { Put(v, icons, 0xFFFFFFFF, 4); }},
        {"icon name cut by the names' end", [&](std::vector<BYTE>& v) { Put(v, names + 0x20, 15, 8); }},
        {"icon section without data", [&](std::vector<BYTE>& v) { Put(v, icons + 4, 8, 4); }},
        {"icon section past the end", [&](std::vector<BYTE>& v) { Put(v, icons + 0x18, v.size(), 8); }},
        {"icon section size that wraps", [&](std::vector<BYTE>& v) { Put(v, icons + 0x20, Huge, 8); }},
        {"icon section longer than the file", [&](std::vector<BYTE>& v) { Put(v, icons + 0x20, v.size(), 8); }},
        {"icon section shorter than its block", [&](std::vector<BYTE>& v) { Put(v, icons + 0x20, 100, 8); }},
        {"block of another version", [](std::vector<BYTE>& v) { Put(v, IconsAt + 8, 2, 2); }},
        {"block that counts one icon more", [](std::vector<BYTE>& v) { Put(v, IconsAt + 10, 2, 2); }},
        {"block that counts none", [](std::vector<BYTE>& v) { Put(v, IconsAt + 10, 0, 2); }},
        {"block larger than its section", [](std::vector<BYTE>& v) { Put(v, IconsAt + 12, 0xFFFF, 4); }},
        {"icon longer than its block", [](std::vector<BYTE>& v) { Put(v, IconsAt + 24, 0xFFFF, 4); }},
        {"icon with a number and a name", [](std::vector<BYTE>& v) { Put(v, IconsAt + 16, 5, 2); }},
        {"icon whose directory points outside it", [](std::vector<BYTE>& v) { Put(v, IconsAt + 28 + 18, 0xFFFF, 4); }},
    };
    // If the intact file gave no icon, the cases below would pass without testing anything.
    ASSERT_TRUE(ExtractIconImageFromBytes(elf.bytes, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Damage is done to a fresh copy, so one case cannot hide or cause the failure of the
        // next.
        std::vector<BYTE> damaged = elf.bytes;
        c.damage(damaged);
        EXPECT_FALSE(ExtractIconImageFromBytes(damaged, 0));
    }
}

TEST(IconFile, AnAppendedBlockComesBeforeTheSection)
{
    const std::vector<BYTE> program = MinimalElf(SectionBlock()).bytes;
    const std::vector<BYTE> copy = WithAppended(program, Block({{0, "VOLMIREX", KeldowanIco()}}));
    EXPECT_TRUE(SameAsIco(ExtractIconImageFromBytes(copy, 0), KeldowanIco()));
    EXPECT_TRUE(SameAsIco(ExtractIconImageFromBytes(copy, 1), TwoSizesIco()));
    EXPECT_FALSE(ExtractIconImageFromBytes(copy, 2));

    // A footer that lies, or a block that cannot be read, is passed over.
    const struct {
        const char* what;
        std::function<void(std::vector<BYTE>&)> damage;
    } cases[] = {
        {"offset past the footer", [](std::vector<BYTE>& v) { Put(v, v.size() - 24, v.size(), 8); }},
        {"size past the footer", [](std::vector<BYTE>& v) { Put(v, v.size() - 16, 0xFFFFFF, 8); }},
        {"size that wraps", [](std::vector<BYTE>& v) { Put(v, v.size() - 16, ~std::uint64_t{0}, 8); }},
        {"block that is not one", [&](std::vector<BYTE>& v) { v[program.size()] = 'X'; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> damaged = copy;
        c.damage(damaged);
        // With the appended block passed over, the section's icon is number 0 again and there is
        // no number 1. Counting the rejected block would have shifted it.
        EXPECT_TRUE(SameAsIco(ExtractIconImageFromBytes(damaged, 0), TwoSizesIco()));
        EXPECT_FALSE(ExtractIconImageFromBytes(damaged, 1));
    }
}

TEST(IconBlock, ASectionOfSeveralBlocksReadsInOrder)
{
    const BYTE a[] = {1, 2, 3};
    const BYTE b[] = {4};
    // Two objects' blocks as the linker joins them: the second starts at a multiple of 8.
    std::vector<BYTE> section = Block({{7, "", a}, {0, "Named", b}});
    // Fills with zeros up to the next multiple of 8, as alignment does when sections are joined.
    // The reader has to step over these bytes to find the second block.
    section.resize((section.size() + 7) / 8 * 8, 0);
    const std::vector<BYTE> second = Block({{9, "", b}});
    section.insert(section.end(), second.begin(), second.end());

    const std::optional<std::vector<IconBlockEntry>> entries = ReadIconBlocks(section);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].id, 7);
    EXPECT_TRUE(std::ranges::equal((*entries)[0].data, a));
    EXPECT_EQ((*entries)[1].name, "Named");
    EXPECT_TRUE(std::ranges::equal((*entries)[1].data, b));
    EXPECT_EQ((*entries)[2].id, 9);

    // Padding that is not zero is not padding.
    std::vector<BYTE> dirty = section;
    // The byte just before the second block. It is padding as long as the first block's length is
    // not itself a multiple of 8, so keep that true when changing the entries above.
    dirty[section.size() - second.size() - 1] = 1;
    EXPECT_FALSE(ReadIconBlocks(dirty));
    // Neither a number nor a name, or both, cannot be written.
    EXPECT_FALSE(EncodeIconBlock(std::vector<IconBlockEntry>{{0, "", a}}));
    EXPECT_FALSE(EncodeIconBlock(std::vector<IconBlockEntry>{{3, "Both", a}}));
}

} // namespace
