// The server side of a route once it is set up: the link program, and the
// relay between it and the client until either side is done with it.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/overload.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/wire/control_frames.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/route_book.hpp"
#include "lorv_core/wire/route_mux.hpp"
#include "lorv_core/wire/mux_engine.hpp"
#include "lorv_core/wire/route_ssh.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::wire::router {

using base::Error;
using base::ErrorKind;
using protocol::Bytes;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kRouterLog = "lorv_core::wire";
constexpr std::size_t kRelayBuffer = 8192;
// After the client hung up, the program (its input closed) may finish what
// it was sent, a kill of a far pane for one, before it is ended.
constexpr auto kLetGo = 1s;
// How long the standard error of a program that ended is still read.
constexpr auto kStderrDrain = 500ms;

std::string_view action_debug(RouteAction a) {
    switch (a) {
        case RouteAction::Forward: return "Forward";
        case RouteAction::RestartServer: return "RestartServer";
        case RouteAction::ReplaceServer: return "ReplaceServer";
    }
    return "Forward";
}

}  // namespace

// --- the link program ---------------------------------------------------------------

Result<RemoteLink> RemoteLink::start(const platform::process::Command& command) {
    auto piped = platform::process::start_piped(command);
    if (!piped) return std::unexpected(Error(piped.error().kind(), command.program + ": " + piped.error().message()));
    return RemoteLink(std::move(*piped));
}

Result<RemoteLink> RemoteLink::local_stdio(const std::string& program, const std::vector<std::string>& args) {
    return start(platform::process::Command{.program = program, .args = args});
}

RemoteLink::RemoteLink(RemoteLink&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      in_(std::move(o.in_)),
      out_(std::move(o.out_)),
      err_(std::move(o.err_)),
      err_tail_(std::move(o.err_tail_)) {}

RemoteLink::~RemoteLink() { end(); }

void RemoteLink::shutdown_write() { in_.reset(); }

void RemoteLink::end(std::chrono::milliseconds let_go) {
    in_.reset();
    out_.reset();
    err_.reset();
    if (pid_ <= 0) return;
    if (let_go.count() == 0 || !platform::process::reap_within(pid_, let_go))
        platform::process::end_session(pid_, kEndGrace);
    pid_ = -1;
}

void RemoteLink::read_stderr(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    char buf[4096];
    while (err_) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{err_.get(), POLLIN, 0};
        int rc = ::poll(&p, 1, int(std::max<std::int64_t>(left.count(), 0)));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return;
        ssize_t n = ::read(err_.get(), buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            err_.reset();
            return;
        }
        err_tail_.append(buf, std::size_t(n));
        if (err_tail_.size() > kStderrTail) err_tail_.erase(0, err_tail_.size() - kStderrTail);
    }
}

std::string RemoteLink::last_stderr_line() const { return base::text::lossy(base::text::last_line(err_tail_)); }

// --- routing ---------------------------------------------------------------------------

namespace {

Result<void> set_blocking(int fd, bool blocking) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return std::unexpected(Error::last_os());
    flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    if (::fcntl(fd, F_SETFL, flags) != 0) return std::unexpected(Error::last_os());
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

// How a relay ended.
enum class Ending {
    Done,        // both directions ended
    ClientGone,  // the client closed its end altogether
    Silent,      // the program wrote nothing within the answer limit
    Unanswered,  // the program's output ended before its first byte
};

struct Relayed {
    Ending ending = Ending::Done;
    std::uint64_t up = 0, down = 0;
};

// Copies both ways with one poll() loop, and keeps the tail of the
// program's standard error, until both directions have ended or the route
// is over for another reason.
Result<Relayed> relay(transport::UnixStream& client, RemoteLink& link, std::chrono::milliseconds answer_limit,
                      const std::function<void()>& on_answer) {
    LORV_TRY_VOID(set_blocking(client.fd(), false));
    LORV_TRY_VOID(set_blocking(link.stdin_fd(), false));
    LORV_TRY_VOID(set_blocking(link.stdout_fd(), false));
    const auto answer_by = std::chrono::steady_clock::now() + answer_limit;
    Direction up{client.fd(), link.stdin_fd()};
    Direction down{link.stdout_fd(), client.fd()};
    bool answered = false;
    auto ended = [&](Ending e) { return Relayed{e, up.total, down.total}; };
    while (!up.done || !down.done) {
        enum Tag { UpRead,
                   UpWrite,
                   DownRead,
                   DownWrite,
                   Stderr,
                   Hangup };
        pollfd fds[6];
        Tag tags[6];
        nfds_t n = 0;
        auto want = [&](int fd, short ev, Tag tag) {
            fds[n] = pollfd{fd, ev, 0};
            tags[n++] = tag;
        };
        for (Direction* d : {&up, &down}) {
            if (d->done) continue;
            const bool is_up = d == &up;
            if (d->have > d->sent)
                want(d->to, POLLOUT, is_up ? UpWrite : DownWrite);
            else if (!d->eof)
                want(d->from, POLLIN, is_up ? UpRead : DownRead);
        }
        if (link.stderr_fd() >= 0) want(link.stderr_fd(), POLLIN, Stderr);
        // The client's hang-up once it has stopped sending.
        if (up.eof) want(client.fd(), 0, Hangup);
        int timeout = -1;
        if (!answered) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(answer_by - std::chrono::steady_clock::now());
            if (left.count() <= 0) return ended(Ending::Silent);
            timeout = int(left.count());
        }
        int rc = ::poll(fds, n, timeout);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Error::last_os());
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (tags[i] == Stderr) {
                link.read_stderr();
                continue;
            }
            if (tags[i] == Hangup) {
                if (fds[i].revents & (POLLHUP | POLLERR)) return ended(Ending::ClientGone);
                continue;
            }
            Direction& d = tags[i] == UpRead || tags[i] == UpWrite ? up : down;
            if (tags[i] == UpRead || tags[i] == DownRead) {
                ssize_t r = ::read(d.from, d.buf.data(), d.buf.size());
                if (r < 0) {
                    if (again(errno)) continue;
                    if (&d == &up) return ended(Ending::ClientGone);
                    return std::unexpected(Error::last_os());
                }
                if (r == 0) {
                    d.eof = true;
                    if (&d == &down && !answered) return ended(Ending::Unanswered);
                } else {
                    d.have = static_cast<std::size_t>(r);
                    d.sent = 0;
                    if (&d == &down && !answered) {
                        answered = true;
                        on_answer();
                    }
                }
            } else {
                ssize_t w = &d == &down ? ::send(d.to, d.buf.data() + d.sent, d.have - d.sent, MSG_NOSIGNAL)
                                        : ::write(d.to, d.buf.data() + d.sent, d.have - d.sent);
                if (w < 0) {
                    if (again(errno)) continue;
                    if (&d == &down && (errno == EPIPE || errno == ECONNRESET)) return ended(Ending::ClientGone);
                    return std::unexpected(Error::last_os());
                }
                d.sent += static_cast<std::size_t>(w);
                d.total += static_cast<std::uint64_t>(w);
                if (d.sent == d.have) d.have = d.sent = 0;
            }
            if (d.eof && d.have == 0 && !d.done) {
                d.done = true;
                if (&d == &up)
                    link.shutdown_write();
                else
                    ::shutdown(client.fd(), SHUT_WR);
            }
        }
    }
    return ended(Ending::Done);
}

Result<void> send_ack(transport::UnixStream& client, const RouteAck& ack) {
    auto payload = LORV_TRY(ack_payload(ack));
    return protocol::write_frame(client, kRouteAck, payload);
}

// Tells the client, who waits for the far server's first answer, why none
// comes: as that server's own refusal would read on the relayed channel.
Result<void> send_refusal(transport::UnixStream& client, RouteChannel channel, const std::string& text) {
    LORV_TRY_VOID(set_blocking(client.fd(), true));
    if (channel == RouteChannel::Pane) return protocol::DaemonMsg(protocol::DaemonMsg::Error{text}).encode(client);
    // Before the handshake no request has an id; this one answers none (0
    // is reserved on the channel).
    constexpr std::uint64_t kAnswersNoRequest = ~std::uint64_t{0};
    control::ControlServerMsg msg{control::smsg::Response{
        kAnswersNoRequest, control::ControlReply{control::ReplyErrBody{control::WireError{control::WireErrorKind::Other, text}}}}};
    auto frame = LORV_TRY(msg.to_frame());
    return protocol::write_frame(client, frame.kind, frame.payload);
}

std::string unanswered_text(const RouteTarget& target, Ending ending, std::chrono::milliseconds limit,
                            const std::string& last_line) {
    if (const auto* local = std::get_if<LocalStdio>(&target)) {
        std::string text = ending == Ending::Silent
                               ? fmt::format("{} did not answer within {} s", local->program, limit.count() / 1000)
                               : fmt::format("{} ended without answering", local->program);
        if (!last_line.empty()) text += ": " + last_line;
        return text;
    }
    // ssh's own words are what the user can act on.
    if (ending == Ending::Silent) return ssh::silent_text(limit, last_line);
    return ssh::ended_text(last_line);
}

// The program that leads to the far server, and for ssh the place it takes
// on one of the machine's masters.
struct Setup {
    platform::process::Command command;
    std::optional<ssh::Masters::Lease> lease;
    std::string name;  // the machine as its user knows it
};

Result<Setup> setup_of(const RouteHeader& header) {
    return std::visit(
        base::Overload{
            [&](const LocalStdio& l) -> Result<Setup> {
                return Setup{platform::process::Command{.program = l.program, .args = l.args}, std::nullopt,
                             remote_target_of(header).display()};
            },
            [&](const Ssh& s) -> Result<Setup> {
                // Read afresh: a host saved a moment ago is routed at once.
                const auto config = config::Config::load_with_outcome().first;
                auto reach = LORV_TRY(ssh::reach(s.machine, config));
                std::optional<std::string> control;
                std::optional<ssh::Masters::Lease> lease;
                if (auto dir = ssh::masters_dir()) {
                    lease.emplace(ssh::Masters::process().lease(reach.machine));
                    control = ssh::control_path(*dir, reach.machine, lease->index());
                    if (!control) lease.reset();
                }
                return Setup{ssh::command(reach, header.channel, base::version(), control), std::move(lease),
                             machine_name(s.machine, config)};
            },
        },
        header.target);
}

// A route to a machine over ssh as a channel of the machine's one link;
// none when the far server has no such link (or the machine cannot be
// reached by ssh at all), and the route takes its own session. The route
// is acked before the link is asked for, as an ssh of its own would be.
std::optional<Result<void>> over_machine_link(transport::UnixStream& client, const RouteHeader& header, const Ssh& s,
                                              std::chrono::milliseconds answer_limit, bool& acked) {
    const auto config = config::Config::load_with_outcome().first;
    auto reach = ssh::reach(s.machine, config);
    if (!reach) return std::nullopt;
    std::optional<RouteBook::Entry> listed;
    if (header.channel == RouteChannel::Control)
        listed.emplace(RouteBook::process().enter(remote_target_of(header), machine_name(s.machine, config), kSshKind));
    const std::string description = describe(header.target);
    auto refuse = [&](const std::string& why, ErrorKind kind) -> Result<void> {
        base::log::warn(kRouterLog, "route to {} failed: {}", description, why);
        (void)send_refusal(client, header.channel, why);
        return base::fail(kind, why);
    };
    // A link that ends as the channel is opened (its idle end, a drop) is
    // made again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto reaching = MachineLinks::process().reach(*reach, answer_limit);
        if (reaching.reached == MachineLinks::Reached::Plain) return std::nullopt;
        if (!acked) {
            if (auto sent = send_ack(client, RouteAck::success()); !sent) return sent;
            acked = true;
        }
        if (reaching.reached == MachineLinks::Reached::Failed) return refuse(reaching.why, reaching.kind);
        base::log::info(kRouterLog, "routing a connection to {} over its machine link", description);
        const auto carried = reaching.link->engine().carry(header.channel == RouteChannel::Pane ? "pane" : "control",
                                                           client.fd(), [&] {
                                                               if (listed) listed->answered();
                                                           });
        switch (carried.carried) {
            case mux::Engine::Carried::Done:
                base::log::debug(kRouterLog, "a routed channel to {} closed", description);
                return Result<void>{};
            case mux::Engine::Carried::Refused: return refuse(carried.why, ErrorKind::Other);
            case mux::Engine::Carried::Gone: continue;
        }
    }
    return refuse("the link to the machine ended", ErrorKind::UnexpectedEof);
}

}  // namespace

Result<void> RemoteRouter::route(transport::UnixStream connection, const RouteHeader& header,
                                 std::chrono::milliseconds answer_limit) {
    platform::process::ignore_sigpipe();
    const std::string description = describe(header.target);
    bool acked = false;
    if (const auto* s = std::get_if<Ssh>(&header.target); s && header.action == RouteAction::Forward)
        if (auto muxed = over_machine_link(connection, header, *s, answer_limit, acked)) return std::move(*muxed);
    auto relay_hooks = std::make_shared<Relay>();

    // Setting up a route's program asks no questions: it is started at once.
    std::optional<ssh::Masters::Lease> lease;
    // Control routes are listed for `routes`; a pane route rides on a
    // machine's control link and is not a link of its own.
    std::optional<RouteBook::Entry> listed;
    auto setup = [&]() -> Result<RemoteLink> {
        if (header.action != RouteAction::Forward)
            return base::fail(ErrorKind::Other,
                              fmt::format("restarting/replacing a remote lorv-server is only supported on local stdio "
                                          "bridges (action {} on {})",
                                          action_debug(header.action), description));
        auto s = LORV_TRY(setup_of(header));
        lease = std::move(s.lease);
        if (header.channel == RouteChannel::Control)
            listed.emplace(RouteBook::process().enter(remote_target_of(header), std::move(s.name),
                                                      std::holds_alternative<Ssh>(header.target) ? kSshKind : kLocalKind));
        return RemoteLink::start(s.command);
    }();
    while (auto frame = relay_hooks->next_frame())
        LORV_TRY_VOID(protocol::write_frame(connection, frame->first, frame->second));
    relay_hooks->close();

    if (!setup) {
        std::string why = setup.error().to_string();
        base::log::warn(kRouterLog, "route to {} failed: {}", description, why);
        if (acked)
            (void)send_refusal(connection, header.channel, why);
        else
            LORV_TRY_VOID(send_ack(connection, RouteAck{false, std::nullopt, std::nullopt, why}));
        return base::fail(setup.error().kind(), why);
    }
    RemoteLink& link = *setup;
    base::log::info(kRouterLog, "routing a connection to {} over {}", description,
                    std::holds_alternative<Ssh>(header.target) ? "ssh" : "local-stdio");
    if (!acked) LORV_TRY_VOID(send_ack(connection, RouteAck::success()));
    auto relayed = LORV_TRY(relay(connection, link, answer_limit, [&] {
        if (lease) lease->settled();
        if (listed) listed->answered();
    }));
    switch (relayed.ending) {
        case Ending::Done: link.end(kLetGo); break;
        case Ending::ClientGone:
            base::log::debug(kRouterLog, "the client of a route to {} hung up; ending it", description);
            link.end(kLetGo);
            break;
        case Ending::Silent:
        case Ending::Unanswered: {
            // What a silent program wrote is there already; one that ended
            // may still be writing its last words.
            link.read_stderr(relayed.ending == Ending::Silent ? 0ms : std::chrono::milliseconds(kStderrDrain));
            const std::string why = unanswered_text(header.target, relayed.ending, answer_limit, link.last_stderr_line());
            link.end();
            base::log::warn(kRouterLog, "route to {} failed: {}", description, why);
            // The whole of what the program said, for whoever reads the log.
            if (const std::string& all = link.stderr_tail(); !all.empty())
                base::log::info(kRouterLog, "{} wrote on its standard error:\n{}", description, all);
            (void)send_refusal(connection, header.channel, why);
            return base::fail(relayed.ending == Ending::Silent ? ErrorKind::TimedOut : ErrorKind::UnexpectedEof, why);
        }
    }
    base::log::debug(kRouterLog, "routed connection closed after {} up / {} down bytes", relayed.up, relayed.down);
    return {};
}

}  // namespace lorv_core::wire::router
