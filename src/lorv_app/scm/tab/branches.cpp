// The branch row: the branch button with its menu (local branches, Create
// Branch…, Fetch, Pull, Push, and the repositories to switch to), the
// notes between it and the sync button, the sync button itself, the two
// one-line branch prompts, and the branch lists loaded once per change of
// a repository.

#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/scm/msg_ids.hpp"
#include "lorv_app/scm/scm_runtime.hpp"
#include "lorv_app/scm/tab/panel.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/git/git.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/tooltip.hpp"

namespace lorv_app::scm::tab {

using namespace lorv::ui;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
using lorv_app::window::view::ScmAction;

namespace {

// Twelve branches still show at full height; from the thirteenth on, `branch_menu` caps the menu's
// height.
constexpr std::size_t kMenuScrollsAbove = 12;

// Empty for a detached head, so `branch_menu` checks no entry. An unborn branch gives its name
// although it has no commit yet.
std::string current_branch(const gst::HeadState& h) {
    if (const auto* b = std::get_if<gst::HeadBranch>(&h.value)) return b->name;
    if (const auto* u = std::get_if<gst::HeadUnborn>(&h.value)) return u->name;
    return {};
}
// False for an unborn branch as well as for a detached head. Push, the sync button and the publish
// note all depend on this one test.
bool on_branch_with_commits(const gst::HeadState& h) { return std::holds_alternative<gst::HeadBranch>(h.value); }

// A detached head shows the first 7 characters of its commit id, so `4be19c07d2` reads `4be19c0`;
// a shorter id is shown whole.
std::string branch_label(const gst::HeadState& h) {
    if (const auto* d = std::get_if<gst::HeadDetached>(&h.value)) return d->oid.substr(0, 7);
    return h.label();
}

// Both kinds of rebase share one text. No operation, or a value outside the cases, gives nothing,
// and the row then shows no chip.
std::optional<lorv_app::i18n::L10nKey> operation_text(std::optional<gst::RepoOperation> op) {
    if (!op) return std::nullopt;
    switch (*op) {
        case gst::RepoOperation::Merge: return msg::ScmOpMerging;
        case gst::RepoOperation::Rebase:
        case gst::RepoOperation::InteractiveRebase: return msg::ScmOpRebasing;
        case gst::RepoOperation::CherryPick: return msg::ScmOpCherryPicking;
        case gst::RepoOperation::Revert: return msg::ScmOpReverting;
        case gst::RepoOperation::Bisect: return msg::ScmOpBisecting;
        case gst::RepoOperation::ApplyMailbox: return msg::ScmOpApplying;
    }
    return std::nullopt;
}

AnyElement branch_note(std::string text, const Look& l) {
    return AnyElement(div().flex_none().text_size(rems(0.6875f)).font_family(l.mono).text_color(l.muted).truncate().child(std::move(text)));
}

AnyElement warn_chip(std::string text, const Look& l) { return chip(std::move(text), l.warning.opacity(0.16f), l.warning, l); }

// `filename()` is empty for a path such as `/` or one ending in a slash; the full path is used
// then, so a menu entry is never blank.
std::string last_component(const Path& root) {
    const auto name = root.filename();
    return name.empty() ? root.string() : name.string();
}

// The handlers outlive this call, so they capture copies of the names and keys and a weak handle
// to the root view instead of references.
lorv::kit::PopupMenu branch_menu(lorv::kit::PopupMenu m, std::vector<std::string> branches, std::string current,
                                 RepoKey repo, std::vector<RepoKey> choices, bool push_unavailable, WeakRoot root) {
    m.min_width(200);
    if (branches.size() > kMenuScrollsAbove) m.max_height(300);
    for (const auto& name : branches) {
        // The current branch is checked and disabled together, so it cannot be picked for a
        // checkout of itself.
        const bool is_current = name == current;
        m.item(lorv::kit::MenuItem(name).set_checked(is_current).set_disabled(is_current).on_select([root, repo, name](Window&, App& a) {
            run_op(root, a, repo, gops::GitOp{gops::CheckoutBranch{name}});
        }));
    }
    m.separator();
    m.entry(std::string(i18n::t(msg::ScmCreateBranchPlaceholder)), [root](Window& w, App& a) {
        root.update(a, [&](RootView& r, RootCx& c) { scm_begin_create_branch(r, w, c); });
    });
    m.entry(std::string(i18n::t(msg::ScmFetchItem)), [root](Window&, App& a) { run_action(root, a, ScmAction::Fetch); });
    m.entry(std::string(i18n::t(msg::ScmPullItem)), [root](Window&, App& a) { run_action(root, a, ScmAction::Pull); });
    m.item(lorv::kit::MenuItem(std::string(i18n::t(msg::ScmPushItem))).set_disabled(push_unavailable).on_select([root](Window&, App& a) {
        run_action(root, a, ScmAction::Push);
    }));
    // The switching section appears only from two repositories on; with one there is nothing to
    // choose.
    if (choices.size() > 1) {
        m.separator().heading(std::string(i18n::t(msg::ScmSwitchRepository)));
        for (const auto& choice : choices) {
            m.item(lorv::kit::MenuItem(last_component(choice.root)).set_checked(choice == repo).on_select([root, choice](Window&, App& a) {
                root.update(a, [&](RootView& r, RootCx& c) {
                    ScmPanelState& s = panel_state(a, r.window_id());
                    s.selected_repo = choice;
                    // The active tab is stored with the choice, so the two must be set together:
                    // the selection is tied to the tab it was made in.
                    s.selected_repo_tab = r.app_state(a).active;
                    c.notify();
                });
            }));
        }
    }
    return m;
}

// The button is disabled while a network operation runs and whenever the head is not a branch with
// commits. The tooltip is chosen separately, so a disabled button can still say why.
AnyElement sync_button(const Shown& shown, App& app) {
    const auto& head = shown.status->head;
    // Read once per draw and used for both the icon and the disabled state, so the two cannot
    // disagree within a frame.
    const bool busy = data(app).network_counter(shown.repo)->load() > 0;
    lorv_app::i18n::L10nKey tip = msg::ScmSyncChanges;
    // Order matters: a detached or unborn head is reported before a missing upstream, since
    // publishing is not possible in either state. A branch with commits but no upstream gets the
    // publish text.
    if (std::holds_alternative<gst::HeadDetached>(head.value))
        tip = msg::ScmPushDetached;
    else if (head.is_unborn())
        tip = msg::ScmPushNoCommits;
    else if (!shown.status->upstream)
        tip = msg::ScmPublishBranch;
    return AnyElement(lorv::kit::Button("scm-sync").icon(busy ? "icons/loader-circle.svg" : "icons/git-sync.svg").ghost().width(24).height(24).custom_size(14).tooltip(std::string(i18n::t(tip))).disabled(busy || !on_branch_with_commits(head)).on_click([root = shown.root](const ClickEvent&, Window&, App& a) { run_action(root, a, ScmAction::Sync); }));
}

// Shared by both prompts: `create` picks the slot the answer is read from and the operation it
// starts. The caller must store the returned input in that same slot, or Enter and Escape find it
// empty and do nothing.
lorv::ui::Entity<lorv::kit::TextInput> open_prompt(ScmPanelState& s, lorv_app::i18n::L10nKey placeholder, bool create,
                                                   RootView& root, Window& window, RootCx& cx) {
    App& app = cx.app();
    lorv::kit::TextInputOptions o;
    o.placeholder = std::string(i18n::t(placeholder));
    o.size = lorv::kit::ComponentSize::Small;
    auto input = app.new_entity<lorv::kit::TextInput>([&](auto& c) { return lorv::kit::TextInput(c, o); });
    // Both prompts use this one subscription field, so opening a prompt replaces the other's
    // subscription. This fits the callers, which clear the other slot first.
    s.prompt_subscription = app.subscribe<lorv::kit::TextInputEvent, lorv::kit::TextInput>(
        input, [weak = cx.weak_entity(), create, id = root.window_id()](const auto&, const lorv::kit::TextInputEvent& e, App& a) {
            using K = lorv::kit::TextInputEvent::Kind;
            if (e.kind != K::PressEnter && e.kind != K::Escape) return;
            ScmPanelState& ps = panel_state(a, id);
            // The slot is looked up when the event arrives. An empty one means the prompt was
            // already answered or replaced, and the event is ignored.
            auto& slot = create ? ps.new_branch_input : ps.checkout_input;
            if (!slot) return;
            // The trimmed text is copied into a string before the slot is reset, as the input it
            // comes from may go with the reset.
            const std::string text(lorv_core::base::text::trim(slot->read(a)->value()));
            slot.reset();
            // The keyboard goes back to the pane the prompt was opened over.
            weak.update(a, [&](RootView& r, RootCx& c) {
                r.with_state(a, [](LorvApp& st, Context<LorvApp>& scx) { st.focus_active(scx); });
                c.notify();
            });
            // The repository is the one shown when Enter is pressed, not the one shown when the
            // prompt was opened.
            const auto repo = shown_repository(a, id);
            // By now the prompt is closed and the focus returned, so Escape, a blank name such as
            // two spaces, or no shown repository simply ends it without running git.
            if (e.kind == K::Escape || text.empty() || !repo) return;
            gops::GitOp op = create ? gops::GitOp{gops::CreateBranch{text, std::nullopt, true}}
                                    : gops::GitOp{gops::CheckoutBranch{text}};
            run_op(weak, a, *repo, std::move(op));
        });
    input.read(app)->focus(window);
    cx.notify();
    return input;
}

AnyElement prompt_row(const char* id, const lorv::ui::Entity<lorv::kit::TextInput>& input) {
    return AnyElement(div().id(id).flex().flex_row().items_center().h(px(30)).p_x(px(12)).flex_shrink(0).child(div().flex_grow(1).min_w(px(0)).child(AnyView(input))));
}

}  // namespace

// Cheap when nothing changed: it returns if the stored list carries the current generation or a
// load is running. Otherwise it starts one load in the background and redraws when that lands.
void keep_branches_fresh(ScmPanelState& s, const RepoKey& repo, RootCx& cx) {
    App& app = cx.app();
    // The generation is taken before git runs and stored with the result. If the repository
    // changes from 7 to 8 during the load, the list is kept as 7 and the next call loads again.
    const std::uint64_t generation = data(app).generation(repo);
    if (auto it = s.branch_lists.find(repo); it != s.branch_lists.end() && it->second.generation == generation) return;
    if (s.branch_loads.contains(repo)) return;
    auto host = host_of(app, repo.host);
    if (!host) return;
    // Marks the load before it starts, so repeated calls do not run git twice for one repository;
    // the landing clears the mark, on failure too.
    s.branch_loads.insert(repo);
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(app),
        [host, root = repo.root.string(), reads = tab_reads(s)] {
            const lorv_core::host::ReadScope within(reads);
            return lorv_core::git::git(*host, root, {"for-each-ref", "--format=%(refname:short)", "refs/heads"});
        },
        [weak = cx.weak_entity(), token = app.token(), repo, generation](lorv_core::base::Result<std::optional<std::string>> got) {
            auto alive = token.lock();
            if (!alive || !*alive) return;
            App& a = **alive;
            weak.update(a, [&](RootView& r, RootCx& c) {
                ScmPanelState& ps = panel_state(a, r.window_id());
                ps.branch_loads.erase(repo);
                std::vector<std::string> names;
                // A failed read stores an empty list under this generation, so it is not tried
                // again until the repository changes.
                if (got && *got) names = branch_list(**got);
                ps.branch_lists[repo] = BranchList{generation, std::move(names)};
                c.notify();
            });
        });
}

// Draws from what is already stored and runs no git itself. The menu gets the row's width first,
// then come the notes, if there are any, and the sync button.
AnyElement branch_row(ScmPanelState& s, const Shown& shown, RootView& root, Window&, RootCx& cx) {
    App& app = cx.app();
    const Look& l = shown.look;
    const auto& st = *shown.status;
    // A zero basis and minimum width let the label shrink below its text, so a long branch name is
    // truncated and does not push the notes and the sync button out.
    auto label = div().flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_w(px(0)).truncate().text_size(rems(0.8125f)).text_color(l.foreground).child(branch_label(st.head));
    auto button = div().id("scm-branch-button").flex().flex_row().items_center().min_w(px(0)).w_full().h(px(22)).p_x(px(4)).rounded(px(4)).cursor_pointer().hover([h = l.hover](Style& x) { x.background = Fill(h); }).child(AnyElement(std::move(label)));
    std::vector<std::string> branches;
    // Before the first load lands the list is empty; the menu still opens, with its actions but no
    // branches.
    if (auto it = s.branch_lists.find(shown.repo); it != s.branch_lists.end()) branches = it->second.names;
    auto choices = scm_repo_choices(s);
    auto menu = lorv::kit::DropdownMenu("scm-branch").anchor(Corner::TopLeft).trigger(AnyElement(std::move(button))).menu([branches, current = current_branch(st.head), repo = shown.repo, choices, push_unavailable = !on_branch_with_commits(st.head), root = shown.root](lorv::kit::PopupMenu m, Window&, App&) {
        return branch_menu(std::move(m), branches, current, repo, choices, push_unavailable, root);
    });

    auto notes = div().flex().flex_row().items_center().gap(px(6)).min_w(px(0)).overflow_hidden();
    bool any_note = false;
    // Remembers that something was added, so an empty notes box does not take up an extra gap in
    // the row.
    auto note = [&](AnyElement e) {
        notes.child(std::move(e));
        any_note = true;
    };
    // The count leaves out the shown repository, which is right only if it is among the choices: 3
    // choices with the shown one among them give 2 others.
    const bool known = std::find(choices.begin(), choices.end(), shown.repo) != choices.end();
    if (choices.size() >= 2 && known)
        note(AnyElement(div().id("scm-other-repos").flex_none().tooltip(lorv::kit::tooltip(std::string(i18n::t(msg::ScmOtherRepositoriesTip)))).child(branch_note(i18n::t_plural(msg::ScmOtherRepositories, choices.size() - 1), l))));
    if (std::holds_alternative<gst::HeadDetached>(st.head.value)) note(warn_chip(std::string(i18n::t(msg::ScmDetached)), l));
    if (auto op = operation_text(st.operation)) note(warn_chip(std::string(i18n::t(*op)), l));
    bool amend = false;
    root.with_state(app, [&](LorvApp& ls, Context<LorvApp>&) { amend = window_state(ls, app).amend; });
    if (amend) note(warn_chip(std::string(i18n::t(msg::ScmAmendChip)), l));
    if (st.upstream) {
        // A branch level with its upstream gets no note. If either count is non-zero both are
        // shown, so 2 ahead and 0 behind reads "↑2 ↓0".
        if (st.ahead_behind && (st.ahead_behind->first || st.ahead_behind->second))
            note(branch_note("\u2191" + std::to_string(st.ahead_behind->first) + " \u2193" + std::to_string(st.ahead_behind->second), l));
    } else if (on_branch_with_commits(st.head)) {
        // Reached only without an upstream, and an unborn or detached head is left out because it
        // has no branch to publish yet.
        note(branch_note(std::string(i18n::t(msg::ScmPublishBranch)), l));
    }
    auto row = div().id("scm-branch-row").flex().flex_row().items_center().flex_none().h(px(28)).pl(px(12)).pr(px(6.5f)).gap(px(6)).child(div().w(rems(1)).h(rems(1)).flex_none().text_color(l.muted).child(svg().path("icons/git-branch.svg").size_full())).child(div().flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_w(px(0)).child(AnyElement(std::move(menu))));
    if (any_note) row.child(AnyElement(std::move(notes)));
    row.child(sync_button(shown, app));
    return AnyElement(std::move(row));
}

std::optional<AnyElement> branch_prompt_row(ScmPanelState& s) {
    // At most one slot is filled, because each function that opens a prompt first clears the other
    // slot.
    if (s.new_branch_input) return prompt_row("scm-new-branch", *s.new_branch_input);
    if (s.checkout_input) return prompt_row("scm-checkout-branch", *s.checkout_input);
    return std::nullopt;
}

void scm_begin_create_branch(RootView& root, Window& window, RootCx& cx) {
    ScmPanelState& s = panel_state(cx.app(), root.window_id());
    // Clears the checkout prompt first, so the row does not hold both. A create prompt that is
    // already open is replaced by an empty one.
    s.checkout_input.reset();
    s.new_branch_input = open_prompt(s, msg::ScmCreateBranchPlaceholder, true, root, window, cx);
}

void scm_begin_checkout(RootView& root, Window& window, RootCx& cx) {
    ScmPanelState& s = panel_state(cx.app(), root.window_id());
    s.new_branch_input.reset();
    s.checkout_input = open_prompt(s, msg::ScmCheckoutPlaceholder, false, root, window, cx);
}

}  // namespace lorv_app::scm::tab
