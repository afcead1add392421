// Our server on the machine of a window's workspace, with the user's
// consent: the prompt names what would be written where; on Install (or
// Update Server, for a machine whose server is another build) the copy runs
// on the pool (the strip shows its progress), an update has the running
// server hand its shells over to the copy, and the window connects again,
// now to this build's server. Interface thread only, but for the copy.

#include "lorv_app/switcher/switcher.hpp"
#include "lorv_app/switcher/parts.hpp"

#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/servers/msg_ids.hpp"
#include "lorv_app/hosts/server_fit.hpp"
#include "lorv_app/hosts/server_install.hpp"
#include "lorv_app/servers/install_watch.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/servers/server_prompts.hpp"
#include "lorv_app/servers/strip.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/host/far_arch.hpp"
#include "lorv_core/wire/install.hpp"

namespace lorv_app::switcher {

namespace {

using namespace lorv::ui;
using lorv_app::servers::WindowRemote;
using lorv_app::window::model::LorvApp;
namespace log = lorv_core::base::log;
namespace hosts = lorv_app::hosts;
namespace msg = lorv_app::i18n::msg;
constexpr std::string_view kLog = "lorv_app::switcher";

// Installing where there was none, or updating the server running there.
enum class Put : std::uint8_t { Install,
                                Update };

void tell_failure(App& app, WindowId window, const std::string& machine, const std::string& error, Put put = Put::Install) {
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>& cx) {
        l.ask_prompt(
            put == Put::Install ? lorv_app::servers::not_installed_prompt(machine, error)
                                : lorv_app::servers::not_updated_prompt(machine, error),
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

void put_now(App& app, WindowId window, RemoteTarget target, std::string machine, hosts::ServerOffer offer, Put put) {
    const HostId host = target.host_id();
    auto running = std::make_shared<bool>(true);
    hosts::GuiInstallProgress{}.report(target.connection_key(), lorv_core::wire::install::phase::Uploading{0, offer.size});
    lorv_app::servers::watch_for_restart_consent(app, window, host, running);
    const std::string_view doing = put == Put::Install ? "installing" : "updating";
    log::info(kLog, "{} lorv's server on {} at the user's request", doing, machine);
    using Outcome = std::shared_ptr<lorv_core::base::Result<void>>;
    app.spawn_background<Outcome>(
           [target, machine, offer = std::move(offer), put] {
               return std::make_shared<lorv_core::base::Result<void>>(put == Put::Install
                                                                          ? hosts::install_server(target, offer, machine)
                                                                          : hosts::update_server(target, offer, machine));
           },
           [window, target, machine, running, host, put, doing](Outcome r, App& a) {
               *running = false;
               hosts::clear_install_progress(host);
               if (!*r) {
                   const std::string error = r->error().to_string();
                   log::warn(kLog, "{} lorv's server on {} failed: {}", doing, machine, error);
                   tell_failure(a, window, machine, error, put);
                   return repaint(a, window);
               }
               log::info(kLog, "{} now holds this build's server", machine);
               connect_again(a, window, target);
               repaint(a, window);
           })
        .detach();
}

// Asks with `prompt` (Cancel first), then puts the offer on the machine.
void ask_then_put(App& app, WindowId window, RemoteTarget target, std::string machine, Put put, hosts::ServerOffer offer,
                  lorv_app::servers::ServerPrompt prompt) {
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>& cx) {
        l.ask_prompt(
            std::move(prompt),
            [window, target, machine, put, offer = std::move(offer)](LorvApp&, std::optional<std::size_t> answer, Context<LorvApp>& scx) {
                if (answer == 1) put_now(scx.app(), window, target, machine, offer, put);
            },
            cx);
    });
}

// The offer of this build's server for the machine, built for the
// architecture the machine last named; this computer's own when it named
// none yet (the install asks it again and refuses a mismatch).
lorv_core::base::Result<hosts::ServerOffer> offer_for(const RemoteTarget& target) {
    const auto arch = hosts::server_arch(target.host_id());
    return hosts::server_offer(arch ? std::string_view(*arch) : lorv_core::host::far_arch::own_arch());
}

}  // namespace

void confirm_install_server(App& app, WindowId window, RemoteTarget target, std::string machine) {
    // A copy that could not run there is not offered: the reason is shown.
    if (auto unfit = hosts::server_unfit(target.host_id(), machine)) return tell_failure(app, window, machine, *unfit);
    auto offer = offer_for(target);
    if (!offer) return tell_failure(app, window, machine, offer.error().to_string());
    auto prompt = lorv_app::servers::install_consent_prompt(*offer, machine);
    ask_then_put(app, window, std::move(target), std::move(machine), Put::Install, std::move(*offer), std::move(prompt));
}

void confirm_replace_remote_server(App& app, WindowId window, RemoteTarget target, std::string machine, bool replace) {
    if (auto unfit = hosts::server_unfit(target.host_id(), machine))
        return tell_failure(app, window, machine, *unfit, Put::Update);
    auto offer = offer_for(target);
    if (!offer) return tell_failure(app, window, machine, offer.error().to_string(), Put::Update);
    auto prompt = lorv_app::servers::update_consent_prompt(*offer, machine, replace ? msg::StripReplaceServer : msg::UpdateServer);
    ask_then_put(app, window, std::move(target), std::move(machine), Put::Update, std::move(*offer), std::move(prompt));
}

namespace {

// The action the window's strip offers now, from `offered`.
std::optional<lorv_app::servers::StripAction> offered_for_window(
    App& app, WindowId window, std::optional<lorv_app::servers::StripAction> (*offered)(App&, WindowId, const WorkspaceId&)) {
    std::optional<WorkspaceId> ws;
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>&) { ws = l.workspace_id; });
    if (!ws) return std::nullopt;
    auto action = offered(app, window, *ws);
    if (!action || !action->target) return std::nullopt;
    return action;
}

}  // namespace

void install_server_for_window(App& app, WindowId window) {
    if (auto a = offered_for_window(app, window, &lorv_app::servers::offered_install))
        confirm_install_server(app, window, *a->target, a->machine);
}

void update_server_for_window(App& app, WindowId window) {
    if (auto a = offered_for_window(app, window, &lorv_app::servers::offered_update))
        confirm_replace_remote_server(app, window, *a->target, a->machine, a->replace);
}

}  // namespace lorv_app::switcher
