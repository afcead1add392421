#pragma once
// The downloading side of a session: takes the files a sender (sz on the far
// side of a shell) offers and hands their data to the caller one verified
// subpacket at a time. Bytes in, bytes out; no input or output of its own,
// no allocation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tarnwire/frame.hpp"
#include "tarnwire/outgoing.hpp"

namespace tarnwire {

enum class ReceiverEvent : std::uint8_t {
    FileStart,        // a ZFILE was accepted: file_name() and file_size() tell which
    FileComplete,     // ZEOF at the right offset
    SessionComplete,  // ZFIN
    SessionAborted,   // ZABORT or a cancel from the sender
};

class Receiver {
public:
    enum class State : std::uint8_t { Idle,
                                      Ready,
                                      FileInfo,
                                      Data,
                                      BetweenFrames,
                                      Finished };
    static constexpr std::size_t kSubpacket = 1024;
    // The ZRINIT a receiver sends: a 1024-byte receive buffer; full duplex,
    // overlapped I/O, 32-bit CRCs and escaped control characters. A new
    // receiver queues nothing: its caller sends this to open a session.
    static constexpr Header kRinit{ZHEX, Frame::ZRINIT, {0x00, 0x04, 0x00, CANFDX | CANOVIO | CANFC32 | ESCCTL}};

    Receiver() = default;

    // Consumes nothing while output is undrained, a verified subpacket waits
    // to be drained or four events are queued; the number of bytes consumed.
    Result<std::size_t> feed_incoming(std::span<const std::uint8_t> bytes);
    std::span<const std::uint8_t> drain_outgoing() const { return out_.undrained(); }
    void advance_outgoing(std::size_t n) { out_.advance(n); }
    std::optional<ReceiverEvent> poll_event();
    const String& file_name() const { return name_; }
    std::uint32_t file_size() const { return size_; }
    // The data of a verified subpacket not yet stored by the caller.
    std::span<const std::uint8_t> drain_file() const;
    // n bytes of drain_file() stored; the subpacket is finished once all
    // are. advance_file(0) retries an acknowledgement that met Backpressure.
    Result<void> advance_file(std::size_t n);
    Result<void> finish_subpacket(std::uint8_t end);

    State state() const { return state_; }

private:
    enum class Phase : std::uint8_t { None,
                                      Data,
                                      Complete,
                                      Crc };

    Result<void> on_header(const Header& h);
    Result<void> read_subpacket(Input& in);
    Result<void> subpacket_verified();
    Result<void> accept_file_info();
    void begin_subpacket();
    void push_event(ReceiverEvent e);
    Result<void> hex(Frame f, std::uint32_t offset = 0) { return out_.header(Header::with_offset(ZHEX, f, offset)); }

    State state_ = State::Idle;
    Outgoing out_{};
    HeaderReader reader_{};
    CancelRun cancel_{};

    Phase phase_ = Phase::None;
    std::uint8_t end_ = 0;
    bool data_escape_ = false;
    bool crc_escape_ = false;
    bool crc32_ = true;
    std::array<std::uint8_t, kSubpacket> data_{};
    std::size_t len_ = 0;
    std::size_t drained_ = 0;
    std::uint32_t running32_ = 0xffffffffu;
    std::uint16_t running16_ = 0;
    std::array<std::uint8_t, 4> crc_bytes_{};
    std::size_t crc_count_ = 0;

    String name_{};
    std::uint32_t size_ = 0;
    std::uint32_t offset_ = 0;
    bool in_file_ = false;  // a file started and its ZEOF not yet taken

    std::array<ReceiverEvent, 4> events_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace tarnwire
