/*
 * Follows the held modifiers for two purposes: terminals learn whether the link modifier is down,
 * and the tab hints appear once Ctrl and Shift have been held for a moment. `hint_generation` ties
 * the delayed task to the key state that started it, so each later change makes that task stale.
 * `note_activation`, which `render` calls, resets both when the window gains or loses activation.
 */
#include <chrono>

#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/terminal/view/view_links.hpp"
#include "lorv_app/window/view/root_view.hpp"

namespace lorv_app::window::view {

namespace {

constexpr auto kHintDelay = std::chrono::milliseconds(200);

// The shortcut modifier alone: Ctrl and Shift, without Alt or Super
// (Function does not count).
bool shortcut_modifier_alone(const lorv::ui::Modifiers& m) { return m.control && m.shift && !m.alt && !m.platform; }

}  // namespace

// Tells the terminals of every tab, not just the active one, so a tab switched to while the key is
// down already knows.
void RootView::set_link_modifier(bool held, Context<RootView>& cx) {
    App& app = cx.app();
    const auto* s = state.read(app);
    if (!s) return;
    for (const auto& tab : s->tabs)
        for (const auto& pane : tab.pane.terminals())
            pane.update(app, [held](lorv_app::terminal::view::TerminalView& v, Context<lorv_app::terminal::view::TerminalView>&) {
                v.link_modifier_changed(held);
            });
}

void RootView::on_modifiers_changed(const lorv::ui::Modifiers& held, Context<RootView>& cx) {
    set_link_modifier(lorv_app::terminal::view::link_modifier(held), cx);
    const std::uint64_t generation = ++hint_generation;
    if (shortcut_modifier_alone(held)) {
        hint_task_ = cx.spawn_after(kHintDelay, [generation](RootView& r, Context<RootView>& c) {
            // If the press made the count 5 and a release within 200 ms made it 6, the task still
            // holds 5 and does nothing.
            if (r.hint_generation != generation || r.tab_hints_shown) return;
            r.tab_hints_shown = true;
            c.notify();
        });
        return;
    }
    if (tab_hints_shown) {
        tab_hints_shown = false;
        cx.notify();
    }
}

void RootView::note_activation(bool active, Context<RootView>& cx) {
    // Runs on each rendered frame, so only a real change may get past this point.
    if (active == was_active_) return;
    was_active_ = active;
    ++hint_generation;
    if (tab_hints_shown) {
        tab_hints_shown = false;
        cx.notify();
    }
    // Neither the hints nor a held modifier outlive a switch of window.
    set_link_modifier(false, cx);
}

}  // namespace lorv_app::window::view
