#include "lorv_core/client/pane_client.hpp"

#include <fmt/format.h>

#include <cstring>

#include "lorv_core/wire/route.hpp"

namespace lorv_core::client::pane {

using base::Error;
using base::ErrorKind;
using protocol::ClientMsg;
using protocol::DaemonMsg;

namespace {

constexpr std::uint8_t kErrorKind = 8;

Error unexpected_reply(std::string_view operation, const DaemonMsg& reply) {
    return Error(ErrorKind::InvalidData, fmt::format("unexpected daemon reply to {}: {}", operation, reply.debug()));
}

}  // namespace

bool is_timeout(const Error& e) { return e.kind() == ErrorKind::WouldBlock || e.kind() == ErrorKind::TimedOut; }

Result<std::size_t> read_into(UnixStream& s, protocol::Bytes& buffer, std::size_t chunk) {
    std::size_t old = buffer.size();
    buffer.resize(old + chunk);
    for (;;) {
        auto n = s.read_some(std::span(buffer).subspan(old));
        if (!n && n.error().kind() == ErrorKind::Interrupted) continue;
        buffer.resize(old + (n ? *n : 0));
        return n;
    }
}

// --- PaneOutput ---------------------------------------------------------------

Result<DaemonMsg> PaneOutput::recv() {
    auto frame = LORV_TRY(frames_.next(reader_));
    if (!frame) return std::unexpected(Error(ErrorKind::UnexpectedEof, "the daemon closed the pane connection"));
    return DaemonMsg::from_frame(frame->kind, std::move(frame->payload));
}

// --- PaneSession --------------------------------------------------------------

Result<void> PaneSession::send_and_close(const ClientMsg& msg) {
    auto r = msg.encode(writer_);
    writer_.close();
    output_.reader_.close();
    output_.frames_.release();
    return r;
}

Result<void> PaneSession::kill() && { return send_and_close(ClientMsg::Kill{pane_id_}); }

Result<void> PaneSession::detach() && { return send_and_close(ClientMsg::Detach{}); }

Result<PaneSession> PaneSession::checked(UnixStream stream, std::string_view operation, std::uint64_t pane_id,
                                         std::chrono::milliseconds wait) {
    auto reader = LORV_TRY(stream.try_clone());
    PaneSession session(PaneOutput(std::move(reader)), pane_id, std::move(stream));
    auto& out = session.output_;
    (void)out.reader_.set_read_timeout(wait);
    while (!out.frames_.pending_kind()) {
        auto n = out.frames_.fill(out.reader_);
        if (!n) {
            if (is_timeout(n.error())) break;
            return std::unexpected(std::move(n.error()));
        }
        if (*n == 0)
            return std::unexpected(Error(ErrorKind::UnexpectedEof,
                                         fmt::format("the daemon closed the connection without answering {} for pane {}",
                                                     operation, pane_id)));
    }
    if (out.frames_.pending_kind() == kErrorKind) {
        auto msg = out.recv();
        if (!msg)
            return std::unexpected(
                Error(ErrorKind::Other, fmt::format("daemon refused {} for pane {}", operation, pane_id)));
        if (const auto* e = msg->get<DaemonMsg::Error>())
            return std::unexpected(Error(ErrorKind::Other, fmt::format("daemon refused {}: {}", operation, e->message)));
        return std::unexpected(unexpected_reply(operation, *msg));
    }
    (void)out.reader_.set_read_timeout(std::nullopt);
    return session;
}

// --- PaneClient ---------------------------------------------------------------

Result<UnixStream> PaneClient::open() const {
    if (const auto* p = std::get_if<Path>(&target_)) return wire::transport::connect_path(p->path);
    auto stream = LORV_TRY(wire::transport::imp_unix::connect());
    if (const auto* r = std::get_if<Routed>(&target_)) {
        wire::router::RouteHeader header{wire::router::LocalStdio{r->program, r->args}, std::nullopt,
                                         wire::router::RouteChannel::Pane, wire::router::RouteAction::Forward};
        LORV_TRY_VOID(wire::router::negotiate(stream, header));
    }
    if (const auto* t = std::get_if<Through>(&target_)) LORV_TRY_VOID(wire::router::negotiate(stream, t->header));
    return stream;
}

template <class Reply>
Result<Reply> PaneClient::request(const ClientMsg& msg, std::string_view operation, bool bounded) const {
    auto stream = LORV_TRY(open());
    LORV_TRY_VOID(msg.encode(stream));
    // A server that holds its socket open but never answers (stopped or
    // wedged) must not hang the caller.
    if (bounded) (void)stream.set_read_timeout(reply_wait_);
    auto read = DaemonMsg::read(stream);
    if (!read) {
        if (is_timeout(read.error()))
            return std::unexpected(Error(ErrorKind::TimedOut, fmt::format("no answer to {} within {}", operation,
                                                                          wire::transport::duration_text(reply_wait_))));
        return std::unexpected(std::move(read.error()));
    }
    auto reply = std::move(*read);
    if (auto* r = std::get_if<Reply>(&reply.msg)) return std::move(*r);
    if (const auto* e = reply.get<DaemonMsg::Error>()) return std::unexpected(Error(ErrorKind::Other, e->message));
    return std::unexpected(unexpected_reply(operation, reply));
}

Result<std::vector<protocol::PaneInfo>> PaneClient::list() const {
    return LORV_TRY(request<DaemonMsg::PaneList>(ClientMsg::List{}, "List")).panes;
}

Result<void> PaneClient::kill(std::uint64_t pane_id) const {
    auto stream = LORV_TRY(open());
    return ClientMsg(ClientMsg::Kill{pane_id}).encode(stream);
}

Result<void> PaneClient::send_input(std::uint64_t pane_id, std::span<const std::uint8_t> bytes) const {
    ClientMsg msg(ClientMsg::SendInput{pane_id, protocol::Bytes(bytes.begin(), bytes.end())});
    // Acknowledged once the bytes are written to the terminal, which waits
    // for the program to read them: as long as that takes.
    LORV_TRY(request<DaemonMsg::InputAck>(msg, "SendInput", false));
    return {};
}

Result<protocol::PaneProcs> PaneClient::procs(std::uint64_t pane_id) const {
    return LORV_TRY(request<DaemonMsg::Procs>(ClientMsg::QueryProcs{pane_id}, "QueryProcs")).procs;
}

Result<protocol::DaemonVersion> PaneClient::version() const {
    return LORV_TRY(request<DaemonMsg::Version>(ClientMsg::Version{}, "Version")).version;
}

Result<void> PaneClient::hand_off(const std::filesystem::path& exe) const {
    auto stream = LORV_TRY(open());
    LORV_TRY_VOID(ClientMsg(ClientMsg::Handoff{exe.string()}).encode(stream));
    (void)stream.set_read_timeout(reply_wait_);
    auto frame = protocol::read_frame_or_end(stream);
    if (!frame) {
        if (is_timeout(frame.error()))
            return std::unexpected(Error(ErrorKind::TimedOut, fmt::format("no answer to Handoff within {}",
                                                                          wire::transport::duration_text(reply_wait_))));
        return std::unexpected(std::move(frame.error()));
    }
    if (!*frame) return {};  // the server went without a word: it replaced itself
    auto reply = LORV_TRY(DaemonMsg::from_frame((*frame)->kind, std::move((*frame)->payload)));
    if (const auto* e = reply.get<DaemonMsg::Error>()) return std::unexpected(Error(ErrorKind::Other, e->message));
    return std::unexpected(unexpected_reply("Handoff", reply));
}

Result<PaneSession> PaneClient::spawn(SpawnOptions o) const {
    auto stream = LORV_TRY(open());
    ClientMsg::Spawn s;
    s.cwd = std::move(o.cwd);
    s.size = o.size;
    s.shell = std::move(o.shell);
    s.owner = std::move(o.owner);
    s.workspace = std::move(o.workspace);
    LORV_TRY_VOID(ClientMsg(std::move(s)).encode(stream));
    PaneOutput output(LORV_TRY(stream.try_clone()));
    (void)output.reader().set_read_timeout(reply_wait_);
    auto reply = output.recv();
    (void)output.reader().set_read_timeout(std::nullopt);
    if (!reply) {
        if (is_timeout(reply.error()))
            return std::unexpected(Error(ErrorKind::TimedOut, fmt::format("no answer to Spawn within {}",
                                                                          wire::transport::duration_text(reply_wait_))));
        return std::unexpected(std::move(reply.error()));
    }
    if (const auto* spawned = reply->get<DaemonMsg::Spawned>())
        return PaneSession(std::move(output), spawned->pane_id, std::move(stream));
    if (const auto* e = reply->get<DaemonMsg::Error>())
        return std::unexpected(Error(ErrorKind::Other, fmt::format("daemon refused Spawn: {}", e->message)));
    return std::unexpected(unexpected_reply("Spawn", *reply));
}

Result<PaneSession> PaneClient::observe(std::uint64_t pane_id, protocol::WinSize size) const {
    auto stream = LORV_TRY(open());
    LORV_TRY_VOID(ClientMsg(ClientMsg::Observe{pane_id, size}).encode(stream));
    return PaneSession::checked(std::move(stream), "Observe", pane_id, reply_wait_);
}

}  // namespace lorv_core::client::pane
