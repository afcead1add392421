// The diff overlay drawn: the header (what is compared, the counts, the
// view switch, the close button) over either a one-line status or the
// virtual list of rows, with the overlay's keys, the file headers' and
// untracked rows' clicks and the line selection's press, drag and menu.

#include <charconv>
#include <cmath>
#include <limits>
#include <tuple>

#include "lorv_app/diff/overlay.hpp"
#include "lorv_app/diff/overlay_view.hpp"
#include "lorv_app/diff/probe.hpp"
#include "lorv_app/diff/row_speech.hpp"
#include "lorv_app/diff/msg_ids.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/window_frame.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/scrollbar.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_kit/tooltip.hpp"
#include "lorv_kit/virtual_list.hpp"

namespace lorv_app::diff {

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;


struct Look {
    Hsla border, background, foreground, muted_surface, muted, secondary, selection, success, warning, danger, info,
        hover, active_cell;
    std::string ui_font, line_font;
};

Look look_of(App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    Look l;
    l.border = t.color(Slot::Border);
    l.background = t.color(Slot::Background);
    l.foreground = t.color(Slot::Foreground);
    l.muted_surface = t.color(Slot::MutedBackground);
    l.muted = t.color(Slot::MutedForeground);
    l.secondary = t.color(Slot::SecondaryBackground);
    l.selection = t.color(Slot::SelectionBackground);
    l.success = t.color(Slot::BaseGreen);
    l.warning = t.color(Slot::BaseYellow);
    l.danger = t.color(Slot::BaseRed);
    l.info = t.color(Slot::BaseBlue);
    l.hover = t.color(Slot::ListHoverBackground).with_alpha(1);
    l.active_cell = t.color(Slot::SecondaryActiveBackground).with_alpha(1);
    l.ui_font = t.font_family;
    const auto* c = app.try_global<lorv_app::config::Config>();
    l.line_font = c ? c->font_family : t.mono_font_family;
    return l;
}

std::string number(std::optional<std::uint32_t> n) { return n ? std::to_string(*n) : std::string(); }

// What every row of one paint shares.
struct RowContext {
    SharedRows rows;
    SharedSnapshot snapshot;
    Look look;
    // The most characters of a line a row can show (`shown_chars`).
    std::size_t line_chars = 0;
    // The line number cells' widths, unified and side by side.
    float unified_number = 34, split_number = 42;
    bool wrap = false;
    std::optional<DiffSelection> selection;
    bool dragging = false;
    bool unified = false;
    WeakEntity<LorvApp> state;
};
using Ctx = std::shared_ptr<const RowContext>;

template <class F>
void with_overlay(const WeakEntity<LorvApp>& state, App& app, F&& f) {
    state.update(app, [&](LorvApp& s, Context<LorvApp>& cx) {
        if (DiffOverlayState* d = overlay_of(s)) f(s, *d, cx);
    });
}

Div padded(AnyElement e) { return div().w_full().p_x(rems(0.5f)).child(std::move(e)); }

AnyElement note_row(std::string text, const Look& l) {
    return AnyElement(padded(AnyElement(div().w_full().p_y(rems(0.25f)).p_x(px(10)).text_size(rems(0.75f)).text_color(l.muted).font_family(l.ui_font).whitespace_normal().child(std::move(text)))));
}

Hsla status_colour(FileStatus s, const Look& l) {
    switch (s) {
        case FileStatus::Added: return l.success;
        case FileStatus::Modified:
        case FileStatus::TypeChanged: return l.warning;
        case FileStatus::Deleted: return l.muted;
        case FileStatus::Renamed:
        case FileStatus::Copied: return l.info;
        case FileStatus::Unmerged: return l.danger;
    }
    return l.warning;
}

// The press, drag and release of a line selection on a line row or cell.
Div line_drag(Div el, const row::LineAddress& at, std::uint8_t side, const Ctx& ctx) {
    el.cursor(CursorStyle::IBeam);
    const std::string file = *at.file;
    const LinePos pos{at.hunk, at.index};
    el.on_mouse_down(MouseButton::Left, [state = ctx->state, file, pos, side, unified = ctx->unified](
                                            const MouseDownEvent&, Window& w, App& app) {
        with_overlay(state, app, [&](LorvApp&, DiffOverlayState& d, Context<LorvApp>& cx) {
            d.selection = DiffSelection{file, pos, pos, unified, side};
            d.dragging = true;
            w.focus(d.focus);
            cx.notify();
        });
    });
    if (ctx->dragging)
        el.on_mouse_move([state = ctx->state, file, pos, side](const MouseMoveEvent& e, Window&, App& app) {
            with_overlay(state, app, [&](LorvApp&, DiffOverlayState& d, Context<LorvApp>& cx) {
                if (!d.dragging) return;
                if (e.pressed_button != MouseButton::Left) {
                    d.dragging = false;
                    return cx.notify();
                }
                if (d.selection && d.selection->path == file && d.selection->side == side && d.selection->head != pos) {
                    d.selection->head = pos;
                    cx.notify();
                }
            });
        });
    return el;
}

// A selected row offers "Copy Selected Lines" on the secondary button.
AnyElement copy_menu(Div row, std::size_t index, const row::LineAddress& at, const Ctx& ctx) {
    if (!ctx->selection || !ctx->selection->covers(*at.file, {at.hunk, at.index})) return AnyElement(std::move(row));
    return AnyElement(lorv::kit::ContextMenu(ElementId("diff-row-menu", index))
                          .area_style([](Div& d) { d.w_full(); })
                          .menu([state = ctx->state](lorv::kit::PopupMenu m, Window&, App&) {
                              m.item(lorv::kit::MenuItem(std::string(i18n::t(msg::DiffCopyLines)))
                                         .on_select([state](Window&, App& a) {
                                             state.update(a, [&](LorvApp& s, Context<LorvApp>&) { copy_diff_selection(s, a); });
                                         }));
                              return m;
                          })
                          .child(AnyElement(std::move(row))));
}

// A diff line can be thousands of characters long (minified or generated
// files); a row shows as many as fit across the window in the narrowest
// glyph of the line font, and the rest is cut off before the text is
// measured, shaped and truncated, so a long line costs what a short one does.
std::size_t shown_chars(Window& window, App& app, const std::string& family) {
    lorv::text::Font font;
    font.family = family;
    const float size = 0.75f * window.rem_size();
    const float width = window.viewport_size().width;
    if (!(width > 0) || !(size > 0)) return std::numeric_limits<std::size_t>::max();
    float narrowest = std::numeric_limits<float>::max();
    for (const char* glyph : {"i", "l", ".", "'", " ", "|"})
        if (const float w = app.text_system().measure(glyph, font, size); w > 0.5f) narrowest = std::min(narrowest, w);
    // Nothing measured: a fifth of the size, narrower than any such glyph.
    if (narrowest == std::numeric_limits<float>::max()) narrowest = 0.2f * size;
    // A few more for marks that take no width of their own.
    return static_cast<std::size_t>(width / narrowest) + 16;
}

// Wrapped, a line shows whole up to this many rows' worth of characters.
constexpr std::size_t kWrappedRows = 64;

std::string shown_text(std::string_view text, const Ctx& ctx) {
    return std::string(lorv_core::base::text::first_chars(text, ctx->wrap ? ctx->line_chars * kWrappedRows : ctx->line_chars));
}

// A line's text: one line cut with an ellipsis, or wrapped onto as many as it needs.
Div line_text(Div el, const Ctx& ctx) {
    el.flex_1().min_w(px(0)).text_color(ctx->look.foreground);
    if (ctx->wrap) return std::move(el.whitespace_normal().p_y(px(2)));
    return std::move(el.truncate());
}

// A line row: one line high, or as high as its wrapped text.
Div line_row(const Ctx& ctx) {
    auto el = div().flex().w_full().font_family(ctx->look.line_font).text_size(rems(0.75f));
    if (ctx->wrap) return std::move(el.min_h(px(kLineRowHeight)));
    return std::move(el.h(px(kLineRowHeight)));
}

// The number cells fit the widest line number of the diff in the line font.
std::pair<float, float> number_widths(std::size_t digits, const std::string& family, Window& window, App& app) {
    lorv::text::Font font;
    font.family = family;
    const float size = 0.75f * window.rem_size();
    const float digit = app.text_system().measure("0", font, size);
    // The cell's right padding and a little room on its left.
    const float need = float(digits) * (digit > 0 ? digit : 0.6f * size) + 0.375f * window.rem_size() + 6;
    return {std::max(34.f, std::ceil(need)), std::max(42.f, std::ceil(need))};
}

Div number_cell(std::optional<std::uint32_t> n, float width, const Ctx& ctx) {
    auto el = div().w(px(width)).flex_shrink_0().text_right().pr(rems(0.375f)).text_color(ctx->look.muted.opacity(0.7f)).whitespace_nowrap();
    // Level with the first line of a wrapped text.
    if (ctx->wrap) el.p_y(px(2));
    return std::move(el.child(number(n)));
}

AnyElement unified_row(const row::Unified& r, std::size_t index, const Ctx& ctx) {
    const Look& l = ctx->look;
    const auto kind = r.row.kind;
    const Hsla mark = kind == LineKind::Added ? l.success : kind == LineKind::Removed ? l.danger
                                                                                      : l.muted;
    auto el = line_row(ctx);
    if (ctx->wrap)
        el.items_start();
    else
        el.items_center();
    if (ctx->selection && ctx->selection->covers_side(*r.file, {r.hunk, r.index}, kSideNone))
        el.bg(l.selection);
    else if (kind != LineKind::Context)
        el.bg(mark.opacity(0.12f));
    el.child(number_cell(r.row.old_line, ctx->unified_number, ctx))
        .child(number_cell(r.row.new_line, ctx->unified_number, ctx))
        .child(div().w(px(1)).self_stretch().flex_shrink_0().bg(l.border.opacity(0.6f)))
        .child(div().w(px(12)).flex_shrink_0().text_center().text_color(mark).child(kind == LineKind::Added ? "+" : kind == LineKind::Removed ? "\u2212"
                                                                                                                                              : ""))
        .child(line_text(div(), ctx).child(shown_text(r.row.text, ctx)));
    return copy_menu(line_drag(std::move(el), r, kSideNone, ctx), index, r, ctx);
}

Div split_cell(const std::optional<SplitCell>& cell, std::uint8_t side, const row::LineAddress& at, const Ctx& ctx) {
    const Look& l = ctx->look;
    const bool selected = ctx->selection && ctx->selection->covers_side(*at.file, {at.hunk, at.index}, side);
    auto el = div().flex().flex_1().flex_basis(px(0)).min_w(px(0));
    if (ctx->wrap)
        el.items_start();
    else
        el.items_center().h_full();
    if (!cell) {
        el.bg(selected ? l.selection : l.muted_surface.opacity(0.3f));
        return line_drag(std::move(el), at, side, ctx);
    }
    const char* mark = !cell->changed ? " " : side == kSideLeft ? "\u2212"
                                                                : "+";
    if (selected)
        el.bg(l.selection);
    else if (cell->changed)
        el.bg((side == kSideLeft ? l.danger : l.success).opacity(0.12f));
    el.child(number_cell(cell->line_no, ctx->split_number, ctx))
        .child(line_text(div(), ctx).child(std::string(mark) + " " + shown_text(cell->text, ctx)));
    return line_drag(std::move(el), at, side, ctx);
}

AnyElement split_row(const row::Split& r, std::size_t index, const Ctx& ctx) {
    auto el = line_row(ctx).items_stretch().child(split_cell(r.row.left, kSideLeft, r, ctx)).child(div().w(px(1)).flex_shrink_0().bg(ctx->look.border.opacity(0.6f))).child(split_cell(r.row.right, kSideRight, r, ctx));
    return copy_menu(std::move(el), index, r, ctx);
}

Div header_box(ElementId id, const Look& l) {
    return div().id(std::move(id)).flex().items_center().gap(rems(0.5f)).w_full().h(px(kHeaderRowHeight)).p_x(px(10)).rounded(px(5)).font_family(l.line_font).text_size(rems(0.75f));
}

AnyElement file_header(const row::FileHeader& h, const Ctx& ctx) {
    const Look& l = ctx->look;
    auto el = header_box(ElementId("diff-file-header", h.file_index), l);
    if (h.expandable) {
        el.cursor_pointer().hover([c = l.hover](Style& s) { s.background = c; });
        el.on_click([state = ctx->state, path = h.path, expanded = h.expanded](const ClickEvent&, Window&, App& app) {
            with_overlay(state, app, [&](LorvApp&, DiffOverlayState& d, Context<LorvApp>& cx) {
                d.expanded[path] = !expanded;
                cx.notify();
            });
        });
        el.child(svg().path(lorv::kit::icon_path(h.expanded ? lorv::kit::IconName::ChevronDown
                                                            : lorv::kit::IconName::ChevronRight))
                     .size(px(12))
                     .flex_shrink_0()
                     .text_color(l.muted));
    }
    el.child(div().flex_shrink_0().font_weight(700).text_color(status_colour(h.status, l)).child(std::string(status_letter(h.status))));
    el.child(div().flex_1().min_w(px(0)).truncate().text_color(l.foreground).child(h.label));
    if (h.binary) el.child(div().flex_shrink_0().text_color(l.muted).child(std::string(i18n::t(msg::DiffBinary))));
    if (h.added) el.child(div().flex_shrink_0().text_color(l.success).child("+" + std::to_string(h.added)));
    if (h.removed) el.child(div().flex_shrink_0().text_color(l.danger).child("\u2212" + std::to_string(h.removed)));
    return AnyElement(padded(AnyElement(std::move(el))));
}

AnyElement untracked_row(const row::Untracked& u, const Ctx& ctx) {
    const Look& l = ctx->look;
    auto el = header_box(ElementId("diff-untracked", u.index), l);
    el.cursor_pointer().hover([c = l.hover](Style& s) { s.background = c; });
    el.on_click([state = ctx->state, path = u.path](const ClickEvent&, Window&, App& app) {
        with_overlay(state, app, [&](LorvApp& s, DiffOverlayState& d, Context<LorvApp>& cx) {
            open_diff_overlay(s, d.host, d.repo, d.source, path, cx);
        });
    });
    el.child(div().flex_shrink_0().font_weight(700).text_color(l.success).child("?"))
        .child(div().flex_1().min_w(px(0)).truncate().text_color(l.foreground).child(u.path));
    return AnyElement(padded(AnyElement(std::move(el))));
}

// The end of a cut file: what was left out, and while the file is shown
// at the per-file cap, a button that loads it whole.
AnyElement file_note(const row::FileNote& v, const Ctx& ctx) {
    const Look& l = ctx->look;
    if (v.not_loaded) return note_row(std::string(i18n::t(msg::DiffNotLoaded)), l);
    const bool can_load = v.shown <= kProbeLinesPerFile;
    const std::string limit = std::to_string(v.shown), removed = std::to_string(v.removed_left),
                      added = std::to_string(v.added_left);
    std::string text = i18n::fill_once(i18n::t(can_load ? msg::DiffTruncatedLeftOut : msg::DiffTruncatedRunGit),
                                       {{"limit", limit}, {"removed", removed}, {"added", added}});
    if (!can_load) return note_row(std::move(text), l);
    auto show = lorv::kit::Button(ElementId("diff-show-whole:" + v.path))
                    .label(std::string(i18n::t(msg::DiffShowWholeFile)))
                    .outline()
                    .size(lorv::kit::ComponentSize::Small)
                    .on_click([state = ctx->state, path = v.path](const ClickEvent&, Window&, App& app) {
                        with_overlay(state, app, [&](LorvApp& s, DiffOverlayState&, Context<LorvApp>& cx) {
                            show_whole_file(s, path, cx);
                        });
                    });
    return AnyElement(padded(AnyElement(
        div().w_full().flex().items_center().gap(px(8)).p_y(rems(0.25f)).p_x(px(10)).text_size(rems(0.75f)).text_color(l.muted).font_family(l.ui_font).child(div().flex_1().min_w(px(0)).whitespace_normal().child(std::move(text))).child(div().flex_shrink_0().child(std::move(show))))));
}

AnyElement row_element(const DiffRow& r, std::size_t index, const Ctx& ctx) {
    const Look& l = ctx->look;
    return std::visit(
        [&](const auto& v) -> AnyElement {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, row::Gap>) {
                return AnyElement(div().w_full().h(rems(0.75f)));
            } else if constexpr (std::is_same_v<T, row::TooLarge>) {
                return AnyElement(padded(AnyElement(div().w_full().p_y(rems(0.5f)).p_x(px(10)).rounded(px(6)).bg(l.secondary).text_color(l.muted).text_size(rems(0.75f)).font_family(l.ui_font).whitespace_normal().child(too_large_text(*ctx->snapshot)))));
            } else if constexpr (std::is_same_v<T, row::FileHeader>) {
                return file_header(v, ctx);
            } else if constexpr (std::is_same_v<T, row::HunkHeader>) {
                auto el = div().w_full().p_y(rems(0.25f)).p_x(px(10)).font_family(l.line_font).text_size(rems(0.75f)).text_color(l.muted).truncate();
                if (!v.first) el.mt(rems(0.25f)).border_t(1).border_color(l.border.opacity(0.6f));
                return AnyElement(padded(AnyElement(std::move(el.child(shown_text(v.header, ctx))))));
            } else if constexpr (std::is_same_v<T, row::Split>) {
                return split_row(v, index, ctx);
            } else if constexpr (std::is_same_v<T, row::Unified>) {
                return unified_row(v, index, ctx);
            } else if constexpr (std::is_same_v<T, row::FileNote>) {
                return file_note(v, ctx);
            } else if constexpr (std::is_same_v<T, row::MoreFiles>) {
                return note_row(i18n::t_plural(msg::DiffMoreFiles, v.count), l);
            } else if constexpr (std::is_same_v<T, row::UntrackedHeader>) {
                return note_row(i18n::t_plural(msg::DiffUntrackedHeader, v.count), l);
            } else if constexpr (std::is_same_v<T, row::Untracked>) {
                return untracked_row(v, ctx);
            } else {
                return note_row(i18n::t_plural(msg::DiffMoreUntracked, v.count), l);
            }
        },
        r);
}

AnyElement message_body(std::string text, const Look& l) {
    return AnyElement(div().flex_1().w_full().flex().items_center().justify_center().p_x(px(24)).text_size(rems(0.875f)).text_color(l.muted).font_family(l.ui_font).child(div().max_w(px(640)).min_w(px(0)).whitespace_normal().child(std::move(text))));
}

// How much faster than the controls a header's texts shrink when it is narrow.
constexpr float kGiveWayFirst = 999;

// The header: what is compared, the counts, the view switch, the close button.
AnyElement header(const LorvApp& s, const DiffOverlayState& d, const WeakEntity<LorvApp>& state,
                  const WeakEntity<lorv_app::window::view::RootView>& root, bool docked, bool unified, const Look& l, Window& window,
                  App& app) {
    const auto* c = app.try_global<lorv_app::config::Config>();
    // Beside an open sidebar the header needs no room for window buttons.
    const bool tabs_left_open = c && c->tab_bar_position == lorv_core::config::TabBarPosition::Left &&
                                !c->sidebar_collapsed && !s.tabs.empty();
    const float left_pad = docked || tabs_left_open ? 12 : 80;
    // Narrow (a docked overlay), what is compared and what is said of it
    // give way first, eliding; the controls elide last and the close
    // button never: nothing is drawn over another.
    auto row = div().flex().items_center().gap(rems(0.5f)).w_full().h(px(40)).flex_shrink_0().border_b(1).border_color(l.border).pr(px(5)).pl(px(left_pad)).font_family(l.ui_font).overflow_hidden();
    const SharedSnapshot snap = d.probe.ready() ? d.probe.snapshot : nullptr;
    const auto& v = d.source.value;
    const bool branch_source = std::holds_alternative<gd::DiffSource::Worktree>(v) ||
                               std::holds_alternative<gd::DiffSource::Staged>(v) ||
                               std::holds_alternative<gd::DiffSource::Head>(v);
    auto title = div().flex().items_center().gap(rems(0.375f)).min_w(px(13)).flex_shrink(kGiveWayFirst).overflow_hidden();
    title.child(svg().path(branch_source ? "icons/git-branch.svg" : "icons/git-commit.svg").size(px(13)).flex_shrink_0().text_color(l.muted));
    bool stretched = false;
    if (branch_source) {
        auto label = div().font_weight(500).text_size(rems(0.875f)).text_color(l.foreground).child(snap ? snap->branch : "");
        if (docked) {
            label.flex_1().min_w(px(0)).truncate();
            title.flex_1();
            stretched = true;
        }
        title.child(std::move(label));
        if (std::holds_alternative<gd::DiffSource::Staged>(v))
            title.child(div().flex_shrink_0().p_x(rems(0.375f)).rounded(px(4)).bg(l.secondary).text_size(rems(0.6875f)).text_color(l.muted).child(std::string(i18n::t(msg::DiffStagedChip))));
    } else {
        std::string rev;
        if (const auto* cm = std::get_if<gd::DiffSource::Commit>(&v)) rev = short_rev(cm->rev);
        if (const auto* rg = std::get_if<gd::DiffSource::Range>(&v)) rev = short_rev(rg->from) + "\u2026" + short_rev(rg->to);
        title.child(div().min_w(px(0)).truncate().font_family(l.line_font).text_size(px(13)).text_color(l.foreground).child(rev));
    }
    row.child(std::move(title));
    if (const auto* cm = std::get_if<gd::DiffSource::Commit>(&v); cm && cm->info) {
        const auto& [subject, author, when] = *cm->info;
        row.child(div().flex_1().min_w(px(0)).truncate().text_size(rems(0.875f)).child(subject));
        stretched = true;
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        std::string trimmed = author;
        trimmed.erase(0, trimmed.find_first_not_of(" \t"));
        trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
        std::string byline = when > 0 ? (trimmed.empty() ? commit_age(app, now, when) : trimmed + " \u00b7 " + commit_age(app, now, when))
                                      : trimmed;
        row.child(div().flex_shrink(kGiveWayFirst).min_w(px(0)).truncate().text_size(rems(0.75f)).text_color(l.muted).child(byline));
    }
    if (snap && d.focus_file) {
        const bool known = focus_index_of(*snap, d.focus_file) ||
                           std::find(snap->untracked.begin(), snap->untracked.end(), *d.focus_file) != snap->untracked.end();
        if (known) {
            const std::string& f = *d.focus_file;
            const auto cut = f.find_last_of("/\\");
            const std::string dir = cut == std::string::npos ? "" : f.substr(0, cut + 1);
            const std::string leaf = cut == std::string::npos ? f : f.substr(cut + 1);
            auto chip = div().id("diff-overlay-unfocus").flex().items_center().gap(rems(0.25f)).p_y(rems(0.125f)).p_x(rems(0.375f)).rounded(rems(0.375f)).cursor_pointer().flex_shrink(999).min_w(px(0)).hover([c2 = l.hover](Style& s) { s.background = c2; }).font_family(l.line_font).text_size(rems(0.75f));
            chip.on_click([state](const ClickEvent&, Window&, App& a) {
                with_overlay(state, a, [&](LorvApp&, DiffOverlayState& o, Context<LorvApp>& cx) {
                    o.focus_file.reset();
                    cx.notify();
                });
            });
            chip.child(svg().path(lorv::kit::icon_path(lorv::kit::IconName::ChevronLeft)).size(px(12)).flex_shrink_0().text_color(l.muted))
                .child(div().flex_shrink(999).min_w(px(0)).truncate().text_color(l.muted).child(dir))
                .child(div().flex_shrink(1).min_w(px(0)).truncate().text_color(l.foreground).child(leaf));
            row.child(std::move(chip));
        }
    } else if (snap) {
        std::uint32_t added = 0, removed = 0;
        for (const auto& f : snap->files) {
            added += f.additions;
            removed += f.deletions;
        }
        if (!docked) {
            std::string text = i18n::t_plural(msg::DiffChangedFiles, snap->files.size());
            if (const auto u = untracked_count(*snap)) text += i18n::t_plural(msg::DiffAlsoUntracked, u);
            row.child(div().flex_shrink(kGiveWayFirst).min_w(px(0)).truncate().text_size(rems(0.75f)).text_color(l.muted).child(std::move(text)));
        }
        if (added) row.child(div().flex_shrink_0().text_size(rems(0.75f)).text_color(l.success).child("+" + std::to_string(added)));
        if (removed)
            row.child(div().flex_shrink_0().text_size(rems(0.75f)).text_color(l.danger).child("\u2212" + std::to_string(removed)));
    }
    if (snap && d.probing)
        row.child(div().flex_shrink_0().text_size(rems(0.75f)).text_color(l.muted).child(std::string(i18n::t(msg::DiffRefreshing))));
    if (!stretched) row.child(div().flex_1());
    auto wrap = div().id("diff-overlay-wrap").flex().items_center().h(px(22)).p_x(px(8)).rounded(px(5)).min_w(px(0)).truncate().text_size(rems(0.875f)).cursor_pointer().child(std::string(i18n::t(msg::DiffWrapLines)));
    if (d.wrap)
        wrap.bg(l.active_cell).text_color(l.foreground).font_weight(500);
    else
        wrap.text_color(l.muted).hover([c2 = l.hover](Style& s) { s.background = c2; });
    wrap.tooltip(lorv::kit::tooltip_with_keys(std::string(i18n::t(msg::DiffWrapLines)), "Alt+Z"));
    wrap.on_click([state](const ClickEvent&, Window&, App& a) {
        with_overlay(state, a, [&](LorvApp&, DiffOverlayState& o, Context<LorvApp>& cx) {
            set_wrap(o, !o.wrap);
            cx.notify();
        });
    });
    row.child(std::move(wrap));
    auto views = div().id("diff-overlay-view").flex().items_center().gap(px(2)).min_w(px(0)).overflow_hidden();
    for (int i = 0; i < 2; ++i) {
        const bool mine = (i == 1) == unified;
        auto cell = div().id(ElementId("diff-overlay-view-cell", std::size_t(i))).flex().items_center().h(px(22)).p_x(px(8)).rounded(px(5)).min_w(px(0)).truncate().text_size(rems(0.875f)).cursor_pointer().child(std::string(i18n::t(i == 0 ? msg::DiffSideBySide : msg::DiffUnified)));
        if (mine)
            cell.bg(l.active_cell).text_color(l.foreground).font_weight(500);
        else
            cell.text_color(l.muted).hover([c2 = l.hover](Style& s) { s.background = c2; });
        cell.on_click([i](const ClickEvent&, Window&, App& a) { set_diff_view(a, i == 1); });
        views.child(std::move(cell));
    }
    row.child(std::move(views));
    row.child(div().flex_shrink_0().child(AnyElement(
        lorv::kit::Button("diff-overlay-close").icon(lorv::kit::IconName::Close).ghost().width(28).height(28).custom_size(28).tooltip(std::string(i18n::t(msg::DiffClose))).on_click([state](const ClickEvent&, Window&, App& a) {
            state.update(a, [&](LorvApp& s, Context<LorvApp>& cx) { close_diff_overlay(s, cx); });
        }))));
    auto dragged = lorv_app::window::view::title_bar_drag(std::move(row), "diff-overlay-header", window, app);
    return AnyElement(lorv::kit::ContextMenu("context-menu-diff-overlay-header")
                          .area_style([](Div& dv) { dv.w_full(); })
                          .menu([root](lorv::kit::PopupMenu m, Window&, App& a) {
                              return lorv_app::window::view::document_header_menu(std::move(m), root, a);
                          })
                          .child(AnyElement(std::move(dragged))));
}

}  // namespace

AnyElement render_diff_overlay(const WeakEntity<LorvApp>& state, const WeakEntity<lorv_app::window::view::RootView>& root, bool docked,
                               Window& window, App& app) {
    const bool unified = unified_view(app);
    std::optional<AnyElement> out;
    state.update(app, [&](LorvApp& s, Context<LorvApp>& cx) {
        fetch_untracked_preview(s, cx);
        DiffOverlayState* d = overlay_of(s);
        if (!d) return;
        // A selection never outlives a switch of view.
        if (d->selection && d->selection->unified != unified) d->clear_selection();
        const Look l = look_of(app);
        std::optional<AnyElement> body;
        const SharedSnapshot snap = d->probe.ready() ? d->probe.snapshot : nullptr;
        if (d->probe.kind == ProbeKind::Loading) {
            body = message_body(std::string(i18n::t(msg::DiffReading)), l);
        } else if (d->probe.kind == ProbeKind::Failed) {
            body = message_body(d->probe.failure.not_repository
                                    ? std::string(i18n::t(msg::DiffNotRepository))
                                    : i18n::fill_once(i18n::t(msg::DiffCouldNotRead), {{"error", d->probe.failure.error}}),
                                l);
        } else if (d->focus_file && !focus_index_of(*snap, d->focus_file) &&
                   std::find(snap->untracked.begin(), snap->untracked.end(), *d->focus_file) != snap->untracked.end() &&
                   !(d->preview && d->preview->first == *d->focus_file && d->preview->second)) {
            const bool read = d->preview && d->preview->first == *d->focus_file;
            if (read && d->preview_too_large)
                body = message_body(i18n::fill_once(i18n::t(msg::DiffUntrackedTooLarge),
                                                    {{"path", *d->focus_file}, {"size", i18n::human_bytes(*d->preview_too_large)}}),
                                    l);
            else
                body = message_body(std::string(i18n::t(read ? msg::DiffUnreadable : msg::DiffReading)), l);
        } else if (snap->failed && snap->files.empty()) {
            body = message_body(failure_text(*snap), l);
        } else if (snap->files.empty() && snap->untracked.empty() && !d->focus_file) {
            body = message_body(std::string(i18n::t(msg::DiffClean)), l);
        }
        const bool rows_shown = !body;
        if (!body) {
            refresh_rows(*d, unified);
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
            if (rows_shown) doc.text = spoken_rows(d->rows, snap);
            root_el.accessible(std::move(doc));
        }
        root_el.on_key_down([weak = cx.weak_entity()](const KeyDownEvent& e, Window&, App& a) {
            const auto& ks = e.keystroke;
            if (ks.key == "escape")
                weak.update(a, [&](LorvApp& st, Context<LorvApp>& scx) { close_diff_overlay(st, scx); });
            else if (ks.key == "c" && ks.modifiers.secondary() && !ks.modifiers.alt)
                weak.update(a, [&](LorvApp& st, Context<LorvApp>&) { copy_diff_selection(st, a); });
            else if (ks.key == "z" && ks.modifiers.alt && !ks.modifiers.control && !ks.modifiers.shift)
                with_overlay(weak, a, [&](LorvApp&, DiffOverlayState& o, Context<LorvApp>& scx) {
                    set_wrap(o, !o.wrap);
                    scx.notify();
                });
        });
        root_el.on_mouse_up(MouseButton::Left, [weak = cx.weak_entity()](const MouseUpEvent&, Window&, App& a) {
            with_overlay(weak, a, [&](LorvApp&, DiffOverlayState& o, Context<LorvApp>& scx) {
                if (!o.dragging) return;
                o.dragging = false;
                scx.notify();
            });
        });
        if (docked)
            root_el.size_full();
        else
            root_el.position_absolute().inset(px(0)).bg(l.background.with_alpha(1));
        root_el.child(header(s, *d, cx.weak_entity(), root, docked, unified, l, window, app));
        root_el.child(std::move(*body));
        out = AnyElement(std::move(root_el));
    });
    return out ? std::move(*out) : AnyElement(div());
}

}  // namespace lorv_app::diff
