#include "lorv_core/wire/route.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "lorv_core/base/log.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/wire/json_payload.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::wire::router {

namespace {
// The reply's wire form: {"install": {"request_id": …, "approve": …}}.
struct ReplyInstall {
    std::uint64_t request_id = 0;
    bool approve = false;
};
using ReplyWire = std::variant<ReplyInstall>;
}  // namespace

}  // namespace lorv_core::wire::router

template <>
struct lorv_core::base::json::Describe<lorv_core::wire::router::ReplyInstall> {
    using T = lorv_core::wire::router::ReplyInstall;
    static constexpr std::string_view name = "RouteReply";
    static constexpr std::string_view tag = "install";
    static constexpr auto fields =
        std::make_tuple(field("request_id", &T::request_id).required(), field("approve", &T::approve).required());
};

namespace lorv_core::wire::router {

namespace json = base::json;
using base::Error;
using base::ErrorKind;
using protocol::Bytes;

namespace {

// Reads the stream, failing once it has been silent for the idle limit.
class IdleBoundReader final : public protocol::ByteReader {
public:
    IdleBoundReader(transport::UnixStream& s, std::chrono::milliseconds limit) : stream_(s), limit_(limit) {
        restart();
    }
    void restart() { deadline_ = std::chrono::steady_clock::now() + limit_; }

    Result<std::size_t> read_some(std::span<std::uint8_t> out) override {
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ -
                                                                              std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{stream_.fd(), POLLIN, 0};
            int rc = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30)));
            if (rc < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(Error::last_os());
            }
            if (rc > 0) return stream_.read_some(out);
        }
        return std::unexpected(Error(ErrorKind::TimedOut, fmt::format("the route made no progress within {}",
                                                                      transport::duration_text(limit_))));
    }

private:
    transport::UnixStream& stream_;
    std::chrono::milliseconds limit_;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

RouteHeader RouteHeader::local_stdio(std::string program, const std::vector<std::string>& args) {
    return RouteHeader{LocalStdio{std::move(program), args}, std::nullopt, RouteChannel::Control, RouteAction::Forward};
}

Result<RouteHeader> RouteHeader::decode(std::span<const std::uint8_t> payload) {
    return protocol::from_json<RouteHeader>(payload);
}

Result<Bytes> RouteHeader::encode() const { return protocol::to_json(*this); }

Result<RoutePrompt> RoutePrompt::decode(std::span<const std::uint8_t> payload) {
    return RoutePrompt{LORV_TRY(protocol::from_json<Variant>(payload))};
}

Result<Bytes> RoutePrompt::encode() const { return protocol::to_json(prompt); }

Result<Bytes> RouteReply::encode() const { return protocol::to_json(ReplyWire(ReplyInstall{request_id, approve})); }

Result<RouteReply> RouteReply::decode(std::span<const std::uint8_t> payload) {
    auto wire = LORV_TRY(protocol::from_json<ReplyWire>(payload));
    const auto& r = std::get<ReplyInstall>(wire);
    return RouteReply{r.request_id, r.approve};
}

RouteAck RouteAck::success() { return RouteAck{true, "local-stdio", RouteAction::Forward, std::nullopt}; }

Result<RouteAck> RouteAck::from_payload(std::span<const std::uint8_t> payload) {
    auto ack = LORV_TRY(protocol::from_json<RouteAck>(payload));
    if (!ack.ok) return std::unexpected(Error(ErrorKind::Other, ack.error.value_or("route refused")));
    return ack;
}

Result<Bytes> ack_payload(const RouteAck& ack) { return protocol::to_json(ack); }

std::optional<RouteReply> answer(RoutePrompt p) {
    return std::visit(
        [](auto&& m) -> std::optional<RouteReply> {
            using T = std::remove_cvref_t<decltype(m)>;
            if constexpr (std::same_as<T, prompt::Install>) {
                auto hook = install::install_confirm();
                return RouteReply{m.request_id, hook->confirm(m.request) == install::InstallDecision::Approve};
            } else if constexpr (std::same_as<T, prompt::Mismatch>) {
                for (auto& d : m.daemons) install::record_mismatch(std::move(d));
                return std::nullopt;
            } else {
                install::install_progress()->report(m.host, m.phase);
                return std::nullopt;
            }
        },
        std::move(p.prompt));
}

Result<RouteAck> negotiate(transport::UnixStream& stream, const RouteHeader& header,
                           std::chrono::milliseconds idle_limit) {
    auto head = LORV_TRY(header.encode());
    LORV_TRY_VOID(protocol::write_frame(stream, kRouteHeader, head));
    IdleBoundReader reader(stream, idle_limit);
    for (;;) {
        auto frame = LORV_TRY(protocol::read_frame(reader));
        if (frame.kind == kRouteAck) return RouteAck::from_payload(frame.payload);
        if (frame.kind == kRoutePrompt) {
            auto prompt = LORV_TRY(RoutePrompt::decode(frame.payload));
            if (auto reply = answer(std::move(prompt))) {
                auto bytes = LORV_TRY(reply->encode());
                LORV_TRY_VOID(protocol::write_frame(stream, kRouteReply, bytes));
            }
            reader.restart();
            continue;
        }
        auto msg = protocol::DaemonMsg::from_frame(frame.kind, std::move(frame.payload));
        if (msg) {
            if (const auto* e = msg->get<protocol::DaemonMsg::Error>())
                return std::unexpected(Error(ErrorKind::Other, e->message));
        }
        return std::unexpected(
            Error(ErrorKind::InvalidData, fmt::format("expected a route ack, got kind {}", frame.kind)));
    }
}

// --- the server side ------------------------------------------------------------

namespace {

constexpr std::string_view kTarget = "lorv_core::daemon::router";
constexpr std::size_t kRelayBuffer = 8192;

std::string_view action_debug(RouteAction a) {
    switch (a) {
        case RouteAction::Forward: return "Forward";
        case RouteAction::RestartServer: return "RestartServer";
        case RouteAction::ReplaceServer: return "ReplaceServer";
    }
    return "Forward";
}

}  // namespace

struct Relay::Slot {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<bool> value;
    bool dropped = false;
};

bool Relay::enqueue(std::uint8_t kind, Bytes payload) {
    {
        std::lock_guard lock(frames_mu_);
        if (closed_) return false;
        frames_.emplace_back(kind, std::move(payload));
    }
    frames_cv_.notify_all();
    return true;
}

install::InstallDecision Relay::confirm(const install::InstallRequest& request) {
    std::uint64_t id = next_request_id_.fetch_add(1);
    auto slot = std::make_shared<Slot>();
    {
        std::lock_guard lock(pending_mu_);
        if (auto it = pending_.find(id); it != pending_.end()) {
            std::lock_guard s(it->second->mu);
            it->second->dropped = true;
            it->second->cv.notify_all();
        }
        pending_[id] = slot;
    }
    auto payload = RoutePrompt{prompt::Install{id, request}}.encode();
    if (!payload || !enqueue(kRoutePrompt, std::move(*payload))) {
        forget(id);
        return install::InstallDecision::Decline;
    }
    bool approved = false;
    {
        std::unique_lock lock(slot->mu);
        slot->cv.wait_for(lock, answer_limit_, [&] { return slot->value.has_value() || slot->dropped; });
        approved = slot->value.value_or(false);
    }
    if (!approved) forget(id);
    return approved ? install::InstallDecision::Approve : install::InstallDecision::Decline;
}

void Relay::report(std::string_view host, const InstallPhase& phase) {
    auto payload = RoutePrompt{prompt::InstallProgress{std::string(host), phase}}.encode();
    if (payload) (void)enqueue(kRoutePrompt, std::move(*payload));
}

void Relay::forget(std::uint64_t request_id) { settle(request_id, std::nullopt); }

void Relay::answer(std::uint64_t request_id, bool approve) { settle(request_id, approve); }

void Relay::settle(std::uint64_t request_id, std::optional<bool> approve) {
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(pending_mu_);
        auto it = pending_.find(request_id);
        if (it == pending_.end()) return;
        slot = std::move(it->second);
        pending_.erase(it);
    }
    std::lock_guard s(slot->mu);
    slot->value = approve;
    slot->dropped = !approve.has_value();
    slot->cv.notify_all();
}

std::optional<std::pair<std::uint8_t, Bytes>> Relay::next_frame() {
    std::lock_guard lock(frames_mu_);
    if (frames_.empty()) return std::nullopt;
    auto f = std::move(frames_.front());
    frames_.pop_front();
    return f;
}

std::optional<std::pair<std::uint8_t, Bytes>> Relay::wait_frame(std::chrono::milliseconds limit) {
    std::unique_lock lock(frames_mu_);
    frames_cv_.wait_for(lock, limit, [&] { return closed_ || !frames_.empty(); });
    if (frames_.empty()) return std::nullopt;
    auto f = std::move(frames_.front());
    frames_.pop_front();
    return f;
}

void Relay::close() {
    {
        std::lock_guard lock(frames_mu_);
        closed_ = true;
        frames_.clear();
    }
    frames_cv_.notify_all();
}

void deliver(std::uint8_t kind, std::span<const std::uint8_t> payload, Relay& relay) {
    if (kind != kRouteReply) {
        base::log::debug(kTarget, "ignoring kind {} during route setup", kind);
        return;
    }
    auto reply = RouteReply::decode(payload);
    if (!reply) {
        base::log::debug(kTarget, "undecodable route reply: {}", reply.error().to_string());
        return;
    }
    relay.answer(reply->request_id, reply->approve);
}

// --- the link program ---------------------------------------------------------------

Result<RemoteLink> RemoteLink::local_stdio(const std::string& program, const std::vector<std::string>& args) {
    auto in = LORV_TRY(platform::make_pipe());
    auto out = LORV_TRY(platform::make_pipe());
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in.read.get(), 0);
    posix_spawn_file_actions_adddup2(&fa, out.write.get(), 1);
    std::vector<std::string> argv_s{program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), ::environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return std::unexpected(Error::os(rc, program));
    return RemoteLink(pid, in.write.release(), out.read.release());
}

RemoteLink::RemoteLink(RemoteLink&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      stdin_fd_(std::exchange(o.stdin_fd_, -1)),
      stdout_fd_(std::exchange(o.stdout_fd_, -1)) {}

RemoteLink::~RemoteLink() {
    shutdown_write();
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void RemoteLink::shutdown_write() {
    if (stdin_fd_ >= 0) ::close(std::exchange(stdin_fd_, -1));
}

// --- routing ---------------------------------------------------------------------------

namespace {

Result<void> set_nonblocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return std::unexpected(Error::last_os());
    return {};
}

bool again(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }

// One direction of the relay: read into the buffer when it is empty, write
// it out when the far side can take it.
struct Direction {
    int from = -1;
    int to = -1;
    std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(kRelayBuffer);
    std::size_t have = 0;
    std::size_t sent = 0;
    bool eof = false;
    bool done = false;
    std::uint64_t total = 0;
};

// Copies both ways with one poll() loop until both directions have ended.
Result<std::pair<std::uint64_t, std::uint64_t>> relay(transport::UnixStream& client, RemoteLink& link) {
    LORV_TRY_VOID(set_nonblocking(client.fd()));
    LORV_TRY_VOID(set_nonblocking(link.stdin_fd()));
    LORV_TRY_VOID(set_nonblocking(link.stdout_fd()));
    Direction up{client.fd(), link.stdin_fd()};
    Direction down{link.stdout_fd(), client.fd()};
    while (!up.done || !down.done) {
        pollfd fds[4];
        int n = 0;
        int idx[4] = {-1, -1, -1, -1};
        auto want = [&](int fd, short ev, int tag) {
            fds[n] = pollfd{fd, ev, 0};
            idx[n++] = tag;
        };
        for (Direction* d : {&up, &down}) {
            if (d->done) continue;
            int tag = d == &up ? 0 : 2;
            if (d->have > d->sent) want(d->to, POLLOUT, tag + 1);
            else if (!d->eof) want(d->from, POLLIN, tag);
        }
        if (n == 0) break;
        if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Error::last_os());
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            Direction& d = idx[i] < 2 ? up : down;
            if (idx[i] % 2 == 0) {
                ssize_t r = ::read(d.from, d.buf.data(), d.buf.size());
                if (r < 0) {
                    if (again(errno)) continue;
                    return std::unexpected(Error::last_os());
                }
                if (r == 0) {
                    d.eof = true;
                } else {
                    d.have = static_cast<std::size_t>(r);
                    d.sent = 0;
                }
            } else {
                ssize_t w = &d == &down ? ::send(d.to, d.buf.data() + d.sent, d.have - d.sent, MSG_NOSIGNAL)
                                        : ::write(d.to, d.buf.data() + d.sent, d.have - d.sent);
                if (w < 0) {
                    if (again(errno)) continue;
                    return std::unexpected(Error::last_os());
                }
                d.sent += static_cast<std::size_t>(w);
                d.total += static_cast<std::uint64_t>(w);
                if (d.sent == d.have) d.have = d.sent = 0;
            }
            if (d.eof && d.have == 0 && !d.done) {
                d.done = true;
                if (&d == &up) link.shutdown_write();
                else ::shutdown(client.fd(), SHUT_WR);
            }
        }
    }
    return std::pair{up.total, down.total};
}

Result<void> send_ack(transport::UnixStream& client, const RouteAck& ack) {
    auto payload = LORV_TRY(ack_payload(ack));
    return protocol::write_frame(client, kRouteAck, payload);
}

}  // namespace

Result<void> RemoteRouter::route(transport::UnixStream connection, const RouteHeader& header) {
    platform::process::ignore_sigpipe();
    const auto& target = std::get<LocalStdio>(header.target);
    const std::string description = "local " + target.program;
    auto relay_hooks = std::make_shared<Relay>();

    // Setting up a local program asks no questions: it is started at once.
    auto setup = [&]() -> Result<RemoteLink> {
        if (header.action != RouteAction::Forward)
            return base::fail(ErrorKind::Other,
                              fmt::format("restarting/replacing a remote lorv-server is only supported on local stdio "
                                          "bridges (action {} on {})",
                                          action_debug(header.action), description));
        return RemoteLink::local_stdio(target.program, target.args);
    }();
    while (auto frame = relay_hooks->next_frame())
        LORV_TRY_VOID(protocol::write_frame(connection, frame->first, frame->second));
    relay_hooks->close();

    if (!setup) {
        std::string why = setup.error().to_string();
        base::log::warn(kTarget, "route to {} failed: {}", description, why);
        LORV_TRY_VOID(send_ack(connection, RouteAck{false, std::nullopt, std::nullopt, why}));
        return base::fail(setup.error().kind(), why);
    }
    base::log::info(kTarget, "routing a connection to {} over {}", description, "local-stdio");
    LORV_TRY_VOID(send_ack(connection, RouteAck::success()));
    auto bytes = LORV_TRY(relay(connection, *setup));
    base::log::debug(kTarget, "routed connection closed after {} up / {} down bytes", bytes.first, bytes.second);
    return {};
}

}  // namespace lorv_core::wire::router
