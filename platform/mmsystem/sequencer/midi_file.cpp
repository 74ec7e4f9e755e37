// The Standard MIDI file reader.
//
// Sections: the bounded cursor; the RIFF wrapper and the header; one track's
// events in ticks; merging the tracks and turning ticks into microseconds.
#include "mmsystem/midi_file.h"

#include <algorithm>
#include <cstring>

namespace w16 {

namespace {

// A tick count past this is no song but a hostile file; it also keeps every
// product of ticks and tempo inside 64 bits.
constexpr std::uint64_t MaxTicks = 0xFFFFFFFF;
constexpr std::uint32_t DefaultTempo = 500000; // microseconds per quarter note: 120 beats a minute

class Cursor {
public:
    explicit Cursor(std::span<const BYTE> bytes) : m_bytes(bytes) {}

    std::size_t Left() const { return m_bytes.size() - m_at; }
    bool Empty() const { return m_at == m_bytes.size(); }

    bool Byte(BYTE& value)
    {
        if (Empty())
            return false;
        value = m_bytes[m_at++];
        return true;
    }
    bool Take(std::size_t count, std::span<const BYTE>& taken)
    {
        if (count > Left())
            return false;
        taken = m_bytes.subspan(m_at, count);
        m_at += count;
        return true;
    }
    bool Skip(std::size_t count)
    {
        std::span<const BYTE> skipped;
        return Take(count, skipped);
    }
    bool Tag(const char (&expected)[5]) { return Left() >= 4 && std::memcmp(m_bytes.data() + m_at, expected, 4) == 0; }
    bool Big16(std::uint32_t& value) { return Number(2, false, value); }
    bool Big32(std::uint32_t& value) { return Number(4, false, value); }
    bool Little32(std::uint32_t& value) { return Number(4, true, value); }

    // A variable-length quantity: seven bits a byte, the top bit set on all but
    // the last; at most four bytes, so at most 0x0FFFFFFF.
    enum class VarStatus { Ok, Cut, TooLong };
    VarStatus VarLen(std::uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            BYTE b = 0;
            if (!Byte(b))
                return VarStatus::Cut;
            value = (value << 7) | (b & 0x7Fu);
            if ((b & 0x80) == 0)
                return VarStatus::Ok;
        }
        return VarStatus::TooLong;
    }

private:
    bool Number(std::size_t width, bool little, std::uint32_t& value)
    {
        if (Left() < width)
            return false;
        value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::uint32_t b = m_bytes[m_at + (little ? width - 1 - i : i)];
            value = (value << 8) | b;
        }
        m_at += width;
        return true;
    }

    std::span<const BYTE> m_bytes;
    std::size_t m_at = 0;
};

// An event while the tracks are read: a channel message, or a tempo change
// (status 0) that the conversion to microseconds follows.
struct TickEvent {
    std::uint64_t tick = 0;
    std::uint32_t tempo = 0;
    BYTE status = 0;
    BYTE data1 = 0;
    BYTE data2 = 0;
};

// A RIFF "RMID" file carries the Standard MIDI file in its "data" chunk.
std::string Unwrap(std::span<const BYTE>& file)
{
    Cursor riff(file);
    if (!riff.Tag("RIFF"))
        return {};
    std::uint32_t size = 0;
    riff.Skip(4);
    if (!riff.Little32(size) || size > riff.Left() || size < 4)
        return "the RIFF wrapper's size is larger than the file";
    Cursor form(file.subspan(8, size));
    if (!form.Tag("RMID"))
        return "the file is a RIFF file, but not of MIDI music";
    form.Skip(4);
    while (form.Left() >= 8) {
        const bool data = form.Tag("data");
        std::uint32_t length = 0;
        form.Skip(4);
        form.Little32(length);
        std::span<const BYTE> body;
        if (!form.Take(length, body))
            return "a RIFF chunk runs past the end of the file";
        if (data) {
            file = body;
            return {};
        }
        form.Skip(length & 1); // chunks are padded to an even size; the last may not be
    }
    return "the RIFF file holds no MIDI data";
}

std::string ReadTrack(std::span<const BYTE> bytes, std::size_t number, std::vector<TickEvent>& events,
    std::uint64_t& endTick)
{
    const auto where = [number] { return "track " + std::to_string(number + 1); };
    Cursor track(bytes);
    std::uint64_t tick = 0;
    BYTE running = 0;
    while (!track.Empty()) {
        std::uint32_t delta = 0;
        switch (track.VarLen(delta)) {
        case Cursor::VarStatus::Ok: break;
        case Cursor::VarStatus::Cut: return where() + " ends in the middle of a delta time";
        case Cursor::VarStatus::TooLong: return where() + " has a delta time longer than four bytes";
        }
        tick += delta;
        if (tick > MaxTicks)
            return where() + " lasts too many ticks";
        BYTE status = 0;
        if (!track.Byte(status))
            return where() + " ends after a delta time";

        if (status < 0xF0) {
            // Below 0x80 is running status: the first data byte of a message like the last one.
            const bool runningStatus = status < 0x80;
            if (runningStatus && running == 0)
                return where() + " has a data byte where a status byte belongs";
            TickEvent event;
            event.tick = tick;
            event.status = runningStatus ? running : status;
            running = event.status;
            BYTE data[2] = {status, 0};
            for (int i = runningStatus ? 1 : 0; i < MidiDataBytes(event.status); ++i) {
                if (!track.Byte(data[i]))
                    return where() + " ends in the middle of a message";
                if (data[i] >= 0x80)
                    return where() + " has a status byte inside a message";
            }
            event.data1 = data[0];
            event.data2 = data[1];
            if (events.size() >= MidiMaxEvents)
                return "the file holds more than " + std::to_string(MidiMaxEvents) + " events";
            events.push_back(event);
            continue;
        }

        if (status == 0xF0 || status == 0xF7 || status == 0xFF) {
            BYTE type = 0;
            if (status == 0xFF && !track.Byte(type))
                return where() + " ends in the middle of a meta event";
            std::uint32_t length = 0;
            std::span<const BYTE> body;
            if (track.VarLen(length) != Cursor::VarStatus::Ok || !track.Take(length, body))
                return where() + " has an event longer than the track";
            if (status != 0xFF)
                continue; // system exclusive: nothing the synthesizer needs
            if (type == 0x2F)
                break; // the end of the track; bytes after it are no events
            if (type == 0x51 && length == 3) {
                TickEvent event;
                event.tick = tick;
                event.tempo = (std::uint32_t{body[0]} << 16) | (std::uint32_t{body[1]} << 8) | body[2];
                // A tempo of zero would put the rest of the song at one instant.
                event.tempo = std::max<std::uint32_t>(event.tempo, 1);
                if (events.size() >= MidiMaxEvents)
                    return "the file holds more than " + std::to_string(MidiMaxEvents) + " events";
                events.push_back(event);
            }
            continue;
        }
        return where() + " has a system message that has no place in a file";
    }
    endTick = std::max(endTick, tick);
    return {};
}

} // namespace

MidiReadResult ReadMidiFile(std::span<const BYTE> file)
{
    MidiReadResult result;
    const auto fail = [&result](std::string why) {
        result.song = {};
        result.error = std::move(why);
        return result;
    };
    if (file.size() > MidiMaxFileSize)
        return fail("the file is larger than any MIDI song");
    if (std::string why = Unwrap(file); !why.empty())
        return fail(why);

    Cursor cursor(file);
    if (!cursor.Tag("MThd"))
        return fail("the file does not begin with a MIDI header");
    cursor.Skip(4);
    std::uint32_t headerLength = 0, format = 0, trackCount = 0, division = 0;
    if (!cursor.Big32(headerLength) || headerLength < 6 || headerLength > cursor.Left())
        return fail("the MIDI header is cut short");
    cursor.Big16(format);
    cursor.Big16(trackCount);
    cursor.Big16(division);
    cursor.Skip(headerLength - 6);
    if (format == 2)
        return fail("the file holds independent songs (format 2)");
    if (format > 2)
        return fail("the file has an unknown format " + std::to_string(format));
    if (trackCount == 0)
        return fail("the file has no tracks");

    // Microseconds for a number of ticks: tempo × ticks / quarter, or, with SMPTE
    // division, ticks / (frames a second × ticks a frame), 29 meaning 30000/1001.
    std::uint64_t smpteNumerator = 0, smpteDenominator = 0;
    if (division & 0x8000) {
        const int fps = 256 - static_cast<int>(division >> 8);
        const std::uint64_t perFrame = division & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
            return fail("the file has an unknown SMPTE division");
        smpteNumerator = fps == 29 ? 1001000 : 1000000;
        smpteDenominator = (fps == 29 ? 30 : static_cast<std::uint64_t>(fps)) * perFrame;
    } else if (division == 0) {
        return fail("the file has no ticks in a quarter note");
    }

    std::vector<TickEvent> events;
    std::uint64_t endTick = 0;
    std::size_t tracksRead = 0;
    while (cursor.Left() >= 8 && tracksRead < trackCount) {
        const bool isTrack = cursor.Tag("MTrk");
        cursor.Skip(4);
        std::uint32_t length = 0;
        cursor.Big32(length);
        std::span<const BYTE> body;
        if (!cursor.Take(length, body))
            return fail("a chunk runs past the end of the file");
        if (!isTrack)
            continue; // chunks of other kinds may be skipped, as the format allows
        if (std::string why = ReadTrack(body, tracksRead, events, endTick); !why.empty())
            return fail(why);
        ++tracksRead;
    }
    if (tracksRead < trackCount)
        return fail("the header promises " + std::to_string(trackCount) + " tracks, the file holds "
            + std::to_string(tracksRead));

    // Tracks went in one after another, so a stable sort keeps file order at one tick.
    std::stable_sort(events.begin(), events.end(),
        [](const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; });

    std::uint64_t baseTick = 0, baseUs = 0, tempo = DefaultTempo;
    const auto timeOf = [&](std::uint64_t tick) {
        if (smpteDenominator != 0)
            return tick * smpteNumerator / smpteDenominator;
        return baseUs + (tick - baseTick) * tempo / division;
    };
    result.song.events.reserve(events.size());
    for (const TickEvent& event : events) {
        const std::uint64_t us = timeOf(event.tick);
        if (event.status == 0) {
            baseUs = us;
            baseTick = event.tick;
            tempo = event.tempo;
            continue;
        }
        result.song.events.push_back({us, event.status, event.data1, event.data2});
    }
    result.song.lengthUs = timeOf(endTick);
    if (result.song.lengthUs > MidiMaxLengthUs)
        return fail("the file plays for longer than a day");
    return result;
}

} // namespace w16
