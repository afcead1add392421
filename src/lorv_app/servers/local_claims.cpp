#include "lorv_app/servers/local_claims.hpp"

#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/servers/local_link.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/client/control_client.hpp"

namespace lorv_app::servers {

namespace {

namespace log = lorv_core::base::log;
namespace control = lorv_core::wire::control;
using lorv::ui::App;
using lorv_app::workspaces::WorkspaceStore;

constexpr std::string_view kClaimsLog = "lorv_app::servers";

// The server's ids of this computer's workspaces some window shows.
std::set<std::string> shown_here(App& app) {
    std::set<std::string> out;
    if (const auto* views = WorkspaceStore::read(app))
        for (const auto& v : views->views)
            if (v.open && !v.host) out.insert(layout_sync::tree_workspace_id(app, v.id).to_string());
    return out;
}

void send(App& app, std::shared_ptr<ControlClient> client, control::ControlRequest request, std::string workspace) {
    app.spawn_background<std::optional<std::string>>(
           [client = std::move(client), request = std::move(request)]() -> std::optional<std::string> {
               auto reply = client->call_full(request);
               if (reply) return std::nullopt;
               return reply.error().to_string();
           },
           [workspace = std::move(workspace)](std::optional<std::string> error, App&) {
               // A link that dropped meanwhile is claimed on anew when it is back.
               if (error) log::info(kClaimsLog, "the local server did not take the claim of workspace {}: {}", workspace, *error);
           })
        .detach();
}

}  // namespace

LocalClaims& LocalClaims::of(App& app) {
    if (!app.has_global<LocalClaims>()) app.set_global(LocalClaims{});
    return *app.try_global<LocalClaims>();
}

void LocalClaims::install(App& app) {
    LocalClaims& claims = of(app);
    if (claims.installed) return;
    claims.installed = true;
    claims.store_watch = app.observe_global<WorkspaceStore>([](App& a) { sync(a); });
}

void LocalClaims::sync(App& app) {
    LocalClaims& claims = of(app);
    auto link = LocalLink::of(app).client;
    if (!link || !link->is_alive()) link.reset();
    if (link != claims.client) {
        // The claims of the old link went with it.
        claims.client = link;
        claims.held.clear();
        claims.yielded.clear();
    }
    if (!link) return;
    const auto shown = shown_here(app);
    // The server hands a yielded workspace back when the client that took
    // it lets go, so one no longer shown is let go of as well.
    for (auto* set : {&claims.yielded, &claims.held})
        for (auto it = set->begin(); it != set->end();) {
            if (shown.contains(*it)) {
                ++it;
                continue;
            }
            send(app, link, control::req::WorkspaceDetach{*it}, *it);
            it = set->erase(it);
        }
    for (const auto& ws : shown) {
        if (claims.held.contains(ws) || claims.yielded.contains(ws)) continue;
        send(app, link, control::req::WorkspaceAttach{ws}, ws);
        claims.held.insert(ws);
    }
}

void LocalClaims::taken_over(App& app, const std::string& workspace) {
    LocalClaims& claims = of(app);
    if (!claims.held.erase(workspace)) return;
    claims.yielded.insert(workspace);
}

}  // namespace lorv_app::servers
