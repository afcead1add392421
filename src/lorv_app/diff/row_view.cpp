// The diff overlay's rows drawn: file headers, hunk headers, line rows
// unified or side by side (wrapped or cut to the window), untracked files
// and the notes of what was left out, with the line selection's press,
// drag and menu.

#include <cmath>
#include <limits>

#include "lorv_app/diff/probe.hpp"
#include "lorv_app/diff/view_parts.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/tooltip.hpp"

namespace lorv_app::diff {

namespace {

using namespace lorv::ui;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;

// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// status added later. The return after the switch takes a value that none of the cases names and
// colours it as a modification, just as `status_letter` falls back to "M".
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
    // The handlers outlive this call, so they own a copy of the path instead of referring to `at`.
    const std::string file = *at.file;
    // The index counts rows of the view being drawn: lines of the hunk when unified, paired rows
    // when side by side. A position therefore means something only together with the view it came
    // from, which is why the selection stores `unified` as well.
    const LinePos pos{at.hunk, at.index};
    el.on_mouse_down(MouseButton::Left, [state = ctx->state, file, pos, side, unified = ctx->unified](
                                            const MouseDownEvent&, Window& w, App& app) {
        with_overlay(state, app, [&](LorvApp&, DiffOverlayState& d, Context<LorvApp>& cx) {
            // Both ends start on the pressed line, so a press without a drag selects that one row
            // and replaces any earlier selection. Later moves change `head` and leave the other
            // end where it is.
            d.selection = DiffSelection{file, pos, pos, unified, side};
            d.dragging = true;
            w.focus(d.focus);
            cx.notify();
        });
    });
    // Rows get a move handler only when they are built during a drag, so the press has to notify:
    // the rows built before it have none.
    if (ctx->dragging)
        el.on_mouse_move([state = ctx->state, file, pos, side](const MouseMoveEvent& e, Window&, App& app) {
            with_overlay(state, app, [&](LorvApp&, DiffOverlayState& d, Context<LorvApp>& cx) {
                // `ctx` tells what held when the row was built; the drag may have ended since, so
                // the live state is asked again.
                if (!d.dragging) return;
                // This function has no mouse-up handler. A release is noticed by the first move
                // over a row that comes without the left button held, which also covers a button
                // let go outside the rows.
                if (e.pressed_button != MouseButton::Left) {
                    d.dragging = false;
                    return cx.notify();
                }
                // The head follows only in the file and on the side where the press was made:
                // dragging from a left cell into a right one leaves it in place, while moving from
                // hunk 0, row 2 to hunk 1, row 0 sets it to {1, 0}. Comparing with `pos` avoids a
                // redraw for each move inside the same row.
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
    // `covers` is asked without a side, unlike `covers_side` in the cells, because the menu
    // belongs to the whole row. A row outside the selection goes back without the menu around it.
    if (!ctx->selection || !ctx->selection->covers(*at.file, {at.hunk, at.index})) return AnyElement(std::move(row));
    return AnyElement(lorv::kit::ContextMenu(ElementId("diff-row-menu", index))
                          .area_style([](Div& d) { d.w_full(); })
                          .menu([state = ctx->state](lorv::kit::PopupMenu m, Window&, App&) {
                              // The item captures the state handle and not the selection, so what
                              // is copied is the selection at the moment the item is chosen, even
                              // if it changed after this row was built.
                              m.item(lorv::kit::MenuItem(std::string(i18n::t(msg::DiffCopyLines)))
                                         .on_select([state](Window&, App& a) {
                                             state.update(a, [&](LorvApp& s, Context<LorvApp>&) { copy_diff_selection(s, a); });
                                         }));
                              return m;
                          })
                          .child(AnyElement(std::move(row))));
}

// Wrapped, a line shows whole up to this many rows' worth of characters.
constexpr std::size_t kWrappedRows = 64;

// With `line_chars` at 200, a cut line keeps its first 200 characters and a wrapped one its first
// 200 * 64 = 12800. Text beyond that never reaches layout.
std::string shown_text(std::string_view text, const Ctx& ctx) {
    return std::string(lorv_core::base::text::first_chars(text, ctx->wrap ? ctx->line_chars * kWrappedRows : ctx->line_chars));
}

// A line's text: one line cut with an ellipsis, or wrapped onto as many as it needs.
Div line_text(Div el, const Ctx& ctx) {
    // A flex item does not shrink below its content by default; the zero minimum width lets it, so
    // that a long line is truncated or wrapped here and does not push the row wider than the
    // window.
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

// The width is fixed and may not shrink, so a line without an old or new number still takes up its
// cell and the columns stay aligned from row to row.
Div number_cell(std::optional<std::uint32_t> n, float width, const Ctx& ctx) {
    auto el = div().w(px(width)).flex_shrink_0().text_right().pr(rems(0.375f)).text_color(ctx->look.muted.opacity(0.7f)).whitespace_nowrap();
    // Level with the first line of a wrapped text.
    if (ctx->wrap) el.p_y(px(2));
    return std::move(el.child(line_number_text(n)));
}

// A row of the unified view: old number, new number, a thin rule, the mark and the text. Only the
// text cell gives way when space is short. The mark has a cell of its own, so it takes nothing
// from the characters `shown_text` allows.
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
    // The selection colour replaces the added or removed tint; the coloured mark still tells the
    // two apart on a selected row.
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
    // The drag handlers are set first because `copy_menu` consumes the Div and hands back a
    // finished element.
    return copy_menu(line_drag(std::move(el), r, kSideNone, ctx), index, r, ctx);
}

// One half of a side-by-side row. Each half carries its own drag handlers, which is how a
// selection learns its side; `at.index` is the row's place among the paired rows and not a line
// index, which is in the cell itself.
Div split_cell(const std::optional<SplitCell>& cell, std::uint8_t side, const row::LineAddress& at, const Ctx& ctx) {
    const Look& l = ctx->look;
    const bool selected = ctx->selection && ctx->selection->covers_side(*at.file, {at.hunk, at.index}, side);
    // A zero basis with equal growth gives both cells half the width whatever the length of their
    // texts.
    auto el = div().flex().flex_1().flex_basis(px(0)).min_w(px(0));
    // Wrapped, the two sides can differ in height, so each starts at the top; unwrapped, a cell
    // fills the fixed row height and centres its text.
    if (ctx->wrap)
        el.items_start();
    else
        el.items_center().h_full();
    // An empty half, such as the right side of the second row when two lines were replaced by one,
    // still takes part in pressing and dragging, so that a selection can run across it.
    if (!cell) {
        el.bg(selected ? l.selection : l.muted_surface.opacity(0.3f));
        return line_drag(std::move(el), at, side, ctx);
    }
    // A changed left cell is a removal and a changed right cell an addition, as `flush` fills
    // them. An unchanged line gets a space in place of the mark, and the mark is added after the
    // cut, so it does not use up one of the allowed characters.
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

// Stretching makes the shorter cell of a wrapped pair as tall as the other, so its background
// reaches the bottom of the row. The drag handlers sit on the cells, but the menu goes around the
// whole row.
AnyElement split_row(const row::Split& r, std::size_t index, const Ctx& ctx) {
    auto el = line_row(ctx).items_stretch().child(split_cell(r.row.left, kSideLeft, r, ctx)).child(div().w(px(1)).flex_shrink_0().bg(ctx->look.border.opacity(0.6f))).child(split_cell(r.row.right, kSideRight, r, ctx));
    return copy_menu(std::move(el), index, r, ctx);
}

// Shared by file headers and untracked entries, which keeps their height, padding and font the
// same.
Div header_box(ElementId id, const Look& l) {
    return div().id(std::move(id)).flex().items_center().gap(rems(0.5f)).w_full().h(px(kHeaderRowHeight)).p_x(px(10)).rounded(px(5)).font_family(l.line_font).text_size(rems(0.75f));
}

AnyElement file_header(const row::FileHeader& h, const Ctx& ctx) {
    const Look& l = ctx->look;
    auto el = header_box(ElementId("diff-file-header", h.file_index), l);
    // A file with nothing to unfold gets no pointer cursor, click handler or chevron.
    if (h.expandable) {
        el.cursor_pointer().hover([c = l.hover](Style& s) { s.background = c; });
        // The click stores the opposite of what the header showed, since flipping the stored entry
        // would not do: a file nobody has clicked has no entry, and it may be open or closed by
        // default. For one that is open by default, the first click writes false.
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
    // A count of zero is left out, so a rename without edits shows neither number.
    if (h.added) el.child(div().flex_shrink_0().text_color(l.success).child("+" + std::to_string(h.added)));
    if (h.removed) el.child(div().flex_shrink_0().text_color(l.danger).child("\u2212" + std::to_string(h.removed)));
    return AnyElement(padded(AnyElement(std::move(el))));
}

// An untracked file has no diff rows here; a click opens the overlay on its path, with the host,
// repository and source of the current one. The "?" stands where `file_header` puts the status
// letter.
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
    // Nothing of this file was loaded, so the counts and the button below have nothing to say
    // about it.
    if (v.not_loaded) return note_row(std::string(i18n::t(msg::DiffNotLoaded)), l);
    // More lines than the per-file cap means that the file has already been loaded past it.
    // Loading again is then not offered, and the note uses the other message without a button.
    const bool can_load = v.shown <= kProbeLinesPerFile;
    const std::string limit = std::to_string(v.shown), removed = std::to_string(v.removed_left),
                      added = std::to_string(v.added_left);
    std::string text = i18n::fill_once(i18n::t(can_load ? msg::DiffTruncatedLeftOut : msg::DiffTruncatedRunGit),
                                       {{"limit", limit}, {"removed", removed}, {"added", added}});
    if (!can_load) return note_row(std::move(text), l);
    // The path is part of the id, which keeps the buttons of several cut files apart.
    auto show = lorv::kit::Button(ElementId("diff-show-whole:" + v.path))
                    .label(std::string(i18n::t(msg::DiffShowWholeFile)))
                    .outline()
                    .size(lorv::kit::ComponentSize::Small)
                    .tooltip(lorv::kit::tooltip_with_keys(std::string(i18n::t(msg::DiffShowWholeFile)), "Alt+A"))
                    .on_click([state = ctx->state, path = v.path](const ClickEvent&, Window&, App& app) {
                        with_overlay(state, app, [&](LorvApp& s, DiffOverlayState&, Context<LorvApp>& cx) {
                            show_whole_file(s, path, cx);
                        });
                    });
    return AnyElement(padded(AnyElement(
        div().w_full().flex().items_center().gap(px(8)).p_y(rems(0.25f)).p_x(px(10)).text_size(rems(0.75f)).text_color(l.muted).font_family(l.ui_font).child(div().flex_1().min_w(px(0)).whitespace_normal().child(std::move(text))).child(div().flex_shrink_0().child(std::move(show))))));
}

}  // namespace

// A diff line can be thousands of characters long (minified or generated
// files); a row shows as many as fit across the window in the narrowest
// glyph of the line font, and the rest is cut off before the text is
// measured, shaped and truncated, so a long line costs what a short one does.
std::size_t shown_chars(Window& window, App& app, const std::string& family) {
    lorv::text::Font font;
    font.family = family;
    // The factor repeats the `rems(0.75f)` text size of `line_row`; if the two drift apart, the
    // cut is worked out for the wrong glyph width.
    const float size = 0.75f * window.rem_size();
    const float width = window.viewport_size().width;
    // Written as negations so that a NaN ends here too. With no usable size the limit is the
    // largest possible number, which means no cut.
    if (!(width > 0) || !(size > 0)) return std::numeric_limits<std::size_t>::max();
    float narrowest = std::numeric_limits<float>::max();
    // A width of half a pixel or less counts as not measured; dividing by it would give an
    // absurdly large limit. With a window 1200 wide and a narrowest glyph of 3, the result is 400
    // + 16 = 416 characters.
    for (const char* glyph : {"i", "l", ".", "'", " ", "|"})
        if (const float w = app.text_system().measure(glyph, font, size); w > 0.5f) narrowest = std::min(narrowest, w);
    // Nothing measured: a fifth of the size, narrower than any such glyph.
    if (narrowest == std::numeric_limits<float>::max()) narrowest = 0.2f * size;
    // A few more for marks that take no width of their own.
    return static_cast<std::size_t>(width / narrowest) + 16;
}

// The number cells fit the widest line number of the diff in the line font.
std::pair<float, float> number_widths(std::size_t digits, const std::string& family, Window& window, App& app) {
    lorv::text::Font font;
    font.family = family;
    const float size = 0.75f * window.rem_size();
    const float digit = app.text_system().measure("0", font, size);
    // The cell's right padding and a little room on its left.
    const float need = float(digits) * (digit > 0 ? digit : 0.6f * size) + 0.375f * window.rem_size() + 6;
    // The minimum widths keep short files from getting cramped columns. With digits 7 wide and a
    // rem of 16, three digits need 21 + 6 + 6 = 33 and give {34, 42}; five need 47 and give {47,
    // 47}.
    return {std::max(34.f, std::ceil(need)), std::max(42.f, std::ceil(need))};
}

// Picks the drawing for a row by its type. `index` is the row's place in the list and serves only
// line rows, as the id of their menu.
AnyElement row_element(const DiffRow& r, std::size_t index, const Ctx& ctx) {
    const Look& l = ctx->look;
    return std::visit(
        [&](const auto& v) -> AnyElement {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, row::Gap>) {
                return AnyElement(div().w_full().h(rems(0.75f)));
            } else if constexpr (std::is_same_v<T, row::TooLarge>) {
                // The row itself carries no text, so the summary is made from the snapshot, which
                // must be set in `ctx` whenever such a row is drawn.
                return AnyElement(padded(AnyElement(div().w_full().p_y(rems(0.5f)).p_x(px(10)).rounded(px(6)).bg(l.secondary).text_color(l.muted).text_size(rems(0.75f)).font_family(l.ui_font).whitespace_normal().child(too_large_text(*ctx->snapshot)))));
            } else if constexpr (std::is_same_v<T, row::FileHeader>) {
                return file_header(v, ctx);
            } else if constexpr (std::is_same_v<T, row::HunkHeader>) {
                auto el = div().w_full().p_y(rems(0.25f)).p_x(px(10)).font_family(l.line_font).text_size(rems(0.75f)).text_color(l.muted).truncate();
                // The first hunk follows the file header directly; later ones get a rule and some
                // space to part them from the hunk above.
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
                // What is left is `row::MoreUntracked`. A row type added to the variant without a
                // branch of its own ends up here: it is drawn with this message if it has a
                // fitting `count`, and otherwise does not compile.
                return note_row(i18n::t_plural(msg::DiffMoreUntracked, v.count), l);
            }
        },
        r);
}

}  // namespace lorv_app::diff
