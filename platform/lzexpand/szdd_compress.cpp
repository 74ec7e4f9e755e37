// The SZDD compressor: LZSS with hash chains and one step of lazy matching.
//
// Every position is entered in a chain of earlier positions with the same
// first three bytes; a match is looked for along the chain, no further back
// than the window allows, and taken only when the match at the next byte is
// not longer (then the byte goes out as a literal and the longer match wins).
#include "lzexpand/szdd_compress.h"

#include "lzexpand/szdd.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace w16 {

namespace {

constexpr int HashBits = 15;
constexpr std::size_t HashSize = std::size_t{1} << HashBits;
// A decoder may keep the bytes still to be written inside its window, so no
// match reaches further back than the window less the longest match.
constexpr std::size_t MaxDistance = SzddWindowSize - SzddMaxMatch;
// Enough to come within a hair of the longest match everywhere at a fraction
// of the time a full search takes.
constexpr int ChainDepth = 48;
constexpr std::uint32_t NoPosition = std::numeric_limits<std::uint32_t>::max();

std::size_t HashAt(const BYTE* p)
{
    const std::uint32_t key = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16);
    return (key * 2654435761u) >> (32 - HashBits);
}

struct Match {
    std::size_t length = 0;
    std::size_t distance = 0;
};

class Matcher {
public:
    explicit Matcher(std::span<const BYTE> data)
        : m_data(data), m_head(HashSize, NoPosition), m_previous(SzddWindowSize, NoPosition)
    {}

    // Enters every position below `end` that is not yet in its chain.
    void InsertUpTo(std::size_t end)
    {
        end = std::min(end, m_data.size() >= SzddMinMatch ? m_data.size() - SzddMinMatch + 1 : 0);
        for (; m_inserted < end; ++m_inserted) {
            const std::size_t hash = HashAt(m_data.data() + m_inserted);
            m_previous[m_inserted & (SzddWindowSize - 1)] = m_head[hash];
            m_head[hash] = static_cast<std::uint32_t>(m_inserted);
        }
    }

    // The longest match for `at`, which must already be entered.
    Match Longest(std::size_t at) const
    {
        Match best;
        const std::size_t limit = std::min(SzddMaxMatch, m_data.size() - at);
        if (limit < SzddMinMatch)
            return best;
        const BYTE* here = m_data.data() + at;
        std::uint32_t candidate = m_previous[at & (SzddWindowSize - 1)];
        for (int depth = 0; depth < ChainDepth && candidate != NoPosition; ++depth) {
            const std::size_t distance = at - candidate;
            if (candidate >= at || distance > MaxDistance)
                break;
            const BYTE* there = m_data.data() + candidate;
            if (there[best.length] == here[best.length] || best.length == 0) {
                std::size_t length = 0;
                while (length < limit && there[length] == here[length])
                    ++length;
                if (length > best.length) {
                    best = {length, distance};
                    if (length == limit)
                        break;
                }
            }
            candidate = m_previous[candidate & (SzddWindowSize - 1)];
        }
        if (best.length < SzddMinMatch)
            best = {};
        return best;
    }

private:
    std::span<const BYTE> m_data;
    std::vector<std::uint32_t> m_head;
    std::vector<std::uint32_t> m_previous;
    std::size_t m_inserted = 0;
};

class Writer {
public:
    explicit Writer(std::vector<BYTE>& out) : m_out(out) {}

    void Literal(BYTE byte)
    {
        Open();
        m_out[m_control] |= static_cast<BYTE>(1u << m_item);
        m_out.push_back(byte);
        ++m_item;
    }

    // `position` is where the expanded output stands, counted from the first byte.
    void Copy(std::size_t position, const Match& match)
    {
        Open();
        const std::size_t window = (SzddWindowStart + position - match.distance) & (SzddWindowSize - 1);
        m_out.push_back(static_cast<BYTE>(window & 0xFF));
        m_out.push_back(static_cast<BYTE>(((window >> 4) & 0xF0) | (match.length - SzddMinMatch)));
        ++m_item;
    }

private:
    void Open()
    {
        if (m_item == 8) {
            m_control = m_out.size();
            m_out.push_back(0);
            m_item = 0;
        }
    }

    std::vector<BYTE>& m_out;
    std::size_t m_control = 0;
    int m_item = 8;
};

} // namespace

std::vector<BYTE> CompressSzdd(std::span<const BYTE> data, char missingLastChar)
{
    if (data.size() > std::numeric_limits<DWORD>::max())
        return {};
    std::vector<BYTE> out = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', static_cast<BYTE>(missingLastChar)};
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<BYTE>(data.size() >> shift));
    out.reserve(SzddHeaderSize + data.size() + data.size() / 8 + 2);

    Matcher matcher(data);
    Writer writer(out);
    std::size_t at = 0;
    matcher.InsertUpTo(1);
    Match match = matcher.Longest(0);
    while (at < data.size()) {
        if (match.length == 0) {
            writer.Literal(data[at]);
            ++at;
            matcher.InsertUpTo(at + 1);
            match = matcher.Longest(at);
            continue;
        }
        matcher.InsertUpTo(at + 2);
        const Match next = match.length < SzddMaxMatch ? matcher.Longest(at + 1) : Match{};
        if (next.length > match.length) {
            writer.Literal(data[at]);
            ++at;
            match = next;
            continue;
        }
        writer.Copy(at, match);
        at += match.length;
        matcher.InsertUpTo(at + 1);
        match = matcher.Longest(at);
    }
    return out;
}

} // namespace w16
