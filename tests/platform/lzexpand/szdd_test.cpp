// The SZDD decoder on streams written item by item, the header reader, and
// the compressor's round trips.
#include "lzexpand/szdd.h"

#include "lzexpand/szdd_compress.h"
#include "szdd_streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace w16;
using namespace w16::testing;

namespace {

std::string Text(const std::vector<BYTE>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// 4096 bytes that differ from their neighbours, so a match a whole window back shows where it read.
SzddBuilder& WholeWindow(SzddBuilder& builder)
{
    // Writing starts at slot 4080, so 4096 literals bring the write position back to 4080, where
    // the first 'a' still lies. A match there gives "abc"; reading one slot further on would give
    // "bcd".
    for (unsigned i = 0; i < SzddWindowSize; ++i)
        builder.Literal(static_cast<BYTE>('a' + i % 26));
    return builder;
}

// Uses the same formula as WholeWindow, so the two must change together.
std::string WholeWindowText()
{
    std::string text;
    for (unsigned i = 0; i < SzddWindowSize; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

} // namespace

TEST(SzddDecoder, ExpandsWrittenStreams)
{
    SzddBuilder wholeWindow;
    WholeWindow(wholeWindow).Match(4080, 3); // the slot being written: a whole window back
    struct Case {
        const char* name;
        // Held by value: the builder calls in the table return a reference to a temporary, which
        // dies once the table is initialised.
        SzddBuilder stream;
        std::string expanded;
    };
    // Take "blanks then text": the first match copies four blanks from slots 4070..4073 to
    // 4080..4083, and 'a' and 'b' land in 4084 and 4085. The match at 4082 then reads two blanks,
    // "ab", and the two blanks it has itself just put in 4086 and 4087. In the last two cases the
    // text is whole before the leftover byte, so the status must still be Complete.
    const Case cases[] = {
        {"literals", SzddBuilder().Literals("Hello, world"), "Hello, world"},
        {"match into the blanks", SzddBuilder().Match(0, 5).Literals("x"), "     x"},
        {"blanks then text", SzddBuilder().Match(4070, 4).Literals("ab").Match(4082, 6), "    ab  ab  "},
        {"overlapping match repeats", SzddBuilder().Literals("ab").Match(4080, 18), "abababababababababab"},
        {"one byte repeated", SzddBuilder().Literal('z').Match(4080, 10), std::string(11, 'z')},
        // 16 literals fill slots 4080..4095; 'Q' lands in slot 0; the match reads across the end
        // of the window and then the byte it has just written.
        {"wrap of the window", SzddBuilder().Literals("ABCDEFGHIJKLMNOP").Literal('Q').Match(4094, 4),
            "ABCDEFGHIJKLMNOPQOPQO"},
        {"a whole window back", std::move(wholeWindow), WholeWindowText() + "abc"},
        {"a lone control byte at the end", SzddBuilder().Literals("abcdefgh").Raw(0x00), "abcdefgh"},
        {"half a match at the end", SzddBuilder().Literals("abc").Raw(0x01), "abc"},
    };
    for (const Case& c : cases) {
        // The promise is the exact expanded size, so Complete also says that the stream gave
        // neither more nor less.
        const Expanded result = ExpandToMemory(c.stream.Data(), c.expanded.size());
        EXPECT_EQ(result.status, SzddStatus::Complete) << c.name;
        EXPECT_EQ(Text(result.bytes), c.expanded) << c.name;
    }
}

TEST(SzddDecoder, LengthsThatLieFailAndNeverWriteMore)
{
    // Six literals fill slots 4080..4085. The match reads those six and then its own output, which
    // makes "abcdef" three times more: 6 + 18 = 24 bytes.
    const std::vector<BYTE> stream = SzddBuilder().Literals("abcdef").Match(4080, 18).Data();
    const std::string whole =
        "abcdef"
        "abcdefabcdefabcdef";
    struct Case {
        std::size_t promised;
        SzddStatus status;
    };
    // Promises of 25 and 5024 run past the 24 bytes there are and are Short. Promises of 23 and
    // less stop while the stream still has something to give and are Long.
    const Case cases[] = {
        {whole.size(), SzddStatus::Complete},
        {whole.size() + 1, SzddStatus::Short},
        {whole.size() + 5000, SzddStatus::Short},
        {whole.size() - 1, SzddStatus::Long}, // in the middle of the match
        {6, SzddStatus::Long},                // just before the match
        {3, SzddStatus::Long},                // among the literals
        {0, SzddStatus::Long},
    };
    for (const Case& c : cases) {
        const Expanded result = ExpandToMemory(stream, c.promised);
        EXPECT_EQ(result.status, c.status) << c.promised;
        // substr stops at the end of the text, so one line serves both ways: a promise of 25
        // expects the whole 24 bytes, a promise of 23 expects the first 23.
        EXPECT_EQ(Text(result.bytes), whole.substr(0, c.promised)) << c.promised;
    }
}

TEST(SzddDecoder, AStreamCutShortKeepsWhatItGave)
{
    // Long enough for the unchecked path, cut in the middle of a group.
    const std::vector<BYTE> original(100000, 'q');
    std::vector<BYTE> file = CompressSzdd(original, 0);
    // ExpandToMemory takes the data alone, so the header is cut off first. The full length is
    // still promised below, which is what makes the halved stream Short and not Complete.
    std::vector<BYTE> data(file.begin() + SzddHeaderSize, file.end());
    data.resize(data.size() / 2);
    const Expanded result = ExpandToMemory(data, original.size());
    EXPECT_EQ(result.status, SzddStatus::Short);
    EXPECT_GT(result.bytes.size(), 0u);
    EXPECT_LT(result.bytes.size(), original.size());
    EXPECT_TRUE(std::equal(result.bytes.begin(), result.bytes.end(), original.begin()));
}

TEST(SzddHeader, Kinds)
{
    const std::vector<BYTE> empty;
    struct Case {
        const char* name;
        std::vector<BYTE> file;
        SzddKind kind;
    };
    // A bare header is 14 bytes: 8 of magic, the mode, the missing character and 4 of length. Cut
    // to 12 it keeps its magic but loses half the length, which is CutHeader; with the magic
    // itself cut or wrong, the file counts as Plain.
    std::vector<BYTE> cut = SzddFile(empty, 5);
    cut.resize(12);
    std::vector<BYTE> badMagic = SzddFile(empty, 5);
    badMagic[7] = 0x34;
    const Case cases[] = {
        {"compressed", SzddFile(empty, 5, 'E'), SzddKind::Compressed},
        {"mode not A", SzddFile(empty, 5, 'E', 'B'), SzddKind::UnknownMode},
        {"cut header", cut, SzddKind::CutHeader},
        {"magic cut", Bytes("SZDD"), SzddKind::Plain},
        {"bad magic", badMagic, SzddKind::Plain},
        {"text", Bytes("Just a text file, long enough."), SzddKind::Plain},
        {"empty", {}, SzddKind::Plain},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadSzddHeader(c.file).kind, c.kind) << c.name;
    // The four bytes of this length all differ, so reading them in the wrong order would show.
    const SzddHeader header = ReadSzddHeader(SzddFile(empty, 0x12345678, 'X'));
    EXPECT_EQ(header.expandedLength, 0x12345678u);
    EXPECT_EQ(header.missingLastChar, 'X');
}

TEST(SzddCompressor, RoundTrips)
{
    // A xorshift generator with a fixed seed, so each run gets the same numbers. The seed must not
    // be zero, because zero would only ever give zero again.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<BYTE> random(300000);
    for (BYTE& b : random)
        b = static_cast<BYTE>(next());
    std::vector<BYTE> text;
    const char* words[] = {"the ", "window ", "of ", "setup ", "disk ", "\r\n", "copies ", "files "};
    // Whole words are added until the size is reached, so the text may run a few bytes past
    // 400000.
    while (text.size() < 400000) {
        const char* word = words[next() % 8];
        text.insert(text.end(), word, word + std::char_traits<char>::length(word));
    }
    // Fifty runs of 1000 to 9999 equal bytes, each far longer than the 18 bytes one match can
    // cover. A draw divisible by 3 makes a run of blanks, the byte the window starts out filled
    // with.
    std::vector<BYTE> runs;
    for (int i = 0; i < 50; ++i)
        runs.insert(runs.end(), 1000 + next() % 9000, static_cast<BYTE>(next() % 3 == 0 ? ' ' : next()));
    struct Case {
        const char* name;
        std::vector<BYTE> data;
    };
    // The small sizes matter: one or two bytes are below the shortest match of 3, and the empty
    // input must give a valid header with a length of zero.
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {'x'}},
        {"two bytes", {'x', 'y'}},
        {"random", random},
        {"text", text},
        {"long runs", runs},
        {"blanks", std::vector<BYTE>(70000, ' ')},
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> file = CompressSzdd(c.data, 'E');
        const SzddHeader header = ReadSzddHeader(file);
        ASSERT_EQ(header.kind, SzddKind::Compressed) << c.name;
        EXPECT_EQ(header.missingLastChar, 'E');
        // This must hold before going on, because the length read from the header is the promise
        // given to the decoder below.
        ASSERT_EQ(header.expandedLength, c.data.size()) << c.name;
        const Expanded result =
            ExpandToMemory(std::span<const BYTE>(file).subspan(SzddHeaderSize), header.expandedLength);
        EXPECT_EQ(result.status, SzddStatus::Complete) << c.name;
        EXPECT_TRUE(result.bytes == c.data) << c.name;
    }
    // Repetition must be found: text of eight words shrinks to well under half.
    EXPECT_LT(CompressSzdd(text, 0).size(), text.size() / 3);
}
