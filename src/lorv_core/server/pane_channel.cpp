#include "lorv_core/server/pane_channel.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <cerrno>

#include "lorv_core/platform/socket.hpp"

namespace lorv_core::server {

using wire::protocol::DaemonMsg;

namespace {

const std::uint8_t kOutputKind = DaemonMsg(DaemonMsg::Output{}).kind();

// Writes what a non-blocking write left of a frame; the socket has taken
// the start of it, so the rest must follow before anything else. A peer
// that takes none of it for seconds has its stream ended: a cut frame
// would garble everything after it.
bool finish(int fd, std::array<iovec, 2> bufs, std::size_t done) {
    std::size_t first = 0;
    int waits = 0;
    for (;;) {
        while (first < bufs.size() && done >= bufs[first].iov_len) {
            done -= bufs[first].iov_len;
            ++first;
        }
        if (first == bufs.size()) return true;
        bufs[first].iov_base = static_cast<std::uint8_t*>(bufs[first].iov_base) + done;
        bufs[first].iov_len -= done;
        done = 0;
        ssize_t n = platform::gather_send(fd, bufs.data() + first, int(bufs.size() - first));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) == 0 && ++waits >= 5) {
                ::shutdown(fd, SHUT_RDWR);
                return false;
            }
            continue;
        }
        if (n <= 0) return false;
        done = std::size_t(n);
    }
}

}  // namespace

bool MsgSender::send(DaemonMsg msg) const {
    if (!link_) return tx_.send(std::move(msg));
    std::lock_guard lock(link_->mu);
    if (!tx_.send(std::move(msg))) return false;
    ++link_->queued;
    return true;
}

MsgSender::Sent MsgSender::send_output(const DaemonMsg::Output& out) const {
    if (!link_) return tx_.send(DaemonMsg(out)) ? Sent::Queued : Sent::Failed;
    std::lock_guard lock(link_->mu);
    if (out.bytes.size() <= kDirectMax && link_->queued == 0 && link_->fd >= 0) {
        auto len = static_cast<std::uint32_t>(out.bytes.size());
        std::array<std::uint8_t, wire::protocol::kFrameHeader> header{
            std::uint8_t(len), std::uint8_t(len >> 8), std::uint8_t(len >> 16), std::uint8_t(len >> 24), kOutputKind};
        std::array<iovec, 2> bufs{iovec{header.data(), header.size()},
                                  iovec{const_cast<std::uint8_t*>(out.bytes.data()), out.bytes.size()}};
        const ssize_t n = platform::gather_send_now(link_->fd, bufs.data(), int(bufs.size()));
        if (n > 0) return finish(link_->fd, bufs, std::size_t(n)) ? Sent::Direct : Sent::Failed;
        // A full socket, or one that fails: the writer takes it from here,
        // in order, and ends the stream on the failure itself.
    }
    if (!tx_.send(DaemonMsg(out))) return Sent::Failed;
    ++link_->queued;
    return Sent::Queued;
}

std::pair<MsgSender, MsgReceiver> message_channel() {
    auto [tx, rx] = base::channel::make<DaemonMsg>();
    return {MsgSender(std::move(tx)), std::move(rx)};
}

StreamChannel stream_channel(int fd) {
    auto [tx, rx] = base::channel::make<DaemonMsg>();
    auto link = std::make_shared<StreamLink>();
    link->fd = fd;
    return {MsgSender(std::move(tx), link), std::move(rx), link};
}

}  // namespace lorv_core::server
