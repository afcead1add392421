#pragma once
// Frames: the unit of every connection to the session server. A frame is a
// u32 little-endian payload length, one kind byte and the payload. The kind
// numbers only mean something within one channel and one direction.

#include <sys/uio.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "lorv_core/base/error.hpp"

namespace lorv_core::wire::protocol {

using base::Result;
using Bytes = std::vector<std::uint8_t>;

// The largest payload either side accepts (64 MiB).
inline constexpr std::uint32_t MAX_FRAME = 0x4000000;
inline constexpr std::size_t kFrameHeader = 5;

// A blocking source of bytes. `read_some` returns 0 at end of stream; an
// interrupted call reports ErrorKind::Interrupted and is repeated by the
// caller.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    virtual Result<std::size_t> read_some(std::span<std::uint8_t> out) = 0;
};

// A blocking sink of bytes taking one gather write at a time; it may take
// fewer bytes than offered.
class ByteWriter {
public:
    virtual ~ByteWriter() = default;
    virtual Result<std::size_t> write_some(std::span<const iovec> bufs) = 0;
};

// Reads and writes a descriptor it does not own.
class FdStream final : public ByteReader, public ByteWriter {
public:
    explicit FdStream(int fd) : fd_(fd) {}
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override;
    Result<std::size_t> write_some(std::span<const iovec> bufs) override;

private:
    int fd_;
};

// A peer has this long to send its opening message (or its HELLO); a
// connection that stays silent, or sends it a drop at a time, is closed so
// it cannot hold the server's descriptors and threads.
inline constexpr std::chrono::seconds kOpeningDeadline{10};

// Reads a descriptor it does not own, but waits no later than `deadline`:
// a read that would fails with TimedOut.
class DeadlineReader final : public ByteReader {
public:
    DeadlineReader(int fd, std::chrono::steady_clock::time_point deadline) : fd_(fd), deadline_(deadline) {}
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override;
    // Waits until a read would not block (bytes, or the peer's end),
    // taking none of them.
    Result<void> wait_readable();

private:
    int fd_;
    std::chrono::steady_clock::time_point deadline_;
};

// Appends everything to a byte vector (frames queued for a writer thread).
class VecWriter final : public ByteWriter {
public:
    explicit VecWriter(Bytes& out) : out_(out) {}
    Result<std::size_t> write_some(std::span<const iovec> bufs) override;

private:
    Bytes& out_;
};

struct Frame {
    std::uint8_t kind = 0;
    Bytes payload;
};

// The one reader of frames. Buffered, it reads as much as a chunk holds and
// keeps what lies beyond a frame for the next call, so several small frames
// cost one read; exact, it never asks the stream for a byte beyond the frame
// at hand (an opening message after which the stream changes hands). Either
// way a payload grows as its bytes arrive, so a header announcing a large
// payload costs nothing until the bytes are really there, and a large
// payload is read straight into its frame. A read that fails (a time-out)
// loses nothing: the next call goes on where it stopped.
// Reserves room for `n` bytes; a buffer of megabytes asks for huge pages.
void reserve_payload(Bytes& b, std::size_t n);

class FrameReader {
public:
    enum class Mode : std::uint8_t { Buffered,
                                     Exact };
    static constexpr std::size_t kDefaultChunk = 64 * 1024;

    explicit FrameReader(Mode mode = Mode::Buffered, std::size_t chunk = kDefaultChunk)
        : mode_(mode), chunk_(chunk) {}

    // The next frame; none at a clean end of stream before its first byte.
    Result<std::optional<Frame>> next(ByteReader& in);
    // A whole frame already buffered, without reading.
    Result<std::optional<Frame>> take_buffered();
    // Reads once (as the mode allows) into the buffer; 0 at end of stream.
    Result<std::size_t> fill(ByteReader& in);
    // Bytes that arrived by another way (read ahead before the reader took
    // over the stream), taken as if read.
    void feed(std::span<const std::uint8_t> bytes);
    // Bytes received and not yet handed out as a frame.
    std::size_t pending() const;
    // The kind byte of the frame at hand, once its header is in.
    std::optional<std::uint8_t> pending_kind() const;
    // Drops every buffered byte and the buffers themselves.
    void release();

private:
    Result<std::size_t> read_some(ByteReader& in, std::span<std::uint8_t> out);
    // Starts the frame whose header leads the buffer and moves buffered
    // payload bytes into it; true once it is whole.
    Result<bool> advance();

    Mode mode_;
    std::size_t chunk_;
    Bytes head_;                    // bytes read beyond the frame in progress
    std::size_t pos_ = 0;           // first unread byte of head_
    std::optional<Frame> partial_;  // the frame whose header is in
    std::uint32_t want_ = 0;        // its payload length
    std::size_t filled_ = 0;        // payload bytes it holds
    std::unique_ptr<std::uint8_t[]> scratch_;
};

// One frame read exactly (see FrameReader), an end of stream before it an
// error.
Result<Frame> read_frame(ByteReader& in);
// Same, but a clean end of stream before the frame's first byte gives no
// frame instead of an error.
Result<std::optional<Frame>> read_frame_or_end(ByteReader& in);
// Writes one frame: header and payload in one gather write, the rest of a
// short write continued until everything is taken.
Result<void> write_frame(ByteWriter& out, std::uint8_t kind, std::span<const std::uint8_t> payload);
// Same, with the payload given in two pieces that are sent as they lie,
// without joining them first.
Result<void> write_frame(ByteWriter& out, std::uint8_t kind, std::span<const std::uint8_t> head,
                         std::span<const std::uint8_t> tail);
Result<void> write_frame(Bytes& out, std::uint8_t kind, std::span<const std::uint8_t> payload);

}  // namespace lorv_core::wire::protocol
