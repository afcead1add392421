// The diff overlay's header: what is compared (branch, commit or range,
// and the focused file), the counts, Wrap Lines, the view switch and the
// close button; narrow, its texts give way before its controls, and a
// header too narrow for the controls beside the least of what is compared
// puts the view switch on a row of its own below.

#include <chrono>
#include <optional>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/diff/view_parts.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/window/view/window_frame.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/tooltip.hpp"
#include "lorv_text/text_system.hpp"

namespace lorv_app::diff {

namespace {

using namespace lorv::ui;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;

// How much faster than the controls a header's texts shrink when it is narrow.
constexpr float kGiveWayFirst = 999;

// The header's measures, in pixels.
constexpr float kRowHeight = 40;
constexpr float kSwitchRowHeight = 32;
constexpr float kRightPad = 5;
constexpr float kCellPad = 8;
constexpr float kCellGap = 2;
constexpr float kCloseSize = 28;
// What the title keeps beside the controls: its icon and a few letters.
constexpr float kTitleRoom = 13 + 6 + 40;

// The width of a control's label in a cell, at its widest (the weight of
// the cell that is on).
float cell_width(std::string_view label, const Look& l, Window& window, App& app) {
    lorv::text::Font font;
    font.family = l.ui_font;
    font.weight = 500;
    return app.text_system().measure(label, font, 0.875f * window.rem_size()) + 2 * kCellPad;
}

float count_width(const std::string& count, const Look& l, Window& window, App& app) {
    lorv::text::Font font;
    font.family = l.ui_font;
    return app.text_system().measure(count, font, 0.75f * window.rem_size());
}

// What the title may shrink to: its icon and a few letters, or all of it
// when it is shorter, so that the texts beside it give way first and the
// name left ends in an ellipsis rather than in the ellipsis alone.
float title_floor(std::string_view text, lorv::text::Font font, float size, Window& window, App& app) {
    return std::min(kTitleRoom, 13 + 0.375f * window.rem_size() + app.text_system().measure(text, font, size));
}

bool switch_on_own_row(float width, float left_pad, const std::vector<std::string>& counts, const Look& l,
                       Window& window, App& app) {
    const float gap = 0.5f * window.rem_size();
    float need = left_pad + kRightPad + kTitleRoom + gap + cell_width(i18n::t(msg::DiffWrapLines), l, window, app) +
                 gap + cell_width(i18n::t(msg::DiffSideBySide), l, window, app) + kCellGap +
                 cell_width(i18n::t(msg::DiffUnified), l, window, app) + gap + kCloseSize;
    for (const auto& c : counts) need += gap + count_width(c, l, window, app);
    return width < need;
}

}  // namespace

AnyElement overlay_header(const LorvApp& s, const DiffOverlayState& d, const WeakEntity<LorvApp>& state,
                          const WeakEntity<lorv_app::window::view::RootView>& root, lorv_app::window::view::DocumentPlace place,
                          bool unified, const Look& l, Window& window, App& app) {
    const bool docked = place.docked;
    const auto* c = app.try_global<lorv_app::config::Config>();
    // Beside an open sidebar the header needs no room for window buttons.
    const bool tabs_left_open = c && c->tab_bar_position == lorv_core::config::TabBarPosition::Left &&
                                !c->sidebar_collapsed && !s.tabs.empty();
    const float left_pad = docked || tabs_left_open ? 12 : 80;
    // Narrow (a docked overlay), what is compared and what is said of it
    // give way, eliding; the controls and the close button never do (the
    // view switch takes a row of its own instead): nothing is drawn over
    // another.
    auto row = div().flex().items_center().gap(rems(0.5f)).w_full().h(px(kRowHeight)).flex_shrink_0().pr(px(kRightPad)).pl(px(left_pad)).font_family(l.ui_font).overflow_hidden();
    const SharedSnapshot snap = d.probe.ready() ? d.probe.snapshot : nullptr;
    // The counts show beside the controls when no file is focused.
    std::uint32_t added = 0, removed = 0;
    std::vector<std::string> counts;
    if (snap && !d.focus_file) {
        for (const auto& f : snap->files) {
            added += f.additions;
            removed += f.deletions;
        }
        if (added) counts.push_back("+" + std::to_string(added));
        if (removed) counts.push_back("\u2212" + std::to_string(removed));
    }
    // The controls' labels are never cut: where they do not fit beside the
    // least of the title, the view switch takes a row below.
    const bool own_row = switch_on_own_row(place.width, left_pad, counts, l, window, app);
    const auto& v = d.source.value;
    const bool branch_source = std::holds_alternative<gd::DiffSource::Worktree>(v) ||
                               std::holds_alternative<gd::DiffSource::Staged>(v) ||
                               std::holds_alternative<gd::DiffSource::Head>(v);
    auto title = div().flex().items_center().gap(rems(0.375f)).flex_shrink(kGiveWayFirst).overflow_hidden();
    title.child(svg().path(branch_source ? "icons/git-branch.svg" : "icons/git-commit.svg").size(px(13)).flex_shrink_0().text_color(l.muted));
    bool stretched = false;
    lorv::text::Font title_font;
    if (branch_source) {
        title_font.family = l.ui_font;
        title_font.weight = 500;
        title.min_w(px(title_floor(snap ? snap->branch : "", title_font, 0.875f * window.rem_size(), window, app)));
        // Wherever the header is narrow, docked or not, the name gives way
        // with the title and ends in an ellipsis, never cut at its edge.
        auto label = div().min_w(px(0)).truncate().font_weight(500).text_size(rems(0.875f)).text_color(l.foreground).child(snap ? snap->branch : "");
        if (docked) {
            label.flex_1();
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
        title_font.family = l.line_font;
        title.min_w(px(title_floor(rev, title_font, 13, window, app)));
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
        if (!docked) {
            std::string text = i18n::t_plural(msg::DiffChangedFiles, snap->files.size());
            if (const auto u = untracked_count(*snap)) text += i18n::t_plural(msg::DiffAlsoUntracked, u);
            row.child(div().flex_shrink(kGiveWayFirst).min_w(px(0)).truncate().text_size(rems(0.75f)).text_color(l.muted).child(std::move(text)));
        }
        for (auto& count : counts) {
            const bool plus = count.front() == '+';
            row.child(div().flex_shrink_0().text_size(rems(0.75f)).text_color(plus ? l.success : l.danger).child(std::move(count)));
        }
    }
    if (snap && d.probing)
        row.child(div().flex_shrink_0().text_size(rems(0.75f)).text_color(l.muted).child(std::string(i18n::t(msg::DiffRefreshing))));
    if (!stretched) row.child(div().flex_1());
    auto wrap = div().id("diff-overlay-wrap").flex().items_center().h(px(22)).p_x(px(kCellPad)).rounded(px(5)).flex_shrink_0().whitespace_nowrap().text_size(rems(0.875f)).cursor_pointer().child(std::string(i18n::t(msg::DiffWrapLines)));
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
    auto views = div().id("diff-overlay-view").flex().items_center().gap(px(kCellGap)).flex_shrink_0();
    // On a row of its own the switch is one control across the column.
    if (own_row) views.w_full();
    for (int i = 0; i < 2; ++i) {
        const bool mine = (i == 1) == unified;
        auto cell = div().id(ElementId("diff-overlay-view-cell", std::size_t(i))).flex().items_center().justify_center().h(px(22)).p_x(px(kCellPad)).rounded(px(5)).flex_shrink_0().whitespace_nowrap().text_size(rems(0.875f)).cursor_pointer().child(std::string(i18n::t(i == 0 ? msg::DiffSideBySide : msg::DiffUnified)));
        if (own_row) cell.flex_1();
        if (mine)
            cell.bg(l.active_cell).text_color(l.foreground).font_weight(500);
        else
            cell.text_color(l.muted).hover([c2 = l.hover](Style& s) { s.background = c2; });
        cell.on_click([i](const ClickEvent&, Window&, App& a) { set_diff_view(a, i == 1); });
        views.child(std::move(cell));
    }
    // The switch goes on its own row below, or at this row's end.
    std::optional<AnyElement> switch_row;
    if (own_row)
        switch_row = AnyElement(div().flex().items_center().w_full().h(px(kSwitchRowHeight)).pr(px(kRightPad)).pl(px(left_pad)).child(std::move(views)));
    else
        row.child(std::move(views));
    row.child(div().flex_shrink_0().child(AnyElement(
        lorv::kit::Button("diff-overlay-close").icon(lorv::kit::IconName::Close).ghost().width(28).height(28).custom_size(28).tooltip(std::string(i18n::t(msg::DiffClose))).on_click([state](const ClickEvent&, Window&, App& a) {
            state.update(a, [&](LorvApp& s, Context<LorvApp>& cx) { close_diff_overlay(s, cx); });
        }))));
    auto header = div().flex().flex_col().w_full().flex_shrink_0().border_b(1).border_color(l.border).font_family(l.ui_font).child(std::move(row));
    if (switch_row) header.child(std::move(*switch_row));
    auto dragged = lorv_app::window::view::title_bar_drag(std::move(header), "diff-overlay-header", window, app);
    return AnyElement(lorv::kit::ContextMenu("context-menu-diff-overlay-header")
                          .area_style([](Div& dv) { dv.w_full(); })
                          .menu([root](lorv::kit::PopupMenu m, Window&, App& a) {
                              return lorv_app::window::view::document_header_menu(std::move(m), root, a);
                          })
                          .child(AnyElement(std::move(dragged))));
}

}  // namespace lorv_app::diff
