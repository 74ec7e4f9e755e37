// The DDE transport's frames: what one program says to another over its socket.
// Not for programs.
//
// A frame is a 4-byte little-endian payload length, a kind byte and the
// payload. Every field is read against the frame's own end, and a frame longer
// than MaxFramePayload is refused before it is buffered, so a peer that lies
// about a length costs its connection and nothing more.
//
// A message crosses with its words already turned into what they mean: a window
// as "the sender's window n" or "your window n", an atom as its name, a shared
// memory block as its bytes. Each side makes handles of its own from them.
#pragma once

#include "kernel/types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace w16::dde {

// 2: the greeting names the sender's session.
inline constexpr std::uint32_t ProtocolVersion = 2;
inline constexpr std::size_t FrameHeaderSize = 5;
inline constexpr std::size_t MaxFramePayload = 1 << 20;
inline constexpr std::size_t MaxNameLength = 255;
// A session's name (dde/session.h) spells a display; no display that a program
// can open has a longer one.
inline constexpr std::size_t MaxSessionLength = 1024;

enum class FrameKind : BYTE {
    Hello = 1,     // first frame each way: the protocol, the program's name and its session
    Send = 2,      // a sent message; answered by Reply with the same sequence number
    Reply = 3,     // the result of a Send, Broadcast or WindowOp
    Post = 4,      // a posted message, no answer
    Broadcast = 5, // a sent message for every top-level window; one Reply when all have answered
    WindowOp = 6,  // what a peer does to one of our windows; answered by Reply
};

enum class WindowOpKind : BYTE {
    Exists = 1,
    BringToTop = 2,
    Show = 3,
    Enable = 4,
};

// A window named in a frame: none, one of the sender's (the receiver makes a
// proxy for it), or one of the receiver's own.
struct WindowRef {
    enum class Kind : BYTE { None = 0, SendersWindow = 1, ReceiversWindow = 2 };
    Kind kind = Kind::None;
    WORD value = 0;
    friend bool operator==(const WindowRef&, const WindowRef&) = default;
};

// One word of a message's lParam.
struct MessageWord {
    enum class Kind : BYTE { Raw = 0, Atom = 1, Block = 2, ReceiversHandle = 3 };
    Kind kind = Kind::Raw;
    WORD value = 0;          // Raw: the word; Block: the sender's handle; ReceiversHandle: the receiver's
    std::string name;        // Atom: its name, 1 to 255 bytes
    std::vector<BYTE> bytes; // Block: its contents
    friend bool operator==(const MessageWord&, const MessageWord&) = default;
};

struct Frame {
    FrameKind kind = FrameKind::Hello;
    std::uint32_t sequence = 0; // Send, Reply, Broadcast, WindowOp
    // Hello
    std::uint32_t version = ProtocolVersion;
    std::string program;
    std::string session; // at most MaxSessionLength bytes, no NUL
    // Send, Post, Broadcast, WindowOp
    WORD target = 0; // the receiver's window (not for Broadcast)
    WORD message = 0;
    WindowRef wParam;
    MessageWord low;
    MessageWord high;
    // Reply
    LONG result = 0;
    // WindowOp
    WindowOpKind op = WindowOpKind::Exists;
    WORD argument = 0;
    friend bool operator==(const Frame&, const Frame&) = default;
};

// The frame's bytes, header included; empty when a field does not fit its
// limits (a name over 255 bytes, a session name over MaxSessionLength, a
// payload over MaxFramePayload).
std::vector<BYTE> EncodeFrame(const Frame& frame);

enum class DecodeStatus { Complete, NeedMore, Malformed };

// Reads the first frame of `buffer`. Complete: `out` holds it and `consumed`
// its length. NeedMore: the buffer holds only part of a well-sized frame.
// Malformed: a length over the limit, an unknown kind, a field running past the
// frame's end, bytes left over, or a value out of its range.
DecodeStatus DecodeFrame(std::span<const BYTE> buffer, Frame& out, std::size_t& consumed);

} // namespace w16::dde
