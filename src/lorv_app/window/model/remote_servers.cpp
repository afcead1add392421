// The servers of other machines that speak another dialect than this build:
// the window asks, one machine at a time, whether to replace each with this
// build's server, and carries a replacement out through the local server.
// The blocking part runs on the background pool; everything else on the
// interface thread, ending quietly when the window is gone.

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/terminal/link/route.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/servers/strip.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/server/ensure_server.hpp"

namespace lorv_app::window::model {

namespace log = lorv_core::base::log;
namespace install = lorv_core::wire::install;
namespace router = lorv_core::wire::router;
namespace connect = lorv_app::hosts;
namespace remote = lorv_app::servers;
namespace i18n = lorv_app::i18n;
using namespace lorv::ui;
using lorv_core::config::session::RemoteTarget;

namespace {

constexpr std::string_view kRemoteServersLog = "lorv_app::window::model";
namespace msg = lorv_app::i18n::msg;

// Asks the local server to replace the machine's server; the error text
// when it did not.
std::optional<std::string> replace_blocking(const router::RouteHeader& header, const std::string& machine) {
    if (auto ensured = lorv_core::server::spawn::ensure_running(); !ensured)
        return i18n::t_fmt(msg::LocalServerNotStarted, {{"error", ensured.error().message()}});
    auto stream = lorv_app::terminal::link::connect();
    if (!stream) return i18n::t_fmt(msg::LocalServerUnreachable, {{"error", stream.error().message()}});
    auto ack = router::negotiate(*stream, header);
    stream->close();
    if (!ack)
        return i18n::t_fmt(msg::RemoteServerNotRestarted, {{"machine", machine}, {"error", ack.error().to_string()}});
    if (!ack->ok || ack->action != router::RouteAction::ReplaceServer)
        return i18n::t_fmt(msg::DaemonTooOldToRestart, {{"machine", machine}});
    return std::nullopt;
}

// The machine's server now speaks this build: its links are made again.
void relink_after_replace(App& app, const std::string& origin) {
    install::forget_remote_mismatch(origin);
    const auto host = connect::origin_host(origin);
    if (!host) return;
    connect::HostLinks::remove(app, *host);
    if (const auto* views = lorv_app::workspaces::WorkspaceStore::read(app))
        for (const auto& v : views->views)
            if (v.host && v.host->target.host_id() == *host) remote::RemoteLinks::retry_now(app, v.id);
    remote::RemoteLinks::ensure_running(app);
    app.refresh_windows();
}

}  // namespace

void LorvApp::ask_next_daemon_mismatch(std::vector<install::MismatchedRemoteDaemon> queue, Context<LorvApp>& cx) {
    if (queue.empty()) return;
    install::MismatchedRemoteDaemon entry = std::move(queue.back());
    queue.pop_back();
    lorv_app::servers::ServerPrompt text = lorv_app::servers::remote_mismatch_prompt(entry);
    App* app = &cx.app();
    auto weak = cx.weak_entity();
    auto answered = [app, weak, entry, rest = queue](std::optional<std::size_t> answer) mutable {
        if (!answer) {
            // Asked again the next time a window takes the list.
            rest.push_back(std::move(entry));
            return install::record_remote_mismatches(std::move(rest));
        }
        weak.update(*app, [&](LorvApp& s, Context<LorvApp>& scx) {
            if (*answer == 1) {
                if (auto target = connect::origin_target(entry.host))
                    s.replace_remote_server(std::move(*target), entry.host, scx);
                else
                    s.report_remote_host_error(std::nullopt, entry.host,
                                               i18n::t_fmt(msg::MachineUnreachable, {{"machine", entry.host}}), scx);
            }
            s.ask_next_daemon_mismatch(std::move(rest), scx);
        });
    };
    if (show_prompt(std::move(text), std::move(answered), *app)) return;
    // No window to ask on: everything waits for the next one.
    queue.push_back(std::move(entry));
    install::record_remote_mismatches(std::move(queue));
}

void LorvApp::replace_remote_server(RemoteTarget target, std::string machine, Context<LorvApp>& cx) {
    auto header = connect::control_route(target);
    if (!header) {
        log::warn(kRemoteServersLog, "could not address {} to replace its server: {}", machine, header.error().message());
        return report_remote_host_error(std::move(target), std::move(machine), header.error().message(), cx);
    }
    header->action = router::RouteAction::ReplaceServer;
    const std::string origin = connect::origin_key(*header);
    const auto host = target.host_id();
    log::info(kRemoteServersLog, "replacing lorv's server on {} at the user's request", machine);
    using Outcome = std::shared_ptr<std::optional<std::string>>;
    App* app = &cx.app();
    auto weak = cx.weak_entity();
    app->spawn_background<Outcome>(
           [header = std::move(*header), machine] {
               return std::make_shared<std::optional<std::string>>(replace_blocking(header, machine));
           },
           [weak, host, origin, machine, target = std::move(target)](Outcome failure, App& a) mutable {
               connect::clear_install_progress(host);
               weak.update(a, [&](LorvApp& s, Context<LorvApp>& cx) {
                   if (*failure) {
                       log::warn(kRemoteServersLog, "could not replace lorv's server on {}: {}", machine, **failure);
                       return s.report_remote_host_error(std::move(target), machine, std::move(**failure), cx);
                   }
                   log::info(kRemoteServersLog, "{} is now serving this client's build", machine);
                   relink_after_replace(cx.app(), origin);
                   // A workspace that waited for this server is created now.
                   if (auto* w = remote::WindowRemote::find(cx.app(), s.window_id());
                       w && w->parked_create && w->parked_create->target == target)
                       if (auto& connect = remote::StripHooks::of(cx.app()).connect)
                           connect(cx.app(), s.window_id(), remote::HostChoice{machine, std::string(), target});
               });
           })
        .detach();
}

void LorvApp::report_remote_host_error(std::optional<RemoteTarget> target, std::string machine, std::string error,
                                       Context<LorvApp>& cx) {
    // While the switcher is up its machine banner shows the failure instead.
    if (auto* w = remote::WindowRemote::find(cx.app(), window_id()); target && w && w->switcher_open) {
        w->connect_errors[remote::machine_key(*target)] = std::move(error);
        if (Window* win = window(cx.app())) win->refresh();
        return;
    }
    ask_prompt(
        lorv_app::servers::remote_not_restarted_prompt(machine, error), [](LorvApp&, std::optional<std::size_t>, Context<LorvApp>&) {},
        cx);
}

}  // namespace lorv_app::window::model
