// Standard MIDI files written in code, for the sequencer's tests and benchmark.
#pragma once

#include "kernel/types.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace w16::testing {

// Builds Standard MIDI files byte by byte in memory, so that tests can make well-formed and
// deliberately odd ones. MidiTrack gathers a track's events through chained calls, and MidiFile
// wraps the finished tracks in their chunks. Nothing is checked or completed on the way: the
// end-of-track event appears only if End is called.
inline void PutVarLen(std::vector<BYTE>& out, std::uint32_t value)
{
    // Five groups of seven bits cover all 32 bits of the value.
    BYTE groups[5];
    int count = 0;
    // Takes the low group first and runs at least once, so 0 still yields one byte. For 200 the
    // groups are 0x48 and 1.
    do {
        groups[count++] = static_cast<BYTE>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    // Writes them back highest first, with the top bit set on each but the last: 200 becomes 0x81
    // 0x48.
    while (count > 0) {
        --count;
        out.push_back(static_cast<BYTE>(groups[count] | (count > 0 ? 0x80 : 0)));
    }
}

// Keeps only the low `bytes` bytes: 480 in two is 0x01 0xE0. `bytes` may be at most 4, or the
// shift exceeds the type.
inline void PutBig(std::vector<BYTE>& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

inline void PutTag(std::vector<BYTE>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(tag[i]));
}

// One track's events, each a delta time in ticks and its bytes as they stand in the file.
class MidiTrack {
public:
    MidiTrack& Event(std::uint32_t delta, std::initializer_list<BYTE> bytes)
    {
        PutVarLen(m_bytes, delta);
        m_bytes.insert(m_bytes.end(), bytes);
        return *this;
    }
    MidiTrack& Event(std::uint32_t delta, const std::vector<BYTE>& bytes)
    {
        PutVarLen(m_bytes, delta);
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // `channel` must be 0 to 15; 32 would turn the status into 0xB0, another kind of event.
    MidiTrack& NoteOn(std::uint32_t delta, int channel, int key, int velocity = 100)
    {
        return Event(delta, {static_cast<BYTE>(0x90 | channel), static_cast<BYTE>(key), static_cast<BYTE>(velocity)});
    }
    MidiTrack& NoteOff(std::uint32_t delta, int channel, int key)
    {
        return Event(delta, {static_cast<BYTE>(0x80 | channel), static_cast<BYTE>(key), 0});
    }
    // Three bytes hold the tempo: 500000 is 07 A1 20.
    MidiTrack& Tempo(std::uint32_t delta, std::uint32_t usPerQuarter)
    {
        return Event(delta,
            {0xFF, 0x51, 0x03, static_cast<BYTE>(usPerQuarter >> 16), static_cast<BYTE>(usPerQuarter >> 8),
                static_cast<BYTE>(usPerQuarter)});
    }
    MidiTrack& End(std::uint32_t delta = 0) { return Event(delta, {0xFF, 0x2F, 0x00}); }
    // Adds no delta time, so the caller must include one where the format needs it.
    MidiTrack& Raw(std::initializer_list<BYTE> bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes);
        return *this;
    }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

// A whole file: the header (its track count as given, or the tracks' own), then each track's chunk.
inline std::vector<BYTE> MidiFile(int format, int division, const std::vector<MidiTrack>& tracks, int declared = -1)
{
    std::vector<BYTE> out;
    PutTag(out, "MThd");
    PutBig(out, 6, 4);
    PutBig(out, static_cast<std::uint32_t>(format), 2);
    // Only a negative `declared` means the real count; 0 is written as 0.
    PutBig(out, static_cast<std::uint32_t>(declared < 0 ? static_cast<int>(tracks.size()) : declared), 2);
    PutBig(out, static_cast<std::uint32_t>(division), 2);
    for (const MidiTrack& track : tracks) {
        PutTag(out, "MTrk");
        PutBig(out, static_cast<std::uint32_t>(track.Bytes().size()), 4);
        out.insert(out.end(), track.Bytes().begin(), track.Bytes().end());
    }
    return out;
}

} // namespace w16::testing
