/*
 * Fills in the hooks that tie agent sessions to menus, window commands and the settings page.
 * install runs against the app once its services exist and stores callbacks there. The menu check
 * and the copy command both go through tab_agent_session, so an entry is offered under the same
 * lookup the copy command later repeats. Commands that change the window's model reach it from the
 * root view through on_state.
 */
#include "lorv_app/agents/fork.hpp"

#include "lorv_app/agents/hooks_page.hpp"
#include "lorv_app/agents/page_view.hpp"
#include "lorv_app/agents/send.hpp"
#include "lorv_app/actions/menus.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/page_hooks.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/window/view/root_view.hpp"

namespace lorv_app::agents {

namespace {

using namespace lorv::ui;
using lorv_app::window::model::LorvApp;
using lorv_app::window::view::ForkPlacement;
using lorv_app::window::view::RootView;
namespace cli = lorv_core::config::cli_agent;

// Left and Right share the horizontal axis, Up and Down the vertical one; the flag is true for
// Left and Up, so Up becomes {Vertical, true}. No placement stays nullopt and is passed on as such
// to fork_agent_session.
std::optional<LorvApp::ForkSplit> split_of(std::optional<ForkPlacement> placement) {
    using pane_tree::Axis;
    if (!placement) return std::nullopt;
    switch (*placement) {
        case ForkPlacement::Right: return LorvApp::ForkSplit{Axis::Horizontal, false};
        case ForkPlacement::Left: return LorvApp::ForkSplit{Axis::Horizontal, true};
        case ForkPlacement::Down: return LorvApp::ForkSplit{Axis::Vertical, false};
        case ForkPlacement::Up: return LorvApp::ForkSplit{Axis::Vertical, true};
    }
    return std::nullopt;
}

template <class F>
void on_state(RootView& r, Context<RootView>& cx, F&& f) {
    r.with_state(cx.app(), [&](LorvApp& s, Context<LorvApp>& scx) { f(s, scx); });
}

}  // namespace

// Looks at one pane of the tab, the focused one or else the first. Gives nullopt when the index is
// past the tabs, the window or view is gone, or no agent is in the foreground. A result therefore
// means an agent is running, though its session id may still be absent.
std::optional<std::pair<Entity<lorv_app::terminal::view::TerminalView>, TabAgentSession>> tab_agent_session(
    const LorvApp& state, std::size_t index, App& app) {
    if (index >= state.tabs.size()) return std::nullopt;
    Window* w = state.window(app);
    if (!w) return std::nullopt;
    auto view = state.tabs[index].pane.focused_or_first(*w, app);
    if (!view) return std::nullopt;
    const auto* v = view->read(app);
    if (!v) return std::nullopt;
    const auto agent = v->terminal.foreground_agent();
    if (!agent) return std::nullopt;
    TabAgentSession out;
    // An empty label doubles as the answer that this agent cannot be forked; the menu check reads
    // it that way.
    if (cli::can_fork(*agent)) out.fork_label = std::string(lorv_app::i18n::t(lorv_app::i18n::msg::ForkAgentSession));
    if (auto s = v->terminal.agent_session()) out.session_id = s->session_id;
    out.remote = v->terminal.remote_context().has_value();
    return std::pair{*view, std::move(out)};
}

void install(App& app) {
    // The session entries of the menus are for a pane that runs an agent.
    lorv_app::actions::MenuAvailability::of(app).add([](App& a, Window& w, std::string_view action) {
        const bool copy = action == "lorv::CopyAgentSessionId";
        // Actions this check doesn't cover must answer true, or it would turn off unrelated
        // entries. The prefix match takes in each action whose name begins with the fork name.
        if (!copy && !action.starts_with("lorv::ForkAgentSession")) return true;
        const auto state = lorv_app::window::model::WindowRegistry::app_in(a, w.id());
        const auto handle = state ? state->upgrade() : std::nullopt;
        const LorvApp* s = handle ? handle->read(a) : nullptr;
        if (!s) return false;
        const auto found = tab_agent_session(*s, s->active, a);
        if (!found || !found->second.session_id) return false;
        // Copying needs just the session id; forking also needs a label and a local pane. With an
        // id known in a remote pane, copy is offered and fork is not.
        return copy || (found->second.fork_label && !found->second.remote);
    });
    auto& services = lorv_app::window::view::Services::of(app);
    services.fork_active_pane_session = [](RootView& r, Window&, Context<RootView>& cx, std::optional<ForkPlacement> p) {
        on_state(r, cx, [&](LorvApp& s, Context<LorvApp>& scx) {
            // The active index can lie past the end when no tab is open.
            if (s.active >= s.tabs.size()) return;
            s.fork_agent_session(s.active, scx, split_of(p));
        });
    };
    services.copy_agent_session_id = [](RootView& r, Window&, Context<RootView>& cx) {
        App& a = cx.app();
        auto found = tab_agent_session(r.app_state(a), r.app_state(a).active, a);
        // Without a known id the clipboard keeps what it held.
        if (!found || !found->second.session_id) return;
        a.write_to_clipboard(ClipboardItem{{ClipboardEntry::of_text(*found->second.session_id)}});
    };
    services.send_selection_to_agent = [](RootView& r, Window&, Context<RootView>& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { send_selection_to_agent(s, scx); });
    };
    services.send_git_diff_to_agent = [](RootView& r, Window&, Context<RootView>& cx) {
        on_state(r, cx, [](LorvApp& s, Context<LorvApp>& scx) { send_git_diff_to_agent(s, scx); });
    };
    // render draws the page from the stored state; shown starts the read that fills that state.
    auto& page = lorv_app::settings::agents_page_hooks(app);
    page.render = render_agents_page;
    page.shown = load_agent_hooks_states;
}

}  // namespace lorv_app::agents
