// The Source Control commands of a window: the repository is the one the
// active tab's focused pane stands in; each command builds its git
// operation (or sequence) and runs it, asking first before discarding.

#include "lorv_app/scm/actions.hpp"

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/scm/msg_ids.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_app/scm/git_ops.hpp"
#include "lorv_app/scm/scm_runtime.hpp"
#include "lorv_app/scm/tab/panel.hpp"
#include "lorv_app/scm/tab/worktree.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_kit/notifications.hpp"

namespace lorv_app::scm {

namespace {

using namespace lorv::ui;
using lorv_app::window::view::RootView;
using lorv_app::window::view::ScmAction;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace tv = lorv_app::terminal::view;


// Plans the discard from the cached status before asking. Tracked changes go first with the
// untracked ones as the follow-up; if there are only untracked files, they become the first
// operation. With no status, nothing to discard or no host, it returns without a prompt.
void discard_all(const RepoKey& repo, LorvApp& s, Context<LorvApp>& cx) {
    const auto status = status_of(cx.app(), repo.host, repo.root);
    if (!status) return;
    DiscardPlan plan = discard_plan(*status);
    std::optional<ops::GitOp> first;
    FollowUp then = ThenNone{};
    if (plan.tracked) {
        first = ops::GitOp{std::move(*plan.tracked)};
        if (plan.untracked) then = ops::GitOp{std::move(*plan.untracked)};
    } else if (plan.untracked) {
        first = ops::GitOp{std::move(*plan.untracked)};
    }
    if (!first || !host_of(cx.app(), repo.host)) return;
    s.ask_prompt(
        lorv_app::servers::ServerPrompt{std::string(i18n::t(msg::ScmDiscardAllConfirm)), "", {std::string(i18n::t(msg::Cancel)), std::string(i18n::t(msg::ScmDiscardChanges))}},
        [repo, op = std::move(*first), then = std::move(then)](LorvApp& st, std::optional<std::size_t> answer,
                                                               Context<LorvApp>& scx) {
            // Answers are positions in the button list above: 0 is Cancel, 1 is the discard. A
            // prompt that ends without an answer gives an empty optional, which also differs from
            // 1 and stops here.
            if (answer != 1) return;
            // The host is looked up again at this point instead of being held by the prompt while
            // it waits.
            run_git_op(host_of(scx.app(), repo.host), repo, op, then, st, scx);
        },
        cx);
}

// Maps an action to its git operation or sequence. run_scm_action calls it once the repository's
// status is there, either at once or from the with_status callback.
void run_now(ScmAction action, const RepoKey& repo, LorvApp& s, Context<LorvApp>& cx) {
    App& app = cx.app();
    // The window's amend switch applies to the commit actions except CommitAmend, which passes
    // true whatever the switch says.
    const bool amend = window_state(s, app).amend;
    // The commit actions commit what the Source Control tab's box holds.
    const std::string message = tab::scm_message(app, s.window_id(), repo);
    const auto op = [&](ops::GitOp o) { run_git_op(host_of(app, repo.host), repo, std::move(o), ThenNone{}, s, cx); };
    switch (action) {
        case ScmAction::CommitAmend: return scm_commit(repo, true, message, ThenNone{}, s, cx);
        case ScmAction::CommitAndPush: return scm_commit(repo, amend, message, ThenPush{}, s, cx);
        case ScmAction::CommitAndSync: return scm_commit(repo, amend, message, ThenSync{}, s, cx);
        case ScmAction::StageAll: return op(ops::GitOp{ops::StageAll{}});
        case ScmAction::UnstageAll: return op(ops::GitOp{ops::UnstageAll{}});
        case ScmAction::Pull: return op(ops::GitOp{ops::Pull{ops::PullMode::FfOnly}});
        case ScmAction::Fetch: return op(ops::GitOp{ops::Fetch{}});
        case ScmAction::Sync: return scm_sync(repo, s, cx);
        case ScmAction::Push: return scm_push(repo, s, cx);
        case ScmAction::DiscardAll: return discard_all(repo, s, cx);
        // An action without a case of its own commits, so a new ScmAction that should do something
        // else needs a case here or an earlier return in run_scm_action, as Refresh and the two
        // branch actions have.
        default: return scm_commit(repo, amend, message, ThenNone{}, s, cx);
    }
}

}  // namespace

// Without a repository shown in the tab, the search goes from the active tab to its focused slot,
// that slot's terminal, the terminal's folder, and the repository the git status cache has for
// that folder on that host. A gap at any step, such as a slot that is no terminal, gives nullopt.
std::optional<RepoKey> active_repository(LorvApp& s, App& app) {
    // The Source Control tab's repository once it has shown one.
    if (auto shown = tab::shown_repository(app, s.window_id())) return shown;
    Window* w = s.window(app);
    lorv_app::window::model::Tab* tab = s.active_tab();
    if (!w || !tab) return std::nullopt;
    auto slot = tab->focused_or_first_slot(*w, app);
    const auto* view = slot && slot->as_terminal() ? slot->as_terminal()->read(app) : nullptr;
    const auto dir = view ? view->cwd() : std::nullopt;
    const auto* cache = app.try_global<tv::GitStatusCache>();
    if (!dir || !cache) return std::nullopt;
    // `view` is not null here: `dir` can only be set when there is a view.
    const HostId host{view->effective_host_id()};
    auto known = cache->known_repo_for(host, *dir);
    // The answer has two levels, and both must be set before the double dereference below.
    if (!known || !*known) return std::nullopt;
    return repo_key(host, **known);
}

// Resolves the repository once, up front, and uses that same key for whatever follows, including a
// command that has to wait for the first status.
void run_scm_action(ScmAction action, LorvApp& s, Context<LorvApp>& cx) {
    App& app = cx.app();
    const auto repo = active_repository(s, app);
    // Said, not silently skipped: the command came from a key or the palette.
    if (!repo) {
        if (Window* w = s.window(app)) lorv::kit::push_notification(*w, app, std::string(i18n::t(msg::ScmNotRepository)));
        return;
    }
    // Handled ahead of the status check, because marking the data stale does not need a status to
    // be loaded.
    if (action == ScmAction::Refresh) {
        scm_invalidate(app, repo->host, repo->root);
        return cx.notify();
    }
    // Branch choosing and naming are the Source Control tab's own inputs,
    // opened by the window's hook.
    if (action == ScmAction::CheckoutBranch || action == ScmAction::CreateBranch) return;
    if (status_of(app, repo->host, repo->root)) return run_now(action, *repo, s, cx);
    // The repository's first status comes first; the command runs when it lands.
    auto host = host_of(app, repo->host);
    // The callback owns a copy of the repository key, so switching tabs during the wait does not
    // redirect the command. The amend switch and the message are read only when run_now starts.
    // The state is held weakly, so the wait does not keep a closed window's state alive.
    with_status(app, host, repo->root, [action, repo = *repo, weak = cx.weak_entity()](App& a) {
        weak.update(a, [&](LorvApp& st, Context<LorvApp>& scx) { run_now(action, repo, st, scx); });
    });
}

// Fills the window's service and slot hooks with the Source Control functions and starts watching
// the git status cache.
void install(App& app) {
    auto& services = lorv_app::window::view::Services::of(app);
    services.run_scm_action = [](RootView& r, Window& w, Context<RootView>& cx, ScmAction action) {
        // The branch actions need the root view for their inputs, so they are taken here, before
        // run_scm_action, which ignores them.
        if (action == ScmAction::CheckoutBranch) return tab::scm_begin_checkout(r, w, cx);
        if (action == ScmAction::CreateBranch) return tab::scm_begin_create_branch(r, w, cx);
        r.with_state(cx.app(), [&](LorvApp& s, Context<LorvApp>& scx) { run_scm_action(action, s, scx); });
    };
    services.open_worktree_prompt = [](RootView& r, Window& w, Context<RootView>& cx) { tab::open_worktree_prompt(r, w, cx); };
    auto& slots = lorv_app::window::view::Slots::of(app);
    slots.scm_panel = [](RootView& r, Window& w, Context<RootView>& cx) -> std::optional<AnyElement> {
        return tab::render_panel_scm(r, w, cx);
    };
    slots.worktree_prompt = tab::render_worktree_prompt_overlay;
    services.sync_watchers = [](RootView& r, Window& w, Context<RootView>& cx) {
        App& a = cx.app();
        // Entry 0 is for the Changes tab and entry 1 for the Files tab. The panel shows one tab at
        // a time, so at most one entry is set; a hidden panel or a window without tabs leaves all
        // of them empty.
        std::array<std::optional<RepoKey>, kWatcherCount> wanted{};
        if (r.right_panel_visible && !r.app_state(a).tabs.empty()) {
            std::optional<RepoKey> shown;
            r.with_state(a, [&](LorvApp& s, Context<LorvApp>&) { shown = active_repository(s, a); });
            if (r.right_panel_tab == lorv_core::config::RightPanelTab::Changes) wanted[0] = shown;
            if (r.right_panel_tab == lorv_core::config::RightPanelTab::Files) wanted[1] = shown;
        }
        // Called with empty entries too, so that the watchers also hear when nothing is wanted any
        // more.
        scm_sync_watchers(a, w.id(), wanted);
    };
    // A pane's own git probe that moves a repository's summary makes the
    // repository's data stale.
    struct Seen {
        // The last summary seen for each host id and root. A repository seen for the first time is
        // compared with a default GitStatus, so it counts as moved only if its summary differs
        // from that.
        std::map<std::pair<std::uint64_t, std::string>, lorv_core::git::GitStatus> statuses;
        // Held in the same global as the map, so the observation lasts as long as the data it
        // compares against.
        Subscription sub;
    };
    app.set_global(Seen{{}, app.observe_global<tv::GitStatusCache>([](App& a) {
                            const auto* cache = a.try_global<tv::GitStatusCache>();
                            auto* seen = a.try_global<Seen>();
                            if (!cache || !seen) return;
                            // Collected first and invalidated after for_each has finished, so that
                            // scm_invalidate does not run in the middle of a walk over the cache.
                            std::vector<RepoKey> moved;
                            cache->status_by_repo.for_each([&](HostId h, const Path& root, const lorv_core::git::GitStatus& st) {
                                auto& old = seen->statuses[{h.value, root.string()}];
                                if (old == st) return;
                                old = st;
                                moved.push_back(repo_key(h, root));
                            });
                            for (const auto& k : moved) scm_invalidate(a, k.host, k.root);
                        })});
}

}  // namespace lorv_app::scm
