// The transport's frames: every kind read back as written, and malformed or
// partial input refused without reading past its end.
#include "dde/frame.h"

#include <gtest/gtest.h>

using namespace w16;
using namespace w16::dde;

namespace {

std::vector<Frame> SampleFrames()
{
    Frame hello;
    hello.kind = FrameKind::Hello;
    hello.program = "quillix";
    hello.session = "display :120";

    Frame longestSession = hello;
    longestSession.session = std::string(MaxSessionLength, 's');

    // The first version's greeting, which named no session, still reads, so that
    // such a peer is told apart by its version.
    Frame firstVersion;
    firstVersion.kind = FrameKind::Hello;
    firstVersion.version = 1;
    firstVersion.program = "keldowan";

    Frame send;
    send.kind = FrameKind::Send;
    send.sequence = 7;
    send.target = 0x1234;
    send.message = 0x03E0;
    send.wParam = {WindowRef::Kind::SendersWindow, 42};
    send.low = {MessageWord::Kind::Atom, 0, "PROGMAN", {}};
    send.high = {MessageWord::Kind::Atom, 0, std::string(255, 'x'), {}};

    Frame post;
    post.kind = FrameKind::Post;
    post.target = 9;
    post.message = 0x03E8;
    post.wParam = {WindowRef::Kind::ReceiversWindow, 3};
    post.low = {MessageWord::Kind::Raw, 0, {}, {}};
    post.high = {MessageWord::Kind::Block, 77, {}, {'[', 'a', ']', 0}};

    Frame ack = post;
    ack.message = 0x03E4;
    ack.low = {MessageWord::Kind::Raw, 0x8000, {}, {}};
    ack.high = {MessageWord::Kind::ReceiversHandle, 77, {}, {}};

    Frame broadcast = send;
    broadcast.kind = FrameKind::Broadcast;
    broadcast.target = 0;

    Frame reply;
    reply.kind = FrameKind::Reply;
    reply.sequence = 0xFFFFFFFF;
    reply.result = -5;

    Frame op;
    op.kind = FrameKind::WindowOp;
    op.sequence = 3;
    op.target = 5;
    op.op = WindowOpKind::Show;
    op.argument = 9;
    return {hello, longestSession, firstVersion, send, post, ack, broadcast, reply, op};
}

} // namespace

TEST(DdeFrames, EveryKindReadsBackAsWritten)
{
    for (const Frame& frame : SampleFrames()) {
        std::vector<BYTE> bytes = EncodeFrame(frame);
        ASSERT_FALSE(bytes.empty());
        // Two frames back to back: the first is taken alone.
        std::vector<BYTE> twice = bytes;
        twice.insert(twice.end(), bytes.begin(), bytes.end());
        Frame read;
        std::size_t used = 0;
        ASSERT_EQ(DecodeFrame(twice, read, used), DecodeStatus::Complete);
        EXPECT_EQ(used, bytes.size());
        EXPECT_EQ(read, frame);
        // Every cut short of the whole frame asks for more, never reads beyond.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            std::vector<BYTE> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_EQ(DecodeFrame(part, read, used), DecodeStatus::NeedMore) << "cut at " << cut;
        }
    }
}

TEST(DdeFrames, MalformedFramesAreRefused)
{
    auto withPayload = [](BYTE kind, std::vector<BYTE> payload) {
        std::vector<BYTE> bytes{static_cast<BYTE>(payload.size()), 0, 0, 0, kind};
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"a greeting without its session", withPayload(1, {2, 0, 0, 0, 1, 'q'})},
        {"a session running past the greeting", withPayload(1, {2, 0, 0, 0, 1, 'q', 3, 0, 'd', 'i'})},
        {"a session name with a zero byte", withPayload(1, {2, 0, 0, 0, 1, 'q', 2, 0, 'd', 0})},
        {"a session name over its limit", {}},
        {"a first-version greeting with more after it", withPayload(1, {1, 0, 0, 0, 1, 'q', 0, 0})},
        {"a length over the limit", {0xFF, 0xFF, 0xFF, 0xFF, 1}},
        {"just over the limit", {0x01, 0x00, 0x10, 0x00, 1}},
        {"an unknown kind", withPayload(9, {})},
        {"kind zero", withPayload(0, {})},
        {"a reply cut short inside its payload", withPayload(3, {1, 0, 0, 0, 0})},
        {"bytes left over", withPayload(3, {1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"a window op of no known kind", withPayload(6, {1, 0, 0, 0, 5, 0, 9, 0, 0})},
        {"a window reference of no known kind", withPayload(4, {1, 0, 0xE0, 3, 7, 1, 0, 0, 0, 0, 0, 0, 0})},
        {"a 'none' window with a value", withPayload(4, {1, 0, 0xE0, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
        {"an empty atom name", withPayload(4, {1, 0, 0xE0, 3, 0, 0, 0, 1, 0, 0, 0, 0})},
        {"an atom name with a zero byte", withPayload(4, {1, 0, 0xE0, 3, 0, 0, 0, 1, 2, 'a', 0, 0, 0, 0})},
        {"a block longer than its frame", withPayload(4, {1, 0, 0xE8, 3, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0xFF, 0xFF, 0, 0})},
        {"a word of no known kind", withPayload(4, {1, 0, 0xE0, 3, 0, 0, 0, 7, 0, 0, 0, 0, 0})},
    };
    std::vector<BYTE> overLimit{2, 0, 0, 0, 0, 0x01, 0x04};
    overLimit.resize(overLimit.size() + MaxSessionLength + 1, 's');
    cases[3].bytes = {static_cast<BYTE>(overLimit.size() & 0xFF), static_cast<BYTE>(overLimit.size() >> 8), 0, 0, 1};
    cases[3].bytes.insert(cases[3].bytes.end(), overLimit.begin(), overLimit.end());
    for (const Case& c : cases) {
        Frame read;
        std::size_t used = 99;
        EXPECT_EQ(DecodeFrame(c.bytes, read, used), DecodeStatus::Malformed) << c.what;
        EXPECT_EQ(used, 0u) << c.what;
    }
}

TEST(DdeFrames, FieldsOverTheirLimitsAreNotWritten)
{
    Frame longName;
    longName.kind = FrameKind::Hello;
    longName.program = std::string(256, 'p');
    EXPECT_TRUE(EncodeFrame(longName).empty());

    Frame longSession;
    longSession.kind = FrameKind::Hello;
    longSession.session = std::string(MaxSessionLength + 1, 's');
    EXPECT_TRUE(EncodeFrame(longSession).empty());

    Frame sessionInTheFirstVersion;
    sessionInTheFirstVersion.kind = FrameKind::Hello;
    sessionInTheFirstVersion.version = 1;
    sessionInTheFirstVersion.session = "display :0";
    EXPECT_TRUE(EncodeFrame(sessionInTheFirstVersion).empty()) << "that greeting had no room for it";

    Frame hugeBlock;
    hugeBlock.kind = FrameKind::Post;
    hugeBlock.high = {MessageWord::Kind::Block, 1, {}, std::vector<BYTE>(MaxFramePayload, 0)};
    EXPECT_TRUE(EncodeFrame(hugeBlock).empty());
}
