// Fuzzes the SZDD decoder: any bytes, taken as a whole file, expand without a
// crash or a read outside them, never give more than the header promises, and
// succeed only with exactly that; and any bytes compressed expand to themselves.
#include "lzexpand/szdd.h"
#include "lzexpand/szdd_compress.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace w16;

namespace {

fuzzreach::Reach Expanded("a compressed file expanded whole");
fuzzreach::Reach Short("a compressed file cut short");
fuzzreach::Reach Plain("a file that is not compressed");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    const std::span<const BYTE> file(data, size);
    const SzddHeader header = ReadSzddHeader(file);
    if (header.kind == SzddKind::Compressed) {
        std::size_t handed = 0;
        const SzddResult result =
            ExpandSzddData(file.subspan(SzddHeaderSize), header.expandedLength, [&handed](std::span<const BYTE> block) {
                handed += block.size();
                return true;
            });
        if (handed != result.written || result.written > header.expandedLength)
            std::abort();
        if (result.status == SzddStatus::Complete && result.written != header.expandedLength)
            std::abort();
        if (result.status == SzddStatus::Short && result.written >= header.expandedLength)
            std::abort();
        if (result.status == SzddStatus::Complete)
            Expanded.Hit();
        else
            Short.Hit();
    } else {
        Plain.Hit();
    }

    const std::vector<BYTE> compressed = CompressSzdd(file, 'X');
    std::vector<BYTE> expanded;
    const SzddResult back = ExpandSzddData(std::span<const BYTE>(compressed).subspan(SzddHeaderSize), size,
        [&expanded](std::span<const BYTE> block) {
            expanded.insert(expanded.end(), block.begin(), block.end());
            return true;
        });
    if (back.status != SzddStatus::Complete || expanded.size() != size
        || !std::equal(expanded.begin(), expanded.end(), data))
        std::abort();
    return 0;
}
