/*
 * Checks that frames come back as they were written, however the stream splits, interrupts or
 * fails the transfer. A frame is a four-byte little-endian payload length, a kind byte and the
 * payload. Small scripted streams take the place of a socket and record how they were used, so
 * tests can also check what was left unread and how many calls were made. `read_frame` must leave
 * the next frame in the stream, whereas FrameReader holds on to what it has read and is called
 * again after a failed read.
 */
#include "lorv_core/wire/frame.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "lorv_core/wire/transport.hpp"

namespace {

using namespace lorv_core::wire::protocol;
using lorv_core::base::Error;
using lorv_core::base::ErrorKind;

// This uses the writer under test, so comparing against it shows agreement only. The layout itself
// is fixed by the tests that spell out the bytes.
Bytes frame_bytes(std::uint8_t kind, const Bytes& payload) {
    Bytes out;
    EXPECT_TRUE(write_frame(out, kind, payload));
    return out;
}

// Hands out its bytes at most `chunk` at a time, and reports an
// interruption before every real read when asked to.
class ScriptedReader final : public ByteReader {
public:
    ScriptedReader(Bytes data, std::size_t chunk, bool interrupt = false)
        : data_(std::move(data)), chunk_(chunk), interrupt_(interrupt) {}
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override {
        // The assignment inside the condition flips the flag on each call, so the first, third and
        // fifth calls are interrupted and those between them read. An interruption consumes no
        // bytes and is not counted.
        if (interrupt_ && (toggle_ = !toggle_)) return std::unexpected(Error::os(EINTR));
        ++calls;
        // Once the data is used up this is 0, which is how a reader reports the end of the stream.
        std::size_t n = std::min({out.size(), chunk_, data_.size() - pos_});
        // Skipped for zero bytes, since an empty vector may give a null pointer and `memcpy` does
        // not allow one even for length 0.
        if (n) std::memcpy(out.data(), data_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    std::size_t remaining() const { return data_.size() - pos_; }
    int calls = 0;

private:
    Bytes data_;
    std::size_t pos_ = 0;
    std::size_t chunk_;
    bool interrupt_;
    bool toggle_ = false;
};

// Takes at most the sizes in `takes` per call (then everything), optionally
// interrupted first; records what it was given.
class ScriptedWriter final : public ByteWriter {
public:
    explicit ScriptedWriter(std::deque<std::size_t> takes, bool interrupt = false)
        : takes_(std::move(takes)), interrupt_(interrupt) {}
    Result<std::size_t> write_some(std::span<const iovec> bufs) override {
        if (interrupt_ && (toggle_ = !toggle_)) return std::unexpected(Error::os(EINTR));
        // Without a scripted size the call takes everything it is offered.
        std::size_t limit = SIZE_MAX;
        if (!takes_.empty()) {
            limit = takes_.front();
            takes_.pop_front();
        }
        std::size_t taken = 0;
        for (const auto& b : bufs) {
            // `taken` never passes `limit`, so the subtraction cannot wrap. With a limit of 3, the
            // first call takes three of the five header bytes and stops before the payload.
            std::size_t n = std::min(b.iov_len, limit - taken);
            auto* p = static_cast<const std::uint8_t*>(b.iov_base);
            written.insert(written.end(), p, p + n);
            taken += n;
            if (taken == limit) break;
        }
        // Records how many buffers were offered, not how many bytes were taken; this shows whether
        // header and payload were sent together.
        calls.push_back(bufs.size());
        return taken;
    }
    Bytes written;
    std::vector<std::size_t> calls;

private:
    std::deque<std::size_t> takes_;
    bool interrupt_;
    bool toggle_ = false;
};

TEST(FrameCodec, EmptyPayloadIsFiveBytesAndKindsPassUnchanged) {
    // Both ends of the byte range and a value between them; the frame layer gives no kind a
    // special treatment.
    for (std::uint8_t kind : {0, 7, 255}) {
        Bytes wire = frame_bytes(kind, {});
        EXPECT_EQ(wire, (Bytes{0, 0, 0, 0, kind}));
        ScriptedReader in(wire, 64);
        auto f = read_frame(in);
        ASSERT_TRUE(f) << f.error().to_string();
        EXPECT_EQ(f->kind, kind);
        EXPECT_TRUE(f->payload.empty());
    }
}

TEST(FrameCodec, WriteIntoVectorAppendsBehindExistingBytes) {
    Bytes out{9, 9};
    ASSERT_TRUE(write_frame(out, 3, Bytes{'h', 'i'}));
    // The length 2 comes first in little-endian order, then kind 3, then the text; the two bytes
    // already there stay untouched.
    EXPECT_EQ(out, (Bytes{9, 9, 2, 0, 0, 0, 3, 'h', 'i'}));
}

TEST(FrameCodec, ByteAtATimeWithInterruptionsStillYieldsOneFrame) {
    Bytes wire = frame_bytes(42, Bytes(300, 7));
    Bytes next = frame_bytes(1, Bytes{1});
    wire.insert(wire.end(), next.begin(), next.end());
    // One byte per read, with an interruption before each, puts a break at every possible place in
    // the frame.
    ScriptedReader in(wire, 1, true);
    auto f = read_frame(in);
    ASSERT_TRUE(f) << f.error().to_string();
    EXPECT_EQ(f->kind, 42);
    EXPECT_EQ(f->payload, Bytes(300, 7));
    // Nothing of the next frame was read.
    EXPECT_EQ(in.remaining(), next.size());
}

TEST(FrameCodec, EndOfStreamAnywhereInAFrameIsUnexpectedEof) {
    Bytes wire = frame_bytes(5, Bytes{1, 2, 3});
    // The whole frame is 8 bytes. The cuts fall before it, inside the length, before the kind and
    // twice inside the payload.
    for (std::ptrdiff_t cut : {0, 2, 4, 6, 7}) {
        ScriptedReader in(Bytes(wire.begin(), wire.begin() + cut), 64);
        auto f = read_frame(in);
        ASSERT_FALSE(f) << "cut at " << cut;
        EXPECT_EQ(f.error().kind(), ErrorKind::UnexpectedEof);
        EXPECT_EQ(f.error().to_string(), "failed to fill whole buffer");
    }
}

// The result has two layers: an end between frames is a success holding no frame, while an end
// after some bytes of a frame is an error.
TEST(FrameCodec, ReadFrameOrEndTellsACleanEndFromACutFrame) {
    ScriptedReader empty(Bytes{}, 64);
    auto none = read_frame_or_end(empty);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());

    ScriptedReader cut(Bytes{3, 0}, 64);
    auto bad = read_frame_or_end(cut);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), ErrorKind::UnexpectedEof);
}

TEST(FrameCodec, HeaderAnnouncingMoreThanMaxFrameIsRefusedBeforeTheKind) {
    // One past the limit is 67108865, or 04000001 in hex, so the length bytes are 1, 0, 0, 4.
    std::uint32_t len = MAX_FRAME + 1;
    Bytes wire{std::uint8_t(len), std::uint8_t(len >> 8), std::uint8_t(len >> 16), std::uint8_t(len >> 24), 3};
    ScriptedReader in(wire, 64);
    auto f = read_frame(in);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(f.error().to_string(), "frame payload exceeds MAX_FRAME");
    EXPECT_EQ(in.remaining(), 1u);  // the kind byte stays in the stream
}

TEST(FrameCodec, AnnouncedLengthIsNotTrustedForAllocation) {
    // A header announcing 64 MiB followed by a few bytes fails at the end of
    // the stream; the reader asked for the bytes in bounded steps.
    Bytes wire{0, 0, 0, 4, 3, 1, 2, 3};
    ScriptedReader in(wire, SIZE_MAX);
    auto f = read_frame(in);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().kind(), ErrorKind::UnexpectedEof);
}

TEST(FrameCodec, PayloadOfExactlyMaxFrameRoundTripsAndOneMoreIsRefused) {
    Bytes big(MAX_FRAME, 0xab);
    // A different last byte reveals a payload whose end was lost or overwritten, which a uniform
    // fill would hide.
    big.back() = 0xcd;
    Bytes wire;
    ASSERT_TRUE(write_frame(wire, 62, big));
    ASSERT_EQ(wire.size(), MAX_FRAME + kFrameHeader);
    ScriptedReader in(std::move(wire), 1 << 20);
    auto f = read_frame(in);
    ASSERT_TRUE(f) << f.error().to_string();
    EXPECT_EQ(f->payload, big);

    big.push_back(0);
    ScriptedWriter w({});
    auto r = write_frame(w, 62, big);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "frame payload exceeds MAX_FRAME");
    // The size is checked before the first write. A header sent ahead of the refusal would leave
    // the peer waiting for a payload.
    EXPECT_TRUE(w.calls.empty());
}

TEST(FrameCodec, ShortWritesContinueInOrderAndInterruptionsRepeat) {
    Bytes payload{'a', 'b', 'c', 'd'};
    // The frame is 9 bytes. The first two writes take 3 and 1 header bytes, the third takes the
    // last header byte and `a`, and the fourth takes `bcd`.
    ScriptedWriter w({3, 1, 2}, true);
    ASSERT_TRUE(write_frame(w, 9, payload));
    EXPECT_EQ(w.written, frame_bytes(9, payload));
    // Header and payload go together in every gather write until the
    // header is taken whole; then the payload alone.
    EXPECT_EQ(w.calls, (std::vector<std::size_t>{2, 2, 2, 1}));
}

TEST(FrameCodec, WriterTakingNothingIsWriteZero) {
    // A write that takes nothing must end in an error, as repeating it could loop forever.
    ScriptedWriter w({0});
    auto r = write_frame(w, 1, Bytes{1});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::WriteZero);
    EXPECT_EQ(r.error().to_string(), "the frame could not be written in full");
}

TEST(FrameCodec, TwoFramesInOneSocketWriteComeBackFromTwoReads) {
    auto pair = lorv_core::wire::transport::UnixStream::pair();
    ASSERT_TRUE(pair);
    auto& [a, b] = *pair;
    Bytes both = frame_bytes(3, Bytes{'x'});
    Bytes second = frame_bytes(4, Bytes{'y', 'z'});
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_TRUE(a.write_all(both));
    // Closing this end lets the third read below see the end of the stream instead of blocking.
    a.close();
    auto f1 = read_frame(b);
    auto f2 = read_frame(b);
    ASSERT_TRUE(f1 && f2);
    EXPECT_EQ(f1->kind, 3);
    EXPECT_EQ(f1->payload, Bytes{'x'});
    EXPECT_EQ(f2->kind, 4);
    EXPECT_EQ(f2->payload, (Bytes{'y', 'z'}));
    auto end = read_frame(b);
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().kind(), ErrorKind::UnexpectedEof);
}

// Hands out its bytes `chunk` at a time, failing with a time-out before
// every `fail_every`-th read.
class StallingReader final : public ByteReader {
public:
    StallingReader(Bytes data, std::size_t chunk, int fail_every) : inner_(std::move(data), chunk), every_(fail_every) {}
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override {
        // The check for zero comes first, so 0 turns failures off and never reaches the modulo.
        // With 2, the second, fourth and sixth calls fail. The inner reader is not touched on a
        // failure, so no bytes are lost in the stream itself.
        if (every_ && ++count_ % every_ == 0) return std::unexpected(Error(ErrorKind::WouldBlock, "timed out"));
        return inner_.read_some(out);
    }
    std::size_t remaining() const { return inner_.remaining(); }
    // Counts the reads that got through; the simulated time-outs are not among them.
    int calls() const { return inner_.calls; }

private:
    ScriptedReader inner_;
    int every_;
    int count_ = 0;
};

TEST(FrameReader, EveryModeAndCutGivesTheFramesBackWholeAndAReadThatFailsLosesNothing) {
    // A one-byte payload, an empty one, one of 200 KiB that needs many reads at small chunk sizes,
    // and a short frame behind it to show that the reader is still in step.
    std::vector<Frame> sent = {{3, Bytes{'x'}}, {4, {}}, {5, Bytes(200 * 1024, 0x5a)}, {6, Bytes{'y', 'z'}}};
    sent[2].payload.back() = 0x01;
    Bytes wire;
    for (const auto& f : sent) ASSERT_TRUE(write_frame(wire, f.kind, f.payload));
    struct Case {
        FrameReader::Mode mode;
        std::size_t chunk;
        int fail_every;
    };
    // Two modes, four chunk sizes and three failure rates give 24 runs over the same bytes.
    for (auto mode : {FrameReader::Mode::Buffered, FrameReader::Mode::Exact})
        for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(4096), SIZE_MAX})
            for (int fail_every : {0, 2, 3}) {
                SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " chunk " << chunk << " fail " << fail_every);
                StallingReader in(wire, chunk, fail_every);
                FrameReader reader(mode, 1024);
                std::vector<Frame> got;
                // The bound turns a reader that makes no progress into a failed test instead of a
                // hang. The wire holds 204823 bytes, so even one byte per read with every second
                // read failing stays well below it.
                for (int guard = 0; guard < 1'000'000; ++guard) {
                    auto f = reader.next(in);
                    if (!f) {
                        // A time-out is the only error expected. The same reader is then called
                        // again and must go on from the bytes it already holds.
                        ASSERT_EQ(f.error().kind(), ErrorKind::WouldBlock);
                        continue;
                    }
                    // A success without a frame means that the stream ended between two frames.
                    if (!*f) break;
                    got.push_back(std::move(**f));
                }
                ASSERT_EQ(got.size(), sent.size());
                for (std::size_t i = 0; i < sent.size(); ++i) {
                    EXPECT_EQ(got[i].kind, sent[i].kind);
                    EXPECT_EQ(got[i].payload, sent[i].payload);
                }
                EXPECT_EQ(reader.pending(), 0u);
            }
}

TEST(FrameReader, BufferedTakesSeveralFramesFromOneReadAndExactNeverReadsPastItsFrame) {
    Bytes wire = frame_bytes(3, Bytes{'a'});
    for (std::uint8_t k = 4; k < 8; ++k) {
        auto more = frame_bytes(k, Bytes(10, k));
        wire.insert(wire.end(), more.begin(), more.end());
    }
    StallingReader buffered_in(wire, SIZE_MAX, 0);
    FrameReader buffered;
    for (std::uint8_t k = 3; k < 8; ++k) {
        auto f = buffered.next(buffered_in);
        ASSERT_TRUE(f && *f);
        EXPECT_EQ((*f)->kind, k);
    }
    // All five frames, 6 + 4 * 15 = 66 bytes, came from a single read; the later calls were served
    // from the buffer.
    EXPECT_EQ(buffered_in.calls(), 1);

    StallingReader exact_in(wire, SIZE_MAX, 0);
    FrameReader exact(FrameReader::Mode::Exact);
    auto first = exact.next(exact_in);
    ASSERT_TRUE(first && *first);
    // Exactly the first frame's 6 bytes are gone, although the stream would have handed out all 66
    // at once.
    EXPECT_EQ(exact_in.remaining(), wire.size() - kFrameHeader - 1);
    EXPECT_EQ(exact.pending(), 0u);
}

TEST(FrameReader, TellsTheKindOnceTheHeaderIsInAndKeepsARefusedHeader) {
    Bytes wire = frame_bytes(8, Bytes(100, 'e'));
    // A chunk of 5 is the size of the header, so a single fill brings in the header and none of
    // the payload.
    StallingReader in(wire, 5, 0);
    FrameReader reader;
    EXPECT_FALSE(reader.pending_kind());
    ASSERT_TRUE(reader.fill(in));
    EXPECT_EQ(reader.pending_kind(), 8);
    EXPECT_EQ(reader.pending(), 5u);
    auto whole = reader.take_buffered();
    ASSERT_TRUE(whole);
    EXPECT_FALSE(*whole);  // the payload is not in yet

    std::uint32_t len = MAX_FRAME + 1;
    StallingReader big(Bytes{std::uint8_t(len), std::uint8_t(len >> 8), std::uint8_t(len >> 16),
                             std::uint8_t(len >> 24), 3},
                       SIZE_MAX, 0);
    // Bytes read ahead elsewhere come first.
    Bytes ahead = frame_bytes(4, Bytes{'p'});
    Bytes rest = frame_bytes(5, Bytes{'q'});
    // Three of the four length bytes are fed in with the first frame and the other three bytes of
    // the second frame come from the stream, so a length has to be joined across the two sources.
    ahead.insert(ahead.end(), rest.begin(), rest.begin() + 3);
    StallingReader tail(Bytes(rest.begin() + 3, rest.end()), SIZE_MAX, 0);
    FrameReader fed;
    // Bytes must be fed before the first read, or they would land behind bytes that follow them on
    // the wire.
    fed.feed(ahead);
    auto first = fed.next(tail);
    auto second = fed.next(tail);
    ASSERT_TRUE(first && *first && second && *second);
    EXPECT_EQ((*first)->payload, Bytes{'p'});
    EXPECT_EQ((*second)->payload, Bytes{'q'});

    FrameReader refused;
    auto f = refused.next(big);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().to_string(), "frame payload exceeds MAX_FRAME");
    // The length and the kind byte all stay pending after the refusal, while `read_frame` leaves
    // the kind in the stream.
    EXPECT_EQ(refused.pending(), 5u);
}

}  // namespace
