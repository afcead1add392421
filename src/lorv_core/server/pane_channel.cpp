#include "lorv_core/server/pane_channel.hpp"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "lorv_core/platform/socket.hpp"

namespace lorv_core::server {

using wire::protocol::DaemonMsg;

namespace {

const std::uint8_t kOutputKind = DaemonMsg(DaemonMsg::Output{}).kind();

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
        const std::size_t whole = header.size() + out.bytes.size();
        if (n > 0 && std::size_t(n) == whole) return Sent::Direct;
        if (n > 0) {
            // The frame's start is on the socket: its end must follow before
            // anything else, and goes with the writer, woken by an empty
            // output queued ahead of everything sent after this.
            const std::size_t from = std::size_t(n) - std::min(std::size_t(n), header.size());
            link_->rest.assign(std::size_t(n) < header.size() ? header.begin() + n : header.end(), header.end());
            link_->rest.insert(link_->rest.end(), out.bytes.begin() + std::ptrdiff_t(from), out.bytes.end());
            link_->rest_counted = std::int64_t(out.bytes.size());
            if (!tx_.send(DaemonMsg::Output{})) {
                link_->rest.clear();
                return Sent::Failed;
            }
            ++link_->queued;
            return Sent::Queued;
        }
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
