// Writes SZDD streams item by item, for tests that need a stream no
// compressor would make: matches into the blanks, across the window's end,
// over what they are writing.
#pragma once

#include "kernel/types.h"
#include "lzexpand/szdd.h"

#include <span>
#include <string_view>
#include <vector>

namespace w16::testing {

class SzddBuilder {
public:
    SzddBuilder& Literal(BYTE byte)
    {
        Open();
        m_data[m_control] = static_cast<BYTE>(m_data[m_control] | (1u << m_item++));
        m_data.push_back(byte);
        return *this;
    }
    SzddBuilder& Literals(std::string_view text)
    {
        for (char c : text)
            Literal(static_cast<BYTE>(c));
        return *this;
    }
    // `position` is the window slot, `length` 3..18.
    SzddBuilder& Match(unsigned position, unsigned length)
    {
        Open();
        ++m_item;
        m_data.push_back(static_cast<BYTE>(position & 0xFF));
        m_data.push_back(static_cast<BYTE>(((position >> 4) & 0xF0) | ((length - 3) & 0x0F)));
        return *this;
    }
    // A byte as it stands: a lone control byte or half a match at the end.
    SzddBuilder& Raw(BYTE byte)
    {
        m_data.push_back(byte);
        return *this;
    }
    const std::vector<BYTE>& Data() const { return m_data; }

private:
    void Open()
    {
        if (m_item == 8) {
            m_control = m_data.size();
            m_data.push_back(0);
            m_item = 0;
        }
    }
    std::vector<BYTE> m_data;
    std::size_t m_control = 0;
    unsigned m_item = 8;
};

inline std::vector<BYTE> SzddFile(std::span<const BYTE> data, DWORD length, char missing = 0, BYTE mode = 'A')
{
    std::vector<BYTE> file = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, mode, static_cast<BYTE>(missing)};
    for (int shift = 0; shift < 32; shift += 8)
        file.push_back(static_cast<BYTE>(length >> shift));
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

struct Expanded {
    SzddStatus status;
    std::vector<BYTE> bytes;
};

inline Expanded ExpandToMemory(std::span<const BYTE> data, std::size_t length)
{
    Expanded result{SzddStatus::Complete, {}};
    const SzddResult r = ExpandSzddData(data, length, [&](std::span<const BYTE> block) {
        result.bytes.insert(result.bytes.end(), block.begin(), block.end());
        return true;
    });
    result.status = r.status;
    if (r.written != result.bytes.size())
        result.status = SzddStatus::SinkFailed; // the count and the bytes disagree: let the test fail
    return result;
}

inline std::vector<BYTE> Bytes(std::string_view text)
{
    return std::vector<BYTE>(text.begin(), text.end());
}

} // namespace w16::testing
