#include "lorv_app/launch/local_link.hpp"

#include <unistd.h>

#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/launch/url_open.hpp"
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
constexpr std::string_view kLog = "lorv_app::launch";

struct LinkState {
    std::shared_ptr<control_client::ControlClient> client;
    bool connecting = false;
};

// The application-wide value: installed once.
struct LocalLink {
    std::shared_ptr<LinkState> state = std::make_shared<LinkState>();
    std::shared_ptr<lorv::ui::Task> supervisor = std::make_shared<lorv::ui::Task>();
};

lorv_core::base::Result<std::unique_ptr<control_client::ControlClient>> connect(control_client::EventCallback on_event) {
    auto path = LORV_TRY(lorv_core::wire::control_socket::control_socket_path());
    auto stream = LORV_TRY(lorv_core::wire::transport::connect_path(path));
    control::ControlHello hello;
    hello.client_token = "lorv-app-" + std::to_string(::getpid());
    hello.client_hostname = "this computer";
    hello.gui = true;
    return control_client::ControlClient::over_unix(std::move(stream), hello, std::move(on_event));
}

// The layout deltas and preemptions of this computer's workspaces, whose
// tree ids are their own ids.
void hand_to_tree_sync(App& app, const control::ControlEvent& event) {
    namespace sync = lorv_app::layout_sync;
    if (const auto* l = std::get_if<control::event::Layout>(&event)) {
        if (auto ws = lorv_core::config::session::WorkspaceId::parse(l->workspace)) sync::on_layout_delta(app, *ws, l->delta);
    } else if (const auto* p = std::get_if<control::event::Preempted>(&event)) {
        if (auto ws = lorv_core::config::session::WorkspaceId::parse(p->workspace)) sync::on_preempted(app, *ws);
    }
}

}  // namespace

void handle_gui_open(App& app, UrlQueue& urls, const std::optional<std::string>& path,
                     const std::optional<lorv_core::config::session::WorkspaceId>& workspace) {
    log::info(kLog, "open request handed over: {}", path ? *path : std::string("(no path)"));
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

void drop_local_link(App& app) {
    if (auto* link = app.try_global<LocalLink>(); link && link->state->client) {
        link->state->client.reset();
        log::info(kLog, "dropped the control link to the local daemon; it was restarted");
    }
    lorv_app::layout_sync::set_link(app, lorv_core::config::HostId::local(), nullptr);
}

void install_local_link(App& app, std::shared_ptr<UrlQueue> urls) {
    if (app.has_global<LocalLink>()) return;
    app.set_global(LocalLink{});
    LocalLink& link = *app.try_global<LocalLink>();
    auto state = link.state;
    auto token = app.token();
    auto& dispatcher = app.dispatcher();
    // The queue belongs to the entry; the link only uses it while it lives.
    std::weak_ptr<UrlQueue> weak_urls = urls;
    control_client::EventCallback on_event = [token, weak_urls, &dispatcher](control::ControlEvent event) {
        if (std::holds_alternative<control::event::Layout>(event) || std::holds_alternative<control::event::Preempted>(event)) {
            dispatcher.post_main([token, event = std::move(event)] {
                auto alive = token.lock();
                if (!alive || !*alive) return;
                App& a = **alive;
                a.begin_update();
                hand_to_tree_sync(a, event);
                a.end_update();
            });
            return;
        }
        auto* open = std::get_if<control::event::GuiOpen>(&event);
        if (!open) return;
        dispatcher.post_main([token, weak_urls, path = open->path, workspace = open->workspace] {
            auto alive = token.lock();
            auto urls = weak_urls.lock();
            if (!alive || !*alive || !urls) return;
            App& a = **alive;
            a.begin_update();
            handle_gui_open(a, *urls, path, workspace);
            a.end_update();
        });
    };
    *link.supervisor = app.spawn_repeating(250ms, [state, on_event](App& a) {
        if (state->connecting || (state->client && state->client->is_alive())) return true;
        state->connecting = true;
        a.spawn_background<std::shared_ptr<control_client::ControlClient>>(
             [on_event]() -> std::shared_ptr<control_client::ControlClient> {
                 auto client = connect(on_event);
                 if (!client) {
                     log::debug(kLog, "local control link down: {}", client.error().to_string());
                     return nullptr;
                 }
                 return std::shared_ptr<control_client::ControlClient>(std::move(*client));
             },
             [state](std::shared_ptr<control_client::ControlClient> client, App& a) {
                 state->connecting = false;
                 if (!client) return;
                 log::info(kLog, "local control link up");
                 state->client = std::move(client);
                 // The workspaces of this computer push and pull their
                 // layout over this link.
                 lorv_app::layout_sync::link_came_up(a, lorv_core::config::HostId::local(), state->client);
                 // A server answers again: panes whose link died with the
                 // one before attach to it.
                 lorv_app::window::model::relink_lost_local_panes(a);
             })
            .detach();
        return true;
    });
}

}  // namespace lorv_app::launch
