// Starting a window's panes: every shell starts on the background pool
// behind a placeholder, and the landed terminal is wired to the window.

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/terminal/view/agent_resume.hpp"
#include "lorv_app/window/model/pane_relink.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::window::model {

namespace log = lorv_core::base::log;
namespace pt = lorv_app::terminal::link;
namespace tv = lorv_app::terminal::view;
using namespace lorv::ui;

namespace {

constexpr std::string_view kSpawnLog = "lorv_app::window::model";
namespace msg = lorv_app::i18n::msg;

}  // namespace

// Returns a pending slot at once, while the shell starts on the background pool. The slot is in no
// tab yet, and landed searches the tabs for it, so the caller has to put it in a tree in the same
// turn: a shell that lands without a slot is killed. Extras such as follow-up lines, the identity
// or an agent may be added after the return, because landed reads them and start_pane_spawn does
// not.
PaneSlot LorvApp::new_terminal(std::optional<std::string> cwd, std::optional<std::uint64_t> attach,
                               std::optional<ShellSpec> shell, Context<LorvApp>& cx, std::optional<LiveCwd> live) {
    // The placeholder keeps its own copy of the request, so a retry can start from the same
    // directory and shell.
    pane_tree::PendingSpawn request{attach, cwd, shell, std::nullopt};
    std::string where = remote ? remote->label.value_or(remote->target.display())
                               : std::string(lorv_app::i18n::t(msg::TheLocalServer));
    auto placeholder = cx.app().new_entity<PendingPane>(
        [&](Context<PendingPane>&) { return PendingPane(std::move(request), std::move(where)); });
    // Keyed by the placeholder's id. The entry has to exist before start_pane_spawn runs, since
    // that looks it up with operator[], and a missing one would turn into a default entry with no
    // pane to attach and no live directory.
    spawns_[placeholder.id()] = SpawnContext{.attach = attach, .shell = shell, .live_cwd = std::move(live)};
    // A retry runs the same start again for the same placeholder, so the slot keeps its id and its
    // place in the tree.
    subscriptions_.push_back(cx.template subscribe<pane_tree::RetryRequested>(
        placeholder, [](LorvApp& self, const Entity<PendingPane>& p, const pane_tree::RetryRequested&,
                        Context<LorvApp>& cx) { self.start_pane_spawn(p, cx); }));
    watch_pane_focus(placeholder.read(cx.app())->focus_handle, placeholder.id(), cx);
    start_pane_spawn(placeholder, cx);
    return PaneSlot::pending(placeholder);
}

// Puts a placeholder in the place of a view whose pane is gone and starts a shell for it. The
// directory, shell, agent and focus are read from the old view first, while it still stands in the
// tree. False means the view is gone, no tab holds it or the tree did not take the new leaf.
bool LorvApp::respawn_gone_pane(const Entity<TerminalView>& view, Context<LorvApp>& cx) {
    const TerminalView* v = view.read(cx.app());
    if (!v) return false;
    Tab* home = nullptr;
    for (auto& tab : tabs)
        if (tab.holds(view.id())) home = &tab;
    if (!home) return false;
    const auto cwd = v->respawn_cwd();
    Window* w = window(cx.app());
    const bool had_focus = w && v->focus_handle.is_focused(*w);
    std::optional<lorv_core::layout::machine::AgentFacts> agent;
    if (auto a = v->terminal.foreground_agent()) {
        const auto session = v->terminal.agent_session();
        agent = lorv_core::layout::machine::AgentFacts{*a, session ? session->session_id : std::nullopt, session ? session->launch_argv : std::nullopt, {}};
    }
    // The spawn asks for the old pane first: a server that has it after all
    // gives it back, any other answer starts the fresh shell with its screen
    // and resumes the coding agent that ran there.
    PaneSlot slot = new_terminal(cwd ? std::optional(cwd->string()) : std::nullopt, v->pane_id, v->shell, cx);
    // Set after the spawn has started, which is early enough: the agent is read when the shell
    // lands, and is resumed only if that shell is a fresh one.
    if (agent) slot.as_pending()->update(cx.app(), [&](PendingPane& p, Context<PendingPane>&) { p.spawn.agent = agent; });
    if (!home->pane.replace_leaf(view.id(), slot)) return false;
    // The tab and the zoom both name leaves by id. Left on the old id, last_focused would match no
    // leaf and focus_target would fall back to the first one.
    if (home->last_focused == view.id()) home->last_focused = slot.id();
    if (zoomed && zoomed->id() == view.id()) zoomed.reset();
    if (had_focus) focus_leaf(slot, cx);
    cx.notify();
    return true;
}

// Copies what the shell needs out of the window's state into a request, so the background closure
// works on its own values and touches neither the window nor its entities. Used for the first
// start and for each retry.
void LorvApp::start_pane_spawn(const Entity<PendingPane>& placeholder, Context<LorvApp>& cx) {
    const auto* p = placeholder.read(cx.app());
    if (!p) return;
    tv::ShellRequest request{.workspace = remote,
                             .reattach = spawns_[placeholder.id()].attach,
                             .cwd = p->spawn.cwd ? std::optional<std::filesystem::path>(*p->spawn.cwd) : std::nullopt,
                             .shell = p->spawn.shell,
                             .owner = workspace_id.to_string()};
    using Outcome = std::shared_ptr<std::expected<tv::ShellParts, std::string>>;
    // The completion carries the id and looks the slot up again, as the pane may have been closed
    // or moved to another place while the shell was starting.
    const EntityId id = placeholder.id();
    auto task = cx.template spawn_background<Outcome>(
        [request = std::move(request), live = spawns_[placeholder.id()].live_cwd]() mutable {
            // Resolving the live directory is part of the background work. Its answer replaces the
            // recorded directory; without an answer the recorded one stands.
            if (live)
                if (auto dir = live->resolve()) request.cwd = std::filesystem::path(*dir);
            return std::make_shared<std::expected<tv::ShellParts, std::string>>(
                tv::spawn_shell_terminal_in(std::move(request)));
        },
        [id](LorvApp& self, Outcome outcome, Context<LorvApp>& cx) { self.landed(id, std::move(*outcome), cx); });
    task.detach();
}

// Ends a spawn in one of three ways. A failure is shown in the placeholder, a shell whose slot was
// closed is killed, and any other shell gets a view that takes the placeholder's place in the
// tree.
void LorvApp::landed(EntityId placeholder, std::expected<tv::ShellParts, std::string> parts, Context<LorvApp>& cx) {
    std::optional<Entity<PendingPane>> pending;
    Tab* home = nullptr;
    for (auto& tab : tabs) {
        for (const auto& leaf : tab.pane.leaves())
            if (leaf.id() == placeholder) pending = *leaf.as_pending();
        if (pending) {
            home = &tab;
            break;
        }
    }
    // The spawns_ entry stays when the placeholder shows a failure, so a retry still finds the
    // pane to attach, the live directory and the follow-up lines.
    if (!parts) {
        if (pending)
            pending->update(cx.app(), [&](PendingPane& p, Context<PendingPane>& pcx) { p.fail(parts.error(), pcx); });
        return;
    }
    // The shell is already running by now but no leaf shows it, so nothing else in the window
    // would end it.
    if (!pending) {
        log::info(kSpawnLog, "pane {} arrived after its slot closed; killing it", parts->pane_id);
        kill_pane_off_thread(cx.app(), pt::PaneRoute::for_workspace(parts->workspace), parts->pane_id);
        spawns_.erase(placeholder);
        return;
    }
    Window* w = window(cx.app());
    const auto* p = pending->read(cx.app());
    // Read before the view is built and swapped in, because afterwards the placeholder no longer
    // stands for the pane.
    const bool had_focus = w && p && p->focus_handle.is_focused(*w);
    std::optional<std::string> resume;
    // A reattached pane still has whatever ran in it, so the resume command is for a fresh shell
    // alone.
    if (!parts->attached && p && p->spawn.agent)
        resume = tv::agent_resume_command(
            {p->spawn.agent->agent, p->spawn.agent->session_id, p->spawn.agent->launch_argv}, restore_agent_sessions);
    // Taken out before parts is moved into the view.
    const bool attached = parts->attached;
    PaneSlot slot = build_terminal_view(std::move(*parts), cx);
    // Moved out whole, as the view's update below uses its identity and follow-up lines; the
    // emptied entry is erased once the leaf is swapped.
    SpawnContext spawned = std::move(spawns_[placeholder]);
    slot.as_terminal()->update(cx.app(), [&](TerminalView& v, Context<TerminalView>& vcx) {
        if (resume && !attached) v.run_command_line(*resume);
        if (spawned.identity) v.set_terminal_identity(*spawned.identity, vcx);
        if (!spawned.follow_up.empty()) {
            std::vector<std::optional<std::string>> lines(spawned.follow_up.begin(), spawned.follow_up.end());
            tv::FollowUpWait wait;
            if (spawned.follow_up_prompt) {
                // A hop host answers over the network: wait for its prompt.
                wait.limit = std::chrono::seconds(20);
                wait.ending = spawned.follow_up_prompt;
                wait.require_prompt = true;
            }
            v.queue_follow_up(std::move(lines), wait, vcx);
        }
    });
    // The swap comes before the focus and the save: focus_leaf then works on a leaf that is in the
    // tree, and the session is saved with the terminal in place of the placeholder.
    home->pane.replace_leaf(placeholder, slot);
    if (home->last_focused == placeholder) home->last_focused = slot.id();
    spawns_.erase(placeholder);
    if (had_focus) focus_leaf(slot, cx);
    save_session(cx);
    cx.notify();
}

// Makes the view for a landed shell, gives it the window's and workspace's facts and subscribes
// the window to its events. The slot it returns is not in a tree yet; landed puts it there.
PaneSlot LorvApp::build_terminal_view(tv::ShellParts parts, Context<LorvApp>& cx) {
    // A view takes the window's focus when it is made; the placeholder's
    // focus decides instead, so it is given back.
    Window* w = window(cx.app());
    // Compared again once the view is set up, so the focus is given back only if making the view
    // moved it.
    const FocusId before = w ? w->focused_id() : FocusId{};
    std::optional<lorv::ui::FocusHandle> restore = w ? std::optional(w->focused_handle()) : std::nullopt;
    auto view = tv::TerminalView::with_terminal(cx.app(), std::move(parts.terminal), parts.pane_id);
    view.update(cx.app(), [&](TerminalView& v, Context<TerminalView>&) {
        // The view's state poll runs for the window that holds it, drawn or
        // not: a busy program in a tab never shown still counts on close.
        v.window_id = window_;
        v.workspace_id = workspace_id;
        note_linked(cx.app(), v);
        v.shell = parts.shell;
        if (parts.shell) v.shell_program = parts.shell->program;
        if (parts.workspace) {
            // The view starts as its workspace's link stands; the remote
            // supervisor keeps the mark after that.
            namespace rw = lorv_app::servers;
            v.set_remote_link_down(!rw::input_allowed(rw::RemoteLinks::status_of(cx.app(), workspace_id)));
            v.host_id = parts.workspace->target.host_id().value;
            v.remote_target = parts.workspace->target;
            if (parts.workspace->label) {
                // The title is tested against the old default before that default is overwritten.
                // A view still titled by default takes the workspace's label, while one with a
                // title of its own keeps it; in the other order the test would compare with the
                // label and miss the default title.
                if (v.title == v.default_title) v.title = *parts.workspace->label;
                v.default_title = *parts.workspace->label;
            }
        }
    });
    if (w && restore && *restore && w->focused_id() != before) w->focus(*restore);
    // A shell that ends takes its pane out of the tree, and the tab too if it was the last pane.
    subscriptions_.push_back(cx.template subscribe<tv::ChildExited>(
        view, [](LorvApp& self, const Entity<TerminalView>& v, const tv::ChildExited&, Context<LorvApp>& cx) {
            self.on_child_exited(v, cx);
        }));
    subscriptions_.push_back(cx.template subscribe<tv::LinkDied>(
        view, [](LorvApp&, const Entity<TerminalView>& v, const tv::LinkDied&, Context<LorvApp>& cx) {
            relink_if_server_changed(cx.app(), v);
        }));
    subscriptions_.push_back(cx.template subscribe<tv::BroadcastInput>(
        view, [](LorvApp& self, const Entity<TerminalView>& v, const tv::BroadcastInput& e, Context<LorvApp>& cx) {
            self.on_broadcast(v, e.bytes, cx);
        }));
    // A fresh pane in the view's place: the tree names its new id.
    subscriptions_.push_back(cx.template subscribe<tv::Respawned>(
        view, [](LorvApp& self, const Entity<TerminalView>&, const tv::Respawned&, Context<LorvApp>& cx) {
            self.save_session(cx);
            cx.notify();
        }));
    subscriptions_.push_back(cx.template subscribe<tv::AgentSessionChanged>(
        view, [](LorvApp& self, const Entity<TerminalView>&, const tv::AgentSessionChanged&, Context<LorvApp>& cx) {
            self.save_session(cx);
        }));
    watch_pane_focus(view.read(cx.app())->focus_handle, view.id(), cx);
    return PaneSlot::terminal(view);
}

// Used for placeholders and finished views alike, each under its own id. Without a window there is
// nothing to listen to, and the call does nothing.
void LorvApp::watch_pane_focus(const FocusHandle& handle, EntityId leaf, Context<LorvApp>& cx) {
    Window* w = window(cx.app());
    if (!w) return;
    // Held weakly, so the window's focus listener does not keep this entity alive.
    auto weak = cx.weak_entity();
    subscriptions_.push_back(w->on_focus_in(handle, [weak, leaf](Window&, App& app) {
        weak.update(app, [&](LorvApp& self, Context<LorvApp>& cx) {
            // The session is saved only when a tab's remembered leaf changes; focus coming back to
            // the same leaf just redraws. An id that has left the tree matches no tab and saves
            // nothing.
            bool moved = false;
            for (auto& tab : self.tabs)
                if (tab.holds(leaf) && tab.last_focused != leaf) {
                    tab.last_focused = leaf;
                    moved = true;
                }
            // The views keep each tab's focused split for the next launch.
            if (moved) self.save_session(cx);
            cx.notify();
        });
    }));
}

// Works only while the slot is pending. Once the shell has landed, its entry is erased and the
// slot has another id, so the lines would be dropped without a word.
void LorvApp::apply_clone_follow_up(const PaneSlot& slot, std::vector<std::string> lines) {
    if (lines.empty()) return;
    if (auto it = spawns_.find(slot.id()); it != spawns_.end()) it->second.follow_up = std::move(lines);
}

// Ends the pane on its server and leaves the tree alone; taking out the leaf is the caller's part.
void LorvApp::kill_pane(const Entity<TerminalView>& view, App& app) {
    if (const auto* v = view.read(app)) kill_pane_off_thread(app, v->terminal.route, v->pane_id);
}

// Takes the leaf of an ended shell out of its tab. When other panes remain the tab stays; when it
// was the last one, the whole tab is closed.
void LorvApp::on_child_exited(const Entity<TerminalView>& view, Context<LorvApp>& cx) {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        Tab& tab = tabs[i];
        if (!tab.holds(view.id())) continue;
        const auto closed = tab.pane.close_leaf(view.id());
        if (closed == pane_tree::CloseResult::Closed) {
            kill_pane(view, cx.app());
            // Zoom and focus belong to the tab on show, so a pane ending in another tab leaves
            // them as they are.
            if (i == active) {
                zoomed.reset();
                focus_active(cx);
            }
            save_session(cx);
            cx.notify();
        } else if (closed == pane_tree::CloseResult::WholeTree) {
            close_tab_inner(i, false, cx);
        }
        // A view stands in one tab, and closing that tab may change the list being walked, so the
        // search stops here.
        return;
    }
}

// Rebuilds one tab's tree from its record, with a new pending slot for each leaf it is asked for.
// Each leaf starts on its own, so one shell that fails shows its error in its slot and does not
// hold up the others.
std::optional<Pane> LorvApp::restore_pane(const SessionPane& record, const std::optional<LivePanes>& live,
                                          Context<LorvApp>& cx) {
    return session_to_pane(record, [&](const SessionPane::Leaf& leaf, std::optional<std::uint64_t>) -> std::optional<PaneSlot> {
        // With a pane to attach, the spawn asks for that one; with none, a new shell starts in the
        // recorded directory.
        auto attach = attach_decision(remote.has_value(), leaf, live, workspace_id);
        PaneSlot slot = new_terminal(leaf.cwd, attach, leaf.shell, cx);
        // The agent is resumed when the spawn lands in a fresh shell.
        if (leaf.agent)
            slot.as_pending()->update(cx.app(), [&](PendingPane& p, Context<PendingPane>&) {
                p.spawn.pane_id = attach;
                p.spawn.agent = lorv_core::layout::machine::AgentFacts{*leaf.agent, leaf.agent_session, leaf.agent_argv, {}};
            });
        else
            slot.as_pending()->update(cx.app(), [&](PendingPane& p, Context<PendingPane>&) { p.spawn.pane_id = attach; });
        return slot;
    });
}

// Appends the saved tabs and returns how many were dropped. An empty session returns 0 and leaves
// the window as it is.
std::size_t LorvApp::restore_session(const Session& session, Context<LorvApp>& cx) {
    if (session.tabs.empty()) return 0;
    // Asked once, so the leaves of all tabs are decided against the same list of living panes.
    const auto live = alive_panes_on(route());
    std::size_t dropped = 0;
    for (const auto& record : session.tabs) {
        auto tree = restore_pane(record.root, live, cx);
        if (!tree) {
            log::error(kSpawnLog, "dropping a restored tab: no pane in it could be started");
            ++dropped;
            continue;
        }
        Tab tab(std::move(*tree));
        if (record.id) tab.id = *record.id;
        tab.name = record.name;
        tab.group = record.group;
        tabs.push_back(std::move(tab));
    }
    // Keeps the index inside the list: a saved 5 with three tabs restored becomes 2. The empty
    // case is apart because size() - 1 would wrap around.
    active = tabs.empty() ? 0 : std::min(session.active, tabs.size() - 1);
    if (dropped > 0) notice = lorv_app::i18n::t_plural(msg::TabsNotReopened, dropped);
    return dropped;
}

}  // namespace lorv_app::window::model
