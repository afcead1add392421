// Copying what the user types into one pane of a broadcasting tab to the
// tab's other panes.

#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/window/model/lorv_app.hpp"

namespace lorv_app::window::model {

using namespace lorv::ui;

// Flips broadcasting for the active tab. Switching it on starts with every terminal included:
// exclusions from an earlier round are cleared, while switching it off leaves them in place.
void LorvApp::toggle_broadcast_input(Context<LorvApp>& cx) {
    Tab* tab = active_tab();
    if (!tab) return;
    tab->broadcast = !tab->broadcast;
    if (tab->broadcast)
        for (const auto& t : tab->pane.terminals())
            t.update(cx.app(), [](TerminalView& v, Context<TerminalView>& vcx) {
                // exchange() returns the old flag, so only a pane that really was excluded is
                // redrawn.
                if (std::exchange(v.broadcast_excluded, false)) vcx.notify();
            });
    sync_broadcast_roles(cx);
    cx.notify();
}

// Leaves the focused pane out of the broadcast or takes it back in. It does nothing while the tab
// is not broadcasting.
void LorvApp::toggle_broadcast_pane(Context<LorvApp>& cx) {
    Window* w = window(cx.app());
    Tab* tab = active_tab();
    if (!w || !tab || !tab->broadcast) return;
    if (auto slot = tab->focused_or_first_slot(*w, cx.app()); slot && slot->as_terminal())
        slot->as_terminal()->update(cx.app(), [](TerminalView& v, Context<TerminalView>& vcx) {
            v.broadcast_excluded = !v.broadcast_excluded;
            vcx.notify();
        });
    // The roles are stored apart from the flags they come from, so they are worked out again after
    // each change.
    sync_broadcast_roles(cx);
    cx.notify();
}

// Recomputes the role of each terminal in the active tab; entries for terminals of other tabs stay
// as they were.
void LorvApp::sync_broadcast_roles(Context<LorvApp>& cx) {
    Window* w = window(cx.app());
    Tab* tab = active_tab();
    if (!w || !tab) return;
    // Stays empty when the focused slot is no terminal. An empty optional equals no id, so no pane
    // is then the Source and the included ones all show Target.
    std::optional<EntityId> source;
    if (auto slot = tab->focused_or_first_slot(*w, cx.app()); slot && slot->as_terminal()) source = slot->id();
    for (const auto& t : tab->pane.terminals()) {
        const auto* v = t.read(cx.app());
        if (!v) continue;
        broadcast_roles[t.id()] = broadcast_role(tab->broadcast, v->broadcast_excluded, source == t.id());
    }
}

void LorvApp::on_broadcast(const Entity<TerminalView>& view, const std::string& bytes, Context<LorvApp>& cx) {
    Tab* tab = active_tab();
    if (!tab || !tab->broadcast || !tab->holds(view.id())) return;
    // The first tab holding the view decides; a view held by no earlier tab
    // is in the active one only when that tab comes first.
    for (std::size_t i = 0; i < active; ++i)
        if (tabs[i].holds(view.id())) return;
    // The state of each terminal is gathered first, so broadcast_targets() can choose without
    // access to the views.
    std::vector<BroadcastPane> panes;
    const auto terminals = tab->pane.terminals();
    // A workspace on another machine takes input only while its link is up.
    namespace rw = lorv_app::servers;
    // This is one answer for the whole workspace: when its link takes no input, each pane is
    // marked down and nothing is copied.
    const bool link_down = !rw::input_allowed(rw::RemoteLinks::status_of(cx.app(), workspace_id));
    for (const auto& t : terminals) {
        const auto* v = t.read(cx.app());
        if (!v) continue;
        panes.push_back({t.id(), v->broadcast_excluded, v->terminal.state->exited.load(),
                         link_down || v->link_gate_closed(), v->zmodem_running()});
    }
    // The targets are bare ids, so each is matched back to its entity in the same list the ids
    // came from.
    for (EntityId target : broadcast_targets(view.id(), panes))
        for (const auto& t : terminals) {
            if (t.id() != target) continue;
            t.update(cx.app(), [&](TerminalView& v, Context<TerminalView>& vcx) {
                v.note_user_input(bytes);
                v.terminal.send_input(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
                // Shows the cursor and holds its blink, so the pane looks typed into although it
                // has no focus.
                v.cursor_blink_visible = true;
                v.cursor_blink_hold = true;
                vcx.notify();
            });
        }
}

}  // namespace lorv_app::window::model
