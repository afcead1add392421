// The tab sidebar. Sections come from the tabs' group keys; while a row or
// a header is dragged the sidebar previews the new order and records it as
// a permutation of the window's tabs (a group drag puts the sections' tabs
// in the new group order), which the window applies after the drop.

#include "lorv_app/tab_strip/sidebar_view.hpp"

#include <unicode/unistr.h>

#include <chrono>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/tab_strip/labels.hpp"
#include "lorv_app/tab_strip/look.hpp"
#include "lorv_app/tab_strip/marks.hpp"
#include "lorv_app/tab_strip/new_tab_menu.hpp"
#include "lorv_app/tab_strip/sections.hpp"
#include "lorv_app/tab_strip/sidebar_list.hpp"
#include "lorv_app/tab_strip/sidebar_parts.hpp"
#include "lorv_app/tab_strip/widths.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/actions.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::tab_strip {

using namespace lorv::ui;
namespace base_text = lorv_core::base::text;

namespace {

namespace msg = lorv_app::i18n::msg;

// Gives one entry per tab, at the tab's own index, because the sections built from these keys
// refer to tabs by index. With grouping off, a tab that belongs to a group gets an empty key like
// the others, so its group cannot split the list.
std::vector<std::optional<GroupKey>> keys_of(const AreaModel& m) {
    std::vector<std::optional<GroupKey>> out;
    for (const auto& t : m.tabs)
        out.push_back(m.settings.grouping == lorv_core::config::SidebarGrouping::None ? std::nullopt : t.group);
    return out;
}

// The rows' group keys and sections, kept with the rows they were made of:
// they change only with the rows (kept across frames while nothing they
// show changed), the grouping and the language (the loose tabs' section
// name), and making them from a thousand rows' keys took much of a frame.
struct KeptSections {
    // What the kept keys and sections were made from; sections_of compares these three with the
    // current model and language.
    TabRows rows;
    lorv_core::config::SidebarGrouping grouping = lorv_core::config::SidebarGrouping::None;
    std::size_t language = 0;
    std::vector<std::optional<GroupKey>> keys;
    std::vector<Section> sections;
};

// The state cell holds a shared pointer, so the kept value can be refreshed through a plain read,
// without a state update. The returned reference points into that cell: tab_sidebar reads the keys
// through it during the frame and copies the sections.
const KeptSections& sections_of(const AreaModel& m, Window& window, App& app) {
    auto cell = window.use_keyed_state<std::shared_ptr<KeptSections>>("tab-sidebar-sections", app,
                                                                      [](App&) { return std::make_shared<KeptSections>(); });
    const auto* kept = cell.read(app);
    KeptSections& k = **kept;
    const std::size_t language = lorv_app::i18n::active_language();
    // A change in one of the three is enough to rebuild. All three are stored again before the
    // keys are made, so the next frame with the same input skips the work.
    if (!k.rows.same_rows(m.tabs) || k.grouping != m.settings.grouping || k.language != language) {
        k.rows = m.tabs;
        k.grouping = m.settings.grouping;
        k.language = language;
        k.keys = keys_of(m);
        // Built from the keys just stored, so the keys have to be renewed first.
        k.sections = sidebar_sections(k.keys);
    }
    return k;
}

// The grip is 8 px wide and moved 4 px past the right edge, so it straddles the border with its 1
// px line in the middle. While a resize runs the line is lit by `lit`, since the pointer can leave
// it during the drag.
Div resize_handle(const Entity<AreaState>& state, bool lit, const AreaLook& look) {
    auto line = div().w(px(1)).h_full().hover([c = look.accent](Style& s) { s.background = c; });
    if (lit) line.bg(look.accent);
    return div().id("sidebar-resize").position_absolute().top(px(0)).right(px(-4)).w(px(8)).h_full().flex().items_center().justify_center().cursor(CursorStyle::ResizeLeftRight).occlude().child(std::move(line)).on_mouse_down(MouseButton::Left, [state](const MouseDownEvent&, Window& w, App& a) {
        a.stop_propagation();
        // The press just sets the flag. The move and release handlers are installed by tab_sidebar
        // in a frame that sees the flag, hence the refresh that follows.
        state.update(a, [](AreaState& s, Context<AreaState>&) { s.sidebar_resizing = true; });
        w.refresh();
    });
}

// The search field's keys: Down and Up move through the matches, Enter
// opens the picked one and gives its pane the keyboard, Escape clears the
// search and goes back to the pane.
Div search_keys(Div field, const Entity<lorv::kit::TextInput>& input, const Entity<AreaState>& state,
                std::vector<std::size_t> matches, const AreaOps& ops) {
    namespace ka = lorv::kit::actions;
    // Makes the handler for one step. The number of matches is fixed when the frame is built, and
    // a later frame builds new handlers with its own count.
    auto move = [state, n = matches.size()](int by) {
        return [state, n, by](const auto&, Window& w, App& a) {
            // Without matches, n - 1 would wrap around and the remainder below would divide by
            // zero.
            if (n == 0) return;
            state.update(a, [&](AreaState& s, Context<AreaState>&) {
                // Steps in a ring without going below zero: back is written as n - 1 forward. With
                // n = 3, Up from 0 gives (0 + 3 + 2) % 3 = 2, and Down from 2 gives (2 + 3 + 1) %
                // 3 = 0. The inner min brings a pick left over from a longer list back into range.
                s.search_pick = (std::min(s.search_pick, n - 1) + n + static_cast<std::size_t>(by > 0 ? 1 : n - 1)) % n;
            });
            w.refresh();
        };
    };
    // Shared by Enter and Escape. Emptying the field makes the next frame's query empty, which
    // brings back the unfiltered rows.
    auto leave = [input, ops](App& a) {
        input.update(a, [](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& cx) { t.set_value("", cx); });
        if (ops.focus_active) ops.focus_active();
    };
    field.capture_action<ka::Down>(move(1));
    field.capture_action<ka::Up>(move(-1));
    field.capture_action<ka::Enter>([state, matches, ops, leave](const ka::Enter&, Window&, App& a) {
        if (matches.empty()) return;
        const AreaState* s = state.read(a);
        // The matches are tab indices in display order. The pick is cut to the last one as in
        // tab_sidebar, so Enter opens the row that is outlined.
        const std::size_t tab = matches[std::min(s ? s->search_pick : 0, matches.size() - 1)];
        // Activated before leave runs, so that focus_active is called with the newly opened tab as
        // the active one.
        if (ops.activate) ops.activate(tab);
        leave(a);
    });
    field.capture_action<ka::Escape>([leave](const ka::Escape&, Window&, App& a) { leave(a); });
    return field;
}

}  // namespace

// The result can be longer than the input, as one letter may become several: "ß" turns into "SS".
// Byte offsets into the input therefore do not carry over to the result.
std::string upper(std::string_view s) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size()))).toUpper().toUTF8String(out);
    return out;
}

// Lower-cases the tab's texts but not the query, so a query holding capitals would find nothing;
// tab_sidebar trims and lowers it beforehand. An empty query lets every tab through.
bool matches_query(const TabInfo& t, std::string_view q) {
    if (q.empty()) return true;
    if (base_text::to_lower(t.label).find(q) != std::string::npos) return true;
    if (t.title && base_text::to_lower(*t.title).find(q) != std::string::npos) return true;
    return t.git && base_text::to_lower(t.git->branch).find(q) != std::string::npos;
}

// The field lives in the area's state, so its text and focus outlast a frame. The update fills the
// local optional on both paths, which is why it can be dereferenced at the end.
Entity<lorv::kit::TextInput> sidebar_search(const Entity<AreaState>& state, App& app) {
    std::optional<Entity<lorv::kit::TextInput>> search;
    state.update(app, [&](AreaState& s, Context<AreaState>&) {
        if (!s.search)
            s.search = app.new_entity<lorv::kit::TextInput>([](Context<lorv::kit::TextInput>& cx) {
                lorv::kit::TextInputOptions o;
                o.frameless = true;
                return lorv::kit::TextInput(cx, o);
            });
        search = s.search;
    });
    return *search;
}

// Builds the frame in a fixed order: width and drop target from the state, the query, sections and
// visible rows, the drag plan, the matches, then the elements. Later steps read what earlier ones
// put into the frame.
AnyElement tab_sidebar(std::shared_ptr<const AreaModel> model, const AreaOps& ops, const Entity<AreaState>& state,
                       Window& window, App& app) {
    const AreaModel& m = *model;
    auto frame = std::make_shared<SidebarFrame>();
    SidebarFrame& f = *frame;
    // Moves the pointer, not the model it points to, so `m` stays valid; from here on the frame
    // keeps the model alive.
    f.model = std::move(model);
    f.ops = ops;
    f.state = state;
    f.look = area_look(app);
    f.rem = window.rem_size();
    // Room kept for the panels on the right: 216 px for the right panel, 280 px for the document,
    // 496 px with both. The drag limit further down uses the same number.
    const float reserved = (m.right_panel > 0 && !m.tabs.empty() ? 216.f : 0.f) + (m.document > 0 ? 280.f : 0.f);
    const float vw = window.viewport_size().width;
    std::string query;
    std::optional<Entity<lorv::kit::TextInput>> search;
    bool resizing = false;
    search = sidebar_search(state, app);
    state.update(app, [&](AreaState& s, Context<AreaState>&) {
        resizing = s.sidebar_resizing;
        f.width = sidebar_px(s.sidebar_width.value_or(m.settings.sidebar_width), vw, reserved);
        // One empty slot per tab, so no rectangle from an earlier frame is taken for a row of this
        // one.
        s.row_bounds.assign(m.tabs.size(), std::nullopt);
        // The group under a dragged row, when it is not the row's own.
        if (s.reorder && s.reorder->tab_drag && !s.reorder->horizontal && !s.reorder->finished) {
            const Point p = window.mouse_position();
            const TabInfo* dragged = nullptr;
            // Looked up by id, as the index may have changed since the drag began. If the tab is
            // gone, no zone is tested.
            for (const auto& t : m.tabs)
                if (t.id == s.reorder->tab_id) dragged = &t;
            if (dragged)
                for (const auto& z : s.group_zones)
                    if (p.x >= z.bounds.left() && p.x < z.bounds.right() && p.y >= z.bounds.top() && p.y < z.bounds.bottom()) {
                        // Also counts as another group when just one of the two keys is a custom
                        // group, even if same_key holds them equal.
                        if (!same_key(z.key, dragged->group) || (z.key.as_custom() != nullptr) != (dragged->group && dragged->group->as_custom()))
                            s.reorder->pending_group = z.key;
                        break;
                    }
            f.drop_key = s.reorder->pending_group;
            f.row_drag = true;
        }
        // Cleared after the hit test above, which needs the zones of an earlier frame.
        s.group_zones.clear();
    });
    if (const auto* input = search ? search->read(app) : nullptr) {
        query = base_text::to_lower(base_text::trim(input->value()));
        // In the language of the moment, also after a change of language.
        if (std::string hint(lorv_app::i18n::t(msg::SearchTabsPlaceholder)); input->options().placeholder != hint)
            search->update(app, [&](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& cx) { t.set_placeholder(std::move(hint), cx); });
    }

    const KeptSections& kept = sections_of(m, window, app);
    const auto& keys = kept.keys;
    f.sections = kept.sections;
    f.visual = concatenated(f.sections);
    // A section without a match still gets its empty list, so f.rows and f.sections share their
    // indices.
    for (const auto& s : f.sections) {
        std::vector<std::size_t> rows;
        for (std::size_t i : s.tabs)
            if (matches_query(m.tabs[i], query)) rows.push_back(i);
        f.rows.push_back(std::move(rows));
    }
    // Needs the sections, rows and visual order filled in above, and has to come before the
    // matches, which follow f.section_order.
    plan_drags(f, keys, window, app);
    // The matches in the order shown; a new query picks its first.
    std::vector<std::size_t> matches;
    if (!query.empty()) {
        f.searching = true;
        for (std::size_t s : f.section_order) matches.insert(matches.end(), f.rows[s].begin(), f.rows[s].end());
        state.update(app, [&](AreaState& s, Context<AreaState>&) {
            if (s.search_query != query) s.search_pick = 0;
            s.search_query = query;
            // The pick is cut to the list instead of being trusted: a pick of 4 with two matches
            // left outlines index 1.
            if (!matches.empty()) f.picked_tab = matches[std::min(s.search_pick, matches.size() - 1)];
        });
    }

    auto items = sidebar_items(f);
    // The message stands in for the list just when a query has left no items; an empty list
    // without a query still goes to sidebar_list.
    AnyElement list = items.empty() && !query.empty()
                          ? AnyElement(div().id("tab-sidebar-list").flex_1().min_h(px(0)).w_full().p_y(rems(0.375f)).p_x(rems(0.25f)).child(div().p_x(rems(0.5f)).p_y(rems(0.75f)).text_size(rems(0.75f)).text_color(f.look.muted).child(lorv_app::i18n::t_fmt(msg::NothingMatches, {{"query", query}}))))
                          : sidebar_list(frame, std::move(items), window, app);

    auto collapse = lorv::kit::Button("sidebar-collapse").icon("icons/panel-left.svg").width(32).height(32).custom_size(64.f / 3).rounded(rems(0.5f)).colors(chrome_tile_variant_for(false, app)).access_name(std::string(lorv_app::i18n::t(msg::HideSidebar))).tooltip(chord_tooltip(std::string(lorv_app::i18n::t(msg::HideSidebar)), "ToggleLeftPanel", window)).on_click([ops](const ClickEvent&, Window&, App&) {
        if (ops.toggle_sidebar) ops.toggle_sidebar();
    });
    auto title = div().id("sidebar-titlebar-drag").flex().items_center().justify_end().h(px(40)).flex_shrink_0().gap(px(2)).pr(px(5)).border_b(1).border_color(f.look.title_border);
    // The machine a workspace elsewhere lives on, before the buttons.
    if (f.model->machine)
        title.child(div().id("sidebar-machine").flex().flex_1().min_w(px(0)).items_center().gap(rems(0.375f)).pl(px(12)).text_size(rems(0.75f)).text_color(f.look.muted).child(svg().path("icons/machine-remote.svg").size(px(12)).flex_shrink_0().text_color(f.look.muted)).child(div().min_w(px(0)).truncate().child(*f.model->machine)));
    title.child(div().flex_shrink_0().occlude().child(new_tab_button("sidebar-add", 16, f.model, ops, state, window, app)))
        .child(div().flex_shrink_0().occlude().child(AnyElement(std::move(collapse))));
    // The frameless field's ring is the box's border, as on every other field.
    const auto* typing = search ? search->read(app) : nullptr;
    const bool search_focused = typing && typing->focus_handle().is_focused(window);
    auto search_box = div().flex().items_center().w_full().h(px(30)).gap(px(6)).pl(px(4)).pr(px(6)).rounded(rems(0.5f)).border(1).border_color(search_focused ? lorv::kit::Theme::of(app).color(lorv::kit::Slot::Ring) : f.look.border).bg(f.look.hover_fill).child(div().size(px(20)).flex().items_center().justify_center().flex_shrink_0().child(svg().path("icons/search.svg").size(px(14)).text_color(f.look.muted)));
    if (search) search_box.child(search_keys(div().flex_1().min_w(px(0)).child(*search), *search, state, std::move(matches), ops));
    // One pixel narrower than the sidebar, whose right border takes that pixel.
    auto inner = div().flex().flex_col().w(px(f.width - 1)).h_full().child(std::move(title)).child(div().flex().items_center().h(px(38)).flex_shrink_0().p_x(px(5)).child(std::move(search_box))).child(std::move(list));
    auto outer = div().id("tab-sidebar").position_relative().flex_shrink_0().w(px(f.width)).h_full().bg(f.look.sidebar_surface).border_r(1).border_color(f.look.border);
    outer.on_hover([state](bool over, Window&, App& a) {
        state.update(a, [&](AreaState& s, Context<AreaState>&) { s.sidebar_hovered = over; });
    });
    // Records the left edge at paint, since the width during a resize is the pointer's x minus
    // that edge. The move handler belongs to the window, so the drag goes on when the pointer
    // outruns the narrow grip.
    outer.on_paint_bounds([state, vw, reserved](Bounds b, Window& w, App& a) {
        state.update(a, [&](AreaState& s, Context<AreaState>&) { s.sidebar_left = b.left(); });
        const AreaState* s = state.read(a);
        if (!s || !s->sidebar_resizing) return;
        w.on_mouse_event<MouseMoveEvent>([state, vw, reserved](const MouseMoveEvent& e, DispatchPhase, Window& win, App& app2) {
            state.update(app2, [&](AreaState& st, Context<AreaState>&) {
                // Checked again because the release may have ended the resize after this handler
                // was installed.
                if (!st.sidebar_resizing || !st.sidebar_left) return;
                // The outer max keeps the upper limit from falling below the lower one. A 1200 px
                // window with 216 reserved allows min(624, 600) = 600; an 800 px one with 496
                // reserved gives min(-56, 400) = -56, raised to 180.
                const float max = std::max(std::min(vw - 360 - reserved, vw * 0.5f), 180.f);
                st.sidebar_width = std::min(std::max(e.position.x - *st.sidebar_left, 180.f), max);
            });
            win.refresh();
        });
    });
    if (resizing)
        window.on_mouse_event<MouseUpEvent>([state, ops, m_width = m.settings.sidebar_width](const MouseUpEvent&, DispatchPhase, Window& w, App& a) {
            std::optional<float> width;
            state.update(a, [&](AreaState& s, Context<AreaState>&) {
                // The first release clears the flag, so a second call finds it unset, leaves
                // `width` empty and saves nothing.
                if (!s.sidebar_resizing) return;
                s.sidebar_resizing = false;
                width = s.sidebar_width;
            });
            // A press without a move can leave no width of its own, and an unchanged width is not
            // written.
            if (width && *width != m_width && ops.update_config)
                ops.update_config([w2 = *width](lorv_core::config::Config& c) { c.sidebar_width = w2; });
            // Saved, the width is the configuration's again: a later change
            // of it (another window, the file edited) shows here too.
            if (width && ops.update_config) state.update(a, [](AreaState& s, Context<AreaState>&) { s.sidebar_width.reset(); });
            w.refresh();
        });
    outer.child(resize_handle(state, resizing, f.look)).child(std::move(inner));
    return AnyElement(std::move(outer));
}

}  // namespace lorv_app::tab_strip
