// The switcher's list page: the search row, the workspaces of every
// machine in one list beside the tabs of the selected one, the machines'
// banners, the background panes and the footer; and the overlay around
// whichever card the page shows. Rebuilt on every paint.

#include "lorv_app/switcher/switcher.hpp"

#include <algorithm>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/switcher/msg_ids.hpp"
#include "lorv_app/switcher/parts.hpp"
#include "lorv_app/tab_strip/marks.hpp"
#include "lorv_app/tab_strip/sidebar_view.hpp"
#include "lorv_app/theme/derived.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_app/actions/actions.hpp"
#include "lorv_kit/actions.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/scrollbar.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::switcher {

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace btext = lorv_core::base::text;

// Green stands for a linked machine in state_colour() and for a live workspace on its avatar. Both
// constants are fixed, while the warning and danger tints beside them follow the theme.
constexpr std::uint32_t kGreen = 0x22C55E;
constexpr std::uint32_t kGrey = 0x9AA0A6;
// The card hangs this far below the top edge instead of being centred vertically, so a change in
// its height moves only its lower edge.
constexpr float kTopGap = 120;

// The first 8 bytes of the id, big-endian: a stable key for element ids.
std::uint64_t row_key(const WorkspaceId& ws) {
    // The key comes from the id and not from the row's place in the list, so a row keeps the same
    // element ids when a query or a new order moves it. Bytes 01 02 03 04 05 06 07 08 give
    // 0x0102030405060708.
    const auto& b = ws.uuid.bytes();
    std::uint64_t k = 0;
    for (std::size_t i = 0; i < 8; ++i) k = (k << 8) | b[i];
    return k;
}

std::string initial_of(const std::string& name) {
    if (name.empty()) return "~";
    // Takes the whole first UTF-8 character, not just its first byte: continuation bytes have the
    // form 10xxxxxx, so the loop runs on over them. "élan" starts C3 A9 and gives a length of 2;
    // "lab" stops at 1. Cutting at one byte would hand broken text to upper().
    std::size_t len = 1;
    while (len < name.size() && (static_cast<unsigned char>(name[len]) & 0xC0) == 0x80) ++len;
    return tab_strip::upper(std::string_view(name).substr(0, len));
}

// A column of fixed width for the leading icon. The search row pads its left by 14 and the footer
// by 6 + 8 = 14, so with the same gap of 8 the search text and the new-workspace label start on
// one line.
AnyElement glyph_col(AnyElement icon) {
    return AnyElement(div().w(px(26)).flex_shrink_0().flex().items_center().justify_center().child(std::move(icon)));
}

AnyElement empty_state(std::string message, const lorv::kit::Theme& t) {
    return AnyElement(div().p_x(px(8)).p_y(px(14)).text_sm().text_color(t.color(Slot::MutedForeground)).child(text(std::move(message))));
}

// A takeover changes the colour only while the machine is linked; in any other state the state
// alone decides. States without a case of their own, such as Unlinked, fall to grey.
Hsla state_colour(const Group& g, const lorv::kit::Theme& t) {
    switch (g.state) {
        case MachineState::Linked: return g.taken_over ? t.color(Slot::WarningBackground) : rgb(kGreen);
        case MachineState::Connecting:
        case MachineState::Reconnecting: return t.color(Slot::WarningBackground);
        case MachineState::Failed: return t.color(Slot::DangerBackground);
        default: return rgb(kGrey);
    }
}

// The local machine has no link to report on, so it gets an icon in the muted colour where the
// others get a dot coloured by state.
AnyElement machine_glyph(const Group& g, const lorv::kit::Theme& t) {
    if (g.state == MachineState::Local)
        return AnyElement(svg().path("icons/machine-local.svg").size(px(10)).flex_shrink_0().text_color(t.color(Slot::MutedForeground)));
    return AnyElement(div().size(px(6)).flex_shrink_0().rounded_full().bg(state_colour(g, t)));
}

// Builds one workspace row with its menus. `index` is the row's place in the flat list of the
// layout, the same numbering that the selection uses, and the click handler hands it to
// switcher_select().
AnyElement workspace_row(const Group& g, const Row& r, bool selected, std::size_t index, const Switcher& s, WindowId window,
                         App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    const Hsla muted = t.color(Slot::MutedForeground);
    const std::uint64_t k = row_key(r.workspace_id);
    // While a workspace is being renamed its row is only the editor: returning here leaves out the
    // click handler, the marks and both menus. The left press is stopped so that it does not
    // travel on from the editor.
    if (s.rename && s.rename->first == r.workspace_id)
        return AnyElement(div()
                              .id(ElementId("switcher-rename", k))
                              .flex()
                              .items_center()
                              .h(px(32))
                              .p_x(px(8))
                              .rounded(px(6))
                              .bg(t.color(Slot::ListHoverBackground))
                              .on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& a) { a.stop_propagation(); })
                              .child(AnyView(s.rename->second)));
    // Positioned relative so that the status dot can be placed against the avatar's own 20 px box.
    auto avatar = div().size(px(20)).flex_shrink_0().position_relative();
    // The letter at full foreground on the border tint: legible in either theme.
    avatar.child(div()
                     .size(px(20))
                     .rounded_full()
                     .bg(t.color(Slot::Border))
                     .flex()
                     .items_center()
                     .justify_center()
                     .text_size(px(11))
                     .font_weight(600)
                     .text_color(t.color(Slot::Foreground))
                     .child(text(initial_of(r.name))));
    // A stopped workspace has no dot at all. Of the rest, only a live one is green and any other
    // state is grey.
    if (r.liveness != Liveness::Stopped)
        avatar.child(tab_strip::status_dot(r.liveness == Liveness::Live ? kGreen : kGrey, 0, t.color(Slot::PopoverBackground),
                                           false, 20));
    // Only a remote machine that has failed or is unlinked dims its workspaces. One that is still
    // connecting or reconnecting keeps the full foreground colour.
    const bool dim = g.remote_target && (g.state == MachineState::Failed || g.state == MachineState::Unlinked);
    auto name = div().text_sm().truncate().text_color(dim ? muted : t.color(Slot::Foreground)).child(text(r.name));
    if (r.this_window) name.font_weight(500);
    auto detail = div().flex().flex_row().items_center().gap(px(5)).min_w(px(0)).overflow_hidden().text_xs().text_color(muted);
    detail.child(machine_glyph(g, t));
    // The machine's name does not shrink but is capped at 120 px, and the age further on is never
    // cut. The path between them takes what is left and is truncated first.
    detail.child(div().flex_shrink_0().max_w(px(120)).truncate().child(text(g.remote_target ? g.label : txt(msg::SwitcherLocal))));
    // Each separator is added along with the part it precedes, so a row without a path or an age
    // shows no stray dot.
    if (!r.path.empty()) {
        detail.child(div().flex_shrink_0().child(text("·")));
        detail.child(div().min_w(px(0)).truncate().child(text(r.path)));
    }
    if (!r.age.empty()) {
        detail.child(div().flex_shrink_0().child(text("·")));
        detail.child(div().flex_shrink_0().whitespace_nowrap().child(text(r.age)));
    }
    // A zero basis and a zero minimum width let the column become narrower than its text. Without
    // them a long name or path would push the mark and the menu button out of the row instead of
    // being truncated.
    auto column = div().flex().flex_col().flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_w(px(0)).overflow_hidden().gap(px(1));
    column.child(std::move(name)).child(std::move(detail));
    // At most one mark is shown, and the first that applies wins: taken over, then this window,
    // then open. A workspace open in this window therefore reads as this window, not as open.
    std::optional<AnyElement> mark;
    auto mark_of = [&](i18n::L10nKey id, Hsla c) { return AnyElement(div().flex_shrink_0().text_xs().text_color(c).child(text(txt(id)))); };
    if (r.taken_over)
        mark = mark_of(msg::SwitcherTakenOverMark, t.color(Slot::WarningBackground));
    else if (r.this_window)
        mark = mark_of(msg::SwitcherThisWindowMark, muted);
    else if (r.open)
        mark = mark_of(msg::SwitcherOpenMark, muted);
    // The menus and the click handler run after this function has returned, so they capture this
    // context, or its row, by value. `g` and `r` refer into a layout that lives only as long as
    // the paint.
    const RowMenuContext ctx{RowRef::of(g, r), g.label, g.remote_target, g.state};
    auto more_menu = lorv::kit::DropdownMenu(ElementId("switcher-row-more-menu", k))
                         .trigger(AnyElement(lorv::kit::button(ElementId("switcher-row-more", k))
                                                 .icon(lorv::kit::IconName::Ellipsis)
                                                 .ghost()
                                                 .custom_size(24)
                                                 .tooltip(txt(msg::More))))
                         .menu([ctx, window](lorv::kit::PopupMenu pm, Window&, App&) { return row_menu(std::move(pm), ctx, window); });
    // Hidden until the pointer is over the group "switcher-row", the name given to the row below;
    // the two strings must stay equal. The left press is stopped here so that using the button is
    // not also a press on the row.
    auto more = div()
                    .flex_shrink_0()
                    .invisible()
                    .group_hover("switcher-row", [](Style& st) { st.visible = true; })
                    .on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& a) { a.stop_propagation(); })
                    .child(AnyElement(std::move(more_menu)));
    // Heard as its name, then where it is and what it is to this window,
    // without the avatar's initial.
    std::string said = g.remote_target ? g.label : txt(msg::SwitcherLocal);
    // Empty parts are skipped along with their separator: label "box", path "~/src" and no age
    // give "box · ~/src".
    for (const std::string* part : {&r.path, &r.age})
        if (!part->empty()) said += " · " + *part;
    // The same order of precedence as for the visible mark. Change both together, or the spoken
    // row will differ from the painted one.
    if (r.taken_over)
        said += ", " + txt(msg::SwitcherTakenOverMark);
    else if (r.this_window)
        said += ", " + txt(msg::SwitcherThisWindowMark);
    else if (r.open)
        said += ", " + txt(msg::SwitcherOpenMark);
    auto row = list_row(ElementId("switcher-row", k), t, selected, r.name, std::move(said)).group("switcher-row");
    row.child(AnyElement(std::move(avatar))).child(AnyElement(std::move(column)));
    if (mark) row.child(std::move(*mark));
    row.child(AnyElement(std::move(more)));
    // Selecting comes first in every case, and a click made from the keyboard ends there. With the
    // mouse, a plain first click has a count of 1 and only selects; the second has a count of 2
    // and opens with `platform` false. A click with Ctrl or the platform key opens at once, with
    // `platform` true.
    row.on_click([window, index, ref = ctx.row](const ClickEvent& e, Window&, App& a) {
        switcher_select(a, window, index);
        if (e.is_keyboard()) return;
        const bool platform = e.modifiers().control || e.modifiers().platform;
        if (e.click_count() >= 2 || platform) switcher_open(a, window, ref, platform);
    });
    // The context menu wraps the finished row and is filled by the same row_menu() call as the
    // button's menu, so the two offer the same entries.
    lorv::kit::ContextMenu menu(ElementId("switcher-row-menu", k));
    menu.menu([ctx, window](lorv::kit::PopupMenu pm, Window&, App&) { return row_menu(std::move(pm), ctx, window); })
        .child(AnyElement(std::move(row)));
    // Only the selected row is bound to the menu state that the switcher holds, so whatever drives
    // that state acts on the menu of the selected workspace.
    if (selected && s.row_menu) menu.state(*s.row_menu);
    return AnyElement(std::move(menu));
}

// Builds one tab row of the chosen workspace. Element ids use the tab's own index and not its
// place among the visible tabs, so they do not shift as a query hides other tabs.
AnyElement tab_row(const Row& ws, const TabRow& tr, bool selected, WindowId window, Window& w, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    const Hsla muted = t.color(Slot::MutedForeground);
    auto row = list_row(ElementId("switcher-tab", tr.index), t, selected);
    // The colour is passed on only when the tab asks for the ssh dot; otherwise the avatar is
    // given no colour, whatever the field holds.
    row.child(tab_strip::tab_avatar(ElementId("switcher-avatar", tr.index), tr.agent, tr.agent_status, tr.unread,
                                    tr.ssh_dot ? std::optional<std::uint32_t>(tr.colour) : std::nullopt, 20, w, app));
    auto column = div().flex().flex_col().flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_w(px(0)).gap(px(1));
    auto label = div().text_sm().truncate().text_color(t.color(Slot::Foreground)).child(text(tr.label));
    if (tr.active) label.font_weight(500);
    column.child(std::move(label));
    // The second line is the git branch when there is one, even for a tab that also has a path.
    // Failing that, the path is shown, but only for a titled tab. A tab with neither keeps a
    // single line.
    if (tr.git) {
        auto line = div().flex().flex_row().items_center().gap(px(5)).text_xs().text_color(muted);
        line.child(svg().path("icons/git-branch.svg").size(px(11)).flex_shrink_0().text_color(muted));
        line.child(div().min_w(px(0)).truncate().child(text(tr.git->branch)));
        // Counts of zero are left out: 12 added and 0 deleted show only "+12" after the branch.
        if (tr.git->added)
            line.child(div().flex_shrink_0().text_color(t.color(Slot::SuccessBackground)).child(text("+" + std::to_string(tr.git->added))));
        if (tr.git->deleted)
            line.child(div().flex_shrink_0().text_color(t.color(Slot::DangerBackground)).child(text("−" + std::to_string(tr.git->deleted))));
        column.child(std::move(line));
    } else if (tr.titled && !tr.path.empty()) {
        column.child(div().text_xs().text_color(muted).truncate().child(text(tr.path)));
    }
    row.child(AnyElement(std::move(column)));
    if (tr.active) row.child(div().flex_shrink_0().text_xs().text_color(muted).child(text(txt(msg::SwitcherActiveMark))));
    // A single click opens a tab, where a workspace row needs two. Modifiers count only for a
    // mouse click, so opening from the keyboard passes `platform` as false even with Ctrl held.
    // The ids are copied because the handler outlives the paint.
    row.on_click([window, ws = ws.workspace_id, id = tr.tab_id, index = tr.index](const ClickEvent& e, Window&, App& a) {
        const bool platform = !e.is_keyboard() && (e.modifiers().control || e.modifiers().platform);
        switcher_open_tab(a, window, ws, id, index, platform);
    });
    return AnyElement(std::move(row));
}

AnyElement orphans_section(const Switcher& s, WindowId window, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    auto lines = div().flex().flex_col().gap(px(2));
    // Each button is keyed by its pane id, and its handler keeps a copy of the pane, since the
    // list may have changed by the time it is clicked.
    for (const auto& p : s.orphan_panes)
        lines.child(div()
                        .flex()
                        .flex_row()
                        .items_center()
                        .justify_between()
                        .gap(px(6))
                        .child(div().flex_grow(1).min_w(px(0)).truncate().text_xs().text_color(t.color(Slot::Foreground)).child(text(orphan_line(app, p))))
                        .child(AnyElement(lorv::kit::button(ElementId("switcher-close-orphan:" + std::to_string(p.pane_id)))
                                              .label(txt(msg::Close))
                                              .size(lorv::kit::ComponentSize::XSmall)
                                              .on_click([window, p](const ClickEvent&, Window&, App& a) {
                                                  confirm_close_orphan(a, window, p);
                                              }))));
    return AnyElement(div()
                          .id("switcher-orphans")
                          .flex()
                          .flex_col()
                          .mt(px(6))
                          .mr(px(4))
                          .mb(px(2))
                          .ml(px(4))
                          .p_y(px(8))
                          .p_x(px(10))
                          .gap(px(4))
                          .rounded(px(6))
                          .border(1)
                          .border_color(t.color(Slot::Border))
                          .child(div().text_xs().text_color(t.color(Slot::MutedForeground)).child(text(txt(msg::SwitcherOrphanHeading))))
                          .child(std::move(lines)));
}

}  // namespace

// Width and body height follow the viewport within limits. At 1280 by 800 the width is min(1232,
// 840) = 840, the body is min(572, 420) = 420 and the workspace column is min(420, 340) = 340. At
// 600 by 400 they are 552, 172 and 276. Below a viewport width of 368 the card stays at 320 and no
// longer leaves the margin of 48.
CardSize card_size(Size viewport) {
    CardSize c;
    c.width = std::clamp(viewport.width - 48, 320.f, 840.f);
    c.body = std::clamp(viewport.height - 228, 120.f, 420.f);
    c.workspaces = std::min(c.width * 0.5f, 340.f);
    return c;
}

// Needs a switcher on this window, since the pointer is dereferenced without a test. The callbacks
// registered during the paint look the switcher up again by window id and test it, because they
// may run after it has closed.
AnyElement render_list_card(App& app, Window& window, Size viewport) {
    const WindowId id = window.id();
    Switcher& s = *switcher_of(app, id);
    // One layout serves the whole paint, so the rows, the chosen workspace and the banners all
    // agree with each other.
    const Layout l = layout_of(app, id);
    const std::string query = s.text(app);
    const auto& t = lorv::kit::Theme::of(app);
    const Hsla border = t.color(Slot::Border);
    const Hsla muted = t.color(Slot::MutedForeground);
    const CardSize size = card_size(viewport);

    auto search = div()
                      .flex()
                      .flex_row()
                      .items_center()
                      .h(px(42))
                      .pl(px(14))
                      .pr(px(12))
                      .gap(px(8))
                      .border_b(1)
                      .border_color(border)
                      .child(glyph_col(AnyElement(lorv::kit::icon(lorv::kit::IconName::Search).size(16).color(muted))))
                      .child(div().flex_grow(1).min_w(px(0)).child(AnyView(s.search)));

    auto rows = div().flex().flex_col().gap(px(1));
    if (window.accessibility_active()) rows.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::List, txt(msg::Workspaces)));
    for (std::size_t i = 0; i < l.flat.size(); ++i) {
        // Each flat entry is a pair of group index and row index. The highlight needs column 0:
        // with column 1 active and selection 2, the tabs of workspace 2 are shown on the right
        // while no row on the left is highlighted.
        const auto [gi, ri] = l.flat[i];
        rows.child(workspace_row(l.groups[gi], l.groups[gi].rows[ri], s.column == 0 && i == s.selection, i, s, id, app));
    }
    if (l.flat.empty()) rows.child(empty_state(txt(msg::SwitcherNoMatch), t));
    // Background panes are not matched against the query, so they are listed only while the search
    // is empty. They can appear even when there are no workspaces.
    if (!s.orphan_panes.empty() && query.empty()) rows.child(orphans_section(s, id, app));
    // The scroll handle belongs to the switcher and not to the element, so the offset outlasts the
    // rebuild at each paint. The scrollbar below must be given the same handle to move this list.
    auto ws_scroll = div()
                         .id("switcher-workspaces")
                         .size_full()
                         .overflow_y_scroll()
                         .track_scroll(s.workspace_scroll)
                         .p(px(6))
                         .child(std::move(rows));
    auto left = div()
                    .flex()
                    .flex_col()
                    .w(px(size.workspaces))
                    .flex_shrink_0()
                    .border_r(1)
                    .border_color(border)
                    .child(lorv::kit::with_inset_vertical_scrollbar(ElementId("switcher-workspaces-scrollbar"),
                                                                    AnyElement(std::move(ws_scroll)),
                                                                    lorv::kit::scrollbar_handle(s.workspace_scroll), 0));

    auto tabs = div().flex().flex_col().gap(px(1));
    // Taken from the workspace selection whichever column is active; it is null when the selection
    // points at no row, and the column then asks for a workspace to be picked.
    const Row* subject = l.subject_row(s.selection);
    // The tabs of the workspace chosen, a list named by it.
    if (window.accessibility_active() && subject) tabs.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::List, subject->name));
    if (!subject) {
        tabs.child(empty_state(txt(msg::SwitcherPickWorkspace), t));
    } else if (subject->tabs().empty()) {
        // Tells tabs that are not to be seen yet from a workspace that has none. A remote row
        // always counts as unopened, a remote workspace only while it is not open.
        const bool unopened = subject->remote_row || (subject->remote && !subject->open);
        tabs.child(empty_state(txt(unopened ? msg::SwitcherOpenToSeeTabs : msg::SwitcherNoTabs), t));
    } else {
        // Counts all the tabs of the workspace, not just those the query leaves: with 5 tabs of
        // which 2 match, the heading still says 5. One tab has a message of its own.
        const std::size_t n = subject->tabs().size();
        const std::string count = n == 1 ? txt(msg::SwitcherOneTab)
                                         : i18n::t_fmt(msg::SwitcherTabCount, {{"n", std::string_view(std::to_string(n))}});
        tabs.child(div()
                       .flex()
                       .flex_row()
                       .items_center()
                       .h(px(34))
                       .p_x(px(8))
                       .gap(px(6))
                       .child(div().flex_grow(1).min_w(px(0)).truncate().text_xs().font_weight(500).text_color(muted).child(text(subject->name)))
                       .child(div().flex_shrink_0().text_xs().text_color(muted).child(text(count))));
        // Holds indices into tabs(), while the tab selection counts places within this filtered
        // list. With visible = {1, 4}, a tab selection of 1 highlights tab 4.
        const auto visible = visible_tabs(*subject, query);
        for (std::size_t k = 0; k < visible.size(); ++k)
            tabs.child(tab_row(*subject, subject->tabs()[visible[k]], s.column == 1 && k == s.tab_selection, id, window, app));
    }
    auto tab_scroll = div()
                          .id("switcher-tabs")
                          .size_full()
                          .overflow_y_scroll()
                          .track_scroll(s.tab_scroll)
                          .p(px(6))
                          .child(std::move(tabs));
    auto right = div()
                     .id("switcher-tab-column")
                     .flex()
                     .flex_col()
                     .flex_grow(1)
                     .flex_shrink(1)
                     .flex_basis(px(0))
                     .min_w(px(0))
                     .on_hover([id](bool over, Window&, App& a) {
                         // Only records whether the pointer is over this column. The lookup may
                         // find no switcher if it has closed since the paint.
                         if (Switcher* sw = switcher_of(a, id)) sw->over_tab_column = over;
                     })
                     .child(lorv::kit::with_inset_vertical_scrollbar(ElementId("switcher-tabs-scrollbar"), AnyElement(std::move(tab_scroll)),
                                                                     lorv::kit::scrollbar_handle(s.tab_scroll), 0));
    // The height is fixed by the viewport, so typing a query does not make the card jump as rows
    // come and go; longer lists scroll inside their columns.
    auto body = div().flex().flex_row().h(px(size.body)).child(std::move(left)).child(std::move(right));

    // The click and the accessible "press" action do the same thing and should be kept in step.
    // Both open the form with no preset value.
    auto new_ws = div()
                      .id("switcher-new-workspace")
                      .flex()
                      .flex_row()
                      .items_center()
                      .h(px(32))
                      .p_x(px(8))
                      .gap(px(8))
                      .rounded(px(6))
                      .cursor_pointer()
                      .hover([bg = t.color(Slot::ListHoverBackground)](Style& st) { st.background = bg; })
                      .on_click([id](const ClickEvent&, Window&, App& a) { switcher_to_form(a, id, std::nullopt); })
                      .when(window.accessibility_active(), [id](Div& d) {
                          d.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Button, txt(msg::NewWorkspace))
                                           .action("press", [id](Window&, App& a) { switcher_to_form(a, id, std::nullopt); }));
                      })
                      .child(glyph_col(AnyElement(lorv::kit::icon(lorv::kit::IconName::Plus).size(16).color(muted))))
                      .child(div().text_sm().text_color(muted).child(text(txt(msg::NewWorkspace))));
    auto hint = div().flex().flex_row().items_center().gap(px(6)).pr(px(8)).text_xs().text_color(muted);
    // There is room for one hint: how to cross the columns while a query is typed, otherwise how
    // to open in a new window.
    if (!query.empty()) {
        hint.child(text(txt(msg::SwitcherCrossColumns)));
    } else {
        // This desktop's platform key: Ctrl opens a new window.
        hint.child(div().p_x(px(5)).p_y(px(1)).rounded(px(4)).border(1).border_color(border).child(text("Ctrl")));
        hint.child(text(txt(msg::SwitcherClickNewWindow)));
    }
    auto footer = div()
                      .flex()
                      .flex_row()
                      .items_center()
                      .justify_between()
                      .border_t(1)
                      .border_color(border)
                      .p(px(6))
                      .child(std::move(new_ws))
                      .child(std::move(hint));

    auto card = card_box(t, size.width)
                    .child(std::move(search))
                    .child(std::move(body));
    // Banners go between the body and the footer and add to the card's height, as the body's
    // height is already set.
    for (auto& banner : render_banners(l.groups, app, id)) card.child(std::move(banner));
    card.child(std::move(footer));
    return AnyElement(std::move(card));
}

// Paints one card at a time inside a shared overlay. A pending question comes before the create
// form, and the form before the list, so a question asked while the form is open covers it until
// it is answered. The window must have a switcher.
AnyElement render_switcher(App& app, Window& window) {
    const WindowId id = window.id();
    Switcher* s = switcher_of(app, id);
    const Size viewport = window.viewport_size();
    AnyElement inner = s->ask    ? render_ask_card(app, id, viewport.width)
                       : s->form ? render_create_card(app, id, viewport.width)
                                 : render_list_card(app, window, viewport);
    // The card occludes the backdrop, so that a press inside the card is not taken as a press
    // outside it, which closes the switcher.
    auto card = div()
                    .id("switcher-card")
                    .occlude()
                    // Tab from the banners' last button comes round to the search.
                    .track_focus(s->card_focus)
                    .focus_on_press(false)
                    .trap_tab()
                    .on_hover([id](bool over, Window&, App& a) {
                        if (Switcher* sw = switcher_of(a, id)) sw->over_card = over;
                    })
                    .child(std::move(inner));
    if (window.accessibility_active())
        card.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Dialog, txt(msg::SwitcherAccessName)));
    auto backdrop = div()
                        .id("switcher-backdrop")
                        .occlude()
                        .position_absolute()
                        .top(px(0))
                        .left(px(0))
                        .w(px(viewport.width))
                        .h(px(viewport.height))
                        .bg(lorv_app::theme::scrim_fill(app))
                        .key_context("Switcher")
                        .flex()
                        .justify_center()
                        .items_start()
                        .pt(px(kTopGap))
                        .child(std::move(card));
    // Closes on the press itself, without waiting for the button to be released.
    backdrop.on_mouse_down(MouseButton::Left, [id](const MouseDownEvent&, Window&, App& a) { close_switcher(a, id); });
    // Tab and Shift+Tab: across the columns of the list, in and out of
    // the form's host list.
    backdrop.on_action<lorv_app::actions::SwitcherAcross>(
        [id](const auto&, Window&, App& a) { on_switcher_key(a, id, *Keystroke::parse("tab")); });
    // Here and in the forward case the result of on_switcher_key() is dropped, so the action ends
    // at the overlay even when the switcher had no use for it. The captured actions below pass it
    // on instead.
    backdrop.on_action<lorv_app::actions::SwitcherAcrossBack>(
        [id](const auto&, Window&, App& a) { on_switcher_key(a, id, *Keystroke::parse("shift-tab")); });
    // The inputs' own bindings of these keys come first: the overlay takes
    // them on their way down when it has a use for them.
    auto take = [id](const char* stroke) {
        // Turns an action back into a keystroke, so that on_switcher_key() alone decides what a
        // key does on each card. When it returns false the action is passed on and the focused
        // input can have it. The parse result is dereferenced untested, so each stroke must be a
        // valid spelling; it must also be a literal, as only the pointer is captured.
        return [id, stroke](const auto&, Window&, App& a) {
            if (!on_switcher_key(a, id, *Keystroke::parse(stroke))) a.propagate();
        };
    };
    // The handler sees the stroke named here and not the key that was pressed, so a key bound
    // differently still arrives under the spelling that on_switcher_key() knows.
    backdrop.capture_action<lorv::kit::actions::Up>(take("up"));
    backdrop.capture_action<lorv::kit::actions::Down>(take("down"));
    backdrop.capture_action<lorv::kit::actions::SelectUp>(take("shift-up"));
    backdrop.capture_action<lorv::kit::actions::SelectDown>(take("shift-down"));
    backdrop.capture_action<lorv::kit::actions::Left>(take("left"));
    backdrop.capture_action<lorv::kit::actions::Right>(take("right"));
    backdrop.capture_action<lorv::kit::actions::Enter>(take("enter"));
    backdrop.capture_action<lorv::kit::actions::SecondaryEnter>(take("ctrl-shift-enter"));
    backdrop.capture_action<lorv::kit::actions::Escape>(take("escape"));
    backdrop.capture_action<lorv::kit::actions::Delete>(take("delete"));
    // The inputs are tab stops: Tab moves the switcher, not the focus.
    backdrop.capture_action<lorv::kit::actions::FocusNext>(take("tab"));
    backdrop.capture_action<lorv::kit::actions::FocusPrevious>(take("shift-tab"));
    // Catches keys that arrive as plain key events, in the capture phase and so before the focused
    // input. A key the switcher uses stops here and is not typed; the others go on into the search
    // text.
    backdrop.on_key_down(
        [id](const KeyDownEvent& e, Window&, App& a) {
            if (on_switcher_key(a, id, e.keystroke)) a.stop_propagation();
        },
        DispatchPhase::Capture);
    return AnyElement(std::move(backdrop));
}

}  // namespace lorv_app::switcher
