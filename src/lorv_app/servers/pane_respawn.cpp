/*
 * Moves a view onto a newly spawned pane when its old one is gone. respawn_pane copies what it
 * needs from the view on the interface thread, spawns in the background, then has the view adopt
 * the new link back on the interface thread. If the view has vanished or cannot adopt, the new
 * pane is ended through kill_pane_off_thread, so no shell is left running without a view.
 */
#include "lorv_app/servers/pane_respawn.hpp"

#include <memory>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/servers/pane_relink.hpp"
#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_app/terminal/view/agent_resume.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::servers {

namespace {

namespace log = lorv_core::base::log;
namespace pt = lorv_app::terminal::link;
namespace tv = lorv_app::terminal::view;
namespace msg = lorv_app::i18n::msg;
using lorv::ui::App;
using lorv::ui::Context;
using tv::TerminalView;

constexpr std::string_view kRespawnLog = "lorv_app::servers";

using Spawned = std::shared_ptr<lorv_core::base::Result<pt::SpawnedLink>>;

bool agents_restored(App& app) {
    const auto* c = app.try_global<lorv_app::config::Config>();
    // With no configuration set, resuming agents counts as switched on.
    return !c || c->restore_agent_sessions;
}

}  // namespace

// Nobody waits for the kill or hears how it went; the true only gives the task a value to return.
void kill_pane_off_thread(App& app, pt::PaneRoute route, std::uint64_t pane_id) {
    auto task = app.spawn_background<bool>(
        [route = std::move(route), pane_id] {
            pt::RemoteTerminal::kill_pane_on(route, pane_id);
            return true;
        },
        [](bool, App&) {});
    task.detach();
}

void respawn_pane(App& app, const lorv::ui::Entity<TerminalView>& view, std::function<void(App&, bool)> done) {
    const TerminalView* v = view.read(app);
    if (!v) return done(app, false);
    const pt::PaneRoute route = v->terminal.route;
    const std::uint64_t old = v->pane_id;
    const std::string banner(lorv_app::i18n::t(msg::RestoredScreenBanner));
    pt::SpawnRequest request{.cwd = v->respawn_cwd(), .shell = v->shell, .workspace = std::nullopt, .restore = std::nullopt};
    if (v->workspace_id) request.workspace = v->workspace_id->to_string();
    request.input_writer = v->terminal.input_writer();
    // Only this computer's server keeps an ended pane's screen and history.
    if (route.is_local()) request.restore = pt::protocol::RestoreFrom{old, banner};
    const auto session = v->terminal.agent_session();
    tv::AgentResume agent{v->terminal.foreground_agent(), session ? session->session_id : std::nullopt,
                          session ? session->launch_argv : std::nullopt};
    // Copied here because request is moved into the background job, and the landing still needs
    // the folder.
    const auto cwd = request.cwd;
    view.update(app, [](TerminalView& t, Context<TerminalView>&) { t.relinking = true; });
    // Only a weak handle goes into the landing, so a spawn under way does not keep a closed pane's
    // view alive.
    auto weak = view.downgrade();
    app.spawn_background<Spawned>(
           [route, request = std::move(request)]() mutable {
               return std::make_shared<Spawned::element_type>(pt::RemoteTerminal::open_spawn_on(route, std::move(request)));
           },
           [weak, route, old, banner, agent, cwd, done = std::move(done)](Spawned spawned, App& a) {
               auto target = weak.upgrade();
               if (!target || !target->read(a)) {
                   // A failed spawn left no pane behind, so there is an id to end only when
                   // spawned holds a value.
                   if (*spawned) kill_pane_off_thread(a, route, (*spawned)->pane_id);
                   return done(a, false);
               }
               bool placed = false;
               const bool resume_on = agents_restored(a);
               target->update(a, [&](TerminalView& t, Context<TerminalView>& cx) {
                   // Cleared whether or not the spawn worked; otherwise is_dead would keep
                   // answering false and the pane would not be asked for again.
                   t.relinking = false;
                   if (!*spawned) {
                       log::warn(kRespawnLog, "no fresh shell for pane {}: {}", old, spawned->error().to_string());
                       return;
                   }
                   // Read before the link is moved out below, since the log lines and the kill
                   // after a failed adoption need the id.
                   const std::uint64_t fresh = (*spawned)->pane_id;
                   auto adopted = t.adopt_respawn(std::move(**spawned), route, relink_size(t), banner, cx);
                   if (!adopted) {
                       log::warn(kRespawnLog, "pane {} could not take fresh pane {}: {}", old, fresh, adopted.error().to_string());
                       kill_pane_off_thread(a, route, fresh);
                       return;
                   }
                   // Fills in the starting folder only where the terminal has none, so a folder it
                   // already knows is not overwritten.
                   if (cwd && !t.terminal.state->cwd.get()) t.terminal.state->cwd.set(cwd);
                   log::info(kRespawnLog, "pane {} is gone on its server; fresh pane {} takes its place", old, fresh);
                   // Runs after the adoption, so the line goes to the fresh shell and not to the
                   // dead link.
                   if (auto line = tv::agent_resume_command(agent, resume_on)) t.run_command_line(*line);
                   placed = true;
               });
               done(a, placed);
           })
        .detach();
}

}  // namespace lorv_app::servers
