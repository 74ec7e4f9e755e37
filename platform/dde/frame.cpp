// Writing and reading the DDE transport's frames.
#include "dde/frame.h"

#include <cstring>
#include <optional>

namespace w16::dde {

namespace {

// Turns a Frame into bytes and back. On the wire a frame is a four-byte payload length, a kind
// byte and a body, with numbers low byte first. Writer appends to a growing buffer and Reader
// walks a span, checking bounds; the Write and Read helpers come in pairs that must handle the
// same fields in the same order. A false from a helper passes up the chain, where EncodeFrame
// answers with an empty vector and DecodeFrame with Malformed.
class Writer {
public:
    void Byte(BYTE v) { m_bytes.push_back(v); }
    void Word(WORD v)
    {
        // Low byte first whatever the machine's own order: 0x1234 goes out as 34 12.
        Byte(static_cast<BYTE>(v & 0xFF));
        Byte(static_cast<BYTE>(v >> 8));
    }
    void Dword(std::uint32_t v)
    {
        Word(static_cast<WORD>(v & 0xFFFF));
        Word(static_cast<WORD>(v >> 16));
    }
    void Bytes(std::span<const BYTE> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    // A reference, so that EncodeFrame can fill in the length in place and then move the buffer
    // out.
    std::vector<BYTE>& Result() { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

class Reader {
public:
    explicit Reader(std::span<const BYTE> bytes) : m_bytes(bytes) {}
    bool Byte(BYTE& v)
    {
        if (m_at >= m_bytes.size())
            return false;
        v = m_bytes[m_at++];
        return true;
    }
    bool Word(WORD& v)
    {
        BYTE lo = 0;
        BYTE hi = 0;
        // A failed read may already have used up the low byte. Nothing rewinds, since one failure
        // ends the decoding of the frame.
        if (!Byte(lo) || !Byte(hi))
            return false;
        v = static_cast<WORD>(lo | (hi << 8));
        return true;
    }
    bool Dword(std::uint32_t& v)
    {
        WORD lo = 0;
        WORD hi = 0;
        if (!Word(lo) || !Word(hi))
            return false;
        v = lo | (static_cast<std::uint32_t>(hi) << 16);
        return true;
    }
    bool Bytes(std::size_t n, std::vector<BYTE>& out)
    {
        // Compared with what remains, because m_at + n could wrap for a huge n. The subtraction
        // cannot go below zero, as m_at never passes the end.
        if (n > m_bytes.size() - m_at)
            return false;
        out.assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at),
            m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at + n));
        m_at += n;
        return true;
    }
    bool Text(std::size_t n, std::string& out)
    {
        if (n > m_bytes.size() - m_at)
            return false;
        out.assign(reinterpret_cast<const char*>(m_bytes.data() + m_at), n);
        m_at += n;
        return true;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    std::span<const BYTE> m_bytes;
    std::size_t m_at = 0;
};

// The length takes one byte, so MaxNameLength must not exceed 255. "AB" becomes 02 41 42.
bool WriteName(Writer& w, const std::string& name, bool mayBeEmpty)
{
    if (name.size() > MaxNameLength || (!mayBeEmpty && name.empty()))
        return false;
    w.Byte(static_cast<BYTE>(name.size()));
    w.Bytes({reinterpret_cast<const BYTE*>(name.data()), name.size()});
    return true;
}

bool ReadName(Reader& r, std::string& name, bool mayBeEmpty)
{
    BYTE length = 0;
    if (!r.Byte(length) || !r.Text(length, name))
        return false;
    // A name is text: a zero byte would cut it short on the other side.
    return (mayBeEmpty || !name.empty()) && name.find('\0') == std::string::npos;
}

// A session's name is longer than an atom's: a two-byte length.
bool WriteSession(Writer& w, const std::string& session)
{
    if (session.size() > MaxSessionLength || session.find('\0') != std::string::npos)
        return false;
    w.Word(static_cast<WORD>(session.size()));
    w.Bytes({reinterpret_cast<const BYTE*>(session.data()), session.size()});
    return true;
}

bool ReadSession(Reader& r, std::string& session)
{
    WORD length = 0;
    if (!r.Word(length) || length > MaxSessionLength || !r.Text(length, session))
        return false;
    return session.find('\0') == std::string::npos;
}

bool WriteWindow(Writer& w, const WindowRef& ref)
{
    w.Byte(static_cast<BYTE>(ref.kind));
    w.Word(ref.value);
    // Tested after writing, which does no harm: on false EncodeFrame drops the whole buffer.
    return ref.kind <= WindowRef::Kind::ReceiversWindow;
}

bool ReadWindow(Reader& r, WindowRef& ref)
{
    BYTE kind = 0;
    if (!r.Byte(kind) || !r.Word(ref.value) || kind > static_cast<BYTE>(WindowRef::Kind::ReceiversWindow))
        return false;
    ref.kind = static_cast<WindowRef::Kind>(kind);
    // A reference of kind None must carry the value zero; anything else is refused.
    return ref.kind != WindowRef::Kind::None || ref.value == 0;
}

bool WriteWord(Writer& w, const MessageWord& word)
{
    w.Byte(static_cast<BYTE>(word.kind));
    switch (word.kind) {
    case MessageWord::Kind::Raw:
    case MessageWord::Kind::ReceiversHandle: w.Word(word.value); return true;
    case MessageWord::Kind::Atom: return WriteName(w, word.name, false);
    case MessageWord::Kind::Block:
        // Checked before the size is narrowed to 32 bits below. EncodeFrame still checks the
        // payload as a whole.
        if (word.bytes.size() > MaxFramePayload)
            return false;
        w.Word(word.value);
        w.Dword(static_cast<std::uint32_t>(word.bytes.size()));
        w.Bytes(word.bytes);
        return true;
    }
    return false;
}

bool ReadWord(Reader& r, MessageWord& word)
{
    BYTE kind = 0;
    if (!r.Byte(kind))
        return false;
    // Clears any name, bytes or value left from earlier use, since each kind fills only its own
    // fields.
    word = MessageWord{};
    switch (kind) {
    case static_cast<BYTE>(MessageWord::Kind::Raw):
    case static_cast<BYTE>(MessageWord::Kind::ReceiversHandle):
        word.kind = static_cast<MessageWord::Kind>(kind);
        return r.Word(word.value);
    case static_cast<BYTE>(MessageWord::Kind::Atom):
        word.kind = MessageWord::Kind::Atom;
        return ReadName(r, word.name, false);
    case static_cast<BYTE>(MessageWord::Kind::Block): {
        word.kind = MessageWord::Kind::Block;
        std::uint32_t size = 0;
        // The order of these calls is the wire order. Bytes compares the size with what remains
        // before copying, so an oversized count allocates nothing.
        return r.Word(word.value) && r.Dword(size) && r.Bytes(size, word.bytes);
    }
    default: return false;
    }
}

bool WriteBody(Writer& w, const Frame& f)
{
    switch (f.kind) {
    case FrameKind::Hello:
        w.Dword(f.version);
        if (!WriteName(w, f.program, true))
            return false;
        if (f.version < 2)
            return f.session.empty();
        return WriteSession(w, f.session);
    case FrameKind::Reply:
        w.Dword(f.sequence);
        w.Dword(static_cast<std::uint32_t>(f.result));
        return true;
    case FrameKind::WindowOp:
        w.Dword(f.sequence);
        w.Word(f.target);
        w.Byte(static_cast<BYTE>(f.op));
        w.Word(f.argument);
        return f.op >= WindowOpKind::Exists && f.op <= WindowOpKind::Enable;
    case FrameKind::Send:
    case FrameKind::Post:
    case FrameKind::Broadcast:
        if (f.kind != FrameKind::Post)
            w.Dword(f.sequence);
        if (f.kind != FrameKind::Broadcast)
            w.Word(f.target);
        w.Word(f.message);
        return WriteWindow(w, f.wParam) && WriteWord(w, f.low) && WriteWord(w, f.high);
    }
    return false;
}

bool ReadBody(Reader& r, Frame& f)
{
    switch (f.kind) {
    case FrameKind::Hello:
        // The first greeting carried no session: read as it was, so that such a
        // peer is refused for its version rather than for a malformed frame.
        if (!r.Dword(f.version) || !ReadName(r, f.program, true))
            return false;
        return f.version < 2 || ReadSession(r, f.session);
    case FrameKind::Reply: {
        std::uint32_t result = 0;
        if (!r.Dword(f.sequence) || !r.Dword(result))
            return false;
        f.result = static_cast<LONG>(result);
        return true;
    }
    case FrameKind::WindowOp: {
        BYTE op = 0;
        if (!r.Dword(f.sequence) || !r.Word(f.target) || !r.Byte(op) || !r.Word(f.argument))
            return false;
        if (op < static_cast<BYTE>(WindowOpKind::Exists) || op > static_cast<BYTE>(WindowOpKind::Enable))
            return false;
        f.op = static_cast<WindowOpKind>(op);
        return true;
    }
    case FrameKind::Send:
    case FrameKind::Post:
    case FrameKind::Broadcast:
        if (f.kind != FrameKind::Post && !r.Dword(f.sequence))
            return false;
        if (f.kind != FrameKind::Broadcast && !r.Word(f.target))
            return false;
        return r.Word(f.message) && ReadWindow(r, f.wParam) && ReadWord(r, f.low) && ReadWord(r, f.high);
    }
    return false;
}

} // namespace

std::vector<BYTE> EncodeFrame(const Frame& frame)
{
    Writer w;
    // Holds the place of the length, which is known only once the body has been written.
    w.Dword(0);
    w.Byte(static_cast<BYTE>(frame.kind));
    if (!WriteBody(w, frame))
        return {};
    std::vector<BYTE>& bytes = w.Result();
    std::size_t payload = bytes.size() - FrameHeaderSize;
    if (payload > MaxFramePayload)
        return {};
    // The length leaves out the header: a payload of 300 bytes is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<BYTE>((payload >> (8 * i)) & 0xFF);
    // The name is a reference to the writer's member, so a plain return would copy the vector.
    return std::move(bytes);
}

// The buffer may hold part of a frame or several. On Complete the caller drops `consumed` bytes
// and may call again; on any other status `consumed` is zero and `out` is untouched.
DecodeStatus DecodeFrame(std::span<const BYTE> buffer, Frame& out, std::size_t& consumed)
{
    consumed = 0;
    if (buffer.size() < 4)
        return DecodeStatus::NeedMore;
    std::uint32_t payload = 0;
    for (int i = 3; i >= 0; --i)
        payload = (payload << 8) | buffer[static_cast<std::size_t>(i)];
    // Tested before waiting for the body, or an absurd length would keep the caller collecting
    // bytes for a frame that cannot be accepted.
    if (payload > MaxFramePayload)
        return DecodeStatus::Malformed;
    if (buffer.size() < FrameHeaderSize + payload)
        return DecodeStatus::NeedMore;
    BYTE kind = buffer[4];
    if (kind < static_cast<BYTE>(FrameKind::Hello) || kind > static_cast<BYTE>(FrameKind::WindowOp))
        return DecodeStatus::Malformed;
    Frame frame;
    frame.kind = static_cast<FrameKind>(kind);
    // The reader sees this frame's payload alone, so a bad inner length cannot run into the next
    // frame.
    Reader r(buffer.subspan(FrameHeaderSize, payload));
    // Bytes left over after the last field make the frame malformed, just as missing ones do.
    if (!ReadBody(r, frame) || !r.AtEnd())
        return DecodeStatus::Malformed;
    out = std::move(frame);
    consumed = FrameHeaderSize + payload;
    return DecodeStatus::Complete;
}

} // namespace w16::dde
