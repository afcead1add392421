// Opening a pane's link with a Spawn, with the recovery rules for a missing
// or dropped local server, and the one-shot requests (kill, list, probe).

#include <fmt/format.h>
#include <sys/socket.h>

#include "lorv_app/terminal/link/counted_route.hpp"
#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/server/ensure_server.hpp"

namespace lorv_app::terminal::link {

namespace spawn = lorv_core::server::spawn;
namespace transport = lorv_core::wire::transport;
namespace log = lorv_core::base::log;
using lorv_core::base::ErrorKind;
using lorv_core::client::pane::is_timeout;
using protocol::ClientMsg;
using protocol::DaemonMsg;

namespace {

constexpr std::string_view kPaneLinkLog = "lorv_app::terminal::link";
constexpr std::chrono::milliseconds kLocalReplyWait{2000};
constexpr std::chrono::milliseconds kRoutedReplyWait{15000};

// Where a local pane asked for without a folder opens when the settings
// leave it to lorv's launch folder: where this program was started, as the
// shell a user started it from would (the server's own folder is wherever
// that server happened to be started). "/" is what a desktop launcher
// gives and says nothing: the server's fallback decides then, as it does
// for the home folder or a fixed path chosen in the settings.
std::optional<std::filesystem::path> launch_folder() {
    if (lorv_core::config::working_directory_base()) return std::nullopt;
    std::error_code ec;
    auto here = std::filesystem::current_path(ec);
    if (ec || here == "/" || !std::filesystem::is_directory(here, ec)) return std::nullopt;
    return here;
}

// Only the outermost message of an embedded error is shown.
std::string outer(const Error& e) { return e.contexts().empty() ? e.message() : e.contexts().front(); }

}  // namespace

std::chrono::milliseconds reply_wait(const PaneRoute& route) { return route.is_local() ? kLocalReplyWait : kRoutedReplyWait; }

namespace {

Result<SpawnedLink> open_spawn_once(const PaneRoute& route, SpawnRequest req) {
    // Asked before a place is taken: asking takes one of its own.
    const bool counted = req.input_writer && route_counts_input(route);
    RouteOpening place(route);
    auto stream = LORV_TRY(connect_routed(route));
    const bool local = route.is_local();
    ClientMsg::Spawn msg;
    if (!req.cwd && local && !req.restore) req.cwd = launch_folder();
    msg.cwd = req.cwd ? std::optional(req.cwd->string()) : std::nullopt;
    msg.size = kInitialSize;
    msg.shell = std::move(req.shell);
    // Nothing of the workspace goes to another machine's server.
    if (local) {
        msg.workspace = req.workspace;
        if (spawn::local_daemon_supports(protocol::kFeaturePaneOwner)) msg.owner = req.workspace;
    }
    if (req.restore) {
        // A server that just came back may not have been asked for its
        // features yet; without asking, the old screen would be dropped.
        if (local && !spawn::local_daemon()) (void)spawn::ensure_running();
        bool supports = spawn::local_daemon_supports(protocol::kFeatureRestoreScrollback);
        if (local && supports)
            msg.restore = std::move(req.restore);
        else
            log::info(kPaneLinkLog, "not asking to restore pane {}'s screen: local={} daemon-supports-restore={}",
                      req.restore->pane_id, local, supports);
    }
    msg.allow_remote_clipboard_write = false;
    if (counted) msg.input_writer = req.input_writer;
    LORV_TRY_VOID(ClientMsg(std::move(msg)).encode(stream));
    auto wait = reply_wait(route);
    (void)stream.set_read_timeout(wait);
    auto reply = DaemonMsg::read(stream);
    (void)stream.set_read_timeout(std::nullopt);
    if (!reply) {
        if (is_timeout(reply.error()))
            return lorv_core::base::fail(ErrorKind::TimedOut,
                                         fmt::format("no answer to Spawn within {}", transport::duration_text(wait)));
        return std::unexpected(std::move(reply.error()).context("reading the daemon's answer to Spawn"));
    }
    if (const auto* e = reply->get<DaemonMsg::Error>()) return lorv_core::base::fail(ErrorKind::Other, e->message);
    const auto* spawned = reply->get<DaemonMsg::Spawned>();
    if (!spawned)
        return lorv_core::base::fail(ErrorKind::InvalidData,
                                     fmt::format("unexpected daemon reply to Spawn: {}", reply->debug()));
    return SpawnedLink{std::move(stream), spawned->pane_id, counted};
}

// One attempt of `once`, again after starting the local server when none
// listens (and restarting it once when it drops a local Spawn unanswered).
template <class Once>
auto with_recovery(const PaneRoute& route, SpawnRequest req, Once once) -> decltype(once(route, req)) {
    auto first = once(route, req);
    if (first) return first;
    const Error& e1 = first.error();
    if (daemon_not_listening(e1)) {
        // Every route starts at the local server.
        if (auto started = spawn::ensure_running(); !started)
            return lorv_core::base::fail(ErrorKind::Other, fmt::format("daemon not running ({}); starting one failed: {}",
                                                                       outer(e1), outer(started.error())));
        auto again = once(route, std::move(req));
        if (!again)
            return lorv_core::base::fail(ErrorKind::Other,
                                         fmt::format("daemon not running ({}); started one but Spawn still failed: {}",
                                                     outer(e1), outer(again.error())));
        return again;
    }
    if (route.is_local() && daemon_disconnected_before_spawn_reply(e1)) {
        spawn::stop();
        if (auto started = spawn::ensure_running(); !started)
            return lorv_core::base::fail(ErrorKind::Other, fmt::format("daemon disconnected before Spawn reply ({}); "
                                                                       "restart failed: {}",
                                                                       outer(e1), outer(started.error())));
        auto again = once(route, std::move(req));
        if (!again)
            return lorv_core::base::fail(ErrorKind::Other,
                                         fmt::format("daemon disconnected before Spawn reply ({}); restarted daemon "
                                                     "but Spawn still failed: {}",
                                                     outer(e1), outer(again.error())));
        return again;
    }
    return first;
}

}  // namespace

Result<std::pair<RemoteTerminal, std::uint64_t>> RemoteTerminal::spawn_once(const PaneRoute& route, SpawnRequest req) {
    const auto cwd = req.cwd;
    const std::uint64_t writer = req.input_writer.value_or(new_input_writer());
    req.input_writer = writer;
    auto link = LORV_TRY(open_spawn_once(route, std::move(req)));
    auto rt = LORV_TRY(from_stream_parts(std::move(link.socket), {}, false));
    rt.route = route;
    rt.input_writer_ = writer;
    {
        std::lock_guard lock(rt.input_->mu);
        rt.input_->counted = link.counted;
    }
    rt.watch_echo();
    // Until the server reports a directory, the pane shows the one it was
    // started in.
    if (cwd && !rt.state->cwd.get()) rt.state->cwd.set(cwd);
    return std::pair{std::move(rt), link.pane_id};
}

Result<std::pair<RemoteTerminal, std::uint64_t>> RemoteTerminal::spawn_on(const PaneRoute& route, SpawnRequest req) {
    return with_recovery(route, std::move(req), &RemoteTerminal::spawn_once);
}

Result<SpawnedLink> RemoteTerminal::open_spawn_on(const PaneRoute& route, SpawnRequest req) {
    return with_recovery(route, std::move(req), &open_spawn_once);
}

void RemoteTerminal::kill_pane_on(const PaneRoute& route, std::uint64_t pane_id) {
    auto stream = connect_routed(route);
    if (!stream) return;
    (void)ClientMsg(ClientMsg::Kill{pane_id}).encode(*stream);
    ::shutdown(stream->fd(), SHUT_WR);
}

Result<std::vector<protocol::PaneInfo>> RemoteTerminal::try_list_panes_on(const PaneRoute& route,
                                                                          std::optional<std::chrono::milliseconds> wait) {
    RouteOpening place(route);
    auto stream = LORV_TRY(connect_routed(route));
    LORV_TRY_VOID(ClientMsg(ClientMsg::List{}).encode(stream));
    if (wait) (void)stream.set_read_timeout(*wait);
    auto reply = DaemonMsg::read(stream);
    if (!reply) {
        if (wait && is_timeout(reply.error()))
            return lorv_core::base::fail(ErrorKind::TimedOut,
                                         fmt::format("no answer to List within {}", transport::duration_text(*wait)));
        return std::unexpected(std::move(reply.error()));
    }
    if (auto* list = std::get_if<DaemonMsg::PaneList>(&reply->msg)) return std::move(list->panes);
    return lorv_core::base::fail(ErrorKind::InvalidData, fmt::format("unexpected reply to List: {}", reply->debug()));
}

bool local_daemon_answers() {
    auto stream = connect();
    if (!stream) return false;
    (void)stream->set_read_timeout(std::chrono::milliseconds(1000));
    if (!ClientMsg(ClientMsg::Version{}).encode(*stream)) return false;
    auto reply = DaemonMsg::read(*stream);
    return reply && reply->get<DaemonMsg::Version>() != nullptr;
}

}  // namespace lorv_app::terminal::link
