/*
 * Keeps a cycle of questions going to the server of the pane in view. On a render, info_refresh
 * notes the pane and its host and may call ask; the answer lands on the main thread, goes into the
 * window's InfoState, and rearm sets the timer that leads back to ask. All steps share a
 * generation number, raised when the pane changes, by which late answers and timers know to stop.
 * `query_in_flight` stays true from the question through the wait after it, so renders in between
 * start no second cycle.
 */
#include "lorv_app/right_panel/info_loop.hpp"

#include "lorv_app/right_panel/panel_state.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_app/hosts/host_registry.hpp"

namespace lorv_app::right_panel {

using lorv::ui::App;
using lorv::ui::Context;
using lorv::ui::Window;
using lorv_app::window::view::RootView;
using terminal::view::TerminalView;

namespace {

namespace registry = lorv_app::hosts;

// Declared ahead because rearm and ask call each other.
void ask(RootView& root, std::uint64_t generation, Context<RootView>& cx);

// After an answer or a wait: ends the cycle when the pane changed or the
// tab went away, else waits and asks again.
void rearm(RootView& root, std::uint64_t generation, Context<RootView>& cx) {
    InfoState& s = panel_state(cx.app(), root.window_id()).info;
    if (s.generation != generation) return;
    // With the tab hidden no timer is set. Clearing the flag is what lets info_refresh start the
    // cycle again, under the same generation, once the tab shows.
    if (!info_showing(root, cx.app())) {
        s.query_in_flight = false;
        return;
    }
    s.pending = cx.spawn_after(kInfoInterval, [generation](RootView& r, Context<RootView>& c) {
        // The state is looked up anew and both checks are repeated, since the pane or the tab may
        // have changed during the wait.
        InfoState& st = panel_state(c.app(), r.window_id()).info;
        if (st.generation != generation) return;
        if (!info_showing(r, c.app())) {
            st.query_in_flight = false;
            return;
        }
        ask(r, generation, c);
    });
}

void ask(RootView& root, std::uint64_t generation, Context<RootView>& cx) {
    InfoState& s = panel_state(cx.app(), root.window_id()).info;
    s.query_in_flight = true;
    ++s.queries;
    // The worker gets its own copies, so it does not read InfoState, which the main thread may
    // change meanwhile.
    auto host = s.host;
    auto pane = s.pane_id;
    auto query = s.query;
    App& app = cx.app();
    // On a host-operation worker: a question that waits for its limit must
    // not hold up the interface's own background work.
    lorv_app::hosts::Post post = [dispatcher = &app.dispatcher(), token = app.token()](std::function<void()> f) {
        if (!token.expired()) dispatcher->post_main(std::move(f));
    };
    lorv_app::hosts::HostOps::run_detached(
        post, [query, host, pane] { return query(host, pane); },
        [weak = cx.weak_entity(), token = app.token(), generation](lorv_core::base::Result<ProcsAnswer> answer) {
            // Runs later on the main thread, when the app may already be gone; the token tells.
            auto alive = token.lock();
            if (!alive || !*alive) return;
            App& a = **alive;
            weak.update(a, [&](RootView& r, Context<RootView>& c) {
                InfoState& st = panel_state(c.app(), r.window_id()).info;
                if (st.generation != generation) return;
                ProcsAnswer got;
                // A failed call becomes an empty listing with an unavailable probe, so it reads as
                // "not known" and not as a host that cannot list processes.
                if (answer)
                    got = std::move(*answer);
                else
                    got.procs = lorv_core::wire::protocol::PaneProcs{
                        {}, {}, lorv_core::wire::protocol::PortProbe::unavailable(answer.error().to_string()), std::nullopt};
                st.procs_missing = !got.procs.has_value();
                // An answer without a listing leaves the previous one in place; `procs_missing`
                // records that the latest answer had none.
                if (got.procs) st.procs = std::move(got.procs);
                // A local query does not ask for a round-trip time, and its empty `rtt` must not
                // overwrite the stored value.
                if (got.rtt_asked) st.rtt = got.rtt;
                c.notify();
                rearm(r, generation, c);
            });
        });
}

}  // namespace

std::optional<lorv::ui::Entity<TerminalView>> detail_view(RootView& root, Window& window, App& app) {
    const auto* state = root.state.read(app);
    // The bounds check also covers an empty tab list, where index 0 is already out of range.
    if (!state || state->active >= state->tabs.size()) return std::nullopt;
    return state->tabs[state->active].title_leaf(&window, app);
}

bool info_showing(const RootView& root, App& app) {
    const auto* state = root.state.read(app);
    return root.right_panel_visible && root.right_panel_tab == lorv_core::config::RightPanelTab::Info && state &&
           !state->tabs.empty();
}

void info_refresh(RootView& root, Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    InfoState& s = panel_state(app, root.window_id()).info;
    auto view = detail_view(root, window, app);
    const TerminalView* v = view ? view->read(app) : nullptr;
    std::shared_ptr<lorv_core::host::Host> host;
    std::optional<std::uint64_t> host_id;
    if (v && v->host_id != 0) {
        const auto* hosts = app.try_global<std::optional<registry::HostRegistry>>();
        host = registry::HostRegistry::lookup(hosts ? *hosts : std::optional<registry::HostRegistry>{}, lorv_core::config::HostId{v->host_id});
        host_id = v->host_id;
    }
    s.has_route = v && v->remote_target.has_value();
    s.port_access = v && (v->host_id == 0 || v->loopback_plan(app));
    // The round-trip time belongs to the link, so it is dropped with the host but kept when the
    // view moves between panes of one host.
    if (host_id != s.host_id || host != s.host) {
        s.host_id = host_id;
        s.host = std::move(host);
        s.rtt.reset();
    }
    std::optional<lorv::ui::EntityId> pane;
    if (view && v) pane = view->id();
    if (pane != s.detail_pane) {
        s.detail_pane = pane;
        s.pane_id = v ? v->pane_id : 0;
        s.procs.reset();
        // Raising the generation turns away answers and timers of the earlier pane; clearing the
        // flag lets the last line ask about the new pane in this same render.
        ++s.generation;
        s.query_in_flight = false;
        s.procs_missing = false;
        s.pending = {};
    }
    if (!s.query_in_flight && s.detail_pane && info_showing(root, app)) ask(root, s.generation, cx);
}

}  // namespace lorv_app::right_panel
