#pragma once
// The frames of a multiplexed link: many channels, each one connection to
// the far server's control or pane socket, inside one stream (one ssh
// session). A frame is an ordinary frame (u32 length, kind, payload) whose
// kind is the operation and whose payload starts with the u32
// little-endian channel number. A channel's Data is exactly the bytes a
// connection of its own would carry, so the pane and control protocols run
// over it unchanged.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "lorv_core/wire/frame.hpp"

namespace lorv_core::wire::mux {

using base::Result;
using protocol::Bytes;

enum class Op : std::uint8_t {
    Hello = 0x70,  // channel 0: the version of the multiplexing both sides speak
    Open,          // the socket the channel leads to: "control" or "pane"
    Opened,        // the far side reached that socket
    Refused,       // it could not: the reason, as text
    Data,          // at most kMaxData bytes of the channel's stream
    Credit,        // u32: the sender may send that many more bytes
    Eof,           // the sender sends nothing more on the channel
    Close,         // the channel is gone; nothing more either way
};

inline constexpr std::string_view kHello = "lorv-mux 1";
// Each direction of each channel may have this many bytes in flight; the
// receiver grants more as it hands them on.
inline constexpr std::uint32_t kWindow = 256 * 1024;
inline constexpr std::size_t kMaxData = 32 * 1024;
// Any frame of a multiplexed link is at most this long (a refusal's text
// included).
inline constexpr std::uint32_t kMaxFrame = 64 * 1024;

struct Frame {
    Op op = Op::Hello;
    std::uint32_t channel = 0;
    Bytes body{};
    bool operator==(const Frame&) const = default;
};

// A frame where it lies in the parser's buffer: `body` holds until the
// parser is next fed or read into.
struct FrameView {
    Op op = Op::Hello;
    std::uint32_t channel = 0;
    std::span<const std::uint8_t> body{};
};

// The length, the operation and the channel.
inline constexpr std::size_t kHeader = protocol::kFrameHeader + 4;

// Writes the header of a frame of `body_size` bytes of body at `out`
// (kHeader bytes).
void put_header(std::uint8_t* out, Op op, std::uint32_t channel, std::size_t body_size);
// Appends the frame's wire form to `out`.
void append(Bytes& out, Op op, std::uint32_t channel, std::span<const std::uint8_t> body = {});
void append_credit(Bytes& out, std::uint32_t channel, std::uint32_t bytes);
// A Credit frame's amount; an error for a body that is not four bytes.
Result<std::uint32_t> credit_of(std::span<const std::uint8_t> body);
inline Result<std::uint32_t> credit_of(const Frame& frame) { return credit_of(frame.body); }

// Frames out of bytes as they arrive in pieces. The stream can be read
// straight into the parser (room(), then commit()), and a frame looked at
// where it lies, so a key's byte is copied by no one between the stream
// and the channel it is for.
class Parser {
public:
    // Bytes that arrived by another way, copied in.
    void feed(std::span<const std::uint8_t> bytes);
    // Free space at the end of the buffer, at least kReadRoom bytes, for a
    // read of the stream; commit() then takes the bytes read as arrived.
    std::span<std::uint8_t> room();
    void commit(std::size_t n) { tail_ += n; }
    // The next whole frame; none until one is in. An unknown operation, a
    // payload without its channel or one longer than kMaxFrame is an error
    // (the stream is not a multiplexed link).
    Result<std::optional<FrameView>> next_view();
    // The same, as a frame of its own.
    Result<std::optional<Frame>> next();
    // The bytes received and not yet taken as a frame.
    std::size_t pending() const { return tail_ - head_; }

    static constexpr std::size_t kReadRoom = 64 * 1024;

private:
    void make_room(std::size_t n);

    std::unique_ptr<std::uint8_t[]> buf_;
    std::size_t cap_ = 0;
    std::size_t head_ = 0;  // the first byte not yet taken
    std::size_t tail_ = 0;  // the end of what arrived
};

}  // namespace lorv_core::wire::mux
