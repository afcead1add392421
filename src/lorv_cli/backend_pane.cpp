// The pane-channel half of the real backend.

#include <poll.h>

#include <cerrno>
#include <chrono>

#include "lorv_cli/backend.hpp"
#include "lorv_cli/gui.hpp"
#include "lorv_cli/reach.hpp"
#include "lorv_cli/replay_segments.hpp"
#include "lorv_cli/stdio.hpp"
#include "lorv_core/host/local_host.hpp"
#include "lorv_core/server/handoff.hpp"

namespace lorv_cli::backend {

Result<std::vector<RawSegment>> Backend::capture_raw(std::uint64_t pane, bool scrollback) {
    auto segments = LORV_TRY(capture(pane, scrollback));
    std::vector<RawSegment> raw;
    for (const auto& s : segments) raw.push_back({{protocol::Bytes(s.bytes.begin(), s.bytes.end())}, s.size});
    return raw;
}

}  // namespace lorv_cli::backend

namespace lorv_cli::backend::real {

using lorv_core::base::Error;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;
using lorv_core::base::with_context;
using lorv_core::client::pane::PaneClient;
using DaemonMsg = protocol::DaemonMsg;

namespace {

std::string as_text(const protocol::Bytes& b) { return std::string(b.begin(), b.end()); }

// A spawn the server turned away because it is handing over to a new
// build: the next image takes it.
bool spawn_refused_for_handoff(const Error& e) {
    return e.kind() == ErrorKind::Other && e.message().ends_with(lorv_core::server::handoff::kSpawnRefused);
}

bool spawn_may_retry(const Error& e) { return connection_lost(e) || spawn_refused_for_handoff(e); }

// A pane-channel operation, tried again through an in-place restart while
// `transient` accepts its failure; a missing server is named in the error.
template <class Op, class Transient>
auto on_pane_channel(Op&& op, Transient&& transient) -> decltype(op()) {
    auto r = through_restart(std::forward<Op>(op), std::forward<Transient>(transient));
    if (!r) return std::unexpected(name_missing_server(std::move(r.error())));
    return r;
}

// Waits until the stream has a message to read or a signal came; the
// signal, when one did. A message already buffered is read at once.
std::optional<int> wait_readable(lorv_core::client::pane::PaneOutput& output, std::optional<Interrupts>& interrupts) {
    if (!interrupts) return std::nullopt;
    if (auto signal = interrupts->take()) return signal;
    if (output.buffered() > 0) return std::nullopt;
    pollfd fds[2] = {{output.reader().fd(), POLLIN, 0}, {interrupts->fd(), POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    return interrupts->take();
}

bool ends_replay_quietly(const Error& e) {
    return e.kind() == ErrorKind::WouldBlock || e.kind() == ErrorKind::TimedOut ||
           e.kind() == ErrorKind::UnexpectedEof || e.kind() == ErrorKind::ConnectionReset;
}

}  // namespace

RealBackend::~RealBackend() = default;

Result<const PaneClient*> RealBackend::pane_client() {
    if (!pane_) {
        auto far = LORV_TRY(route());
        if (far)
            pane_.emplace(PaneClient::Through{
                lorv_core::wire::router::RouteHeader::to(*far, lorv_core::wire::router::RouteChannel::Pane)});
        else
            pane_.emplace(PaneClient::Local{});
    }
    return &*pane_;
}

Result<std::uint64_t> RealBackend::spawn_shell(const WorkspaceId& workspace, const std::optional<std::string>& cwd) {
    std::string ws = workspace.to_string();
    const PaneClient* client = LORV_TRY(pane_client());
    auto session = on_pane_channel(
        [&] {
            return with_context(
                client->spawn({.cwd = cwd, .size = kWinSize, .shell = std::nullopt, .owner = ws, .workspace = ws}),
                "spawning a shell");
        },
        spawn_may_retry);
    if (!session) return std::unexpected(std::move(session.error()));
    std::uint64_t id = session->pane_id();
    LORV_TRY_VOID(std::move(*session).detach());
    return id;
}

Result<void> RealBackend::send_input(std::uint64_t pane, const std::string& bytes) {
    const PaneClient* client = LORV_TRY(pane_client());
    auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // Input the server may have taken is not typed twice.
    return on_pane_channel(
        [&] { return with_context(client->send_input(pane, span), "sending input to pane %" + std::to_string(pane)); },
        never_delivered);
}

Result<std::vector<CaptureSegment>> RealBackend::capture(std::uint64_t pane, bool scrollback) {
    auto raw = LORV_TRY(capture_raw(pane, scrollback));
    std::vector<CaptureSegment> segments;
    segments.reserve(raw.size());
    for (auto& r : raw) segments.push_back({as_text(r.bytes), r.size});
    return segments;
}

Result<std::vector<RawSegment>> RealBackend::capture_raw(std::uint64_t pane, bool scrollback) {
    const PaneClient* client = LORV_TRY(pane_client());
    auto session = on_pane_channel(
        [&] { return with_context(client->observe(pane, kWinSize), "observing pane %" + std::to_string(pane)); },
        connection_lost);
    if (!session) return std::unexpected(std::move(session.error()));
    auto& reader = session->output().reader();
    (void)reader.set_read_timeout(std::chrono::seconds(10));
    // The replay ends with its last segment, or after a spell of silence
    // from a server that sends nothing after it.
    ReplaySegments replay(kWinSize);
    while (true) {
        auto msg = session->output().recv();
        if (!msg) {
            if (ends_replay_quietly(msg.error())) break;
            return std::unexpected(std::move(msg.error()).context("reading the pane replay"));
        }
        if (!replay.take(*msg)) break;
        (void)reader.set_read_timeout(std::chrono::milliseconds(300));
    }
    (void)std::move(*session).detach();
    return std::move(replay).finish(scrollback);
}

Result<protocol::PaneProcs> RealBackend::procs(std::uint64_t pane) {
    const PaneClient* client = LORV_TRY(pane_client());
    return on_pane_channel([&] { return client->procs(pane); }, connection_lost);
}

std::optional<hooks::HooksState> RealBackend::agent_hooks_state(hooks::HookAgent agent) {
    if (machine_) return std::nullopt;
    auto exe = gui::find_executable();
    if (!exe) return std::nullopt;
    auto host = lorv_core::host::local::LocalHost::make();
    auto target = hooks::HookTarget::local_for_exe(*host, *exe);
    if (!target) return std::nullopt;
    return hooks::hooks_state(*target, agent);
}

Result<std::vector<protocol::PaneInfo>> RealBackend::list_panes() {
    const PaneClient* client = LORV_TRY(pane_client());
    return on_pane_channel([&] { return with_context(client->list(), "asking the server for its running panes"); },
                           connection_lost);
}

Result<void> RealBackend::kill_pane(std::uint64_t pane) {
    const PaneClient* client = LORV_TRY(pane_client());
    return on_pane_channel([&] { return with_context(client->kill(pane), "hanging up pane %" + std::to_string(pane)); },
                           connection_lost);
}

Result<std::uint64_t> RealBackend::run_spawn(RunCommand command) {
    if (command.argv.empty()) return fail(ErrorKind::InvalidInput, "run needs a command after `--`");
    protocol::ShellSpec shell{command.argv.front(),
                              std::vector<std::string>(command.argv.begin() + 1, command.argv.end()), false};
    std::optional<std::string> ws;
    if (command.workspace) ws = command.workspace->to_string();
    const PaneClient* client = LORV_TRY(pane_client());
    running_.reset();
    // Held back from before the pane exists, so that no signal can end the
    // client between the spawn and the first read of the stream; without
    // the watch the signals keep their default action.
    auto interrupts = Interrupts::watch();
    auto session = on_pane_channel(
        [&] {
            return with_context(
                client->spawn({.cwd = command.cwd, .size = kWinSize, .shell = shell, .owner = ws, .workspace = ws}),
                "spawning `" + command.argv.front() + "`");
        },
        spawn_may_retry);
    if (!session) return std::unexpected(std::move(session.error()));
    std::uint64_t id = session->pane_id();
    running_.emplace(RunningCommand{std::move(*session), command.keep});
    if (interrupts) running_->interrupts.emplace(std::move(*interrupts));
    return id;
}

Result<std::optional<std::int32_t>> RealBackend::run_wait() {
    if (!running_) return fail(ErrorKind::InvalidInput, "run_wait without a spawned command");
    RunningCommand running = std::move(*running_);
    running_.reset();
    auto& output = running.session.output();
    (void)output.reader().set_read_timeout(std::nullopt);
    std::optional<std::int32_t> code;
    // A signal, or output that has nowhere to go, ends the command with the
    // client, unless it is kept.
    int unwritten = 0;
    while (true) {
        if (auto signal = wait_readable(output, running.interrupts)) {
            interrupted_by_ = *signal;
            break;
        }
        auto msg = output.recv();
        if (!msg) return std::unexpected(std::move(msg.error()).context("streaming the command's output"));
        const protocol::Bytes* bytes = nullptr;
        if (const auto* snap = msg->get<DaemonMsg::Snapshot>()) {
            bytes = &snap->bytes;
        } else if (const auto* out = msg->get<DaemonMsg::Output>()) {
            bytes = &out->bytes;
        } else if (const auto* exited = msg->get<DaemonMsg::Exited>()) {
            code = exited->code;
            break;
        }
        if (bytes && (unwritten = stdio::try_out(as_text(*bytes))) != 0) break;
    }
    if (running.keep) {
        LORV_TRY_VOID(std::move(running.session).detach());
    } else {
        LORV_TRY_VOID(std::move(running.session).kill());
    }
    if (interrupted_by_) return fail(ErrorKind::Interrupted, "interrupted by signal " + std::to_string(*interrupted_by_));
    // A reader that went away left a SIGPIPE held back, which ends the
    // client as soon as the command's signals are restored.
    if (unwritten != 0) return fail(Error::os(unwritten, "writing to stdout"));
    return code;
}

}  // namespace lorv_cli::backend::real
