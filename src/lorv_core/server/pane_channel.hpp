#pragma once
// The way from a pane to one subscriber's socket. Messages go on an
// unbounded channel that the subscriber's writer thread drains: any number
// of senders, one receiver; sending never blocks. The receiver sees the end
// once every sender is gone or one closed the channel, senders see failure
// once the receiver is gone.
//
// A streamed subscriber's sender also knows its socket: output with nothing
// queued ahead of it is written there at once by the pane's reader, so an
// echoed key or a burst's output does not wait for the writer thread to
// wake. The writer stays for whatever has to queue (a backlog, a slow
// reader) and for what the socket did not take of a frame at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "lorv_core/base/channel.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::server {

using MsgReceiver = base::channel::Receiver<wire::protocol::DaemonMsg>;

// What a subscriber's senders and its writer share: the count of messages
// queued and not yet written, and the socket while the writer holds it.
struct StreamLink {
    std::mutex mu;
    std::size_t queued = 0;
    int fd = -1;  // -1 once the writer let go of it
    // The end of an output's frame that the socket took only the start of,
    // and the output's length (what its gate counts): the writer sends it
    // before the message queued with it, an empty output that wakes it.
    std::vector<std::uint8_t> rest;
    std::int64_t rest_counted = 0;

    // Writer side: `n` queued messages are written.
    void written(std::size_t n) {
        std::lock_guard lock(mu);
        queued -= n;
    }
    // Writer side, before it closes the socket.
    void close() {
        std::lock_guard lock(mu);
        fd = -1;
    }
};

// Output up to this size may go to the socket directly: a burst's output
// held by the pane's reader is at most about this.
inline constexpr std::size_t kDirectMax = 128 << 10;

class MsgSender {
public:
    explicit MsgSender(base::channel::Sender<wire::protocol::DaemonMsg> tx, std::shared_ptr<StreamLink> link = nullptr)
        : tx_(std::move(tx)), link_(std::move(link)) {}

    // Queues the message; false once the receiver is gone.
    bool send(wire::protocol::DaemonMsg msg) const;

    enum class Sent { Direct,
                      Queued,
                      Failed };
    // Output: written to the socket when nothing is queued ahead of it and
    // the socket takes some of it now, else queued as `send` does. What the
    // socket does not take at once is the writer's to send (Queued): the
    // reader never waits for a subscriber.
    Sent send_output(const wire::protocol::DaemonMsg::Output& out) const;

    void close() const { tx_.close(); }

private:
    base::channel::Sender<wire::protocol::DaemonMsg> tx_;
    std::shared_ptr<StreamLink> link_;
};

std::pair<MsgSender, MsgReceiver> message_channel();

struct StreamChannel {
    MsgSender sender;
    MsgReceiver receiver;
    std::shared_ptr<StreamLink> link;
};
// A channel whose sender may write small output to `fd` itself.
StreamChannel stream_channel(int fd);

}  // namespace lorv_core::server
