#pragma once
// The uploading side of a session: offers files to a receiver (rz on the
// far side of a shell) and sends their data in pieces the caller supplies.
// Bytes in, bytes out; no input or output of its own, no allocation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tarnwire/frame.hpp"
#include "tarnwire/outgoing.hpp"

namespace tarnwire {

enum class SenderEvent : std::uint8_t {
    FileDone,          // the receiver took the file after its ZEOF, or skipped it
    SessionCompleted,  // the closing ZFIN exchange is done ("OO" queued)
    SessionAborted,    // ZABORT or a cancel from the receiver
};

// What the file header tells the receiver besides the name and the length:
// `rz` gives the file this modification time (seconds since 1970) and mode
// (the `st_mode` bits, file type included). Unknown when absent; `rz` then
// makes up a time of its own.
struct FileAttributes {
    std::uint64_t mtime = 0;
    std::uint32_t mode = 0;
    bool operator==(const FileAttributes&) const = default;
};

struct FileRequest {
    bool wanted = false;
    std::uint32_t offset = 0;
    std::uint64_t max = 0;  // the most bytes the next feed_file may carry
    bool operator==(const FileRequest&) const = default;
};

class Sender {
public:
    enum class State : std::uint8_t {
        WaitingRinit,
        Ready,
        FileSent,
        SendingData,
        WaitingAck,
        EofSent,
        FinSent,
        Done,
    };

    // The ZRQINIT that prompts a receiver. A new sender queues nothing: its
    // caller sends this to open a session.
    static constexpr Header kRqinit{ZHEX, Frame::ZRQINIT, {}};

    Sender() = default;

    // Allowed before the receiver's ZRINIT (the ZFILE then waits for it) or
    // when ready (queued at once; Backpressure while output is undrained).
    Result<void> start_file(std::span<const std::uint8_t> name, std::uint32_t size,
                            std::optional<FileAttributes> attributes = std::nullopt);
    // Reads headers while output is drained, no file data is wanted and the
    // session is not over; the number of bytes consumed.
    Result<std::size_t> feed_incoming(std::span<const std::uint8_t> bytes);
    std::span<const std::uint8_t> drain_outgoing() const { return out_.undrained(); }
    void advance_outgoing(std::size_t n) { out_.advance(n); }
    FileRequest file_request() const { return request_; }
    // The next piece of file data, starting at the requested offset.
    Result<void> feed_file(std::span<const std::uint8_t> data);
    // Ends the session after the current file.
    Result<void> finish_session();
    std::optional<SenderEvent> take_event();

    State state() const { return state_; }

private:
    Result<void> on_header(const Header& h);
    void take_limits(const Header& h);
    Result<void> queue_zfile();
    Result<void> queue_fin();
    void resume_at(std::uint32_t offset);
    bool finished_file_by(std::uint64_t next) const { return next >= size_; }

    State state_ = State::WaitingRinit;
    Outgoing out_{};
    HeaderReader reader_{};
    std::array<std::uint8_t, 256> name_{};
    std::size_t name_len_ = 0;
    std::uint32_t size_ = 0;
    std::optional<FileAttributes> attributes_{};
    bool file_pending_ = false;
    bool header_needed_ = false;
    bool finishing_ = false;
    FileRequest request_{};
    std::uint64_t subpacket_size_ = 1024;
    std::uint64_t window_ = 1;
    std::uint64_t subpackets_left_ = 0;
    Buffer info_{};
    std::optional<SenderEvent> event_{};
};

}  // namespace tarnwire
