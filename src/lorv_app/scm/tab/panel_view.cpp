// The Source Control tab's frame: which repository it shows (the pick of
// the branch menu while it holds, else the focused pane's), the states
// without a snapshot, the data kept fresh while it shows, the commit
// message kept per repository, and the rows from the branch row down to
// the History section.

#include <algorithm>

#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/scm/msg_ids.hpp"
#include "lorv_app/scm/scm_runtime.hpp"
#include "lorv_app/scm/tab/panel.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/git/read.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/scrollbar.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_kit/tooltip.hpp"

namespace lorv_app::scm::tab {

using namespace lorv::ui;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
namespace tv = lorv_app::terminal::view;
using lorv_app::window::view::ScmAction;

namespace {

// Holds the link under a type private to this file, so only the functions below can reach it.
// Until set_diff_link has run, open_diff does nothing and diff_shown answers none.
struct Links {
    DiffLink diff;
};

// Asks the host for the repository root of one directory and files the answer under host id and
// directory, the same key resolve and root_answer use. The callback holds only weak handles to the
// view and the application, because the answer may come after either is gone.
void root_lookup(RootView& root, std::shared_ptr<lorv_core::host::Host> host, Path dir, RootCx& cx) {
    const auto key = std::make_pair(host->id().value, dir);
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(cx.app()), [host, dir] { return host->repo_root(dir.string()); },
        [weak = cx.weak_entity(), token = cx.app().token(), window = root.window_id(), key](
            lorv_core::base::Result<lorv_core::base::Result<std::optional<std::string>>> got) {
            auto alive = token.lock();
            if (!alive || !*alive) return;
            App& a = **alive;
            ScmPanelState& s = panel_state(a, window);
            // The probe mark goes whatever the answer was; left in place, it would keep resolve
            // from ever asking about this directory again.
            s.root_probes.erase(key);
            std::optional<Path> root;
            // A root is kept only if both result layers succeeded and a path was found. A failed
            // lookup is therefore stored like a directory outside any repository, and is asked
            // again once kRootRecheck has passed.
            if (got && *got && **got) root = repo_path(***got);
            s.repo_roots[key] = RootLookup{a.now(), root};
            // The panes' git cache is the one record of repository roots.
            if (auto* cache = a.try_global<tv::GitStatusCache>())
                cache->repo_by_dir.insert(HostId{key.first}, key.second, root);
            // The next frame finds the stored answer through root_answer; without this the tab
            // would go on showing "loading" until something else redrew it.
            weak.update(a, [](RootView&, RootCx& c) { c.notify(); });
        });
}

// What resolve found. The repository and host are set only in mode Shown, so they may be used only
// after the mode was checked; a default value means that no working directory was found.
struct Resolved {
    TabMode mode = TabMode::NoWorkingDirectory;
    std::optional<RepoKey> repo;
    std::shared_ptr<lorv_core::host::Host> host;
};

// Steps 1 to 6 of finding what the tab shows.
Resolved resolve(ScmPanelState& s, RootView& root, Window& window, RootCx& cx) {
    // The pick of the branch menu belongs to the tab it was made in: with tab 2 picked and tab 3
    // now active, both fields are cleared and the tab follows the focused pane again.
    App& app = cx.app();
    const auto& st = root.app_state(app);
    if (!s.selected_repo_tab || *s.selected_repo_tab != st.active) {
        s.selected_repo.reset();
        s.selected_repo_tab.reset();
    }
    // The active index may lie past the end, as it does when there are no tabs.
    if (st.active >= st.tabs.size()) return {};
    auto leaf = st.tabs[st.active].title_leaf(&window, app);
    const tv::TerminalView* v = leaf ? leaf->read(app) : nullptr;
    if (!v) return {};
    // The directory git reported for the pane comes first; the pane's own directory stands in only
    // when it is known to lie on the host, since a path from elsewhere would be looked up on the
    // wrong machine.
    std::optional<Path> dir = v->git_cwd;
    if (!dir && v->cwd_is_on_host()) dir = v->cwd();
    if (!dir) return {};
    const HostId host_id{v->effective_host_id()};
    auto host = host_of(app, host_id);
    if (!host) return {};
    const Path d = repo_path(*dir);
    const auto key = std::make_pair(host_id.value, d);
    switch (root_answer(s, host_id, d, app.now())) {
        case RootAnswer::NotRepository: return {TabMode::NotRepository, std::nullopt, nullptr};
        case RootAnswer::LookUp:
            // This runs every frame while the answer is out. The insert succeeds only the first
            // time, so one directory has one lookup in flight.
            if (s.root_probes.insert(key).second) root_lookup(root, host, d, cx);
            return {TabMode::RootLookup, std::nullopt, nullptr};
        case RootAnswer::Known: break;
    }
    // Known means the entry exists and holds a root, so neither the index nor the dereference can
    // miss here.
    s.pane_repo = repo_key(host_id, *s.repo_roots[key].root);
    // A pick wins over the pane's repository while its host can still be found. Once the host is
    // gone the pick is dropped and the pane's repository shows in the same frame.
    if (s.selected_repo) {
        if (auto picked = host_of(app, s.selected_repo->host)) return {TabMode::Shown, s.selected_repo, picked};
        s.selected_repo.reset();
        s.selected_repo_tab.reset();
    }
    return {TabMode::Shown, s.pane_repo, host};
}

// Stacks the fixed rows, the scrolling body and the optional footer. The zero basis and zero
// minimum height let the middle part shrink below its content; otherwise a long list would push
// the footer out of the panel instead of scrolling.
AnyElement frame(std::vector<AnyElement> pinned, AnyElement body, std::optional<AnyElement> footer, ScmPanelState& s) {
    auto col = div().id("scm-panel").flex().flex_col().flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_h(px(0)).size_full();
    for (auto& p : pinned) col.child(std::move(p));
    // The scroller and the scrollbar around it share one handle from the window's state, so the
    // scroll position outlives the elements, which are rebuilt each frame.
    auto scroller = div().id("panel-scm-body").size_full().overflow_y_scroll().track_scroll(s.body_scroll).child(std::move(body));
    col.child(AnyElement(div().flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_h(px(0)).w_full().position_relative().child(lorv::kit::with_inset_vertical_scrollbar("panel-scm-scrollbar", AnyElement(std::move(scroller)),
                                                                                                                                                                      lorv::kit::scrollbar_handle(s.body_scroll)))));
    if (footer) col.child(std::move(*footer));
    return AnyElement(std::move(col));
}

AnyElement empty_frame(ScmPanelState& s, std::string message, std::optional<std::string> detail, App& app) {
    return frame({}, empty_state(std::move(message), std::move(detail), look_of(app)), std::nullopt, s);
}

// A branch prompt opened before the status came holds the keyboard, so it
// shows above "loading" rather than taking keys out of sight.
AnyElement loading_frame(ScmPanelState& s, App& app) {
    std::vector<AnyElement> pinned;
    if (auto prompt = branch_prompt_row(s)) pinned.push_back(std::move(*prompt));
    return frame(std::move(pinned), empty_state(std::string(i18n::t(msg::ScmLoading)), std::nullopt, look_of(app)), std::nullopt, s);
}

// git was ended at its read deadline: the tab says so and offers another
// try, rather than loading for ever.
AnyElement unanswered_frame(ScmPanelState& s, std::shared_ptr<lorv_core::host::Host> host, const Path& root, App& app) {
    const Look l = look_of(app);
    const std::string seconds = std::to_string(lorv_core::git::kReadDeadline.count());
    auto retry = lorv::kit::Button("scm-retry").label(std::string(i18n::t(msg::ScmRetry))).size(lorv::kit::ComponentSize::XSmall).on_click([host = std::move(host), root](const ClickEvent&, Window&, App& a) { scm_retry(a, host, root); });
    auto body = div().flex().flex_col().items_start().child(empty_state(i18n::t_fmt(msg::ScmGitTimedOut, {{"seconds", seconds}}), std::nullopt, l)).child(div().pl(px(12)).child(AnyElement(std::move(retry))));
    return frame({}, AnyElement(std::move(body)), std::nullopt, s);
}

// Keeps the message typed for each repository; empties the box once the
// commit it was used for went through.
void keep_message(ScmPanelState& s, const Shown& shown, RootView& root, RootCx& cx) {
    App& app = cx.app();
    // The input is made at the first frame that needs it and then kept in the window's state; a
    // new one each frame would lose the text and the focus.
    if (!s.message_input) {
        lorv::kit::TextInputOptions o;
        o.placeholder = std::string(i18n::t(msg::ScmMessagePlaceholder));
        o.multi_line = true;
        o.frameless = true;
        o.min_rows = 1;
        o.max_rows = 6;
        s.message_input = app.new_entity<lorv::kit::TextInput>([&](auto& c) { return lorv::kit::TextInput(c, o); });
        // Ctrl+Shift+Enter in the box commits, whichever binding the input takes first.
        s.message_subscription = app.subscribe<lorv::kit::TextInputEvent, lorv::kit::TextInput>(
            *s.message_input, [root = shown.root](const auto&, const lorv::kit::TextInputEvent& e, App& a) {
                if (e.kind == lorv::kit::TextInputEvent::Kind::PressEnter && e.secondary)
                    run_action(root, a, ScmAction::Commit);
            });
    }
    // Read before any switch below: at this point the box still holds the text of message_repo,
    // which need not be the repository now shown.
    const std::string text = s.message_input->read(app)->value();
    auto set = [&](std::string v) {
        s.message_input->update(app, [&](lorv::kit::TextInput& in, auto& c) { in.set_value(std::move(v), c); });
    };
    // On a change of repository the old text is stored under the old key before the box is
    // refilled. A stored text wins over the message from the status even when it is empty, so a
    // box the user cleared stays clear on return.
    if (!s.message_repo || !(*s.message_repo == shown.repo)) {
        if (s.message_repo) s.saved_messages[*s.message_repo] = text;
        auto saved = s.saved_messages.find(shown.repo);
        set(saved != s.saved_messages.end() ? saved->second : shown.status->message.value_or(std::string()));
        s.message_repo = shown.repo;
        return;
    }
    std::optional<PendingCommit> pending;
    root.with_state(app, [&](LorvApp& st, Context<LorvApp>&) { pending = window_state(st, app).pending_commit; });
    // The box is emptied only if the pending commit is for this repository, the head differs from
    // the one noted with it, and the text is still the one committed. Words typed after the commit
    // was started are thus kept.
    if (pending && pending->repo == shown.repo && !(pending->head == shown.status->head) && text == pending->message) {
        root.with_state(app, [&](LorvApp& st, Context<LorvApp>&) { window_state(st, app).pending_commit.reset(); });
        s.saved_messages.erase(shown.repo);
        set("");
        return;
    }
    // Stored every frame, as staged_row takes the message from here and not from the input.
    s.saved_messages[shown.repo] = text;
}

// Needs keep_message to have run first in the frame, since that makes the input dereferenced here.
AnyElement message_box(ScmPanelState& s, Window& window, const Look& l) {
    const bool focused = s.message_input->read(window.app())->focus_handle().contains_focused(window);
    auto inner = div().w_full().min_h(px(30)).max_h(px(120)).rounded(px(6)).pl(px(9)).pr(px(9)).pt(px(5)).pb(px(5)).bg(focused ? l.hover : l.mid).overflow_hidden().child(AnyView(*s.message_input));
    return AnyElement(div().id("scm-commit-box").flex_none().key_context("ScmCommit").pt(px(6)).pl(px(12)).pr(px(12)).child(AnyElement(std::move(inner))));
}

// Builds the menu beside the commit button. The handlers keep their own copies of the root handle
// and the repository, since they run after the frame that built them has ended.
lorv::kit::PopupMenu commit_menu(lorv::kit::PopupMenu m, const WeakRoot& root, const RepoKey& repo, bool amend) {
    auto act = [root](ScmAction a) { return [root, a](Window&, App& app) { run_action(root, app, a); }; };
    m.min_width(190)
        .entry(std::string(i18n::t(msg::ScmCommit)), act(ScmAction::Commit))
        .entry(std::string(i18n::t(msg::ScmCommitAndPush)), act(ScmAction::CommitAndPush))
        .entry(std::string(i18n::t(msg::ScmCommitAndSync)), act(ScmAction::CommitAndSync))
        .separator()
        .item(lorv::kit::MenuItem(std::string(i18n::t(msg::ScmAmendLastCommit))).set_checked(amend).on_select([root](Window&, App& app) {
            root.update(app, [&](RootView& r, RootCx& c) {
                // Inverts the value the window holds now, not the one captured for the check mark,
                // which may be older. The notify below redraws the button, whose label and state
                // depend on it.
                r.with_state(app, [&](LorvApp& st, Context<LorvApp>&) { window_state(st, app).amend = !window_state(st, app).amend; });
                c.notify();
            });
        }))
        .separator()
        .entry(std::string(i18n::t(msg::ScmStashAll)), [root, repo](Window& w, App& app) {
            std::string message = scm_message(app, w.id(), repo);
            std::optional<std::string> carried;
            // Trimming only decides whether there is a message: three spaces give a stash without
            // one, while " fix " is passed on with its spaces.
            if (!lorv_core::base::text::trim(message).empty()) carried = std::move(message);
            run_op(root, app, repo, gops::GitOp{gops::StashPush{std::move(carried), true}});
        });
    return m;
}

// Draws the staged count and the split commit button. It expects keep_message to have stored this
// frame's text.
AnyElement staged_row(ScmPanelState& s, const Shown& shown, bool amend) {
    const Look& l = shown.look;
    // The contains test keeps the index operator from adding an empty entry, which keep_message
    // would later take for a stored message and prefer to the one from the status.
    const auto message = s.saved_messages.contains(shown.repo) ? s.saved_messages[shown.repo] : std::string();
    // One plan gives the label, whether the button may run and the reason shown when it may not,
    // so the three cannot disagree. The tooltip is set only on a disabled button.
    const CommitPlan plan = commit_plan(*shown.status, amend, message);
    // At the row's own text size, so that "No staged changes" beside
    // "Commit All" fits the panel's default width (260 px) whole.
    auto commit = lorv::kit::Button("scm-commit").label(std::string(i18n::t(plan.label))).size(lorv::kit::ComponentSize::XSmall).colors({l.transparent, plan.may_run ? l.foreground : l.muted, l.transparent, l.transparent, l.transparent}).disabled(!plan.may_run).tooltip(plan.may_run ? lorv::ui::TooltipBuilder{} : lorv::kit::tooltip(std::string(i18n::t(plan.reason)))).on_click([root = shown.root](const ClickEvent&, Window&, App& a) { run_action(root, a, ScmAction::Commit); });
    auto chevron = lorv::kit::Button("scm-commit-menu-button").icon(lorv::kit::IconName::ChevronDown).access_name(std::string(i18n::t(msg::More))).size(lorv::kit::ComponentSize::Small).colors({l.transparent, l.foreground, l.transparent, l.transparent, l.transparent});
    auto menu = lorv::kit::DropdownMenu("scm-commit-menu").trigger(AnyElement(std::move(chevron))).menu([root = shown.root, repo = shown.repo, amend](lorv::kit::PopupMenu m, Window&, App&) {
        return commit_menu(std::move(m), root, repo, amend);
    });
    const Hsla hover = l.hover;
    auto split = div().flex().flex_row().items_center().flex_none().h(px(26)).rounded(px(6)).bg(l.mid).hover([hover](Style& st) { st.background = Fill(hover); }).child(AnyElement(std::move(commit))).child(div().w(px(1)).h_full().bg(l.row)).child(AnyElement(std::move(menu)));
    const std::string staged = i18n::t_plural(msg::ScmFilesStaged, staged_count(*shown.status));
    return AnyElement(div().id("scm-staged-row").flex().flex_row().items_center().flex_none().pt(px(6)).pr(px(12)).pb(px(8)).pl(px(12)).gap(px(8)).child(div().flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_w(px(0)).truncate().text_size(rems(0.75f)).text_color(l.muted).child(staged)).child(AnyElement(std::move(split))));
}

}  // namespace

// A known root is never asked again here; only the answer "none" ages, because a directory may
// become a repository later. The age is cut to whole seconds: 9.9 s counts as 9 and still answers
// NotRepository, while 10.0 s answers LookUp.
RootAnswer root_answer(const ScmPanelState& s, HostId host, const Path& dir, Instant now) {
    auto it = s.repo_roots.find({host.value, dir});
    if (it == s.repo_roots.end()) return RootAnswer::LookUp;
    if (it->second.root) return RootAnswer::Known;
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - it->second.checked);
    return age < kRootRecheck ? RootAnswer::NotRepository : RootAnswer::LookUp;
}

std::vector<RepoKey> scm_repo_choices(const ScmPanelState& s) {
    std::vector<RepoKey> out;
    for (const auto& [k, v] : s.repo_roots) {
        if (!v.root) continue;
        RepoKey key = repo_key(HostId{k.first}, *v.root);
        // Several directories can share a root: panes in /r/a and /r/b, both under the repository
        // /r, give one choice.
        if (std::find(out.begin(), out.end(), key) == out.end()) out.push_back(std::move(key));
    }
    // Entries come out of the map by host id first. The stable sort keeps that order between equal
    // roots, so the same path on two hosts does not change places from frame to frame.
    std::stable_sort(out.begin(), out.end(), [](const RepoKey& a, const RepoKey& b) { return a.root.compare(b.root) < 0; });
    return out;
}

void set_diff_link(App& app, DiffLink link) { app.set_global(Links{std::move(link)}); }

void open_diff(const WeakRoot& root, App& app, const RepoKey& repo, gd::DiffSource source, std::optional<std::string> file) {
    const auto* links = app.try_global<Links>();
    if (!links || !links->diff.open) return;
    // Called through a copy, so the call does not depend on the global staying as it is while the
    // application's state is being changed.
    auto open = links->diff.open;
    root.update(app, [&](RootView& r, RootCx&) {
        r.with_state(app, [&](LorvApp& s, Context<LorvApp>& scx) {
            open(s, repo.host, repo.root.string(), std::move(source), std::move(file), scx);
        });
    });
}

std::optional<DiffShown> diff_shown(RootView& root, App& app) {
    const auto* links = app.try_global<Links>();
    if (!links || !links->diff.shown) return std::nullopt;
    return links->diff.shown(root.app_state(app));
}

bool diff_shows(const std::optional<DiffShown>& shown, const RepoKey& repo, const gd::DiffSource& source,
                const std::string& file) {
    // The overlay's path goes through repo_path so that both sides are compared in the same form.
    // An overlay with no focused file matches no row, as an empty optional never equals a string.
    return shown && shown->host.value == repo.host.value && repo_path(shown->repo) == repo.root && shown->source == source &&
           shown->focus == file;
}

// Reads what resolve left in the window's state and looks nothing up itself, so it gives none for
// a window whose tab has not yet resolved a repository.
std::optional<RepoKey> shown_repository(App& app, lorv::ui::WindowId window) {
    const ScmPanelState& s = panel_state(app, window);
    if (s.selected_repo) return s.selected_repo;
    return s.pane_repo;
}

std::string scm_message(App& app, lorv::ui::WindowId window, const RepoKey& repo) {
    ScmPanelState& s = panel_state(app, window);
    // While the box belongs to this repository its live text is used, which may be newer than the
    // copy stored at the last frame.
    if (s.message_input && s.message_repo && *s.message_repo == repo) return s.message_input->read(app)->value();
    auto it = s.saved_messages.find(repo);
    return it == s.saved_messages.end() ? std::string() : it->second;
}

void run_op(const WeakRoot& root, App& app, const RepoKey& repo, gops::GitOp op, FollowUp then) {
    root.update(app, [&](RootView& r, RootCx&) {
        r.with_state(app, [&](LorvApp& s, Context<LorvApp>& scx) { scm_op_then(repo, std::move(op), std::move(then), s, scx); });
    });
}

// Passes the action to the hook in Services. The window is found by its id because some callers,
// such as the message box's key event, have none to hand over. Without a hook or an open window
// nothing happens.
void run_action(const WeakRoot& root, App& app, ScmAction action) {
    root.update(app, [&](RootView& r, RootCx& c) {
        auto& hook = lorv_app::window::view::Services::of(app).run_scm_action;
        if (!hook) return;
        Window* w = app.window(r.window_id());
        if (w) hook(r, *w, c, action);
    });
}

void copy_text(App& app, std::string text) {
    app.write_to_clipboard(ClipboardItem{{ClipboardEntry::of_text(std::move(text))}});
}

AnyElement render_panel_scm(RootView& root, Window& window, RootCx& cx) {
    App& app = cx.app();
    ScmPanelState& s = panel_state(app, root.window_id());
    // Subscribes once per window, though this function runs every frame. The observer is told of
    // changes to any repository's data, and asks for a redraw only when the snapshot of the
    // watched one has changed.
    if (!s.status_subscribed) {
        s.status_subscribed = true;
        s.status_subscription = app.observe_global<ScmData>([weak = cx.weak_entity(), id = root.window_id()](App& a) {
            ScmPanelState& ps = panel_state(a, id);
            if (!ps.watched) return;
            const void* now = status_of(a, ps.watched->repo.host, ps.watched->repo.root).get();
            if (now == ps.watched->snapshot) return;
            ps.watched->snapshot = now;
            weak.update(a, [](RootView&, RootCx& c) { c.notify(); });
        });
    }
    // Every mode but Shown returns from the switch, so the repository and host are present below
    // it.
    const Resolved r = resolve(s, root, window, cx);
    switch (r.mode) {
        case TabMode::NoWorkingDirectory:
            return empty_frame(s, std::string(i18n::t(msg::ScmNoWorkingDirectory)), std::string(i18n::t(msg::ScmNoWorkingDirectoryDetail)), app);
        case TabMode::NotRepository:
            return empty_frame(s, std::string(i18n::t(msg::ScmNotRepository)), std::string(i18n::t(msg::ScmNotRepositoryDetail)), app);
        case TabMode::RootLookup:
        case TabMode::NoSnapshot: return loading_frame(s, app);
        case TabMode::Shown: break;
    }
    const RepoKey repo = *r.repo;
    if (status_of(app, repo.host, repo.root)) {
        scm_refresh(app, r.host, repo.root);
    } else {
        // Without a snapshot a refresh is asked at most once per kRefreshKick for each repository:
        // one asked 1.9 s ago is left alone, one asked 2 s ago is repeated. Otherwise each frame
        // drawn while loading would ask again.
        auto kick = s.refresh_kicks.find(repo);
        if (kick == s.refresh_kicks.end() || app.now() - kick->second >= kRefreshKick) {
            s.refresh_kicks[repo] = app.now();
            scm_refresh(app, r.host, repo.root);
        }
    }
    // Held for the rest of the frame, so that all rows are drawn from the same snapshot even if a
    // newer one arrives.
    auto status = status_of(app, repo.host, repo.root);
    // Set before the early returns below: with no snapshot yet a null is noted, and the first one
    // to arrive differs from it and brings the redraw that ends "loading".
    s.watched = ScmPanelState::Watched{repo, status.get()};
    if (!status) {
        if (unanswered(app, repo.host, repo.root)) return unanswered_frame(s, r.host, repo.root, app);
        // A repository git refuses to read (one another user owns, a broken
        // one) says so in git's own words instead of loading for good.
        if (auto why = failure_of(app, repo.host, repo.root))
            return empty_frame(s, std::string(i18n::t(msg::ScmStatusUnreadable)),
                               i18n::t_fmt(msg::ScmStatusUnreadableDetail, {{"error", *why}}), app);
        return loading_frame(s, app);
    }
    keep_branches_fresh(s, repo, cx);
    const Shown shown{repo, status, look_of(app), cx.weak_entity(), diff_shown(root, app)};
    // Must come before message_box and staged_row, which use the input and the stored text it
    // prepares.
    keep_message(s, shown, root, cx);
    bool amend = false;
    root.with_state(app, [&](LorvApp& st, Context<LorvApp>&) { amend = window_state(st, app).amend; });

    std::vector<AnyElement> pinned;
    pinned.push_back(branch_row(s, shown, root, window, cx));
    if (auto prompt = branch_prompt_row(s)) pinned.push_back(std::move(*prompt));
    pinned.push_back(message_box(s, window, shown.look));
    pinned.push_back(staged_row(s, shown, amend));

    std::optional<AnyElement> body;
    // An open commit detail comes first, but its renderer may return none; then the changed files
    // show, and with no entries the clean message does. The History section is added below
    // whichever was chosen.
    if (s.detail) body = render_commit_detail(s, shown, root, cx);
    if (!body && !status->entries.empty()) body = scm_groups(s, shown, window, app);
    if (!body)
        body = empty_state(std::string(i18n::t(msg::ScmClean)), std::string(i18n::t(msg::ScmCleanDetail)), shown.look);
    auto footer = render_graph_section(s, shown, root, window, cx);
    return frame(std::move(pinned), std::move(*body), std::move(footer), s);
}

}  // namespace lorv_app::scm::tab
