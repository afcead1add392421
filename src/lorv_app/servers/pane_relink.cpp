/*
 * Gives views a new link to panes whose old link ended. start marks the view as relinking, opens
 * the link on a background thread and passes the result to land, which hands it to the view or
 * logs the error. relink_dead_panes does this for several views and, after the last landing,
 * updates the workspace's back-off in RemoteLinks. While the relinking mark is set, is_dead
 * answers false, so a pane is not asked for twice.
 */
#include "lorv_app/servers/pane_relink.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/servers/pane_respawn.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::servers {

namespace {

namespace log = lorv_core::base::log;
namespace pt = lorv_app::terminal::link;
namespace remote = lorv_app::servers;
using lorv::ui::App;
using lorv::ui::Context;
using terminal::view::TerminalView;

constexpr std::string_view kPaneRelinkLog = "lorv_app::servers";

using Opened = std::shared_ptr<pt::LinkResult<std::pair<pt::UnixStream, pt::Bytes>>>;

std::uint16_t u16(double v) { return std::uint16_t(std::clamp(std::round(v), 0.0, 65535.0)); }

enum class Landed { Back,
                    Respawning,
                    Failed };

// Hands a new link to the view, or says why there is none; `dead_pass`
// marks a pane its machine refused as gone.
Landed land(App& app, const View& view, const pt::PaneRoute& route, std::uint64_t pane, Opened opened, bool dead_pass) {
    Landed out = Landed::Failed;
    view.update(app, [&](TerminalView& v, Context<TerminalView>& cx) {
        // Cleared ahead of the early returns, so a pane whose attach failed can count as dead
        // again.
        v.relinking = false;
        auto& link = *opened;
        if (!link) {
            // A refusal outside a dead-pane pass is only logged; the pane then stays dead until
            // the supervisor's own request, which may replace the shell.
            if (dead_pass && pt::attach_refused(link.error())) {
                log::warn(kPaneRelinkLog, "pane {} is gone on its machine ({}); a fresh shell takes its place", pane,
                          link.error().to_string());
                out = Landed::Respawning;
                return;
            }
            log::warn(kPaneRelinkLog, "could not relink pane {}: {}", pane, link.error().to_string());
            return;
        }
        // The size the pane has now: the one it had when the attach began
        // may have gone with the notice that stood above the panes then.
        auto adopted = v.adopt_relink(std::move(link->first), std::move(link->second), route, relink_size(v), cx);
        if (!adopted) {
            log::warn(kPaneRelinkLog, "pane {} re-attached but could not be adopted: {}", pane, adopted.error().to_string());
            return;
        }
        if (dead_pass) log::info(kPaneRelinkLog, "pane {} came back on its own", pane);
        out = Landed::Back;
    });
    return out;
}

// Starts the background attach of one view; `done` gets how it landed.
void start(App& app, const View& view, const pt::PaneRoute& route, bool dead_pass, std::function<void(App&, Landed)> done) {
    const TerminalView* v = view.read(app);
    if (!v) return done(app, Landed::Failed);
    const std::uint64_t pane = v->pane_id;
    const auto size = relink_size(*v);
    const std::uint64_t writer = v->terminal.input_writer();
    view.update(app, [](TerminalView& t, Context<TerminalView>&) { t.relinking = true; });
    app.spawn_background<Opened>(
           [route, pane, size, writer] {
               return std::make_shared<Opened::element_type>(pt::RemoteTerminal::open_relink(route, pane, size, writer));
           },
           [view, route, pane, dead_pass, done = std::move(done)](Opened opened, App& a) {
               const Landed landed = land(a, view, route, pane, std::move(opened), dead_pass);
               // Until the fresh shell is there the pane counts as not back:
               // should its spawn fail, the next round asks again.
               if (landed == Landed::Respawning) respawn_pane(a, view, [](App&, bool) {});
               done(a, landed);
           })
        .detach();
}

}  // namespace

lorv_core::wire::protocol::WinSize relink_size(const TerminalView& v) {
    // The cell as last sent, in the device pixels the layout measures.
    const auto& t = v.terminal;
    // Width and height fall back separately: a last_cell_w of 17 is used as it is, while 0 with a
    // cell_width of 8.4 gives 8.
    const std::uint16_t cell_w = t.last_cell_w ? t.last_cell_w : u16(v.cell_width);
    const std::uint16_t cell_h = t.last_cell_h ? t.last_cell_h : u16(v.cell_height);
    return {u16(double(t.last_cols)), u16(double(t.last_rows)), cell_w, cell_h};
}

// Panes on a local route are excluded, so the dead-pane requests never cover them.
bool is_dead(App& app, const View& view) {
    const TerminalView* v = view.read(app);
    return v && !v->terminal.route.is_local() && v->link_lost() && !v->gone && !v->relinking;
}

void relink_pane(App& app, const View& view, const pt::PaneRoute& route) {
    start(app, view, route, false, [](App&, Landed) {});
}

void relink_dead_panes(App& app, const lorv_core::config::session::WorkspaceId& ws, const pt::PaneRoute& route,
                       std::vector<View> views) {
    struct Tally {
        std::size_t left = 0;
        std::uint32_t failures = 0;
    };
    // left holds the full count before the first start, because start calls done at once for a
    // view it cannot read, and counting up inside the loop could reach zero too early. Views
    // landing as Back, Failed and Respawning give 2 failures.
    auto tally = std::make_shared<Tally>(Tally{views.size(), 0});
    if (views.empty()) return note_pane_relink_outcome(app, ws, 0);
    for (const auto& view : views)
        start(app, view, route, true, [tally, ws](App& a, Landed landed) {
            if (landed != Landed::Back) ++tally->failures;
            if (--tally->left == 0) note_pane_relink_outcome(a, ws, tally->failures);
        });
}

void note_pane_relink_outcome(App& app, const lorv_core::config::session::WorkspaceId& ws, std::uint32_t failures) {
    remote::RemoteLinks& r = remote::RemoteLinks::get(app);
    if (failures == 0) {
        r.pane_retries.erase(ws);
        return;
    }
    auto it = r.pane_retries.find(ws);
    // The supervisor empties this table when it stops; an answer landing after that must not bring
    // an entry back.
    if (it == r.pane_retries.end()) return;
    remote::PaneRetry& retry = it->second;
    retry.in_flight = false;
    // The wait uses the count before it grows: attempts of 3 waits 8 s and becomes 4. The cap
    // keeps the counter from wrapping to 0 and to short waits.
    retry.next_at = app.now() + remote::reconnect_delay(retry.attempts);
    if (retry.attempts < std::numeric_limits<std::uint32_t>::max()) ++retry.attempts;
}

}  // namespace lorv_app::servers
