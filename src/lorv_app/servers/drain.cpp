/*
 * Brings control events from the connections' reader threads to the interface thread and acts on
 * them there. An observer appends each event to one process-wide queue, and the first event into
 * an empty queue posts a drain, which takes the whole queue and handles it in order of arrival.
 * Both install_event_observer and wake_drain_on_events are needed for this; without the second,
 * events wait until drain_events is called directly. The handlers update layout mirrors and
 * windows, and let go of the panes of a workspace that another client took over.
 */
#include "lorv_app/servers/drain.hpp"

#include "lorv_app/servers/local_claims.hpp"

#include <functional>
#include <mutex>
#include <vector>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/mirror_deltas.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/servers/launch.hpp"
#include "lorv_app/servers/layout_saving.hpp"
#include "lorv_app/servers/local_claims.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/host/remote_host.hpp"

namespace lorv_app::servers {

namespace {

namespace log = lorv_core::base::log;
namespace control = lorv_core::wire::control;
namespace event = lorv_core::wire::control::event;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace remote = lorv_app::servers;
using lorv_app::workspaces::WorkspaceStore;
using terminal::view::TerminalView;

constexpr std::string_view kDrainLog = "lorv_app::servers";

// The mutex covers `wake` as well as the queue, since the interface thread sets it while reader
// threads may be copying it.
struct Pending {
    std::mutex mu;
    std::vector<std::pair<HostId, control::ControlEvent>> events;
    // Asks the interface thread for a drain; called when an event finds the
    // queue empty, so a burst costs one wake-up.
    std::function<void()> wake;
};

Pending& pending() {
    static auto* p = new Pending;  // reader threads append until the process ends
    return *p;
}

void on_preempted_event(App& app, HostId host, const event::Preempted& e) {
    // `lorv attach` on this computer: the window goes on showing the
    // workspace, as it did before windows claimed theirs.
    if (host.is_local()) {
        log::info(kDrainLog, "workspace {} was attached by {}", e.workspace, e.by);
        return LocalClaims::taken_over(app, e.workspace);
    }
    const auto on = workspaces_on(app, host);
    // The event carries the server's text for the workspace. The pairs match this client's own id
    // (first) with that text (second), and the steps below need the id.
    auto found = std::ranges::find_if(on, [&](const auto& p) { return p.second == e.workspace; });
    if (found == on.end()) {
        log::warn(kDrainLog, "preempted on {} for a workspace this client has no window on", host.debug());
        return;
    }
    const WorkspaceId ws = found->first;
    log::info(kDrainLog, "workspace {} was taken over by {}", ws.to_string(), e.by);
    // Noted first, so workspace_is_preempted already answers true for the steps that follow.
    remote::RemoteLinks::get(app).preempted[ws] = e.by;
    release_panes(app, ws);
    layout_sync::on_preempted(app, ws);
    remote::RemoteLinks::gate_panes(app);
    app.refresh_windows();
}

// The window's workspace a server's workspace text names on that host.
std::optional<WorkspaceId> local_workspace_of(App& app, HostId host, const std::string& text) {
    // On this computer the text is the workspace id itself and only needs parsing; for another
    // host it has to be looked up among the workspaces shown from there.
    if (host.is_local()) {
        auto ws = WorkspaceId::parse(text);
        if (!ws) return std::nullopt;
        return *ws;
    }
    for (const auto& [ws, key] : workspaces_on(app, host))
        if (key == text) return ws;
    return std::nullopt;
}

void on_layout_event(App& app, HostId host, const event::Layout& e) {
    // Another client's edit (`lorv tab new`): written behind it, too.
    if (host.is_local()) check_layout_saving_soon(app);
    // The host's mirror takes the change even when no window here shows the workspace; the layout
    // of a window changes only when one is found.
    layout_sync::mirror_layout_delta(app, host, e.workspace, e.delta);
    if (auto ws = local_workspace_of(app, host, e.workspace)) layout_sync::on_layout_delta(app, *ws, e.delta);
}

void on_layout_resync(App& app, HostId host) {
    log::info(kDrainLog, "{} dropped layout deltas for this client; re-pulling", host.debug());
    // Deltas that were dropped cannot be applied one by one, so the mirror and the affected
    // windows are read anew as a whole.
    layout_sync::MachineMirrors::refresh(app, host);
    for (const auto& w : layout_sync::live_windows(app)) {
        // Windows on other hosts lost nothing, and a preempted workspace now belongs to another
        // client, so both are passed over.
        if (layout_sync::host_of(app, w->workspace) != host || workspace_is_preempted(app, w->workspace)) continue;
        layout_sync::hydrate_with(app, w->workspace, true, layout_sync::tabs_on_screen(app, w->workspace));
    }
}

void handle(App& app, HostId host, const control::ControlEvent& ev) {
    // An open request counts only from the local server. From another host it matches none of the
    // tests below and ends in the debug line.
    if (const auto* open = std::get_if<event::GuiOpen>(&ev); open && host.is_local()) {
        // With no hook set, the request is dropped.
        if (auto& hook = DrainHooks::of(app).gui_open) hook(app, open->path, open->workspace);
        return;
    }
    if (const auto* p = std::get_if<event::Preempted>(&ev)) return on_preempted_event(app, host, *p);
    if (const auto* l = std::get_if<event::Layout>(&ev)) return on_layout_event(app, host, *l);
    if (std::holds_alternative<event::LayoutResync>(ev)) return on_layout_resync(app, host);
    log::debug(kDrainLog, "unhandled control event from {}: {}", host.debug(), control::debug(ev));
}

}  // namespace

// Made on first use, so a hook can be set before the first event arrives.
DrainHooks& DrainHooks::of(App& app) {
    if (!app.has_global<DrainHooks>()) app.set_global(DrainHooks{});
    return *app.try_global<DrainHooks>();
}

void install_event_observer() {
    lorv_core::client::control::set_event_observer(std::make_shared<const lorv_core::client::control::EventObserver>(
        [](HostId host, control::ControlEvent ev) {
            Pending& p = pending();
            std::function<void()> wake;
            {
                std::lock_guard lock(p.mu);
                // Tested before the append: in a burst of three the first event finds the queue
                // empty and copies `wake`, while the next two find 1 and 2 waiting and wake
                // nobody.
                if (p.events.empty()) wake = p.wake;
                p.events.emplace_back(host, std::move(ev));
            }
            // Called after the lock is released, so the mutex is not held while work is posted to
            // the interface thread.
            if (wake) wake();
        }));
}

void wake_drain_on_events(App& app) {
    auto token = app.token();
    auto& dispatcher = app.dispatcher();
    Pending& p = pending();
    std::lock_guard lock(p.mu);
    // The dispatcher is held by reference, which is why the token is checked before it is touched.
    p.wake = [token, &dispatcher] {
        // An application that has gone takes no more work.
        if (auto alive = token.lock(); !alive || !*alive) return;
        // The token is checked again inside, because the application can end between the posting
        // and the run.
        dispatcher.post_main([token] {
            auto alive = token.lock();
            if (!alive || !*alive) return;
            App& a = **alive;
            // The drain runs outside any update of the application's own, so it opens one and
            // closes it around the handlers.
            a.begin_update();
            drain_events(a);
            a.end_update();
        });
    };
}

// A snapshot: reader threads may add more as soon as the lock is released.
std::size_t pending_events() {
    Pending& p = pending();
    std::lock_guard lock(p.mu);
    return p.events.size();
}

void drain_events(App& app) {
    std::vector<std::pair<HostId, control::ControlEvent>> taken;
    {
        Pending& p = pending();
        std::lock_guard lock(p.mu);
        // Swapping empties the queue in one step and lets the handlers run without the lock. An
        // event that arrives meanwhile finds the queue empty and posts a drain of its own.
        taken.swap(p.events);
    }
    for (const auto& [host, ev] : taken) handle(app, host, ev);
}

// Gives nullopt for a workspace without a remote reference. Otherwise it gathers what a pane's
// link needs: label, target and whether the server echoes resizes.
std::optional<lorv_app::terminal::link::PaneWorkspace> pane_workspace_for(App& app, const WorkspaceId& ws) {
    auto ref = WorkspaceStore::remote_ref(app, ws);
    if (!ref) return std::nullopt;
    const HostId h = ref->target.host_id();
    // Stays false unless the host is linked, connected and lists the feature in its handshake
    // answer.
    bool echo = false;
    auto& hosts = lorv_app::hosts::HostLinks::of(app).hosts;
    if (auto it = hosts.find(h); it != hosts.end())
        if (auto r = std::dynamic_pointer_cast<lorv_core::host::remote::RemoteHost>(it->second); r && r->is_connected()) {
            const auto& f = r->client()->hello_ok().features;
            echo = std::ranges::find(f, "resize-echo") != f.end();
        }
    std::optional<std::string> label;
    std::optional<std::string> own;
    if (const auto* views = WorkspaceStore::read(app))
        for (const auto& v : views->views)
            if (v.id == ws) own = v.label;
    // A label of the workspace's own wins even when blank: "  " trims to nothing and leaves the
    // label unset, without falling back to the route's label.
    const std::string raw = own ? *own : ref->route_label(i18n::t(msg::DeletedProfile));
    if (auto trimmed = lorv_core::base::text::trim(raw); !trimmed.empty()) label = std::string(trimmed);
    lorv_app::terminal::link::PaneWorkspace out{label, ref->target, echo};
    if (auto header = out.route_header()) lorv_app::hosts::note_origin(*header, ref->target);
    return out;
}

// Uses try_get, so before any remote links exist the answer is simply false.
bool workspace_is_preempted(App& app, const WorkspaceId& ws) {
    const auto* r = remote::RemoteLinks::try_get(app);
    return r && r->preempted.contains(ws);
}

void release_panes(App& app, const WorkspaceId& ws) {
    for (const auto& view : panes_of(app, ws))
        view.update(app, [](TerminalView& v, lorv::ui::Context<TerminalView>& cx) {
            auto& t = v.terminal;
            // The reader ends with the stream without reporting a loss.
            t.state->closing->store(true);
            // Detach has to go out before the writer is closed. A pane may have no writer, and
            // then only the marks are set.
            if (t.writer) {
                t.writer->send(lorv_core::wire::protocol::ClientMsg::Detach{});
                t.writer->close();
            }
            // Its link is let go: once the workspace is taken back, the
            // supervisor asks for the pane as for any whose link died.
            t.lost_seen = true;
            cx.notify();
        });
}

}  // namespace lorv_app::servers
