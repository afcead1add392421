// The diff overlay assembled: its header over either a one-line status or
// the virtual list of rows, and the overlay's keys.

#include <tuple>

#include "lorv_app/diff/overlay_view.hpp"
#include "lorv_app/diff/view_parts.hpp"
#include "lorv_app/diff/msg_ids.hpp"
#include "lorv_app/diff/row_speech.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_kit/scrollbar.hpp"
#include "lorv_kit/virtual_list.hpp"

namespace lorv_app::diff {

namespace {
using namespace lorv::ui;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
}  // namespace

// Works inside one update of the window state and leaves `out` empty when the entity is gone or
// has no overlay, which ends in the empty box. Otherwise it settles on either a message or the row
// list, then puts the header above it.
AnyElement render_diff_overlay(const WeakEntity<LorvApp>& state, const WeakEntity<lorv_app::window::view::RootView>& root,
                               lorv_app::window::view::DocumentPlace place, Window& window, App& app) {
    const bool docked = place.docked;
    // Read once, so the selection check, the rows and the header agree on the view within one
    // render.
    const bool unified = unified_view(app);
    std::optional<AnyElement> out;
    state.update(app, [&](LorvApp& s, Context<LorvApp>& cx) {
        // Runs on each render, so focusing an untracked file needs no separate trigger for its
        // preview.
        fetch_untracked_preview(s, cx);
        DiffOverlayState* d = overlay_of(s);
        if (!d) return;
        // A selection never outlives a switch of view.
        if (d->selection && d->selection->unified != unified) d->clear_selection();
        const Look l = look_of(app);
        // What the overlay says in place of rows, drawn and read alike.
        std::optional<std::string> message;
        // Null until the probe is ready. The Loading and Failed branches come first because the
        // ones after them read through this pointer.
        const SharedSnapshot snap = d->probe.ready() ? d->probe.snapshot : nullptr;
        if (d->probe.kind == ProbeKind::Loading) {
            message = std::string(i18n::t(msg::DiffReading));
        } else if (d->probe.kind == ProbeKind::Failed) {
            message = d->probe.failure.not_repository
                          ? std::string(i18n::t(msg::DiffNotRepository))
                          : i18n::fill_once(i18n::t(msg::DiffCouldNotRead), {{"error", d->probe.failure.error}});
        } else if (d->focus_file && !focus_index_of(*snap, d->focus_file) &&
                   std::find(snap->untracked.begin(), snap->untracked.end(), *d->focus_file) != snap->untracked.end() &&
                   !(d->preview && d->preview->first == *d->focus_file && d->preview->second)) {
            // An entry for this path with no file means the read ended without a diff; no entry
            // means it is still under way. The first gives the too-large or unreadable message,
            // the second the reading one.
            const bool read = d->preview && d->preview->first == *d->focus_file;
            // `preview_too_large` carries no path of its own, so it is used only together with a
            // preview entry for the focused file.
            if (read && d->preview_too_large)
                message = i18n::fill_once(i18n::t(msg::DiffUntrackedTooLarge),
                                          {{"path", *d->focus_file}, {"size", i18n::human_bytes(*d->preview_too_large)}});
            else
                message = std::string(i18n::t(read ? msg::DiffUnreadable : msg::DiffReading));
        } else if (snap->failed && snap->files.empty()) {
            // A failed snapshot that still holds files does not stop here: its rows are shown.
            message = failure_text(*snap);
        } else if (snap->files.empty() && snap->untracked.empty() && !d->focus_file) {
            // With a focused file this message is not used, even if the snapshot is empty; the row
            // list is built instead.
            message = std::string(i18n::t(msg::DiffClean));
        }
        std::optional<AnyElement> body;
        if (message) body = message_body(*message, l);
        const bool rows_shown = !message;
        if (!body) {
            // Has to run before the context is filled, since it replaces `rows` and
            // `number_digits`, which are copied below.
            refresh_rows(*d, unified);
            // The row callback works from this shared context and not from the overlay state. It
            // holds the rows and the snapshot, so they stay alive and matched for as long as the
            // list element exists.
            auto ctx = std::make_shared<RowContext>();
            ctx->rows = d->rows;
            ctx->snapshot = snap;
            ctx->look = l;
            ctx->line_chars = shown_chars(window, app, l.line_font);
            std::tie(ctx->unified_number, ctx->split_number) = number_widths(d->number_digits, l.line_font, window, app);
            ctx->wrap = d->wrap;
            ctx->selection = d->selection;
            ctx->dragging = d->dragging;
            ctx->unified = unified;
            ctx->state = cx.weak_entity();
            Ctx shared = ctx;
            auto list = lorv::kit::VirtualList(d->list, [shared](std::size_t i, Window&, App&) -> AnyElement {
                            // An index beyond this context's rows gives an empty box instead of a
                            // read past the vector's end.
                            if (i >= shared->rows->size()) return AnyElement(div());
                            return row_element((*shared->rows)[i], i, shared);
                        }).overdraw(kListOverdraw)
                            .size_full()
                            .pt(rems(1))
                            .pb(rems(1));
            body = AnyElement(div().flex_1().min_h(px(0)).w_full().position_relative().child(lorv::kit::with_inset_vertical_scrollbar(
                "diff-overlay-scrollbar", AnyElement(std::move(list)), lorv::kit::scrollbar_handle(d->list))));
        }
        auto root_el = div().flex().flex_col().text_color(l.foreground).track_focus(d->focus).id("diff-overlay");
        // The whole list is the text a reader moves through line by line,
        // not just the rows scrolled into view.
        if (window.accessibility_active()) {
            Accessible doc = Accessible(AccessRole::Document, std::string(i18n::t(msg::DiffAccessName)))
                                 .state(access_state::ReadOnly | access_state::Multiline | access_state::Focusable);
            // Uses the rows as `refresh_rows` left them, or the same message that is drawn, so
            // what is heard matches what is seen.
            doc.text = rows_shown ? spoken_rows(d->rows, snap) : lorv::ui::fixed_access_text(*message);
            root_el.accessible(std::move(doc));
        }
        // The handler keeps only a weak handle, so it does not hold the window state alive. Copy
        // wants the platform's secondary modifier without Alt, while the two Alt shortcuts refuse
        // Control and Shift, which leaves those combinations alone.
        root_el.on_key_down([weak = cx.weak_entity()](const KeyDownEvent& e, Window&, App& a) {
            const auto& ks = e.keystroke;
            if (ks.key == "escape")
                weak.update(a, [&](LorvApp& st, Context<LorvApp>& scx) { close_diff_overlay(st, scx); });
            else if (ks.key == "c" && ks.modifiers.secondary() && !ks.modifiers.alt)
                weak.update(a, [&](LorvApp& st, Context<LorvApp>&) { copy_diff_selection(st, a); });
            else if (ks.key == "z" && ks.modifiers.alt && !ks.modifiers.control && !ks.modifiers.shift)
                with_overlay(weak, a, [&](LorvApp&, DiffOverlayState& o, Context<LorvApp>& scx) {
                    // `set_wrap` only changes the state and the list; the notify is what brings
                    // the redraw.
                    set_wrap(o, !o.wrap);
                    scx.notify();
                });
            else if (ks.key == "a" && ks.modifiers.alt && !ks.modifiers.control && !ks.modifiers.shift)
                weak.update(a, [&](LorvApp& st, Context<LorvApp>& scx) { show_all_lines(st, scx); });
        });
        // Releasing the button ends the drag but keeps the selection. Without a drag it returns
        // early, so an ordinary click causes no redraw from here.
        root_el.on_mouse_up(MouseButton::Left, [weak = cx.weak_entity()](const MouseUpEvent&, Window&, App& a) {
            with_overlay(weak, a, [&](LorvApp&, DiffOverlayState& o, Context<LorvApp>& scx) {
                if (!o.dragging) return;
                o.dragging = false;
                scx.notify();
            });
        });
        // Docked, the overlay fills the place it is given. Otherwise it lies over the panes, and
        // full alpha keeps them from showing through.
        if (docked)
            root_el.size_full();
        else
            root_el.position_absolute().inset(px(0)).bg(l.background.with_alpha(1));
        root_el.child(overlay_header(s, *d, cx.weak_entity(), root, place, unified, l, window, app));
        // The body is set by now: the message filled it, or else the row branch did.
        root_el.child(std::move(*body));
        out = AnyElement(std::move(root_el));
    });
    return out ? std::move(*out) : AnyElement(div());
}

}  // namespace lorv_app::diff
