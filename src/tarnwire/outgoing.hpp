#pragma once
// The outgoing side shared by the sender and the receiver: the 2186-byte
// buffer and the cursor of what the caller has already taken from it.

#include <cstddef>
#include <span>

#include "tarnwire/frame.hpp"

namespace tarnwire {

class Outgoing {
public:
    bool drained() const { return cursor_ == writer_.size(); }
    std::span<const std::uint8_t> undrained() const { return writer_.bytes().subspan(cursor_); }
    // Marks n undrained bytes as written (at most what is undrained); once
    // all are, the buffer starts over empty.
    void advance(std::size_t n);

    // Queues a header, or answers Backpressure while bytes are undrained.
    Result<void> header(const Header& h);
    Result<void> raw(std::span<const std::uint8_t> bytes);
    // The header (when given) and one subpacket, in one go.
    Result<void> subpacket(const Header* h, std::uint8_t end, std::span<const std::uint8_t> data);

private:
    Result<void> ready() const;
    BufferWriter writer_{};
    std::size_t cursor_ = 0;
};

}  // namespace tarnwire
