// Fuzzes the DDE transport's frame reader: any bytes from a peer are read
// without a crash or a read past their end, every frame taken is shorter than
// what was there, and a frame read and written again reads back the same.
#include "dde/frame.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using namespace w16::dde;

namespace {

fuzzreach::Reach Decoded("a frame decoded and encoded back");
fuzzreach::Reach Stopped("bytes that are no whole frame");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    std::span<const std::uint8_t> input(data, size);
    std::size_t at = 0;
    while (at < input.size()) {
        Frame frame;
        std::size_t used = 0;
        DecodeStatus status = DecodeFrame(input.subspan(at), frame, used);
        if (status != DecodeStatus::Complete) {
            Stopped.Hit();
            break;
        }
        if (used == 0 || used > input.size() - at)
            std::abort();
        std::vector<std::uint8_t> again = EncodeFrame(frame);
        Frame reread;
        std::size_t rereadUsed = 0;
        if (DecodeFrame(again, reread, rereadUsed) != DecodeStatus::Complete || !(reread == frame)
            || rereadUsed != again.size())
            std::abort();
        Decoded.Hit();
        at += used;
    }
    return 0;
}
