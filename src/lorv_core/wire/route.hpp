#pragma once
// The route phase, client side: a connection to the local pane socket that
// opens with a route header is relayed to the server of another machine.
// The header goes out, the server's prompts are answered, and its ack ends
// the phase; afterwards the same stream carries the relayed channel.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lorv_core/base/json_describe.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_core/wire/frame.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/wire/install.hpp"

namespace lorv_core::wire::transport {
class UnixStream;
}

namespace lorv_core::wire::router {

using base::Result;
using install::InstallPhase;
using install::MismatchedRemoteDaemon;

inline constexpr std::uint8_t kRouteHeader = 0x33;
inline constexpr std::uint8_t kRouteAck = 0x33;
inline constexpr std::uint8_t kRoutePrompt = 0x34;
inline constexpr std::uint8_t kRouteReply = 0x35;

// A local program whose standard input and output lead to the far server.
struct LocalStdio {
    std::string program{};
    std::vector<std::string> args{};
    bool operator==(const LocalStdio&) const = default;
};
// A machine the local server reaches with the local `ssh` (a saved host, an
// ssh_config alias or a typed endpoint), by its own configuration.
struct Ssh {
    config::session::RemoteTarget machine{};
    bool operator==(const Ssh&) const = default;
};
using RouteTarget = std::variant<LocalStdio, Ssh>;
// "local {program}" or "ssh {machine}", for logs and messages.
std::string describe(const RouteTarget& target);

enum class RouteChannel : std::uint8_t { Control,
                                         Pane };
enum class RouteAction : std::uint8_t { Forward,
                                        RestartServer,
                                        ReplaceServer };

struct RouteHeader {
    RouteTarget target{};
    std::optional<std::string> server_command{};
    RouteChannel channel = RouteChannel::Control;
    RouteAction action = RouteAction::Forward;

    // A forward over `program` on the control channel.
    static RouteHeader local_stdio(std::string program, const std::vector<std::string>& args);
    // A forward to the machine `target` names, over `channel`: the local ssh
    // by the server's own configuration, or the local program, which is
    // told "--pane" for the pane channel.
    static RouteHeader to(const config::session::RemoteTarget& target, RouteChannel channel);
    static Result<RouteHeader> decode(std::span<const std::uint8_t> payload);
    Result<protocol::Bytes> encode() const;
    bool operator==(const RouteHeader&) const = default;
};

namespace prompt {
struct Install {
    std::uint64_t request_id = 0;
    install::InstallRequest request{};
    bool operator==(const Install&) const = default;
};
struct Mismatch {
    std::vector<MismatchedRemoteDaemon> daemons{};
    bool operator==(const Mismatch&) const = default;
};
struct InstallProgress {
    std::string host{};
    InstallPhase phase{};
    bool operator==(const InstallProgress&) const = default;
};
}  // namespace prompt

// A question or notice of the server during the route phase.
struct RoutePrompt {
    using Variant = std::variant<prompt::Install, prompt::Mismatch, prompt::InstallProgress>;
    Variant prompt;

    static Result<RoutePrompt> decode(std::span<const std::uint8_t> payload);
    Result<protocol::Bytes> encode() const;
    bool operator==(const RoutePrompt&) const = default;
};

// The client's answer to an install prompt.
struct RouteReply {
    std::uint64_t request_id = 0;
    bool approve = false;

    Result<protocol::Bytes> encode() const;
    static Result<RouteReply> decode(std::span<const std::uint8_t> payload);
    bool operator==(const RouteReply&) const = default;
};

struct RouteAck {
    bool ok = false;
    std::optional<std::string> link{};
    std::optional<RouteAction> action{};
    std::optional<std::string> error{};

    // The ack of an established forward over a local program.
    static RouteAck success();
    // An established route's ack; "ok": false becomes an error carrying the
    // ack's text, or "route refused" (category other).
    static Result<RouteAck> from_payload(std::span<const std::uint8_t> payload);
    bool operator==(const RouteAck&) const = default;
};

Result<protocol::Bytes> ack_payload(const RouteAck& ack);

// The client's reaction to a prompt: an install question goes to the
// consent hook and is answered; a mismatch is recorded; progress goes to the
// progress hook.
std::optional<RouteReply> answer(RoutePrompt prompt);

// The route phase may go this long without progress (a prompt) before it
// fails with a time-out.
inline constexpr std::chrono::milliseconds kRouteIdleLimit{30000};

Result<RouteAck> negotiate(transport::UnixStream& stream, const RouteHeader& header,
                           std::chrono::milliseconds idle_limit = kRouteIdleLimit);
// The route phase after the header: prompts answered, up to the ack (a
// router handed the header some other way, in this process).
Result<RouteAck> await_ack(transport::UnixStream& stream, std::chrono::milliseconds idle_limit = kRouteIdleLimit);

// --- the server side ------------------------------------------------------------

// How long a route's install question waits for the client's answer.
inline constexpr std::chrono::seconds kInstallAnswerLimit{240};

// One route's hooks: install questions and progress reports become prompt
// frames for the client, and the client's replies are handed back to the
// question that waits for them.
class Relay final : public install::InstallConfirm, public install::InstallProgress {
public:
    explicit Relay(std::chrono::milliseconds answer_limit = kInstallAnswerLimit) : answer_limit_(answer_limit) {}

    install::InstallDecision confirm(const install::InstallRequest& request) override;
    void report(std::string_view host, const InstallPhase& phase) override;
    // Drops the waiting question of that id, if any; it is declined.
    void forget(std::uint64_t request_id);
    // Hands a client's reply to the question that waits for it.
    void answer(std::uint64_t request_id, bool approve);

    // The frames waiting for the client; none once closed.
    std::optional<std::pair<std::uint8_t, protocol::Bytes>> next_frame();
    // Blocks until a frame is queued or the queue closes (tests, hooks' peers).
    std::optional<std::pair<std::uint8_t, protocol::Bytes>> wait_frame(std::chrono::milliseconds limit);
    // Ends the queue: later questions are declined at once.
    void close();

private:
    struct Slot;
    // Ends the waiting question of that id with an answer, or none.
    void settle(std::uint64_t request_id, std::optional<bool> approve);
    bool enqueue(std::uint8_t kind, protocol::Bytes payload);

    const std::chrono::milliseconds answer_limit_;
    std::mutex frames_mu_;
    std::condition_variable frames_cv_;
    std::deque<std::pair<std::uint8_t, protocol::Bytes>> frames_;
    bool closed_ = false;
    std::mutex pending_mu_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Slot>> pending_;
    std::atomic<std::uint64_t> next_request_id_{1};
};

// A client frame received while the route is set up: a reply goes to its
// question; anything else is ignored.
void deliver(std::uint8_t kind, std::span<const std::uint8_t> payload, Relay& relay);

// The link to the far server: a local program whose standard input and
// output are pipes to this process, in a session of its own (no terminal
// to prompt on, default signals), its standard error read into a tail of
// 4 KiB. Dropping it ends the program (SIGTERM, SIGKILL 2 s later) and
// reaps it.
class RemoteLink {
public:
    static constexpr std::size_t kStderrTail = 4096;
    static constexpr std::chrono::seconds kEndGrace{2};

    static Result<RemoteLink> local_stdio(const std::string& program, const std::vector<std::string>& args);
    // Any program: its arguments, working directory and environment
    // additions as the command gives them.
    static Result<RemoteLink> start(const platform::process::Command& command);
    RemoteLink(RemoteLink&& o) noexcept;
    RemoteLink& operator=(RemoteLink&&) = delete;
    ~RemoteLink();

    int pid() const { return pid_; }
    int stdin_fd() const { return in_.get(); }
    int stdout_fd() const { return out_.get(); }
    // Open until the program's standard error ends.
    int stderr_fd() const { return err_.get(); }
    // Closes the program's standard input.
    void shutdown_write();
    // Reads what the program's standard error holds now (waiting at most
    // `wait` for its end); keeps its last 4 KiB.
    void read_stderr(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // The last line the program wrote to its standard error, trimmed; empty
    // when it wrote none.
    std::string last_stderr_line() const;
    // The last 4 KiB of the program's standard error.
    const std::string& stderr_tail() const { return err_tail_; }
    // Ends the program: it may end by itself within `let_go` (its input
    // closed), else as when the link is dropped.
    void end(std::chrono::milliseconds let_go = std::chrono::milliseconds(0));

private:
    RemoteLink(platform::process::Piped p)
        : pid_(p.pid), in_(std::move(p.in)), out_(std::move(p.out)), err_(std::move(p.err)) {}
    int pid_ = -1;
    platform::UniqueFd in_;
    platform::UniqueFd out_;
    platform::UniqueFd err_;
    std::string err_tail_;
};

// A route's program that has written nothing within this long of its start
// is taken for one that never answers: it is ended, and the client told.
inline constexpr std::chrono::seconds kRouteAnswerLimit{9};

struct RemoteRouter {
    // Sets the route up, acks it, and relays bytes both ways until both
    // directions have ended. Owns the connection from here on. The program
    // ends when the client hangs up; one that ends or stays silent before
    // its first byte leaves the client an error in the relayed channel's
    // own form, with the last line of its standard error.
    static Result<void> route(transport::UnixStream connection, const RouteHeader& header,
                              std::chrono::milliseconds answer_limit = kRouteAnswerLimit);
};

}  // namespace lorv_core::wire::router

namespace lorv_core::base::json {

#define LORV_R lorv_core::wire::router

template <>
struct Describe<LORV_R::LocalStdio> {
    using T = LORV_R::LocalStdio;
    static constexpr std::string_view name = "LocalStdio";
    static constexpr std::string_view tag = "local_stdio";
    static constexpr auto fields =
        std::make_tuple(field("program", &T::program).required(), field("args", &T::args).required());
};
template <>
struct Describe<LORV_R::Ssh> {
    using T = LORV_R::Ssh;
    static constexpr std::string_view name = "Ssh";
    static constexpr std::string_view tag = "ssh";
    static constexpr bool newtype = true;
    static constexpr auto fields = std::make_tuple(field("machine", &T::machine).required());
};
template <>
struct Describe<LORV_R::RouteTarget> {
    static constexpr std::string_view name = "RouteTarget";
};
template <>
struct EnumNames<LORV_R::RouteChannel> {
    using E = LORV_R::RouteChannel;
    static constexpr std::string_view name = "RouteChannel";
    static constexpr std::array<std::pair<E, std::string_view>, 2> values{{{E::Control, "control"}, {E::Pane, "pane"}}};
};
template <>
struct EnumNames<LORV_R::RouteAction> {
    using E = LORV_R::RouteAction;
    static constexpr std::string_view name = "RouteAction";
    static constexpr std::array<std::pair<E, std::string_view>, 3> values{
        {{E::Forward, "forward"}, {E::RestartServer, "restart_server"}, {E::ReplaceServer, "replace_server"}}};
};
template <>
struct Describe<LORV_R::RouteHeader> {
    using T = LORV_R::RouteHeader;
    static constexpr std::string_view name = "RouteHeader";
    static constexpr auto fields =
        std::make_tuple(field("target", &T::target).required(), field("server_command", &T::server_command),
                        field("channel", &T::channel), field("action", &T::action));
};
template <>
struct Describe<LORV_R::prompt::Install> {
    using T = LORV_R::prompt::Install;
    static constexpr std::string_view name = "Install";
    static constexpr std::string_view tag = "install";
    static constexpr auto fields =
        std::make_tuple(field("request_id", &T::request_id).required(), field("request", &T::request).required());
};
template <>
struct Describe<LORV_R::prompt::Mismatch> {
    using T = LORV_R::prompt::Mismatch;
    static constexpr std::string_view name = "Mismatch";
    static constexpr std::string_view tag = "mismatch";
    static constexpr auto fields = std::make_tuple(field("daemons", &T::daemons).required());
};
template <>
struct Describe<LORV_R::prompt::InstallProgress> {
    using T = LORV_R::prompt::InstallProgress;
    static constexpr std::string_view name = "InstallProgress";
    static constexpr std::string_view tag = "install_progress";
    static constexpr auto fields =
        std::make_tuple(field("host", &T::host).required(), field("phase", &T::phase).required());
};
template <>
struct Describe<LORV_R::RoutePrompt::Variant> {
    static constexpr std::string_view name = "RoutePrompt";
};
template <>
struct Describe<LORV_R::RouteAck> {
    using T = LORV_R::RouteAck;
    static constexpr std::string_view name = "RouteAck";
    static constexpr auto fields = std::make_tuple(field("ok", &T::ok).required(), field("link", &T::link),
                                                   field("action", &T::action), field("error", &T::error));
};

#undef LORV_R

}  // namespace lorv_core::base::json
