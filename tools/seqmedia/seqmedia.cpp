// w16seqmedia: the media of the sample image sequence, made from nothing but
// arithmetic so that the project owns every sample and frame.
//
//   w16seqmedia chime FILE.wav       a bell-like chime, 22,050 Hz, 16-bit mono
//   w16seqmedia tune FILE.mid        a short tune for a General MIDI player
//   w16seqmedia frames FILE.rgb      75 frames (3 s at 25 fps) of a turning
//                                    windmill, 320 × 240, raw RGB, for ffmpeg
//   w16seqmedia whirr FILE.raw       the movie's sound: 3 s, 22,050 Hz, 16-bit mono, raw
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Chime and Whirr count time in this rate and Wave writes it into the header; the raw whirr
// carries no rate, so its reader must be told.
constexpr int SampleRate = 22050;
constexpr double Pi = std::numbers::pi;

// Lowest byte first, as WAV files want: 36 in four bytes is 24 00 00 00 in hex.
void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Highest byte first, as MIDI files want: 500000 in three bytes is 07 A1 20 in hex.
void PutBig(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Binary mode keeps a byte of value 10 from being turned into two on Windows.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state that flush does not clear, so
    // this one test covers all three steps.
    if (out.flush())
        return true;
    std::fprintf(stderr, "w16seqmedia: cannot write %s\n", path.c_str());
    return false;
}

std::vector<std::uint8_t> Samples16(const std::vector<double>& signal)
{
    std::vector<std::uint8_t> out;
    out.reserve(signal.size() * 2);
    // Clamping comes before scaling, so no signal can overflow 16 bits; the factor 32000 stays a
    // little under the limit of 32767. The cast through uint16_t keeps the bit pattern of negative
    // values: -1.0 becomes -32000, stored as 00 83 in hex.
    for (double s : signal)
        Put(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32000))),
            2);
    return out;
}

// Three strikes of a bell: inharmonic partials, each dying away at its own pace.
std::vector<double> Chime()
{
    std::vector<double> signal(static_cast<std::size_t>(SampleRate * 3), 0.0);
    // Each row is a strike's start in seconds and its pitch in hertz.
    const double strikes[][2] = {{0.0, 659.25}, {0.6, 523.25}, {1.2, 783.99}};
    // Each row is a multiple of the strike's pitch, a loudness and a rate of decay per second; the
    // higher partials fade sooner.
    const double partials[][3] = {{0.5, 0.25, 0.9}, {1.0, 0.5, 1.6}, {2.0, 0.2, 2.4}, {2.76, 0.12, 3.5},
        {5.4, 0.06, 5.0}};
    for (const auto& strike : strikes)
        for (const auto& partial : partials) {
            const std::size_t start = static_cast<std::size_t>(strike[0] * SampleRate);
            for (std::size_t i = start; i < signal.size(); ++i) {
                // Time runs from the strike itself, so each sine starts at zero and comes in
                // without a click. The sum is added to what earlier strikes still sound.
                const double t = static_cast<double>(i - start) / SampleRate;
                signal[i] += partial[1] * std::exp(-partial[2] * t) * std::sin(2 * Pi * strike[1] * partial[0] * t);
            }
        }
    // One strike's partials add up to at most 1.13, which this brings to about 0.51, leaving room
    // for the tails of the strikes before it.
    for (double& s : signal)
        s *= 0.45;
    return signal;
}

std::vector<std::uint8_t> Wave(const std::vector<double>& signal)
{
    // The samples are made first because two size fields ahead of them need their length.
    const std::vector<std::uint8_t> data = Samples16(signal);
    std::vector<std::uint8_t> out{'R', 'I', 'F', 'F'};
    // The size counts everything after this field: 4 bytes for "WAVE", 24 for the format chunk, 8
    // for the data chunk's header, then the samples.
    Put(out, static_cast<std::uint32_t>(36 + data.size()), 4);
    for (char c : std::string("WAVEfmt "))
        out.push_back(static_cast<std::uint8_t>(c));
    // The format chunk's body is 16 bytes, the sum of the six fields that follow; adding a field
    // means changing this and the 36 above.
    Put(out, 16, 4);
    Put(out, 1, 2); // PCM
    Put(out, 1, 2); // mono
    Put(out, SampleRate, 4);
    // Bytes a second, then bytes a sample frame: two for one 16-bit channel.
    Put(out, SampleRate * 2, 4);
    Put(out, 2, 2);
    Put(out, 16, 2);
    for (char c : std::string("data"))
        out.push_back(static_cast<std::uint8_t>(c));
    Put(out, static_cast<std::uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

void PutVarLength(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Seven bits go in each byte, and five bytes hold the 35 bits that cover any 32-bit value.
    // Groups are collected lowest first and written highest first, all but the last with the top
    // bit set: 184 becomes 81 38 in hex.
    std::uint8_t bytes[5];
    int count = 0;
    // The body runs at least once, so that zero still gives one byte.
    do {
        bytes[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value);
    while (count-- > 0)
        out.push_back(static_cast<std::uint8_t>(bytes[count] | (count ? 0x80 : 0)));
}

// A minstrel's air in D dorian on a recorder over a harp, format 1: a tempo
// track and one track for each instrument.
std::vector<std::uint8_t> Tune()
{
    // The header's division field takes this same value, so event ticks and the player's beat
    // agree.
    constexpr std::uint32_t ticks = 96; // a crotchet
    struct Event {
        std::uint32_t tick;
        std::array<std::uint8_t, 3> bytes;
    };
    // Events in time order (a note's end before a start at the same tick), with
    // their running times turned into the file's delta times.
    auto track = [](std::vector<Event> events, std::vector<std::uint8_t> head) {
        // Putting an end before a start at the same tick keeps a repeated pitch from being
        // silenced as it begins. The stable sort leaves other ties in the order they were added.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.tick < b.tick || (a.tick == b.tick && (a.bytes[0] & 0xF0) == 0x80 && (b.bytes[0] & 0xF0) != 0x80);
        });
        std::uint32_t now = 0;
        for (const Event& event : events) {
            // Each event stores the distance from the one before, so the list must be sorted by
            // now. The first melody notes at ticks 0, 88 and 96 give 0, 88 and 8.
            PutVarLength(head, event.tick - now);
            head.insert(head.end(), event.bytes.begin(), event.bytes.end());
            now = event.tick;
        }
        // The end-of-track event is added before the length is taken, because the chunk size must
        // include it.
        head.insert(head.end(), {0x00, 0xFF, 0x2F, 0x00});
        std::vector<std::uint8_t> out{'M', 'T', 'r', 'k'};
        PutBig(out, static_cast<std::uint32_t>(head.size()), 4);
        out.insert(out.end(), head.begin(), head.end());
        return out;
    };

    struct Note {
        std::uint8_t pitch;
        std::uint32_t crotchets;
    };
    const Note melody[] = {{62, 1}, {65, 1}, {67, 2}, {69, 1}, {67, 1}, {65, 1}, {64, 1}, {62, 2}, {60, 1}, {62, 1},
        {65, 1}, {64, 1}, {62, 4}};
    std::vector<Event> recorder;
    std::uint32_t at = 0;
    for (const Note& note : melody) {
        recorder.push_back({at, {0x90, note.pitch, 96}});
        // The note is let go 8 ticks early, which leaves a small gap before the next one starts.
        recorder.push_back({at + note.crotchets * ticks - 8, {0x80, note.pitch, 64}});
        at += note.crotchets * ticks;
    }
    // Each chord spread upwards, as a harpist plays it, one to a bar.
    const std::uint8_t chords[][3] = {{50, 57, 62}, {48, 55, 60}, {46, 53, 58}, {45, 52, 57}, {50, 57, 62}};
    std::vector<Event> harp;
    for (std::uint32_t bar = 0; bar < 5; ++bar)
        for (std::uint32_t i = 0; i < 3; ++i) {
            // A bar is 384 ticks, so the second chord's notes start at 384, 396 and 408 and all
            // end at 764, just before the third. The low digit of 0x91 and 0x81 is the harp's
            // channel, apart from the recorder's 0.
            harp.push_back({bar * 4 * ticks + i * 12, {0x91, chords[bar][i], 70}});
            harp.push_back({(bar + 1) * 4 * ticks - 4, {0x81, chords[bar][i], 64}});
        }

    // A delta time of zero, then a tempo event with three bytes of data: microseconds to a
    // crotchet.
    std::vector<std::uint8_t> tempo{0x00, 0xFF, 0x51, 0x03};
    PutBig(tempo, 500000, 3); // 120 crotchets a minute
    std::vector<std::uint8_t> out{'M', 'T', 'h', 'd'};
    PutBig(out, 6, 4);
    PutBig(out, 1, 2);
    // The number of tracks, which must match the list in the loop below.
    PutBig(out, 3, 2);
    PutBig(out, ticks, 2);
    // Each head picks the instrument and then the volume at tick zero, on the channel its notes
    // use. A head ends on a whole event, since track writes the next delta time itself.
    for (const std::vector<std::uint8_t>& chunk : {track({}, tempo),
             track(recorder, {0x00, 0xC0, 74, 0x00, 0xB0, 7, 110}), track(harp, {0x00, 0xC1, 46, 0x00, 0xB1, 7, 90})})
        out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// ------------------------------------------------------------------ the movie's frames

constexpr int FrameWidth = 320;
constexpr int FrameHeight = 240;
constexpr int FrameCount = 75;

using Colour = std::array<std::uint8_t, 3>;

struct Frame {
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(FrameWidth * FrameHeight * 3);

    // Points off the frame are dropped, so shapes may hang over an edge. Rows run from the top
    // without padding, as raw RGB is read.
    void Set(int x, int y, Colour c)
    {
        if (x < 0 || y < 0 || x >= FrameWidth || y >= FrameHeight)
            return;
        std::copy(c.begin(), c.end(), rgb.begin() + (y * FrameWidth + x) * 3);
    }
    // A convex polygon, filled: every pixel whose centre lies inside.
    void Polygon(const std::vector<std::array<double, 2>>& points, Colour c)
    {
        // Works row by row: the edges that cross the row's centre line give the leftmost and
        // rightmost points, and the pixels between are filled. A shape with a dent would have the
        // dent filled too.
        double top = 1e9, bottom = -1e9;
        for (const auto& p : points) {
            top = std::min(top, p[1]);
            bottom = std::max(bottom, p[1]);
        }
        for (int y = std::max(0, static_cast<int>(top)); y <= std::min(FrameHeight - 1, static_cast<int>(bottom));
             ++y) {
            const double cy = y + 0.5;
            double left = 1e9, right = -1e9;
            for (std::size_t i = 0; i < points.size(); ++i) {
                const auto& a = points[i];
                const auto& b = points[(i + 1) % points.size()];
                // Each edge counts its upper end but not its lower one, so a corner shared by two
                // edges is not missed, and a level edge never matches, which keeps the division
                // below from dividing by zero.
                if ((a[1] <= cy && b[1] > cy) || (b[1] <= cy && a[1] > cy)) {
                    const double x = a[0] + (cy - a[1]) / (b[1] - a[1]) * (b[0] - a[0]);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
            // Rounds to pixel centres: edges at 10.2 and 13.7 fill pixels 10 to 13. A row with no
            // crossing keeps left far above right and fills nothing.
            for (int x = static_cast<int>(std::ceil(left - 0.5)); x <= static_cast<int>(std::floor(right - 0.5)); ++x)
                Set(x, y, c);
        }
    }
    void Disc(double cx, double cy, double r, Colour c)
    {
        // Walks the square around the disc and keeps the pixels whose centre lies within the
        // radius; Set does the clipping.
        for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
            for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x)
                if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r)
                    Set(x, y, c);
    }
};

// The mill of the third picture with its sails turning a quarter turn a second,
// a cloud drifting by and the miller's flag fluttering.
std::vector<std::uint8_t> Frames()
{
    const Colour sky{110, 180, 235}, cloud{250, 250, 250}, grass{60, 150, 60}, hill{40, 120, 50}, wall{230, 215, 180},
        roof{170, 60, 40}, black{0, 0, 0}, sail{245, 240, 225}, door{110, 70, 40}, flag{220, 40, 40};
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(FrameWidth * FrameHeight * 3 * FrameCount));
    for (int n = 0; n < FrameCount; ++n) {
        const double t = n / 25.0;
        // Every frame is painted from scratch, back to front, so the order of the calls below
        // decides what covers what.
        Frame frame;
        for (int y = 0; y < FrameHeight; ++y)
            for (int x = 0; x < FrameWidth; ++x)
                frame.Set(x, y, y < 170 ? sky : grass);
        // The cloud drifts 30 pixels a second, or 1.2 a frame.
        const double cloudX = 40 + t * 30;
        for (const auto& puff : {std::array<double, 3>{0, 0, 14}, {16, -6, 16}, {32, 0, 13}, {16, 4, 12}})
            frame.Disc(cloudX + puff[0], 40 + puff[1], puff[2], cloud);
        frame.Polygon({{0, 190}, {60, 160}, {140, 175}, {140, 240}, {0, 240}}, hill);
        // The wall's outline is a slightly larger black shape painted first; the sails use the
        // same trick.
        frame.Polygon({{168, 100}, {212, 100}, {222, 200}, {158, 200}}, black);
        frame.Polygon({{170, 102}, {210, 102}, {220, 198}, {160, 198}}, wall);
        frame.Polygon({{164, 102}, {190, 72}, {216, 102}}, roof);
        frame.Polygon({{184, 170}, {196, 170}, {196, 198}, {184, 198}}, door);
        // Moves only the flag's tip, by up to 3 pixels up or down.
        const double wave = std::sin(t * 9) * 3;
        frame.Polygon({{190, 72}, {191, 52}, {189, 52}}, black);
        frame.Polygon({{191, 52}, {206, 56 + wave}, {191, 60}}, flag);
        const double hubX = 190, hubY = 102;
        for (int arm = 0; arm < 4; ++arm) {
            // The arms stand a quarter turn apart and turn that far each second, so the sails look
            // the same again after 25 frames.
            const double angle = t * Pi / 2 + arm * Pi / 2;
            const double c = std::cos(angle), s = std::sin(angle);
            // Turns a point given along and across the arm into frame coordinates. At angle zero,
            // 70 along and -2 across is (260, 100); a quarter turn later it is (192, 172).
            auto at = [&](double along, double across) {
                return std::array<double, 2>{hubX + c * along - s * across, hubY + s * along + c * across};
            };
            frame.Polygon({at(0, -2), at(70, -2), at(70, 2), at(0, 2)}, black);
            frame.Polygon({at(18, 3), at(68, 3), at(68, 17), at(18, 17)}, black);
            frame.Polygon({at(20, 4), at(66, 4), at(66, 15), at(20, 15)}, sail);
        }
        // Painted last to cover the place where the four arms meet.
        frame.Disc(hubX, hubY, 5, black);
        out.insert(out.end(), frame.rgb.begin(), frame.rgb.end());
    }
    return out;
}

// The sails' whirr: wind noise swelling with each sail that passes, and the
// creak of the shaft.
std::vector<double> Whirr()
{
    std::vector<double> signal(static_cast<std::size_t>(SampleRate * 3));
    // A fixed seed makes each run write the same bytes.
    std::uint32_t seed = 12345;
    double low = 0;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / SampleRate;
        // Relies on unsigned arithmetic wrapping at 32 bits; the upper 24 bits are then scaled to
        // the range -1 to 1.
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 8) / (1 << 24) * 2 - 1;
        // Moves a twentieth of the way towards the new noise value, which dulls the hiss. The
        // value carries over from sample to sample, so they must be made in order.
        low += 0.05 * (noise - low);
        // The squared sine peaks twice a second and keeps the wind between half and full strength.
        const double swell = 0.5 + 0.5 * std::pow(std::sin(2 * Pi * t), 2);
        // The creak starts anew each second and fades within a fraction of it. At 140 whole cycles
        // a second the sine is at zero at each restart, so there is no jump.
        const double creak = 0.15 * std::exp(-20 * std::fmod(t, 1.0)) * std::sin(2 * Pi * 140 * t);
        signal[i] = 1.6 * low * swell + creak;
    }
    return signal;
}

} // namespace

int main(int argc, char** argv)
{
    // The exit status is 2 for a wrong command line and 1 when the file cannot be written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: w16seqmedia chime|tune|frames|whirr FILE\n");
        return 2;
    }
    const std::string what = argv[1];
    if (what == "chime")
        return Write(argv[2], Wave(Chime())) ? 0 : 1;
    if (what == "tune")
        return Write(argv[2], Tune()) ? 0 : 1;
    if (what == "frames")
        return Write(argv[2], Frames()) ? 0 : 1;
    // Only the samples are written, without the header that the chime gets from Wave.
    if (what == "whirr")
        return Write(argv[2], Samples16(Whirr())) ? 0 : 1;
    std::fprintf(stderr, "w16seqmedia: no such medium \"%s\"\n", what.c_str());
    return 2;
}
