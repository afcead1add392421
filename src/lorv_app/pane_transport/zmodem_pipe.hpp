#pragma once
// Where a pane's output goes while a ZMODEM transfer owns the stream: the
// reader thread queues the bytes here instead of feeding the emulator, and
// the view's transfer takes them. Also the flags the two sides hand the
// transfer over with, and the few bytes the reader keeps to recognise a
// transfer header split across two output messages.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace lorv_app::pane_transport {

using Bytes = std::vector<std::uint8_t>;

class ZmodemPipe {
public:
    // The inbound queue keeps at most the newest 4 MiB.
    static constexpr std::size_t kInboundLimit = 4 * 1024 * 1024;

    enum Start : std::uint8_t { kNone = 0, kReceive = 1, kSend = 2 };

    // Set while a transfer owns the stream.
    std::atomic<bool> active{false};
    // What the program in the pane asked for (Start).
    std::atomic<std::uint8_t> start_request{kNone};
    // A transfer ended well: its closing bytes may still arrive.
    std::atomic<bool> trailer{false};

    void push_inbound(std::span<const std::uint8_t> bytes);
    Bytes take_inbound();
    // Back to idle: flags cleared, queue and look-behind emptied.
    void end();

    // The look-behind buffer (written and read by the reader thread).
    Bytes take_look_behind();
    void set_look_behind(Bytes bytes);

private:
    std::mutex inbound_mu_;
    Bytes inbound_;
    std::mutex look_behind_mu_;
    Bytes look_behind_;
};

}  // namespace lorv_app::pane_transport
