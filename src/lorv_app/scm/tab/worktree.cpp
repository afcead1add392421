/*
 * Holds at most one New Worktree card per window in an app-wide global and takes it from opening,
 * through drawing, to the finished worktree. Opening finds the repository and its host and builds
 * three inputs, whose events come back as submit, close or redraw. Submitting turns the typed text
 * into a request and runs the git work detached, on copies of what it needs. Its callback looks
 * the card up again by window id, then either frees it for another try or drops it and opens a
 * terminal tab at the new path.
 */
#include "lorv_app/scm/tab/worktree.hpp"

#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/scm/actions.hpp"
#include "lorv_app/scm/msg_ids.hpp"
#include "lorv_app/scm/scm_runtime.hpp"
#include "lorv_app/theme/derived.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::scm::tab {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
namespace wt = lorv_core::git::worktree;

namespace {

// An empty optional means the window has no card. A std::map keeps a reference to one window's
// slot valid while slots for other windows are added.
struct Prompts {
    std::map<WindowId, std::optional<WorktreePrompt>> by_window;
};

using lorv_core::base::text::trim;

// A null window drops the text without a word: the callback of a creation may run after its window
// has closed.
void notify(Window* w, App& app, std::string text) {
    if (w) lorv::kit::push_notification(*w, app, std::move(text));
}
// A failure carries the error mark, not the info one.
void notify_failure(Window* w, App& app, std::string text) {
    if (w) lorv::kit::push_notification(*w, app, lorv::kit::Notification::error(std::move(text)));
}

Entity<lorv::kit::TextInput> field(App& app, std::string text = {}, std::string placeholder = {}) {
    lorv::kit::TextInputOptions o;
    o.size = lorv::kit::ComponentSize::Small;
    o.placeholder = std::move(placeholder);
    auto input = app.new_entity<lorv::kit::TextInput>([&](auto& c) { return lorv::kit::TextInput(c, o); });
    // The starting text goes in once the entity exists, because set_value takes the input's own
    // context.
    if (!text.empty()) input.update(app, [&](lorv::kit::TextInput& in, auto& c) { in.set_value(std::move(text), c); });
    return input;
}

AnyElement labelled(std::string label, Hsla colour, const Entity<lorv::kit::TextInput>& input) {
    return AnyElement(div().flex().flex_col().gap(rems(0.25f)).child(div().text_size(rems(0.75f)).text_color(colour).child(std::move(label))).child(AnyView(input)));
}

}  // namespace

// Works on trimmed copies, so a field of spaces counts as empty. Name " fix ", no branch and no
// start give {"fix", "fix", "HEAD"}; a start point alone gives nullopt, as there is nothing to
// name the worktree by.
std::optional<wt::WorktreeRequest> worktree_request(std::string_view name, std::string_view branch, std::string_view start) {
    std::string a(trim(name)), b(trim(branch)), c(trim(start));
    if (a.empty() && b.empty()) return std::nullopt;
    // At least one of the two is filled here, so after this line `a` is not empty and the next
    // line cannot copy an empty name into `b`.
    if (a.empty()) a = b;
    if (b.empty()) b = a;
    return wt::WorktreeRequest{std::move(a), std::move(b), c.empty() ? std::string("HEAD") : std::move(c)};
}

// Picks the name before the branch, the same order as worktree_request, so the preview agrees with
// what a submit would ask for. With base "/r" and only the branch "fix" typed it gives "/r/fix";
// with neither, an ellipsis stands in. The result is only drawn: the tab opens at the path
// wt::create returns.
Path preview_path(const Path& base, std::string_view name, std::string_view branch) {
    std::string shown(trim(name));
    if (shown.empty()) shown = std::string(trim(branch));
    if (shown.empty()) shown = "\u2026";
    return base / shown;
}

// Asking about a window makes an empty slot for it, so callers test the optional. The reference
// points into the global itself: assigning through it opens the card and resetting it closes the
// card.
std::optional<WorktreePrompt>& worktree_prompt(App& app, WindowId window) {
    if (!app.has_global<Prompts>()) app.set_global(Prompts{});
    return app.try_global<Prompts>()->by_window[window];
}

void open_worktree_prompt(RootView& root, Window& window, RootCx& cx) {
    App& app = cx.app();
    auto& prompt = worktree_prompt(app, root.window_id());
    // A second open must not replace the card, or the typed text and the `submitting` mark of a
    // running creation would be lost.
    if (prompt) return;
    std::optional<RepoKey> repo = shown_repository(app, root.window_id());
    // With no repository shown for the window, the active one of its state is taken. If there is
    // none either, or its host is not found, no card opens.
    if (!repo) root.with_state(app, [&](LorvApp& s, Context<LorvApp>&) { repo = active_repository(s, app); });
    if (!repo) return;
    auto host = host_of(app, repo->host);
    if (!host) return;
    // Worktrees go beside the main working tree, as the git layer makes them.
    Path home = repo->root;
    // The status may be absent. The preview then starts from the repository root and the start
    // field has no hint.
    const auto status = status_of(app, repo->host, repo->root);
    if (status && !status->home.empty()) home = status->home;
    // Left empty, the start point is HEAD: the field says what that is
    // (the branch, or the commit a detached HEAD stands at).
    const std::string head = status ? status->head.label() : std::string();
    WorktreePrompt p{host, repo->root, home / ".lorv" / "worktrees", field(app), field(app), field(app, {}, head), {}, false};
    // The handlers hold the root weakly, so the card's subscriptions do not keep the root view
    // alive.
    auto weak = cx.weak_entity();
    for (const auto* input : {&p.name, &p.branch, &p.start}) {
        // The subscriptions are stored in the prompt itself and are destroyed with it when the
        // card is reset.
        p.subscriptions.push_back(app.subscribe<lorv::kit::TextInputEvent, lorv::kit::TextInput>(
            *input, [weak](const auto&, const lorv::kit::TextInputEvent& e, App& a) {
                using K = lorv::kit::TextInputEvent::Kind;
                weak.update(a, [&](RootView& r, RootCx& c) {
                    // Enter submits from whichever of the three fields has the focus.
                    if (e.kind == K::PressEnter) return submit_worktree_prompt(r, c);
                    if (e.kind == K::Escape) {
                        if (Window* w = a.window(r.window_id())) close_worktree_prompt(r, *w, c);
                        return;
                    }
                    // Other input events redraw the root, which is how the path preview follows
                    // the typing.
                    c.notify();
                });
            }));
    }
    // Must come before the move below, which leaves `p` without its inputs.
    p.name.read(app)->focus(window);
    prompt = std::move(p);
    cx.notify();
}

// Does nothing without an open card, so a repeated close does not move the focus again. A creation
// already under way is not stopped: its worker holds its own copies, and its callback still opens
// the tab.
void close_worktree_prompt(RootView& root, Window&, RootCx& cx) {
    auto& prompt = worktree_prompt(cx.app(), root.window_id());
    if (!prompt) return;
    prompt.reset();
    root.with_state(cx.app(), [](LorvApp& s, Context<LorvApp>& scx) { s.focus_active(scx); });
    cx.notify();
}

void submit_worktree_prompt(RootView& root, RootCx& cx) {
    App& app = cx.app();
    auto& prompt = worktree_prompt(app, root.window_id());
    // Enter reaches this without passing the disabled button, so the guard against a second
    // creation has to stand here.
    if (!prompt || prompt->submitting) return;
    auto request = worktree_request(prompt->name.read(app)->value(), prompt->branch.read(app)->value(),
                                    prompt->start.read(app)->value());
    if (!request) return notify(app.window(root.window_id()), app, std::string(i18n::t(msg::WorktreeNeedsName)));
    prompt->submitting = true;
    cx.notify();
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(app),
        [host = prompt->host, dir = prompt->repository.string(), req = *request] { return wt::create(*host, dir, req); },
        [weak = cx.weak_entity(), token = app.token(), id = root.window_id()](
            lorv_core::base::Result<std::expected<wt::NewWorktree, std::string>> got) {
            // The application may have ended while git was working; the result is then dropped.
            auto alive = token.lock();
            if (!alive || !*alive) return;
            App& a = **alive;
            weak.update(a, [&](RootView& r, RootCx& c) {
                // Looked up afresh by id, and possibly empty, because the card can be closed
                // before the answer arrives.
                auto& open = worktree_prompt(a, id);
                // Two layers of failure are folded into one: the outer result says whether the job
                // ran, the inner one whether the worktree was made.
                std::expected<wt::NewWorktree, std::string> made =
                    got ? std::move(*got) : std::unexpected(got.error().to_string());
                if (!made) {
                    // The card stays open with its text, ready for another try.
                    if (open) open->submitting = false;
                    notify_failure(a.window(id), a, i18n::t_fmt(msg::WorktreeFailed, {{"error", made.error()}}));
                    return c.notify();
                }
                open.reset();
                r.with_state(a, [&](LorvApp& s, Context<LorvApp>& scx) {
                    // Success is judged by the tab count: if it is 2 before and still 2 after, no
                    // tab was opened. The worktree exists by then, so the message names its path.
                    const std::size_t before = s.tabs.size();
                    s.new_tab_with_cwd(made->path, std::nullopt, scx);
                    if (s.tabs.size() == before) {
                        lorv_core::base::log::error("lorv_app::scm::tab", "worktree tab spawn failed: {}", made->path);
                        notify_failure(a.window(id), a, i18n::t_fmt(msg::CouldNotOpenTerminal, {{"error", made->path}}));
                        return;
                    }
                    s.focus_active(scx);
                    s.save_session(scx);
                });
                c.notify();
            });
        });
}

std::optional<AnyElement> render_worktree_prompt_overlay(RootView& root, Window& window, RootCx& cx) {
    App& app = cx.app();
    auto& prompt = worktree_prompt(app, root.window_id());
    if (!prompt) return std::nullopt;
    const auto& t = lorv::kit::Theme::of(app);
    const Hsla muted = t.color(Slot::MutedForeground);
    const Path preview = preview_path(prompt->preview_base, prompt->name.read(app)->value(), prompt->branch.read(app)->value());
    auto weak = cx.weak_entity();
    // Shows the running state and blocks further clicks until the callback clears `submitting` or
    // drops the card.
    auto create = lorv::kit::Button("worktree-create").primary().size(lorv::kit::ComponentSize::Small).label(std::string(i18n::t(prompt->submitting ? msg::WorktreeCreating : msg::WorktreeCreate))).disabled(prompt->submitting).on_click([weak](const ClickEvent&, Window&, App& a) {
        weak.update(a, [](RootView& r, RootCx& c) { submit_worktree_prompt(r, c); });
    });
    auto cancel = lorv::kit::Button("worktree-cancel").ghost().size(lorv::kit::ComponentSize::Small).label(std::string(i18n::t(msg::Cancel))).on_click([weak](const ClickEvent&, Window& w, App& a) {
        weak.update(a, [&](RootView& r, RootCx& c) { close_worktree_prompt(r, w, c); });
    });
    auto card = div().id("worktree-card").flex().flex_col().w(px(420)).gap(rems(0.75f)).p(rems(1)).bg(t.color(Slot::PopoverBackground)).border(1).border_color(t.color(Slot::Border)).rounded(rems(0.5f)).shadow(t.shadow_lg()).text_color(t.color(Slot::Foreground)).child(div().text_size(rems(0.875f)).font_weight(600).child(std::string(i18n::t(msg::WorktreeTitle)))).child(labelled(std::string(i18n::t(msg::WorktreeName)), muted, prompt->name)).child(div().text_size(rems(0.75f)).font_family("monospace").text_color(muted).truncate().child(preview.string())).child(labelled(std::string(i18n::t(msg::WorktreeBranch)), muted, prompt->branch)).child(labelled(std::string(i18n::t(msg::WorktreeStart)), muted, prompt->start)).child(div().flex().flex_row().items_center().justify_end().gap(rems(0.5f)).child(AnyElement(std::move(cancel))).child(AnyElement(std::move(create))));
    // Without this, a press inside the card would go on to the backdrop, whose handler closes it.
    card.on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& a) { a.stop_propagation(); });
    auto backdrop = div().id("worktree-backdrop").occlude().position_absolute().top(px(0)).left(px(0)).right(px(0)).bottom(px(0)).bg(lorv_app::theme::scrim_fill(app)).flex().flex_col().items_center().justify_start().pt(px(120)).child(AnyElement(std::move(card)));
    backdrop.on_mouse_down(MouseButton::Left, [weak](const MouseDownEvent&, Window& w, App& a) {
        weak.update(a, [&](RootView& r, RootCx& c) { close_worktree_prompt(r, w, c); });
    });
    // Covers Escape when the key press reaches the backdrop; the inputs report their own Escape
    // through the subscriptions.
    backdrop.on_key_down([weak](const KeyDownEvent& e, Window& w, App& a) {
        if (e.keystroke.key != "escape") return;
        weak.update(a, [&](RootView& r, RootCx& c) { close_worktree_prompt(r, w, c); });
    });
    (void)window;
    return AnyElement(std::move(backdrop));
}

}  // namespace lorv_app::scm::tab
