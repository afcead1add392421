/*
 * Turns a remote target into a live host with its workspace list, one blocking step after another,
 * and gives the first failure back as translated text. The stream is opened to the local server,
 * routed to the far machine and then handed to the control handshake, so the steps cannot change
 * places. A successful link also starts a background refresh of the machine's agent hooks,
 * recorded in process-wide state under a mutex.
 */
#include "lorv_app/servers/connect.hpp"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/servers/msg_ids.hpp"
#include "lorv_app/terminal/link/route.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/hosts/server_fit.hpp"
#include "lorv_app/hosts/server_install.hpp"
#include "lorv_core/agents/agent_hooks.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/base/uuid.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/wire/control_frames.hpp"
#include "lorv_core/wire/route_ssh.hpp"
#include "lorv_core/host/remote_host.hpp"
#include "lorv_core/server/ensure_server.hpp"

namespace lorv_app::servers {

namespace {

namespace control = lorv_core::wire::control;
namespace router = lorv_core::wire::router;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace machine = lorv_core::layout::machine;


// An empty `connected` is the mark of failure; the one successful return of connect_blocking
// leaves `error` empty instead.
ConnectResult failed(std::string why) { return ConnectResult{std::nullopt, std::move(why)}; }

// The machines whose agent hooks were refreshed in this process, and the
// threads doing it; each is joined when the process ends.
struct HookRefreshes {
    // Guards both lists below while a refresh is recorded and its thread started; the refresh
    // itself runs without it.
    std::mutex mu;
    std::vector<lorv_core::config::HostId> done;
    std::vector<std::thread> threads;
    // Destroying a std::thread that is still joinable ends the program through std::terminate, so
    // process exit waits here for refreshes still running.
    ~HookRefreshes() {
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
};

// Built on first use; its destruction at process exit is what joins the threads.
HookRefreshes& hook_refreshes() {
    static HookRefreshes r;
    return r;
}

}  // namespace

std::string handshake_failure(const lorv_core::base::Error& error, const std::string& machine) {
    // The route's own refusal: what its program (ssh) last said, which the
    // user can act on as it stands.
    if (error.kind() == lorv_core::base::ErrorKind::ConnectionRefused) {
        // The refusal is recognised by its exact text. A connection refusal with another message
        // is shown unchanged by the return below.
        if (error.message() == router::ssh::kNotInstalled)
            return i18n::t_fmt(msg::RemoteNotInstalled, {{"machine", std::string_view(machine)}});
        return error.message();
    }
    // Other kinds of error mean that something answered or broke in a way the route did not
    // explain, so the whole error is put into the sentence.
    const std::string shown = error.to_string();
    return i18n::t_fmt(msg::NotALorvServer, {{"machine", std::string_view(machine)}, {"error", std::string_view(shown)}});
}

const std::string& client_hostname() {
    static const std::string name = [] {
        // One byte more than the longest name, zeroed, and gethostname is told of one byte less
        // than the buffer has: the text stays terminated even if the name fills it.
        char buf[HOST_NAME_MAX + 1] = {};
        if (::gethostname(buf, sizeof buf - 1) == 0) {
            const std::string decoded = lorv_core::base::text::lossy(buf);
            std::string n(lorv_core::base::text::trim(decoded));
            // A blank name falls through to the same substitute as a failed call.
            if (!n.empty()) return n;
        }
        return std::string("a lorv client");
    }();
    return name;
}

std::optional<std::string> dialect_complaint(std::string_view refusal, const std::string& machine) {
    // Parsing doubles as the test: text that is not a dialect refusal gives nullopt and the caller
    // words it otherwise.
    auto r = control::parse_dialect_refusal(refusal);
    if (!r) return std::nullopt;
    // Newer or older, the user reads both versions; the button says which way.
    return i18n::t_fmt(msg::RemoteServerOtherVersion, {{"machine", std::string_view(machine)},
                                                       {"running", std::string_view(r->build)},
                                                       {"wanted", lorv_core::base::version()}});
}

std::vector<RemoteWorkspaceRow> rows_of(const machine::Machine& tree) {
    std::vector<RemoteWorkspaceRow> rows;
    for (const auto& ws : tree.workspaces) {
        std::size_t panes = 0;
        // Panes are summed over the tabs: one tab split in two and one unsplit tab count as 3.
        for (const auto& tab : ws.tabs) panes += tab.root.pane_ids().size();
        rows.push_back({layout_sync::display_name_of(ws, tree.panes), ws.id, panes, ws.last_active});
    }
    // Stable, so equal times keep tree order: times 5, 9, 5 come out as 9, then the first 5, then
    // the second.
    std::ranges::stable_sort(rows, [](const auto& a, const auto& b) { return a.last_active > b.last_active; });
    return rows;
}

void refresh_agent_hooks_once(std::shared_ptr<lorv_core::host::remote::RemoteHost> host, std::string home) {
    HookRefreshes& r = hook_refreshes();
    std::lock_guard lock(r.mu);
    if (std::ranges::find(r.done, host->id()) != r.done.end()) return;
    // Recorded before the work starts and under the same lock as the search, so two links made at
    // once cannot both start a refresh. A refresh that fails is not tried again in this process.
    r.done.push_back(host->id());
    // The thread holds its own share of the host, so the host outlives the connection result if
    // that is dropped first.
    r.threads.push_back(lorv_core::base::threads::spawn_named("lorv-agent-hooks", [host, home = std::move(home)] {
        const std::size_t n = lorv_core::agents::agent_hooks::refresh_remote_hooks(*host, home);
        if (n > 0)
            lorv_core::base::log::info("lorv_app::servers", "refreshed {} stale agent hook integration(s) on {}", n,
                                       host->id().debug());
    }));
}

ConnectResult connect_blocking(const RemoteTarget& target, const router::RouteHeader& header, const std::string& machine) {
    lorv_app::hosts::note_origin(header, target);
    // The route runs through the local server, so that has to be up before a stream to it can be
    // opened.
    if (auto ensured = lorv_core::server::spawn::ensure_running(); !ensured)
        return failed(i18n::t_fmt(msg::LocalServerNotStarted, {{"error", ensured.error().message()}}));
    auto stream = lorv_app::terminal::link::connect();
    if (!stream) return failed(i18n::t_fmt(msg::LocalServerUnreachable, {{"error", stream.error().message()}}));
    // Has to succeed before the handshake: from here on the stream speaks for the far machine, not
    // the local server.
    if (auto ack = router::negotiate(*stream, header); !ack)
        return failed(i18n::t_fmt(msg::RouteToMachineFailed, {{"machine", std::string_view(machine)},
                                                              {"error", std::string_view(ack.error().to_string())}}));
    control::ControlHello hello;
    // A fresh token for each call, so two links from this process do not share one.
    hello.client_token = lorv_core::base::Uuid::new_v4().to_string();
    hello.client_hostname = client_hostname();
    hello.gui = false;
    // The stream is moved into the host and must not be used after this line.
    auto host = lorv_core::host::remote::RemoteHost::over_unix(std::move(*stream), target.connection_key(), hello);
    if (!host) {
        const bool absent = host.error().kind() == lorv_core::base::ErrorKind::ConnectionRefused &&
                            host.error().message() == router::ssh::kNotInstalled;
        if (absent) lorv_app::hosts::note_server_missing(target.host_id(), true);
        // Where an install or an update would be offered, the machine is
        // first asked whether this build's server could run there at all.
        const bool other_build = control::parse_dialect_refusal(host.error().to_string()).has_value();
        // LocalStdio targets skip the check. For the others a refusal replaces the handshake
        // message.
        if ((absent || other_build) && !std::holds_alternative<RemoteTarget::LocalStdio>(target.kind))
            if (auto refusal = lorv_app::hosts::check_server_fit(target, machine)) return failed(std::move(*refusal));
        return failed(handshake_failure(host.error(), machine));
    }
    // A completed handshake disproves what earlier failures noted about this host, so both notes
    // are cleared.
    lorv_app::hosts::note_server_missing(target.host_id(), false);
    lorv_app::hosts::note_unfit(target.host_id(), std::nullopt);
    auto reply = (*host)->client()->call_full(control::req::MachineGet{});
    if (!reply) {
        const std::string e = reply.error().to_string();
        return failed(i18n::t_fmt(msg::WorkspaceListFailed, {{"machine", std::string_view(machine)}, {"error", std::string_view(e)}}));
    }
    // The call can succeed and still bring another kind of reply, which is reported as a failed
    // listing with the reply spelled out.
    const auto* tree = std::get_if<control::reply::MachineTree>(&reply->reply);
    if (!tree) {
        const std::string shown = control::debug(reply->reply);
        const std::string what = i18n::t_fmt(msg::UnexpectedMachineTreeReply, {{"reply", std::string_view(shown)}});
        return failed(i18n::t_fmt(msg::WorkspaceListFailed, {{"machine", std::string_view(machine)}, {"error", std::string_view(what)}}));
    }
    // The rows are sorted by last use, while the tree beside them keeps its own order.
    Connected c{*host, (*host)->home(), rows_of(*tree->tree), *tree->tree};
    // Reads `c` and so has to come before the move into the result.
    refresh_agent_hooks_once(c.host, c.home);
    return ConnectResult{std::move(c), {}};
}

}  // namespace lorv_app::servers
