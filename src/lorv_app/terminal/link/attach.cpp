// Joining a running pane: the Attach, the wait for its first answer, and
// telling a refusal from a server that is not serving.

#include <fmt/format.h>

#include "lorv_app/terminal/link/counted_route.hpp"
#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/wire/frame.hpp"

namespace lorv_app::terminal::link {

using lorv_core::base::ErrorKind;
using lorv_core::client::pane::is_timeout;
using lorv_core::client::pane::read_into;
using protocol::ClientMsg;
using protocol::DaemonMsg;

namespace {

constexpr std::uint8_t kErrorKind = 8;
constexpr std::uint8_t kInputTakenKind = 59;
constexpr std::size_t kFirstChunk = 4096;
constexpr std::size_t kErrorChunk = 1024;

// Little-endian length of the payload, without the header. The buffer must already hold four
// bytes.
std::uint32_t frame_len(const Bytes& b) {
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// Reads on until the buffer holds the whole first frame (an error, a counted
// Attach's InputTaken: a few bytes); false when the link ends first.
bool complete_first_frame(UnixStream& socket, Bytes& buffer, std::chrono::milliseconds wait) {
    const std::uint32_t len = frame_len(buffer);
    // Refused before any read, so a bad length cannot make the loop wait for or gather that much.
    if (len > protocol::MAX_FRAME) return false;
    (void)socket.set_read_timeout(wait);
    while (buffer.size() < protocol::kFrameHeader + len) {
        // The wait limits each read, not the whole loop, so a frame arriving in pieces can take
        // longer than `wait`. Reads may also run past the frame; those bytes stay in the buffer.
        auto n = read_into(socket, buffer, kErrorChunk);
        // Timeout, failure and a closed link all just stop the reading; the size check at the end
        // decides.
        if (!n || *n == 0) break;
    }
    (void)socket.set_read_timeout(std::nullopt);
    return buffer.size() >= protocol::kFrameHeader + len;
}

// The whole error frame that starts the buffer, decoded; any failure reads
// as the pane being gone.
LinkError read_refusal(UnixStream& socket, Bytes& buffer, std::uint64_t pane_id, std::chrono::milliseconds wait) {
    auto gone = LinkError::refused(fmt::format("no such pane {}", pane_id));
    if (!complete_first_frame(socket, buffer, wait)) return gone;
    const std::uint32_t len = frame_len(buffer);
    // Only the payload is passed on, cut out by the length in the header; whatever follows the
    // error frame is ignored.
    auto msg = DaemonMsg::from_frame(kErrorKind, Bytes(buffer.begin() + protocol::kFrameHeader,
                                                       buffer.begin() + std::ptrdiff_t(protocol::kFrameHeader + len)));
    if (!msg || !msg->get<DaemonMsg::Error>()) return gone;
    return LinkError::refused(msg->get<DaemonMsg::Error>()->message);
}

}  // namespace

// The outer optional is empty when no whole InputTaken frame starts the buffer, and `leading` is
// then untouched. The inner one is empty when the frame was there but gave no count.
std::optional<std::optional<std::uint64_t>> take_input_count(Bytes& leading) {
    if (leading.size() < protocol::kFrameHeader || leading[4] != kInputTakenKind) return std::nullopt;
    const std::size_t end = protocol::kFrameHeader + frame_len(leading);
    if (leading.size() < end) return std::nullopt;
    auto msg = DaemonMsg::from_frame(kInputTakenKind, Bytes(leading.begin() + protocol::kFrameHeader,
                                                            leading.begin() + std::ptrdiff_t(end)));
    // Removed whether or not it decoded, so what remains starts right after the frame.
    leading.erase(leading.begin(), leading.begin() + std::ptrdiff_t(end));
    const auto* taken = msg ? msg->get<DaemonMsg::InputTaken>() : nullptr;
    // An unreadable count says nothing of what the pane took.
    if (!taken) return std::optional<std::uint64_t>{};
    return taken->taken;
}

// On success returns everything read so far, which can reach beyond the first frame; the caller
// must pass those bytes on, as they are gone from the socket. The read timeout is cleared again on
// each way out.
LinkResult<Bytes> attach_reply_prefix(UnixStream& socket, std::uint64_t pane_id, std::chrono::milliseconds wait) {
    Bytes buffer;
    (void)socket.set_read_timeout(wait);
    while (buffer.size() < protocol::kFrameHeader) {
        auto n = read_into(socket, buffer, kFirstChunk);
        if (!n) {
            // A timeout is no failure yet: with nothing read it becomes `unanswered` below, and
            // with part of a header read those bytes are returned as they are.
            if (is_timeout(n.error())) break;
            (void)socket.set_read_timeout(std::nullopt);
            return std::unexpected(LinkError(std::move(n.error()).context(
                fmt::format("reading the daemon's answer to Attach for pane {}", pane_id))));
        }
        // A close before a full header gets its own error kind, UnexpectedEof, by which
        // `open_relink` recognises a server that may not know the counted Attach.
        if (*n == 0) {
            (void)socket.set_read_timeout(std::nullopt);
            return std::unexpected(LinkError(Error(
                ErrorKind::UnexpectedEof,
                fmt::format("the daemon closed the connection without answering Attach for pane {}", pane_id))));
        }
    }
    (void)socket.set_read_timeout(std::nullopt);
    if (buffer.empty()) return std::unexpected(LinkError::unanswered(pane_id, wait));
    // The fifth byte, after the four of length, is the frame's kind. Anything but an error means
    // the pane was joined, so the bytes go back unread.
    if (buffer.size() < protocol::kFrameHeader || buffer[4] != kErrorKind) return buffer;
    return std::unexpected(read_refusal(socket, buffer, pane_id, wait));
}

LinkResult<std::pair<UnixStream, Bytes>> RemoteTerminal::open_relink(const PaneRoute& route, std::uint64_t pane_id,
                                                                     protocol::WinSize size,
                                                                     std::optional<std::uint64_t> writer) {
    // Asked before a place is taken: asking takes one of its own.
    if (writer && !route_counts_input(route)) writer.reset();
    // Captures `writer` by reference, so a second call after the reset below sends an Attach
    // without one. `place` lives until the call returns, covering the connecting and the wait for
    // the answer.
    auto opened = [&]() -> LinkResult<std::pair<UnixStream, Bytes>> {
        RouteOpening place(route);
        auto stream = connect_routed(route);
        if (!stream) return std::unexpected(LinkError(std::move(stream.error())));
        if (auto sent = ClientMsg(ClientMsg::Attach{pane_id, size, false, writer}).encode(*stream); !sent)
            return std::unexpected(LinkError(std::move(sent.error())));
        auto prefix = attach_reply_prefix(*stream, pane_id, reply_wait(route));
        if (!prefix) return std::unexpected(std::move(prefix.error()));
        // `take_input_count` takes nothing from a partial frame, so a counted answer is read to
        // its end before it is handed over.
        const bool counted_answer = writer && prefix->size() >= protocol::kFrameHeader && (*prefix)[4] == kInputTakenKind;
        if (counted_answer && !complete_first_frame(*stream, *prefix, reply_wait(route)))
            return std::unexpected(LinkError(Error(
                ErrorKind::UnexpectedEof, fmt::format("the daemon closed the connection inside its answer to "
                                                      "Attach for pane {}",
                                                      pane_id))));
        return std::pair{std::move(*stream), std::move(*prefix)};
    };
    auto first = opened();
    // Only a link closed on an Attach that named a writer is tried again, and only once; any other
    // outcome is returned as it is.
    if (first || !writer || first.error().error().kind() != ErrorKind::UnexpectedEof) return first;
    // A server that does not know the counted Attach closes the link on
    // it: one that took the machine over since it was asked. Asked again
    // next time; this time the Attach is the plain one.
    forget_counting(route);
    writer.reset();
    return opened();
}

LinkResult<RemoteTerminal> RemoteTerminal::attach_on(const PaneRoute& route, std::uint64_t pane_id) {
    // `open_relink` works on its own copy, so this id is kept in the terminal below even when the
    // Attach went out without it.
    const std::uint64_t writer = new_input_writer();
    auto opened = open_relink(route, pane_id, kInitialSize, writer);
    if (!opened) {
        // Silence alone does not tell a stuck pane from a daemon that is not serving, so a local
        // daemon is tried once more on a fresh connection. Other failures pass through unchanged.
        if (attach_unanswered(opened.error()) && route.is_local() && !local_daemon_answers())
            return std::unexpected(std::move(opened.error())
                                       .context("the daemon answered nothing on a fresh connection either — it is "
                                                "not serving yet (restarting?), so this pane may still be alive"));
        return std::unexpected(std::move(opened.error()));
    }
    // The bytes read while waiting for the answer go in with the stream, or the start of the
    // pane's output would be lost.
    auto rt = from_stream_parts(std::move(opened->first), std::move(opened->second), true);
    if (!rt) return std::unexpected(LinkError(std::move(rt.error())));
    rt->route = route;
    rt->input_writer_ = writer;
    rt->watch_echo();
    return std::move(*rt);
}

}  // namespace lorv_app::terminal::link
