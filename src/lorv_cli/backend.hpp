#pragma once
// The client's server operations, over the local server's control channel
// and pane channel. Nothing is opened at creation: the pane endpoint is
// resolved, and the control connection opened, on first use.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lorv_cli/interrupts.hpp"
#include "lorv_core/agents/agent_hooks.hpp"
#include "lorv_core/base/error.hpp"
#include "lorv_core/client/cli_control.hpp"
#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_cli::backend {

using lorv_core::base::Result;
using lorv_core::config::session::WorkspaceId;
namespace protocol = lorv_core::wire::protocol;
namespace hooks = lorv_core::agents::agent_hooks;

// The size of every pane this client spawns or observes.
inline constexpr protocol::WinSize kWinSize{120, 30, 8, 16};

struct CaptureSegment {
    std::string bytes{};
    protocol::WinSize size{};
};

// A segment as the server sent it, for a caller that writes the bytes out
// as they are rather than holding them as text.
struct RawSegment {
    protocol::Bytes bytes{};
    protocol::WinSize size{};
};

struct RunCommand {
    std::vector<std::string> argv{};
    std::optional<std::string> cwd{};
    std::optional<WorkspaceId> workspace{};
    bool keep = false;
};

using lorv_core::wire::control::ControlEvent;
using lorv_core::wire::control::ControlHelloOk;
using lorv_core::wire::control::ControlRequest;
using lorv_core::wire::control::ReplyOk;
using EventCallback = std::function<Result<void>(const ControlEvent&)>;

// What the verbs reach the server through; tests put a fake in its place.
class Backend {
public:
    virtual ~Backend() = default;
    // The machine named with -m; none for this one.
    virtual const std::optional<std::string>& machine() const = 0;
    // The signal that cut `run_wait` short, if one did.
    virtual std::optional<int> interrupted_by() const = 0;
    virtual Result<ReplyOk> control(ControlRequest request) = 0;
    virtual Result<ControlHelloOk> hello() = 0;
    virtual Result<std::uint64_t> spawn_shell(const WorkspaceId& workspace, const std::optional<std::string>& cwd) = 0;
    virtual Result<void> send_input(std::uint64_t pane, const std::string& bytes) = 0;
    virtual Result<std::vector<CaptureSegment>> capture(std::uint64_t pane, bool scrollback) = 0;
    // The segments `capture` answers, as received; by default through it.
    virtual Result<std::vector<RawSegment>> capture_raw(std::uint64_t pane, bool scrollback);
    virtual Result<protocol::PaneProcs> procs(std::uint64_t pane) = 0;
    virtual std::optional<hooks::HooksState> agent_hooks_state(hooks::HookAgent agent) = 0;
    virtual Result<std::vector<protocol::PaneInfo>> list_panes() = 0;
    virtual Result<void> kill_pane(std::uint64_t pane) = 0;
    virtual Result<std::uint64_t> run_spawn(RunCommand command) = 0;
    virtual Result<std::optional<std::int32_t>> run_wait() = 0;
    virtual Result<void> events(const EventCallback& callback) = 0;
};

namespace real {

// Whether a machine link's key names the machine: the whole key, or the
// host of its first field when that is "user@host[:port]".
bool link_matches(std::string_view key, std::string_view name);

struct RunningCommand {
    lorv_core::client::pane::PaneSession session;
    bool keep = false;
    // Signals that would end the client, read while the command streams.
    std::optional<Interrupts> interrupts{};
};

// The control connection of every verb but `events`, which alone reads
// pushed events: one request at a time on the calling thread. The hello goes
// out together with the first request and is answered before it, and events
// the server pushes meanwhile are read past. A short command so spares the
// reader thread of the multiplexing client and one round trip.
class DirectControl {
public:
    // Connects to the local server, or through it to the machine `far`
    // names; the hello waits for the first exchange.
    static Result<DirectControl> connect(const lorv_core::wire::control::ControlHello& hello,
                                         const std::optional<lorv_core::config::session::RemoteTarget>& far = {});

    // Sends the request and waits for its reply, both bounded by the
    // request's default deadline; a reply blob is dropped.
    Result<ReplyOk> call(ControlRequest request);
    Result<ControlHelloOk> hello_ok();
    // Whether the last request reached a server that may have acted on it:
    // it was written after the server answered the hello, which it does
    // before it reads any request.
    bool delivered() const { return delivered_; }

private:
    Result<void> write(const lorv_core::wire::control::ControlClientMsg& msg, std::chrono::milliseconds bound);
    Result<void> finish_hello();

    lorv_core::wire::transport::UnixStream stream_{};
    std::vector<std::uint8_t> unsent_hello_{};
    std::optional<ControlHelloOk> hello_ok_{};
    std::uint64_t next_id_ = 1;
    bool delivered_ = false;
};

class RealBackend final : public Backend {
public:
    explicit RealBackend(std::optional<std::string> machine) : machine_(std::move(machine)) {}
    ~RealBackend() override;

    const std::optional<std::string>& machine() const override { return machine_; }

    // The route of every connection: nothing without -m; with -m, the
    // target of the local server's connected link to the named machine,
    // which each connection is routed to, or why there is none.
    Result<std::optional<lorv_core::config::session::RemoteTarget>> route();
    // The control connection, opened on first use and kept.
    Result<lorv_core::client::cli_control::ControlClient*> control_client();
    lorv_core::wire::control::ControlHello hello_msg() const;

    Result<ReplyOk> control(ControlRequest request) override;
    Result<ControlHelloOk> hello() override;

    Result<std::uint64_t> spawn_shell(const WorkspaceId& workspace, const std::optional<std::string>& cwd) override;
    Result<void> send_input(std::uint64_t pane, const std::string& bytes) override;
    Result<std::vector<CaptureSegment>> capture(std::uint64_t pane, bool scrollback) override;
    Result<std::vector<RawSegment>> capture_raw(std::uint64_t pane, bool scrollback) override;
    Result<protocol::PaneProcs> procs(std::uint64_t pane) override;
    std::optional<hooks::HooksState> agent_hooks_state(hooks::HookAgent agent) override;
    Result<std::vector<protocol::PaneInfo>> list_panes() override;
    Result<void> kill_pane(std::uint64_t pane) override;
    Result<std::uint64_t> run_spawn(RunCommand command) override;
    Result<std::optional<std::int32_t>> run_wait() override;
    Result<void> events(const EventCallback& callback) override;

    // The signal that cut `run_wait` short: the command was ended in its
    // pane (kept running with `keep`), and the client exits 128 + signal.
    std::optional<int> interrupted_by() const override { return interrupted_by_; }

private:
    Result<const lorv_core::client::pane::PaneClient*> pane_client();
    Result<DirectControl*> direct_control();
    template <class Exchange>
    auto on_direct(Exchange&& exchange, bool repeatable) -> decltype(exchange(std::declval<DirectControl&>()));

    std::optional<std::string> machine_;
    std::optional<lorv_core::config::session::RemoteTarget> far_;
    std::optional<RunningCommand> running_;
    std::optional<int> interrupted_by_;
    std::optional<lorv_core::client::pane::PaneClient> pane_;
    std::optional<lorv_core::client::cli_control::ControlClient> control_;
    std::optional<DirectControl> direct_;
};

}  // namespace real

}  // namespace lorv_cli::backend
