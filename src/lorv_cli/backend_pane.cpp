// The pane-channel half of the real backend.

#include <chrono>

#include "lorv_cli/backend.hpp"
#include "lorv_cli/gui.hpp"
#include "lorv_cli/stdio.hpp"
#include "lorv_core/host/local.hpp"

namespace lorv_cli::backend::real {

using lorv_core::core::Error;
using lorv_core::core::ErrorKind;
using lorv_core::core::fail;
using lorv_core::core::with_context;
using lorv_core::client::pane::PaneClient;
using DaemonMsg = protocol::DaemonMsg;

namespace {

std::string as_text(const protocol::Bytes& b) { return std::string(b.begin(), b.end()); }

bool ends_replay_quietly(const Error& e) {
    return e.kind() == ErrorKind::WouldBlock || e.kind() == ErrorKind::TimedOut ||
           e.kind() == ErrorKind::UnexpectedEof || e.kind() == ErrorKind::ConnectionReset;
}

}  // namespace

RealBackend::~RealBackend() = default;

Result<const PaneClient*> RealBackend::pane_client() {
    if (!pane_) {
        LORV_TRY_VOID(route());
        pane_.emplace(PaneClient::Local{});
    }
    return &*pane_;
}

Result<std::uint64_t> RealBackend::spawn_shell(const WorkspaceId& workspace, const std::optional<std::string>& cwd) {
    std::string ws = workspace.to_string();
    const PaneClient* client = LORV_TRY(pane_client());
    auto session = with_context(client->spawn({.cwd = cwd, .size = kWinSize, .shell = std::nullopt, .owner = ws,
                                               .workspace = ws}),
                                "spawning a shell");
    if (!session) return std::unexpected(std::move(session.error()));
    std::uint64_t id = session->pane_id();
    LORV_TRY_VOID(std::move(*session).detach());
    return id;
}

Result<void> RealBackend::send_input(std::uint64_t pane, const std::string& bytes) {
    const PaneClient* client = LORV_TRY(pane_client());
    auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return with_context(client->send_input(pane, span), "sending input to pane %" + std::to_string(pane));
}

Result<std::vector<CaptureSegment>> RealBackend::capture(std::uint64_t pane, bool scrollback) {
    const PaneClient* client = LORV_TRY(pane_client());
    auto session = with_context(client->observe(pane, kWinSize), "observing pane %" + std::to_string(pane));
    if (!session) return std::unexpected(std::move(session.error()));
    auto& reader = session->output().reader();
    (void)reader.set_read_timeout(std::chrono::seconds(10));
    std::vector<CaptureSegment> segments;
    protocol::WinSize size = kWinSize;
    while (true) {
        auto msg = session->output().recv();
        if (!msg) {
            if (ends_replay_quietly(msg.error())) break;
            return std::unexpected(std::move(msg.error()).context("reading the pane replay"));
        }
        if (const auto* s = msg->get<DaemonMsg::Size>()) {
            size = s->size;
        } else if (const auto* snap = msg->get<DaemonMsg::Snapshot>()) {
            segments.push_back({as_text(snap->bytes), size});
        } else if (msg->get<DaemonMsg::Output>() || msg->get<DaemonMsg::Exited>()) {
            break;
        }
        (void)reader.set_read_timeout(std::chrono::milliseconds(300));
    }
    (void)std::move(*session).detach();
    std::erase_if(segments, [](const CaptureSegment& s) { return s.bytes.empty(); });
    if (!scrollback && segments.size() > 1) segments.erase(segments.begin(), segments.end() - 1);
    return segments;
}

Result<protocol::PaneProcs> RealBackend::procs(std::uint64_t pane) {
    const PaneClient* client = LORV_TRY(pane_client());
    return client->procs(pane);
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
    return with_context(client->list(), "asking the server for its running panes");
}

Result<void> RealBackend::kill_pane(std::uint64_t pane) {
    const PaneClient* client = LORV_TRY(pane_client());
    return with_context(client->kill(pane), "hanging up pane %" + std::to_string(pane));
}

Result<std::uint64_t> RealBackend::run_spawn(RunCommand command) {
    if (command.argv.empty()) return fail(ErrorKind::InvalidInput, "run needs a command after `--`");
    protocol::ShellSpec shell{command.argv.front(),
                              std::vector<std::string>(command.argv.begin() + 1, command.argv.end()), false};
    std::optional<std::string> ws;
    if (command.workspace) ws = command.workspace->to_string();
    const PaneClient* client = LORV_TRY(pane_client());
    running_.reset();
    auto session = with_context(
        client->spawn({.cwd = command.cwd, .size = kWinSize, .shell = shell, .owner = ws, .workspace = ws}),
        "spawning `" + command.argv.front() + "`");
    if (!session) return std::unexpected(std::move(session.error()));
    std::uint64_t id = session->pane_id();
    running_.emplace(RunningCommand{std::move(*session), command.keep});
    return id;
}

Result<std::optional<std::int32_t>> RealBackend::run_wait() {
    if (!running_) return fail(ErrorKind::InvalidInput, "run_wait without a spawned command");
    RunningCommand running = std::move(*running_);
    running_.reset();
    (void)running.session.output().reader().set_read_timeout(std::nullopt);
    std::optional<std::int32_t> code;
    while (true) {
        auto msg = running.session.output().recv();
        if (!msg) return std::unexpected(std::move(msg.error()).context("streaming the command's output"));
        if (const auto* snap = msg->get<DaemonMsg::Snapshot>()) {
            stdio::out(as_text(snap->bytes));
        } else if (const auto* out = msg->get<DaemonMsg::Output>()) {
            stdio::out(as_text(out->bytes));
        } else if (const auto* exited = msg->get<DaemonMsg::Exited>()) {
            code = exited->code;
            break;
        }
    }
    if (running.keep) {
        LORV_TRY_VOID(std::move(running.session).detach());
    } else {
        LORV_TRY_VOID(std::move(running.session).kill());
    }
    return code;
}

}  // namespace lorv_cli::backend::real
