// Fuzzes the DDE transport's frame reader: any bytes from a peer are read
// without a crash or a read past their end, every frame taken is shorter than
// what was there, and a frame read and written again reads back the same.
#include "dde/frame.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using namespace w16::dde;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> input(data, size);
    std::size_t at = 0;
    while (at < input.size()) {
        Frame frame;
        std::size_t used = 0;
        DecodeStatus status = DecodeFrame(input.subspan(at), frame, used);
        if (status != DecodeStatus::Complete)
            break;
        if (used == 0 || used > input.size() - at)
            std::abort();
        std::vector<std::uint8_t> again = EncodeFrame(frame);
        Frame reread;
        std::size_t rereadUsed = 0;
        if (DecodeFrame(again, reread, rereadUsed) != DecodeStatus::Complete || !(reread == frame)
            || rereadUsed != again.size())
            std::abort();
        at += used;
    }
    return 0;
}
