// Our server on the machine of a window's workspace, with the user's
// consent: the prompt names what would be written where; on Install the
// copy runs on the pool (the strip shows its progress), and the window
// connects again, now to the server it put there. Interface thread only,
// but for the copy.

#include "lorv_app/switcher/switcher.hpp"
#include "lorv_app/switcher/parts.hpp"

#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/hosts/server_install.hpp"
#include "lorv_app/servers/install_watch.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/servers/server_prompts.hpp"
#include "lorv_app/servers/strip.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/wire/install.hpp"

namespace lorv_app::switcher {

namespace {

using namespace lorv::ui;
using lorv_app::servers::WindowRemote;
using lorv_app::window::model::LorvApp;
namespace log = lorv_core::base::log;
namespace hosts = lorv_app::hosts;
constexpr std::string_view kLog = "lorv_app::switcher";

void tell_failure(App& app, WindowId window, const std::string& machine, const std::string& error) {
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>& cx) {
        l.ask_prompt(lorv_app::servers::not_installed_prompt(machine, error),
                     [](LorvApp&, std::optional<std::size_t>, Context<LorvApp>&) {}, cx);
    });
}

// The machine has our server now: the window's failed attempt runs again,
// else the supervisor tries the window's workspace at once.
void connect_again(App& app, WindowId window, const RemoteTarget& target) {
    const WindowRemote* w = WindowRemote::find(app, window);
    if (w && w->flow && w->flow->failed() && w->flow->choice.target == target) return connect_to_host(app, window, w->flow->choice);
    with_window(app, window, [](LorvApp& l, Context<LorvApp>& cx) {
        lorv_app::servers::RemoteLinks::retry_now(cx.app(), l.workspace_id);
        lorv_app::servers::RemoteLinks::ensure_running(cx.app());
    });
}

void install_now(App& app, WindowId window, RemoteTarget target, std::string machine, hosts::ServerOffer offer) {
    const HostId host = target.host_id();
    auto running = std::make_shared<bool>(true);
    hosts::GuiInstallProgress{}.report(target.connection_key(), lorv_core::wire::install::phase::Uploading{0, offer.size});
    lorv_app::servers::watch_for_restart_consent(app, window, host, running);
    log::info(kLog, "installing lorv's server on {} at the user's request", machine);
    using Outcome = std::shared_ptr<lorv_core::base::Result<void>>;
    app.spawn_background<Outcome>(
           [target, offer = std::move(offer)] { return std::make_shared<lorv_core::base::Result<void>>(hosts::install_server(target, offer)); },
           [window, target, machine, running, host](Outcome r, App& a) {
               *running = false;
               hosts::clear_install_progress(host);
               if (!*r) {
                   const std::string error = r->error().to_string();
                   log::warn(kLog, "could not install lorv's server on {}: {}", machine, error);
                   tell_failure(a, window, machine, error);
                   return repaint(a, window);
               }
               log::info(kLog, "{} now holds this build's server", machine);
               connect_again(a, window, target);
               repaint(a, window);
           })
        .detach();
}

}  // namespace

void confirm_install_server(App& app, WindowId window, RemoteTarget target, std::string machine) {
    auto offer = hosts::server_offer();
    if (!offer) return tell_failure(app, window, machine, offer.error().to_string());
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>& cx) {
        l.ask_prompt(lorv_app::servers::install_consent_prompt(*offer, machine),
                     [window, target, machine, offer = *offer](LorvApp&, std::optional<std::size_t> answer, Context<LorvApp>& scx) {
                         // Cancel is the first button; only Install goes on.
                         if (answer == 1) install_now(scx.app(), window, target, machine, offer);
                     },
                     cx);
    });
}

void install_server_for_window(App& app, WindowId window) {
    std::optional<WorkspaceId> ws;
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>&) { ws = l.workspace_id; });
    if (!ws) return;
    auto action = lorv_app::servers::offered_install(app, window, *ws);
    if (!action || !action->target) return;
    confirm_install_server(app, window, *action->target, action->machine);
}

}  // namespace lorv_app::switcher
