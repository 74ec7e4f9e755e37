// Fuzzes the Standard MIDI file reader: any bytes are read without a crash or
// a read outside them, and a file that is accepted gives channel messages in
// time order, inside the song's length and the reader's limits.
#include "mmsystem/midi_file.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using namespace w16;

namespace {

fuzzreach::Reach Read("a song read with events");
fuzzreach::Reach Refused("a file refused");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    const MidiReadResult read = ReadMidiFile(std::span<const BYTE>(data, size));
    if (!read.Ok()) {
        if (!read.song.events.empty())
            std::abort();
        Refused.Hit();
        return 0;
    }
    const MidiSong& song = read.song;
    if (song.events.size() > MidiMaxEvents || song.lengthUs > MidiMaxLengthUs)
        std::abort();
    if (!song.events.empty())
        Read.Hit();
    std::uint64_t last = 0;
    for (const MidiEvent& event : song.events) {
        if (event.status < 0x80 || event.status >= 0xF0 || event.data1 >= 0x80 || event.data2 >= 0x80)
            std::abort();
        if (event.timeUs < last || event.timeUs > song.lengthUs)
            std::abort();
        last = event.timeUs;
    }
    return 0;
}
