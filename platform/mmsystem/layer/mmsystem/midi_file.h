// Standard MIDI files: the reader that turns a file's bytes into one list of
// channel messages in playing order, each with its time in microseconds, so
// that the sequencer, the tests and the fuzzer share one reader.
//
// Formats 0 and 1 are read (a RIFF "RMID" wrapper too); format 2, whose tracks
// are separate songs, is refused. Division in ticks per quarter note follows
// the tempo changes; SMPTE division (frames per second and ticks per frame)
// ignores them, as the format says. System-exclusive and meta events other
// than the tempo and the end of a track are skipped. Every length is checked
// against the bytes that are there: a file that lies about a length, stops in
// the middle of an event or holds fewer tracks than it says is refused, never
// read past.
#pragma once

#include "kernel/types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace w16 {

struct MidiEvent {
    std::uint64_t timeUs = 0;
    BYTE status = 0; // a channel message: 0x80 to 0xEF
    BYTE data1 = 0;
    BYTE data2 = 0; // 0 for program change and channel pressure
};

struct MidiSong {
    std::vector<MidiEvent> events; // in time order; at one time, tracks in file order
    std::uint64_t lengthUs = 0;    // the latest event's time, the ends of the tracks included
};

struct MidiReadResult {
    MidiSong song;
    std::string error; // why the file was refused, in English; empty when it was read
    bool Ok() const { return error.empty(); }
};

// Limits that keep a hostile file from taking the process's memory or
// promising a song that never ends; no honest file comes near them.
inline constexpr std::size_t MidiMaxFileSize = std::size_t{64} << 20;
inline constexpr std::size_t MidiMaxEvents = std::size_t{1} << 20;
inline constexpr std::uint64_t MidiMaxLengthUs = std::uint64_t{24} * 3600 * 1000000;

MidiReadResult ReadMidiFile(std::span<const BYTE> file);

// Bytes of one channel message's data for its status byte (1 or 2).
constexpr int MidiDataBytes(BYTE status)
{
    const int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

} // namespace w16
