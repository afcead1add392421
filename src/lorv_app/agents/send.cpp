/*
 * Sends the current pane's selection, or its repository's changes, to a running agent. Both
 * commands gather material from the source pane, build a prompt and hand it to
 * deliver_agent_prompt, which finds the target pane, types the prompt and brings its tab forward.
 * The selection is read at once, while git runs off the interface thread and its result is posted
 * back. When something is missing, the user gets a notification and nothing is typed.
 */
#include "lorv_app/agents/send.hpp"

#include "lorv_app/agents/msg_ids.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/agents/prompt.hpp"
#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_app/hosts/host_registry.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/git/read.hpp"

namespace lorv_app::agents {

namespace {

using namespace lorv::ui;
using lorv_app::terminal::view::TerminalView;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;

// In the window the command came from: a desktop may show no notifications.
void tell(LorvApp& state, std::string text, StateCx& cx) {
    if (Window* w = state.window(cx.app())) lorv::kit::push_notification(*w, cx.app(), std::move(text));
}

bool runs_agent(const Entity<TerminalView>& view, App& app) {
    const TerminalView* v = view.read(app);
    return v && v->terminal.foreground_agent().has_value();
}

// The current pane: the active tab's focused leaf, else its first.
std::optional<Entity<TerminalView>> source_pane(const LorvApp& state, App& app) {
    if (state.active >= state.tabs.size()) return std::nullopt;
    Window* w = state.window(app);
    if (!w) return std::nullopt;
    return state.tabs[state.active].pane.focused_or_first(*w, app);
}

// Matches the trimming done when the prompt is built, so material that would leave an empty fence
// is refused beforehand.
bool only_space(std::string_view s) { return trimmed_end(s).empty(); }

}  // namespace

// Prefers the active tab, then takes the others in order, and within a tab the first leaf that
// runs an agent. The focused pane gets no preference here, so the target may differ from the pane
// the material came from.
std::optional<Entity<TerminalView>> agent_target_leaf(const LorvApp& state, App& app) {
    if (state.active < state.tabs.size())
        for (const auto& v : state.tabs[state.active].pane.terminals())
            if (runs_agent(v, app)) return v;
    for (std::size_t i = 0; i < state.tabs.size(); ++i) {
        if (i == state.active) continue;
        for (const auto& v : state.tabs[i].pane.terminals())
            if (runs_agent(v, app)) return v;
    }
    return std::nullopt;
}

void deliver_agent_prompt(LorvApp& state, const std::string& prompt, StateCx& cx) {
    App& app = cx.app();
    auto target = agent_target_leaf(state, app);
    if (!target) return tell(state, std::string(i18n::t(msg::NoRunningAgent)), cx);
    // One input message: the paste and its Enter reach the agent together.
    std::string framed = framed_prompt(prompt);
    // framed_prompt always ends in a carriage return, so there is a byte to remove; leaving it
    // would send Enter twice.
    framed.pop_back();  // the carriage return the command line adds
    target->update(app, [&](TerminalView& v, Context<TerminalView>&) { v.run_command_line(framed); });
    // Shows the user the tab where the prompt landed.
    for (std::size_t i = 0; i < state.tabs.size(); ++i) {
        if (!state.tabs[i].holds(target->id())) continue;
        state.activate(i, cx);
        break;
    }
}

void send_selection_to_agent(LorvApp& state, StateCx& cx) {
    App& app = cx.app();
    // Without an agent the selection has nowhere to go, whatever it holds.
    if (!agent_target_leaf(state, app)) return tell(state, std::string(i18n::t(msg::NoRunningAgent)), cx);
    std::string selection;
    std::optional<std::string> cwd;
    if (auto source = source_pane(state, app)) {
        if (const TerminalView* v = source->read(app)) {
            // The terminal's lock is held for this statement alone; the text is copied out before
            // anything else runs.
            selection = v->terminal.term->lock()->selection_to_string();
            if (auto dir = v->cwd()) cwd = lorv_core::base::text::lossy(dir->string());
        }
    }
    if (only_space(selection)) return tell(state, std::string(i18n::t(msg::AgentNothingSelected)), cx);
    deliver_agent_prompt(state, selection_prompt(selection, cwd), cx);
}

void send_git_diff_to_agent(LorvApp& state, StateCx& cx) {
    App& app = cx.app();
    std::shared_ptr<lorv_core::host::Host> host;
    std::optional<std::string> dir;
    if (auto source = source_pane(state, app)) {
        if (const TerminalView* v = source->read(app)) {
            const auto* hosts = app.try_global<std::optional<lorv_app::hosts::HostRegistry>>();
            host = lorv_app::hosts::HostRegistry::lookup(hosts ? *hosts : std::optional<lorv_app::hosts::HostRegistry>{},
                                                         lorv_core::config::HostId{v->host_id});
            // The path is used only if it lies on the pane's host, because git runs there and the
            // same path elsewhere could be another directory or none.
            if (v->cwd_is_on_host())
                if (auto d = v->cwd()) dir = d->string();
        }
    }
    if (!host || !dir) return tell(state, std::string(i18n::t(msg::AgentNoKnownDirectory)), cx);
    struct Diff {
        std::string text;
        std::string cwd;
    };
    // Runs on another thread, so it owns all it needs: a shared host and a copy of the path, with
    // no reference to the view or the app state.
    auto job = [host, dir = *dir]() -> Diff {
        const lorv_core::git::Reader reader(*host, dir);
        auto run = [&](std::vector<std::string> args) -> std::string {
            auto out = reader.run(args);
            // A run that fails or exits with a nonzero status adds no text.
            if (!out || out->status != 0) return {};
            return lorv_core::base::text::lossy(out->stdout_bytes);
        };
        Diff d;
        // The first run gives unstaged changes and the second staged ones. A file staged and then
        // edited again appears in both parts; untracked files appear in neither.
        d.text = run({"diff"}) + run({"diff", "--cached"});
        d.cwd = lorv_core::base::text::lossy(dir);
        return d;
    };
    lorv_app::hosts::off_thread(
        lorv_app::hosts::poster_of(app), std::move(job),
        [token = app.token(), weak = cx.weak_entity()](lorv_core::base::Result<Diff> got) {
            // The app or the window's state may have gone while git ran; the token and the weak
            // entity let the result be dropped then.
            auto t = token.lock();
            if (!t || !got) return;
            weak.update(**t, [&](LorvApp& s, StateCx& scx) {
                if (only_space(got->text))
                    return tell(s, i18n::t_fmt(msg::AgentNoUncommittedChanges, {{"cwd", got->cwd}}), scx);
                // The target is looked up now, not when the command was given, so an agent that
                // started or ended meanwhile is taken into account.
                deliver_agent_prompt(s, diff_prompt(got->text, got->cwd), scx);
            });
        });
}

}  // namespace lorv_app::agents
