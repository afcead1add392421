#include "lorv_app/launch/local_link.hpp"

#include <unistd.h>

#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/launch/url_open.hpp"
#include "lorv_app/servers/drain.hpp"
#include "lorv_app/servers/local_link.hpp"
#include "lorv_app/window/model/pane_relink.hpp"
#include "lorv_app/window/registry/open.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/server/control_service.hpp"

namespace lorv_app::launch {

namespace {

namespace log = lorv_core::base::log;
namespace control = lorv_core::wire::control;
namespace control_client = lorv_core::client::control;
using lorv::ui::App;
using namespace std::chrono_literals;
constexpr std::string_view kLocalLinkLog = "lorv_app::launch";

}  // namespace

void handle_gui_open(App& app, UrlQueue& urls, const std::optional<std::string>& path,
                     const std::optional<lorv_core::config::session::WorkspaceId>& workspace) {
    log::info(kLocalLinkLog, "open request handed over: {}", path ? *path : std::string("(no path)"));
    if (workspace) {
        // The command line made it on the server a moment ago; the mirror
        // may not hold it yet, and a window that thought it new would
        // replace its tree with a fresh tab. Pull first, then open.
        namespace sync = lorv_app::layout_sync;
        const auto ws = *workspace;
        sync::MachineMirrors::refresh(app, sync::HostId::local(),
                                      [ws](App& a) { lorv_app::window::registry::open_at(a, ws, std::nullopt); });
        return;
    }
    if (path && is_openable_url(*path)) {
        urls.push({*path});
        return;
    }
    std::optional<std::filesystem::path> dir;
    if (path) dir = *path;
    lorv_app::hooks::Seams::of(app).windows.open_from_cli(app, dir);
}

void drop_local_link(App& app) { servers::LocalLink::drop(app); }

void install_local_link(App& app, std::shared_ptr<UrlQueue> urls) {
    // Every server's pushed events queue for the one drain.
    servers::install_event_observer();
    // The queue belongs to the entry; the link only uses it while it lives.
    std::weak_ptr<UrlQueue> weak_urls = urls;
    servers::DrainHooks::of(app).gui_open = [weak_urls](App& a, const std::optional<std::string>& path,
                                                        const std::optional<lorv_core::config::session::WorkspaceId>& ws) {
        if (auto live = weak_urls.lock()) handle_gui_open(a, *live, path, ws);
    };
    auto& link = servers::LocalLink::of(app);
    // A server answers again: panes whose link died with the one before
    // attach to it.
    link.on_up = [](App& a) { lorv_app::window::model::relink_lost_local_panes(a); };
    servers::LocalLink::install(app);
}

}  // namespace lorv_app::launch
