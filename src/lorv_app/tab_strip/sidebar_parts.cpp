/*
 * Turns sidebar sections into drawable rows and group headers, and works a live drag into them.
 * The calls build on each other: plan_drags sets the section order, slides and offsets on the
 * SidebarFrame, sidebar_items flattens the sections in that order and fills the folded flags and
 * shared git status, and sidebar_item draws one of the resulting items from all of these. Drag
 * handlers start a reorder in AreaState, which plan_drags reads when the next frame is planned.
 * Paint callbacks store bounds in the same AreaState, and those bounds become the slots a drag
 * starts from.
 */
#include "lorv_app/tab_strip/sidebar_parts.hpp"

#include <algorithm>
#include <chrono>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/tab_strip/labels.hpp"
#include "lorv_app/tab_strip/marks.hpp"
#include "lorv_app/tab_strip/sidebar_view.hpp"
#include "lorv_app/tab_strip/strip_view.hpp"
#include "lorv_app/tab_strip/tab_menu.hpp"
#include "lorv_app/tab_strip/widths.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/tooltip.hpp"

namespace lorv_app::tab_strip {

using namespace lorv::ui;

namespace {

namespace msg = lorv_app::i18n::msg;
constexpr auto kSidebarSlide = std::chrono::milliseconds(140);
constexpr std::uint32_t kNeutral = 0x9CA3AF;

// Used for drawing and for measuring alike, so the width sums below match the text shown. The sign
// is U+2212, not a hyphen.
std::string minus(std::uint32_t n) { return "\u2212" + std::to_string(n); }

// Starts the element d pixels from its place and eases it to zero: with d = 30, top is 30 at t = 0
// and 0 at t = 1. The generation is part of the animation's id, so a new one starts a new slide
// while frames of the same one continue it. The index keeps elements sliding together apart.
template <class E>
AnyElement sliding(E el, std::string name, std::size_t index, std::uint64_t generation, float d) {
    // Nothing to slide, so no wrapper and no animation id are made.
    if (d == 0) return AnyElement(std::move(el));
    return AnyElement(with_animation(div().w_full().position_relative().child(AnyElement(std::move(el))),
                                     ElementId(name + std::to_string(generation), index), Animation{kSidebarSlide, ease_out_quint},
                                     std::function<Div(Div&&, float)>([d](Div&& e, float t) {
                                         e.top(px((1 - t) * d));
                                         return std::move(e);
                                     })));
}

// A zero count is left out, so a status with neither gives an empty box. The width sums in
// row_element and header_element follow the same rule and must change with it.
Div counts(const GitStatus& g, const AreaLook& look) {
    auto box = div().flex().items_center().gap(rems(0.375f)).flex_shrink_0();
    if (g.added) box.child(div().text_color(look.added).child("+" + std::to_string(g.added)));
    if (g.deleted) box.child(div().text_color(look.removed).child(minus(g.deleted)));
    return box;
}

// Counts that open the diff of their tab's repository when clicked.
Div diff_link(Div box, const std::optional<std::pair<std::uint64_t, std::string>>& target, const SidebarFrame& f) {
    // Without a target the box gets no handlers, so a click on the counts acts as a click on the
    // row or header around them.
    if (!target) return box;
    box.cursor_pointer().hover([c = f.look.foreground](Style& st) { st.text.color = c; });
    // Keeps the press from reaching the row or header that holds the counts.
    box.on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& a) { a.stop_propagation(); });
    box.on_click([ops = f.ops, target = *target](const ClickEvent&, Window&, App& a) {
        // Without this the click would also activate the tab or fold the section.
        a.stop_propagation();
        if (ops.open_diff) ops.open_diff(target.first, target.second);
    });
    return box;
}

// The branch and counts every visible tab of a section agrees on.
std::optional<GitStatus> shared_git(const SidebarFrame& f, std::size_t s) {
    // A section without a name has no header to show the status on, so its rows keep their own git
    // lines.
    if (!f.model->settings.show_git || !f.sections[s].name || f.rows[s].empty()) return std::nullopt;
    // The first visible row sets the candidate; one row that differs or has no status at all ends
    // the sharing, and the rows then show their git lines themselves.
    std::optional<GitStatus> g = f.model->tabs[f.rows[s].front()].git;
    for (std::size_t i : f.rows[s])
        if (!g || f.model->tabs[i].git != g) return std::nullopt;
    return g;
}

// A named section to a screen reader: a branch of the sidebar's tree by
// its name as written, folded or open, its branch the description; its
// tabs are its items, whether or not its heading is in view.
std::uint64_t section_branch_key(const Section& sec) {
    // The encoded key is preferred to the name, so two sections that show the same name but differ
    // in key are hashed from different strings.
    const std::uint64_t k = std::hash<std::string>{}("sidebar-group\x1f" + (sec.key ? sec.key->encode() : sec.name.value_or("")));
    // A hash of zero is replaced, so callers never get 0.
    return k ? k : 1;
}

// Used for both the header and the branch its rows point to, so the two describe the section
// alike. Reads shared_git and collapsed, which sidebar_items must have filled.
lorv::ui::Accessible section_access(const SidebarFrame& f, std::size_t s) {
    const std::optional<GitStatus>& git = f.shared_git[s];
    return lorv::ui::Accessible(lorv::ui::AccessRole::TreeItem, f.sections[s].name.value_or(""))
        .describe(git ? git->branch : std::string())
        .state(lorv::ui::access_state::Expandable)
        .state(lorv::ui::access_state::Expanded, !f.collapsed[s])
        .heads(section_branch_key(f.sections[s]));
}

// Built when the first row of the section asks for it and kept in the frame, so later rows of that
// section share one object instead of building their own.
std::shared_ptr<const lorv::ui::AccessBranch> section_branch(SidebarFrame& f, std::size_t s) {
    if (f.access_branches.size() < f.sections.size()) f.access_branches.resize(f.sections.size());
    auto& branch = f.access_branches[s];
    if (!branch) {
        auto group = std::make_shared<const lorv::ui::Accessible>(section_access(f, s));
        branch = std::make_shared<const lorv::ui::AccessBranch>(lorv::ui::AccessBranch{group->branch, group});
    }
    return branch;
}

// What a hover card shows; an absent field leaves its line out. Rows fill in what they could not
// show in full, headers just the git status.
struct HoverCard {
    std::optional<std::string> location, suffix, machine;
    std::optional<GitStatus> git;
};

// Lines come in a fixed order: location, branch with counts, suffix, machine.
AnyElement hover_card(const HoverCard& c, const AreaLook& look) {
    auto card = div().flex().flex_col().gap(rems(0.25f));
    if (c.location) card.child(div().max_w(px(420)).text_size(rems(0.875f)).font_weight(500).child(*c.location));
    if (c.git)
        card.child(div().flex().items_center().gap(rems(0.375f)).text_size(rems(0.75f)).text_color(look.muted).child(svg().path("icons/git-branch.svg").size(px(11)).flex_shrink_0().text_color(look.muted)).child(div().child(c.git->branch)).child(counts(*c.git, look)));
    if (c.suffix) card.child(div().max_w(px(420)).text_size(rems(0.75f)).text_color(look.muted).child(*c.suffix));
    // A long machine label ends in an ellipsis at the card's width.
    if (c.machine)
        card.child(div().flex().items_center().max_w(px(420)).gap(rems(0.375f)).text_size(rems(0.75f)).text_color(look.muted).child(svg().path("icons/machine-remote.svg").size(px(11)).flex_shrink_0().text_color(look.muted)).child(div().min_w(px(0)).truncate().child(*c.machine)));
    return AnyElement(std::move(card));
}

// Builds one tab's row. `pos` is its place among the section's displayed rows and `i` its window
// tab index; the two differ as soon as sections or a drag reorder tabs. `shared` means the header
// already shows the git status, so the row leaves it out.
AnyElement row_element(SidebarFrame& f, std::size_t s, std::size_t pos, std::size_t i, bool shared, Window& window, App& app) {
    const AreaModel& m = *f.model;
    const TabInfo& t = m.tabs[i];
    const bool active = i == m.active;
    const auto p = std::find(f.visual.begin(), f.visual.end(), i) - f.visual.begin();
    // Places count from zero in the visual order across sections, so the badges read 1 to 9.
    const bool badge = m.key_hints && p < 9;
    const float base = f.rem;
    const auto title_m = measurer(app, f.look.family, active ? 500 : 400, 0.875f * base);
    const auto small_m = measurer(app, f.look.family, 400, 0.75f * base);
    const float budget = row_title_budget(f.width, badge, t.zoomed);
    const std::string& label = t.name ? *t.name : t.label;
    const float suffix_w = t.suffix ? small_m(*t.suffix) : 0;
    // The title gives way to the suffix and a gap of 6, but not below 48. With a budget of 150, a
    // suffix of 40 leaves the title 104; a suffix of 120 would leave 24, so the title gets 48.
    const float title_room = std::max(budget - (t.suffix ? suffix_w + 6 : 0.f), 48.f);
    const std::string title = elide_label(label, title_room, title_m);
    // Room is counted again from the title as elided, since a short title leaves more than was set
    // aside. A suffix that repeats the label, or would get less than 24, is dropped.
    const float left = budget - title_m(title) - 6;
    const bool show_suffix = t.suffix && *t.suffix != label && left >= 24;

    const Hsla fill = active ? f.look.active_fill : f.look.resting_fill;
    auto row = div().id(ElementId("tab-row", i)).group("tab-row-" + std::to_string(i)).cursor_pointer().w_full().p_y(rems(0.25f)).p_x(rems(0.5f)).flex().items_center().justify_between().gap(rems(0.5f)).rounded(rems(0.5f)).border(1).border_color(f.look.border).position_relative().bg(fill);
    if (f.picked_tab == i) row.border_color(f.look.accent);
    if (window.accessibility_active()) {
        // Screen readers get the full label, not the elided title. The description is the key hint
        // when a badge shows, otherwise the suffix.
        auto info = lorv::ui::Accessible(lorv::ui::AccessRole::TreeItem, label)
                        .describe(badge ? tab_hint_keys(static_cast<std::size_t>(p), window) : t.suffix ? *t.suffix
                                                                                                        : std::string())
                        .state(lorv::ui::access_state::Selected, active);
        // Ties the row to its section's branch even when the header is scrolled out of view and so
        // not built.
        if (f.sections[s].name) info.within = section_branch(f, s);
        row.accessible(std::move(info));
    }
    if (active)
        row.text_color(f.look.active_text);
    else
        row.text_color(f.look.muted).hover([h = f.look.hover_fill](Style& st) { st.background = h; });
    row.child(tab_avatar(ElementId("sidebar-avatar", i), m.settings.show_agent ? t.agent : std::nullopt, t.status, t.unread,
                         t.ssh_dot ? std::optional<std::uint32_t>(kNeutral) : std::nullopt, 22, window, app));
    if (t.zoomed) row.child(zoom_mark(ElementId("sidebar-zoom", i), window, app));

    // The input must exist as well as the id match; until then the row keeps its plain title.
    const bool renaming = m.renaming && *m.renaming == t.id && m.rename_input;
    auto title_line = div().flex().items_center().w_full().gap(rems(0.375f));
    if (renaming)
        title_line.child(rename_slot(ElementId("sidebar-rename", i), *m.rename_input));
    else
        title_line.child(div().flex_1().min_w(px(0)).truncate().text_sm().font_weight(active ? 500 : 400).child(title));
    if (show_suffix && !renaming)
        title_line.child(div().flex_shrink_0().text_size(rems(0.75f)).text_color(f.look.muted).child(elide_label(*t.suffix, left, small_m)));
    auto column = div().id(ElementId("sidebar-label", i)).flex().flex_col().flex_1().min_w(px(0)).gap(px(2)).child(std::move(title_line));
    if (t.git && m.settings.show_git && !shared) {
        column.child(div().id(ElementId("sidebar-git", i)).flex().items_center().w_full().h(px(16)).flex_shrink_0().gap(rems(0.375f)).text_size(rems(0.75f)).text_color(f.look.muted).child(svg().path("icons/git-branch.svg").size(px(11)).flex_shrink_0().text_color(f.look.muted)).child(div().flex_1().min_w(px(0)).truncate().child(t.git->branch)).child(diff_link(counts(*t.git, f.look).id(ElementId("sidebar-diff", i)), t.diff_target, f)));
    }
    // The hover card brings back what the row had to shorten or leave out.
    HoverCard card;
    // Compared with the title as drawn, so a shortened title or one set by name brings the
    // location into the card.
    if (t.location && *t.location != title) card.location = t.location;
    if (t.git && m.settings.show_git && !shared) {
        // Each count shown adds its text and a gap of 6, as counts() lays them out at a rem of 16.
        const float counts_w = (t.git->added ? small_m("+" + std::to_string(t.git->added)) + 6 : 0) +
                               (t.git->deleted ? small_m(minus(t.git->deleted)) + 6 : 0);
        // The 17 is the icon's 11 and a gap of 6. A branch of 100 with one count of 20 needs 100 +
        // 17 + 26 = 143, so a budget of 140 sends the status to the card as well.
        if (small_m(t.git->branch) + 17 + counts_w > budget) card.git = t.git;
    }
    // True when the suffix was dropped or elided; one equal to the label adds nothing and stays
    // out.
    if (t.suffix && *t.suffix != label && (!show_suffix || elide_label(*t.suffix, left, small_m) != *t.suffix))
        card.suffix = t.suffix;
    // The row does not write the machine's label anywhere, so it goes to the card whenever there
    // is one.
    card.machine = t.machine;
    if (card.location || card.git || card.suffix || card.machine)
        column.hover_card(lorv::kit::tooltip_card([card = std::move(card), look = f.look](Window&, App&) {
            return hover_card(card, look);
        }));
    row.child(std::move(column));

    if (badge) {
        row.child(div().size(px(20)).flex_shrink_0().flex().items_center().justify_center().text_size(rems(0.75f)).font_weight(500).child(std::to_string(p + 1)));
    } else {
        // The row's fill at zero alpha, so the gradient beside the close button fades the title
        // out without a tint of another colour.
        auto clear = fill;
        clear.a = 0;
        auto close = lorv::kit::Button(ElementId("sidebar-close", i)).icon(lorv::kit::IconName::Close).ghost().width(24).height(24).custom_size(24).tooltip(std::string(lorv_app::i18n::t(msg::CloseTab))).on_click([ops = f.ops, i](const ClickEvent&, Window&, App& a) {
            // Otherwise the click would go on to the row and activate the tab being closed.
            a.stop_propagation();
            if (ops.close_tab) ops.close_tab(i);
        });
        // Lies over the row's right end and takes no layout space. It appears on hover through the
        // group name, which must be the same string the row was given.
        row.child(div().position_absolute().top(px(4)).right(px(6)).flex().items_center().opacity(0).group_hover("tab-row-" + std::to_string(i), [](Style& st) { st.opacity = 1; }).child(div().w(px(10)).h(px(24)).bg(linear_gradient(90, {clear, 0}, {fill, 1}))).child(div().bg(fill).child(AnyElement(std::move(close)))));
    }

    row.on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& a) { a.stop_propagation(); });
    row.on_click([ops = f.ops, i](const ClickEvent&, Window&, App& a) {
        a.stop_propagation();
        if (ops.activate) ops.activate(i);
    });
    // Painting happens after the frame was planned, so the sizes are checked again before writing
    // into the shared state.
    row.on_paint_bounds([state = f.state, i, s, pos](Bounds b, Window&, App& a) {
        state.update(a, [&](AreaState& st, Context<AreaState>&) {
            if (i < st.row_bounds.size()) st.row_bounds[i] = b;
            if (s < st.section_rows.size() && pos < st.section_rows[s].size()) st.section_rows[s][pos] = b;
        });
    });
    // The section is remembered by key rather than by index, because plan_drags has to find it
    // again in later frames, whose sections may be numbered differently.
    row.on_drag<DragTab>(
        DragTab{}, [state = f.state, s, pos, key = f.sections[s].key, id = t.id](const DragTab&, Point grab, Window& w, App& a) {
            state.update(a, [&](AreaState& st, Context<AreaState>&) {
                // A copy of the section's row bounds at the moment of the grab; the reorder keeps
                // these slots while the rows themselves move.
                std::vector<Bounds> slots = s < st.section_rows.size() ? st.section_rows[s] : std::vector<Bounds>{};
                begin_reorder(st.reorder, make_reorder(SectionScope{key}, std::move(slots), pos, grab, w.mouse_position(), 2, false, id));
            });
            // The drag image is empty because the row itself follows the pointer through
            // row_offset.
            return AnyElement(div());
        },
        CursorStyle::ClosedHand);

    auto wrapped = lorv::kit::ContextMenu(ElementId("context-menu-tab-row", i))
                       .area_style([](Div& d) { d.w_full(); })
                       .menu([model = f.model, ops = f.ops, i](lorv::kit::PopupMenu pm, Window&, App&) {
                           return tab_context_menu(std::move(pm), i, true, model, ops);
                       });
    // The dragged row takes its offset from the pointer, so it skips the slide its neighbours get
    // and is deferred instead.
    if (f.dragged_tab == i) {
        row.opacity(0.75f).top(px(f.row_offset));
        return AnyElement(std::move(wrapped.child(AnyElement(deferred(AnyElement(std::move(row)))))));
    }
    // Slides are looked up by tab index, not by position, and apply just to the section being
    // reordered.
    const float d = f.row_section == s && i < f.row_slide.size() ? f.row_slide[i] : 0.f;
    const std::size_t slot = f.next_slot++;
    return sliding(std::move(wrapped.child(AnyElement(std::move(row)))), "row-slide-", slot, f.generation, d);
}

// Builds a section's heading: chevron, a mark for custom groups, caption, then the shared branch
// and counts, and the number of rows when folded.
AnyElement header_element(SidebarFrame& f, std::size_t s, bool collapsed, const std::optional<GitStatus>& git, Window&,
                          App& app) {
    const Section& sec = f.sections[s];
    const bool custom = sec.key && sec.key->as_custom();
    const std::size_t count = f.rows[s].size();
    const auto regular = measurer(app, f.look.family, 400, 11);
    const auto bold = measurer(app, f.look.family, 600, 11);
    // The counts' text, a gap of 6 between them when both show, and a gap of 6 before them: 20 and
    // 14 come to 20 + 14 + 6 + 6 = 46.
    const float counts_w = git ? (git->added ? regular("+" + std::to_string(git->added)) : 0.f) +
                                     (git->deleted ? regular(minus(git->deleted)) : 0.f) +
                                     (git->added && git->deleted ? 6.f : 0.f) + (git->added || git->deleted ? 6.f : 0.f)
                               : 0.f;
    // The 29 is the branch icon's 11 and 18 for gaps, the same amount that is taken off `room`
    // below.
    const auto widths = header_widths(f.width, custom, collapsed ? std::optional(regular(std::to_string(count))) : std::nullopt,
                                      git ? std::optional(counts_w + regular(git->branch) + 29) : std::nullopt);
    const std::string caption = elide_label(upper(sec.name.value_or("")), widths.label, bold);
    auto header = div().id(ElementId("sidebar-group", s)).flex().items_center().w_full().gap(rems(0.375f)).pt(px(12)).pr(rems(0.375f)).pb(rems(0.125f)).pl(rems(0.5f)).text_size(px(11)).font_weight(600).text_color(f.look.muted).hover([c = f.look.foreground](Style& st) { st.text.color = c; });
    if (app.accessibility_active()) header.accessible(section_access(f, s));
    header.child(svg().path(lorv::kit::icon_path(collapsed ? lorv::kit::IconName::ChevronRight : lorv::kit::IconName::ChevronDown)).size(rems(0.75f)).flex_shrink_0().text_color(f.look.muted));
    if (custom) header.child(svg().path("icons/asterisk.svg").size(rems(0.75f)).flex_shrink_0().text_color(f.look.muted));
    header.child(div().flex_shrink_0().min_w(px(0)).truncate().child(caption));
    if (git) {
        // The branch comes before the counts: they show only in what the
        // whole branch leaves, and otherwise in the branch's hover card.
        const float room = std::max(widths.header - bold(caption) - 11 - 18, 0.f);
        const bool with_counts = (git->added || git->deleted) && regular(git->branch) + counts_w <= room;
        auto part = div().id(ElementId("sidebar-group-git", s)).flex().items_center().gap(rems(0.375f)).min_w(px(0)).child(svg().path("icons/git-branch.svg").size(px(11)).flex_shrink_0().text_color(f.look.muted)).child(div().min_w(px(0)).truncate().font_weight(400).child(elide_keep_edges(git->branch, with_counts ? room - counts_w : room, regular)));
        if (with_counts)
            part.child(diff_link(counts(*git, f.look).id(ElementId("sidebar-group-diff", s)).font_weight(400),
                                 f.rows[s].empty() ? std::nullopt : f.model->tabs[f.rows[s].front()].diff_target, f));
        else if (git->added || git->deleted)
            part.hover_card(lorv::kit::tooltip_card([card = HoverCard{{}, {}, {}, git}, look = f.look](Window&, App&) {
                return hover_card(card, look);
            }));
        header.child(div().flex_1());
        header.child(std::move(part));
    }
    if (collapsed) header.child(div().flex_1()).child(div().flex_shrink_0().child(std::to_string(count)));
    // Must be built the same way as in sidebar_items, which looks this string up in the folded
    // groups.
    const std::string encoded = sec.key ? sec.key->encode() : "";
    header.on_click([ops = f.ops, encoded](const ClickEvent&, Window&, App&) {
        if (!ops.update_config) return;
        ops.update_config([encoded](lorv_core::config::Config& c) {
            auto& list = c.sidebar_collapsed_groups;
            // Looks in the config it is handed, not in this frame's folded flag, so the click
            // flips the setting as it stands at that moment.
            if (auto it = std::find(list.begin(), list.end(), encoded); it != list.end())
                list.erase(it);
            else
                list.push_back(encoded);
        });
    });
    // A section without a key records no zone.
    if (sec.key)
        header.on_paint_bounds([state = f.state, key = *sec.key](Bounds b, Window&, App& a) {
            state.update(a, [&](AreaState& st, Context<AreaState>&) { st.group_zones.push_back({key, b}); });
        });
    // The position counts draggable sections, not all sections. It indexes header_bounds, which
    // plan_drags sizes to match.
    if (auto pos = f.drag_pos[s]) {
        header.cursor(CursorStyle::OpenHand);
        header.on_drag<DragGroup>(
            DragGroup{}, [state = f.state, p = *pos](const DragGroup&, Point grab, Window& w, App& a) {
                state.update(a, [&](AreaState& st, Context<AreaState>&) {
                    begin_reorder(st.reorder, make_reorder(GroupsScope{}, st.header_bounds, p, grab, w.mouse_position(), 2, false, std::nullopt));
                });
                return AnyElement(div());
            },
            CursorStyle::ClosedHand);
    }
    // Renaming is the menu's one entry and applies to custom groups, so other headers go without a
    // menu.
    if (!custom) return AnyElement(std::move(header));
    return AnyElement(lorv::kit::ContextMenu(ElementId("context-menu-sidebar-group", s))
                          .area_style([](Div& d) { d.w_full(); })
                          .menu([ops = f.ops, key = sec.key](lorv::kit::PopupMenu pm, Window&, App&) {
                              return std::move(pm.entry(std::string(lorv_app::i18n::t(msg::RenameGroup)), [ops, key](Window&, App&) {
                                  if (ops.rename_group) ops.rename_group(key);
                              }));
                          })
                          .child(AnyElement(std::move(header))));
}

}  // namespace

// Sets the resting order first, then lets a live reorder change either the sections or one
// section's rows, never both. The rows must already be filled in; they are rewritten here to show
// the order a drop would give.
void plan_drags(SidebarFrame& f, const std::vector<std::optional<GroupKey>>& keys, Window& window, App& app) {
    const std::size_t n = f.sections.size();
    f.section_order.resize(n);
    for (std::size_t s = 0; s < n; ++s) f.section_order[s] = s;
    f.drag_pos.assign(n, std::nullopt);
    std::vector<std::size_t> draggable;
    for (std::size_t s = 0; s < n; ++s)
        if (f.sections[s].key && !f.rows[s].empty()) {
            // Sections without a key or without visible rows get no position. With keyed sections
            // 0 and 2 around an unkeyed 1, drag_pos is 0, none, 1 and draggable is {0, 2}.
            f.drag_pos[s] = draggable.size();
            draggable.push_back(s);
        }
    f.section_slide.assign(n, 0);
    const Point pointer = window.mouse_position();
    f.state.update(app, [&](AreaState& st, Context<AreaState>&) {
        // Sized before the early return, so paint callbacks and drag starts find their slots when
        // no drag is under way too.
        st.header_bounds.resize(draggable.size());
        st.section_rows.resize(n);
        for (std::size_t s = 0; s < n; ++s) st.section_rows[s].resize(f.rows[s].size());
        if (!st.reorder) return;
        Reorder& r = *st.reorder;
        // Taken even if no preview follows, so the slides keep the animation ids of the current
        // reorder.
        f.generation = r.generation;
        if (auto p = preview(&r, GroupsScope{}, draggable.size(), pointer)) {
            std::size_t next = 0;
            // Refills just the draggable places. With draggable {0, 2} and order {1, 0},
            // section_order becomes 2, 1, 0: the unkeyed section 1 stays put.
            for (std::size_t s = 0; s < n; ++s)
                if (f.drag_pos[s]) f.section_order[s] = draggable[p->order[next++]];
            // Slides are numbered by draggable position before the move, so they are mapped back
            // to section indices here.
            for (std::size_t k = 0; k < draggable.size() && k < r.slide.size(); ++k) f.section_slide[draggable[k]] = r.slide[k];
            f.dragged_section = draggable[p->dragged];
            f.group_offset = p->drag_offset;
            f.generation = p->generation;
            // Uses the sections' full tab lists, not the visible rows, so tabs hidden at the
            // moment are part of the pending order too.
            std::vector<std::size_t> tabs;
            for (std::size_t s : f.section_order) tabs.insert(tabs.end(), f.sections[s].tabs.begin(), f.sections[s].tabs.end());
            set_pending(&r, GroupsScope{}, std::move(tabs));
            return;
        }
        const auto* scope = std::get_if<SectionScope>(&r.scope);
        if (!scope || r.horizontal) return;
        for (std::size_t s = 0; s < n; ++s) {
            // A section with some rows hidden is skipped: the preview's positions would count
            // visible rows, while the tab order needs places among all the section's tabs.
            if (!same_key(f.sections[s].key, scope->key) || f.rows[s].size() != f.sections[s].tabs.size()) continue;
            auto p = preview(&r, SectionScope{scope->key}, f.rows[s].size(), pointer);
            if (!p) return;
            // Copied because the rows are cleared below, while the dragged position, slides and
            // order all refer to the arrangement before the move. Rows {4, 7, 9} with order {1, 0,
            // 2} become {7, 4, 9}.
            const std::vector<std::size_t> before = f.rows[s];
            f.row_section = s;
            f.dragged_tab = before[p->dragged];
            f.row_offset = p->drag_offset;
            f.generation = p->generation;
            // One entry per window tab, since row_element looks its slide up by tab index.
            f.row_slide.assign(f.model->tabs.size(), 0);
            for (std::size_t k = 0; k < before.size() && k < r.slide.size(); ++k) f.row_slide[before[k]] = r.slide[k];
            f.rows[s].clear();
            for (std::size_t k : p->order) f.rows[s].push_back(before[k]);
            set_pending(&r, SectionScope{scope->key}, tabs_after_row_move(keys, *f.dragged_tab, p->order));
            return;
        }
    });
}

// Flattens the sections into the list the virtual list draws, a header before its rows. Needs
// section_order from plan_drags, and fills collapsed and shared_git before any item is drawn.
std::vector<SidebarItem> sidebar_items(SidebarFrame& f) {
    const std::size_t n = f.sections.size();
    const auto& folded = f.model->settings.collapsed_groups;
    f.collapsed.assign(n, false);
    f.shared_git.assign(n, std::nullopt);
    std::vector<SidebarItem> items;
    for (std::size_t s : f.section_order) {
        // No visible rows means no header either, as when a search leaves a section without
        // matches.
        if (f.rows[s].empty()) continue;
        const Section& sec = f.sections[s];
        const std::string encoded = sec.key ? sec.key->encode() : "";
        // A search opens folded groups so that their matches show. A section without a name never
        // folds, since it has no header to open it again.
        f.collapsed[s] = !f.searching && sec.name && std::find(folded.begin(), folded.end(), encoded) != folded.end();
        f.shared_git[s] = shared_git(f, s);
        const std::size_t first = items.size();
        if (sec.name) items.push_back(SidebarItem{s, std::nullopt, 0, 2});
        // The list's row_height takes rows with exactly these pads, 0 above and 2 below, as
        // typical for its estimate, so the two places must change together.
        if (!f.collapsed[s])
            for (std::size_t pos = 0; pos < f.rows[s].size(); ++pos) items.push_back(SidebarItem{s, pos, 0, 2});
        // Sections stand a little further apart than the rows inside one.
        if (items.size() > first) items.back().bottom_pad = 0.125f * f.rem;
    }
    // Replaces the pads set above rather than adding to them: 6 at each end for a rem of 16. A
    // single item gets both.
    if (!items.empty()) {
        items.front().top_pad = 0.375f * f.rem;
        items.back().bottom_pad = 0.375f * f.rem;
    }
    return items;
}

// Draws one item on its own, since the list builds them by index as they come into view. Whatever
// concerns a whole section, such as tint, fade or drag offset, is therefore applied to each of its
// items.
AnyElement sidebar_item(SidebarFrame& f, const SidebarItem& item, Window& window, App& app) {
    const std::size_t s = item.section;
    const Section& sec = f.sections[s];
    auto box = div().flex().flex_col().w_full().p_x(px(0.25f * f.rem)).pt(px(item.top_pad)).pb(px(item.bottom_pad)).position_relative();
    // During a row drag custom groups keep full opacity; other sections, the keyless one included,
    // fade.
    if (f.row_drag && !(sec.key && sec.key->as_custom())) box.opacity(0.4f);
    // Both keys must be present, so a missing drop key never matches the section without a key.
    if (f.drop_key && sec.key && same_key(f.drop_key, sec.key)) {
        auto tint = f.look.accent;
        tint.a *= 0.15f;
        box.bg(tint);
    }
    if (item.pos)
        box.child(row_element(f, s, *item.pos, f.rows[s][*item.pos], f.shared_git[s].has_value(), window, app));
    else
        box.child(header_element(f, s, f.collapsed[s], f.shared_git[s], window, app));
    // Every item of the dragged section gets the same offset, so header and rows move as one
    // group.
    if (f.dragged_section == s) {
        box.opacity(0.75f).top(px(f.group_offset));
        return AnyElement(deferred(AnyElement(std::move(box))));
    }
    // Each item of a sliding group slides under a name of its own.
    const std::size_t slot = (s << 24) | (item.pos ? *item.pos + 1 : 0);
    return sliding(std::move(box), "group-slide-", slot, f.generation, f.section_slide[s]);
}

}  // namespace lorv_app::tab_strip
