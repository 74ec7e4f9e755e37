// Our decoder against libmspack's on many generated streams: random bytes,
// streams of random items (matches near and far, over what they write, across
// the window's end), compressor output, each with its true length and with
// lengths that lie. libmspack expands whatever the data give, whatever the
// header says, so ours must give its bytes cut at the promised length, and
// succeed exactly when the two lengths agree.
#include "lzexpand/szdd.h"
#include "lzexpand/szdd_compress.h"
#include "szdd_streams.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mspack.h>

namespace {

using namespace w16;
using namespace w16::testing;

// libmspack reads and writes through a table of calls; these keep its files in
// memory. Its file type is opaque to it, so ours stands behind the pointer.
struct MemoryFile {
    const std::vector<BYTE>* input = nullptr;
    std::vector<BYTE>* output = nullptr;
    std::size_t position = 0;
};

MemoryFile* Of(mspack_file* file)
{
    return reinterpret_cast<MemoryFile*>(file);
}

// A "file name" for libmspack is the address of one of these.
struct MemoryName {
    const std::vector<BYTE>* input = nullptr;
    std::vector<BYTE>* output = nullptr;
};

mspack_file* Open(mspack_system*, const char* name, int)
{
    const auto* memory = reinterpret_cast<const MemoryName*>(name);
    return reinterpret_cast<mspack_file*>(new MemoryFile{memory->input, memory->output, 0});
}
void Close(mspack_file* file)
{
    delete Of(file);
}
int Read(mspack_file* file, void* buffer, int bytes)
{
    if (!Of(file)->input)
        return -1;
    const std::size_t count = std::min(static_cast<std::size_t>(bytes), Of(file)->input->size() - Of(file)->position);
    std::memcpy(buffer, Of(file)->input->data() + Of(file)->position, count);
    Of(file)->position += count;
    return static_cast<int>(count);
}
int Write(mspack_file* file, void* buffer, int bytes)
{
    if (!Of(file)->output)
        return -1;
    const auto* p = static_cast<const BYTE*>(buffer);
    Of(file)->output->insert(Of(file)->output->end(), p, p + bytes);
    return bytes;
}
int Seek(mspack_file* file, off_t offset, int mode)
{
    const std::size_t size = Of(file)->input ? Of(file)->input->size() : Of(file)->output->size();
    const off_t base = mode == MSPACK_SYS_SEEK_START ? 0
        : mode == MSPACK_SYS_SEEK_CUR                ? static_cast<off_t>(Of(file)->position)
                                                     : static_cast<off_t>(size);
    if (base + offset < 0 || static_cast<std::size_t>(base + offset) > size)
        return -1;
    Of(file)->position = static_cast<std::size_t>(base + offset);
    return 0;
}
off_t Tell(mspack_file* file)
{
    return static_cast<off_t>(Of(file)->position);
}
void Message(mspack_file*, const char*, ...) {}
void* Alloc(mspack_system*, size_t bytes)
{
    return std::malloc(bytes);
}
void Free(void* p)
{
    std::free(p);
}
void Copy(void* from, void* to, size_t bytes)
{
    std::memmove(to, from, bytes);
}

mspack_system memorySystem = {Open, Close, Read, Write, Seek, Tell, Message, Alloc, Free, Copy, nullptr};

// libmspack's expansion of a whole file, or nullopt when it refuses it.
std::optional<std::vector<BYTE>> MspackExpand(const std::vector<BYTE>& file)
{
    msszdd_decompressor* decompressor = mspack_create_szdd_decompressor(&memorySystem);
    std::vector<BYTE> out;
    MemoryName input{&file, nullptr}, output{nullptr, &out};
    const int error = decompressor->decompress(decompressor, reinterpret_cast<const char*>(&input),
        reinterpret_cast<const char*>(&output));
    mspack_destroy_szdd_decompressor(decompressor);
    if (error != MSPACK_ERR_OK)
        return std::nullopt;
    return out;
}

class Generator {
public:
    explicit Generator(std::uint64_t seed) : m_state(seed) {}
    std::uint32_t Next()
    {
        // splitmix64: deterministic, and good enough to reach every branch of the decoder.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }

private:
    std::uint64_t m_state;
};

// Items that a decoder may trip over: matches right behind the write position
// (overlapping), a whole window back, into the blanks, long runs of literals.
std::vector<BYTE> RandomItems(Generator& random, std::size_t items)
{
    SzddBuilder builder;
    std::size_t written = 0;
    for (std::size_t i = 0; i < items; ++i) {
        const std::uint32_t choice = random.Below(10);
        if (choice < 4) {
            builder.Literal(static_cast<BYTE>(random.Below(4) == 0 ? random.Next() : 'a' + random.Below(3)));
            ++written;
            continue;
        }
        const unsigned here = static_cast<unsigned>((SzddWindowStart + written) & (SzddWindowSize - 1));
        const unsigned back = choice < 7 ? 1 + random.Below(20) : choice < 9 ? 1 + random.Below(4096) : 4096;
        const unsigned length = 3 + random.Below(16);
        builder.Match((here - back) & (SzddWindowSize - 1), length);
        written += length;
    }
    if (random.Below(4) == 0)
        builder.Raw(static_cast<BYTE>(random.Next())); // a stray control byte or half a match
    return builder.Data();
}

// The length a header claims: mostly the truth, else a little or a lot off either way.
DWORD Claim(Generator& random, std::size_t truth)
{
    switch (random.Below(6)) {
    case 0: return static_cast<DWORD>(truth + 1 + random.Below(40));
    case 1: return static_cast<DWORD>(truth > 0 ? random.Below(static_cast<std::uint32_t>(truth)) : 0);
    case 2: return truth > 0 ? static_cast<DWORD>(truth - 1) : 0;
    default: return static_cast<DWORD>(truth);
    }
}

void Compare(const std::vector<BYTE>& data, Generator& random, const std::string& name)
{
    // What the data give, whatever a header says: libmspack with a header of no length.
    const std::optional<std::vector<BYTE>> oracle = MspackExpand(SzddFile(data, 0));
    ASSERT_TRUE(oracle) << name;
    const DWORD claim = Claim(random, oracle->size());
    const std::optional<std::vector<BYTE>> claimed = MspackExpand(SzddFile(data, claim));
    ASSERT_TRUE(claimed && *claimed == *oracle) << name; // libmspack ignores the length, as assumed above

    const Expanded ours = ExpandToMemory(data, claim);
    const std::size_t expected = std::min<std::size_t>(claim, oracle->size());
    ASSERT_EQ(ours.bytes.size(), expected) << name << " claim " << claim;
    EXPECT_TRUE(std::equal(ours.bytes.begin(), ours.bytes.end(), oracle->begin())) << name;
    const SzddStatus status = claim == oracle->size() ? SzddStatus::Complete
        : claim < oracle->size()                      ? SzddStatus::Long
                                                      : SzddStatus::Short;
    EXPECT_EQ(ours.status, status) << name << " claim " << claim << " truth " << oracle->size();
}

// Each case has a fixed seed of its own, named when it fails, so that a failing
// case can be made again alone: Generator(seed) gives the same stream every run.
std::uint64_t CaseSeed(std::uint64_t test, int index)
{
    return test * 1'000'000 + static_cast<std::uint64_t>(index);
}

} // namespace

TEST(SzddAgainstMspack, RandomBytes)
{
    for (int i = 0; i < 400; ++i) {
        const std::uint64_t seed = CaseSeed(1, i);
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generator random(seed);
        std::vector<BYTE> data(random.Below(i < 300 ? 200 : 20000));
        for (BYTE& b : data)
            b = static_cast<BYTE>(random.Next());
        Compare(data, random, "random bytes " + std::to_string(i));
    }
}

TEST(SzddAgainstMspack, RandomItems)
{
    for (int i = 0; i < 400; ++i) {
        const std::uint64_t seed = CaseSeed(2, i);
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generator random(seed);
        const std::size_t items = i < 300 ? random.Below(100) : random.Below(20000);
        Compare(RandomItems(random, items), random, "random items " + std::to_string(i));
    }
    // Past the decoder's block of a mebibyte, so blocks are handed on and the window carried over.
    const std::uint64_t seed = CaseSeed(2, 400);
    SCOPED_TRACE("seed " + std::to_string(seed));
    Generator random(seed);
    Compare(RandomItems(random, 400000), random, "long stream");
}

TEST(SzddAgainstMspack, CompressorOutput)
{
    for (int i = 0; i < 60; ++i) {
        const std::uint64_t seed = CaseSeed(3, i);
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generator random(seed);
        std::vector<BYTE> original(random.Below(50000));
        const std::uint32_t alphabet = 2 + random.Below(255);
        for (BYTE& b : original)
            b = static_cast<BYTE>(random.Below(alphabet));
        const std::vector<BYTE> file = CompressSzdd(original, 'X');
        const std::vector<BYTE> data(file.begin() + SzddHeaderSize, file.end());
        const std::optional<std::vector<BYTE>> oracle = MspackExpand(file);
        ASSERT_TRUE(oracle && *oracle == original) << i;
        Compare(data, random, "compressed " + std::to_string(i));
    }
}
