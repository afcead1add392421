/*
 * Builds the trigger button and hands a `Popover` two callbacks: one that builds the option panel
 * and one that resets it on opening. What must outlast a render (query field, highlight, list
 * focus, scroll position) lives in a `SelectState` keyed by the select's id, while the chosen
 * option stays with the caller and comes back through `selected_`. Each build of the panel filters
 * the options by the query into `shown`, a list of option indices; the highlight counts rows of
 * that list, and a choice is mapped back to an option index before it is reported.
 */
#include "lorv_kit/select.hpp"
#include "lorv_kit/tab_stop.hpp"

#include "lorv_kit/actions.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/popover.hpp"
#include "lorv_kit/text_input.hpp"

#include <cctype>

namespace lorv::kit {

namespace {

struct SelectState {
    ui::Entity<TextInput> query;
    // A row of the filtered list, not an option index. A longer query can leave it past the last
    // row, so readers clamp it.
    std::size_t highlighted = 0;
    // The options' own focus, for the keys when there is no search field.
    ui::FocusHandle list_focus = ui::FocusHandle::make();
    // Scrolls by child index of the list, where the search field, if there is one, is child 0 and
    // shifts the options by one.
    ui::ScrollHandle scroll;
};

// The cast to unsigned char is needed: `std::tolower` is undefined for negative values, which
// bytes above 127 can be where char is signed.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Returns indices in the original order rather than texts, so a filtered row can be traced to its
// option: "re" over Red, Green, Blue gives 0 and 1.
std::vector<std::size_t> filter_options(const std::vector<std::string>& options, std::string_view query) {
    std::vector<std::size_t> out;
    std::string q = lower(query);
    for (std::size_t i = 0; i < options.size(); ++i)
        if (q.empty() || lower(options[i]).find(q) != std::string::npos) out.push_back(i);
    return out;
}

ui::AnyElement Select::render(ui::Window& window, ui::App& app) {
    const Theme& t = Theme::of(app);
    // The initialiser runs only when no state exists yet for this key; later renders get the same
    // field and highlight back.
    auto state = window.use_keyed_state<SelectState>(ui::ElementId(id_.name + "-select", id_.index.value_or(0)), app, [&](ui::App& a) {
        TextInputOptions o;
        o.placeholder = search_placeholder_;
        o.size = ComponentSize::Small;
        o.frameless = true;
        return SelectState{a.new_entity<TextInput>([&](ui::Context<TextInput>& c) { return TextInput(c, o); }), 0, ui::FocusHandle::make(), {}};
    });
    const SelectState* st = state.read(app);
    if (!st) return {};
    ui::Entity<TextInput> query = st->query;

    // An index past the end counts as no choice, so the placeholder shows. Test this flag before
    // indexing `options_` with `selected_`.
    const bool has_value = selected_ && *selected_ < options_.size();
    auto trigger = ui::div()
                       .id("select-trigger")
                       .flex()
                       .items_center()
                       .gap(ui::px(8))
                       .w(ui::px(width_))
                       .h(ui::px(control_height(size_)))
                       .p_x(ui::px(10))
                       .rounded(ui::px(t.radius))
                       .border(1)
                       .border_color(t.color(Slot::InputBorder))
                       .bg(t.color(Slot::Background))
                       .text_size(control_text_size(size_))
                       .text_color(has_value ? t.color(Slot::Foreground) : t.color(Slot::MutedForeground))
                       .child(ui::div().flex_1().min_w(ui::px(0)).truncate().child(ui::text(has_value ? options_[*selected_] : placeholder_)))
                       .child(Icon(IconName::ChevronDown).size(14).color(t.color(Slot::MutedForeground)));
    if (window.accessibility_active())
        // The choice is its value and its text too: a reader that reads a
        // combo box's text hears what is chosen.
        trigger.accessible(ui::Accessible(ui::AccessRole::Select, access_name_)
                               .with_value({0, 0, 0, 0, has_value ? options_[*selected_] : std::string()})
                               .with_text(ui::fixed_access_text(has_value ? options_[*selected_] : std::string()))
                               .state(ui::access_state::Expandable)
                               .state(ui::access_state::Disabled, disabled_));
    // A disabled select returns the bare trigger: no popover is made, so nothing can open.
    if (disabled_) return trigger.opacity(0.5f);
    trigger.cursor_pointer();
    // Keyed apart from the popover's own state, which takes the id itself.
    ui::FocusHandle focus = keyed_focus(window, app, ui::ElementId(id_.name + "-focus", id_.index.value_or(0)));
    trigger.track_focus(focus).tab_stop().key_context(kTabStopContext);
    if (focus.is_focused(window)) trigger.border_color(t.color(Slot::Ring));

    // The panel is built outside this call, so its lambda works on local copies. Naming a member
    // inside it would capture `this`, which may be gone by then.
    auto options = options_;
    auto report = on_change_;
    const bool searchable = searchable_;
    const float width = width_;
    const std::optional<std::size_t> chosen = selected_;
    auto content = [=](PopoverHandle h, ui::Window& w, ui::App& a) -> ui::AnyElement {
        const Theme& th = Theme::of(a);
        const TextInput* q = query.read(a);
        std::vector<std::size_t> shown = filter_options(options, q ? q->value() : std::string());
        const SelectState* s = state.read(a);
        // Clamps to the rows left: highlight 7 with three rows shown becomes 2, and with none it
        // is 0, which is then never used as an index.
        std::size_t lit = s ? std::min(s->highlighted, shown.empty() ? 0 : shown.size() - 1) : 0;
        // Takes an option index, not a row. The panel closes and focus returns to the trigger
        // before the report, so a focus change made by the caller's callback comes last and
        // stands.
        auto choose = [=](std::size_t option, ui::Window& win, ui::App& app2) {
            h.dismiss(win, app2);
            win.focus(focus);
            if (report) report(option, win, app2);
        };
        // Keys can come faster than frames: the highlight is read afresh.
        auto lit_now = [=](ui::App& app2) {
            const SelectState* cur = state.read(app2);
            return cur && !shown.empty() ? std::min(cur->highlighted, shown.size() - 1) : lit;
        };
        auto move = [=](int by, ui::Window& win, ui::App& app2) {
            if (shown.empty()) return;
            std::size_t n = shown.size();
            // Stepping back adds n - 1 instead of subtracting, which keeps the unsigned sum from
            // going below zero. With three rows, back from 0 is (0 + 3 + 2) % 3 = 2, and forward
            // from 2 is (2 + 3 + 1) % 3 = 0.
            std::size_t next = (lit_now(app2) + n + static_cast<std::size_t>(by > 0 ? 1 : n - 1)) % n;
            state.update(app2, [&](SelectState& ss, ui::Context<SelectState>&) {
                ss.highlighted = next;
                // Row 4 is child 5 when the search field comes first.
                ss.scroll.scroll_to_item(next + (searchable ? 1 : 0));
            });
            win.refresh();
        };
        auto list = ui::div().id("select-options").flex_col().key_context("Menu").w(ui::px(width)).max_h(ui::px(280)).overflow_y_scroll();
        if (s) list.track_focus(s->list_focus).track_scroll(s->scroll);
        if (w.accessibility_active()) list.accessible(ui::Accessible(ui::AccessRole::List));
        list.on_action<actions::SelectNext>([move](const actions::SelectNext&, ui::Window& win, ui::App& app2) { move(1, win, app2); });
        list.on_action<actions::SelectPrevious>([move](const actions::SelectPrevious&, ui::Window& win, ui::App& app2) { move(-1, win, app2); });
        // With no matches this does nothing and the panel stays open for another query.
        auto confirm = [=](ui::Window& win, ui::App& app2) {
            if (!shown.empty()) choose(shown[lit_now(app2)], win, app2);
        };
        list.on_action<actions::Confirm>([confirm](const actions::Confirm&, ui::Window& win, ui::App& app2) { confirm(win, app2); });
        // Enter in the search field chooses too.
        list.capture_action<actions::Enter>([confirm](const actions::Enter&, ui::Window& win, ui::App& app2) { confirm(win, app2); });
        // The field must stay the first child, as the scroll indices count on it.
        if (searchable)
            list.child(ui::div()
                           .flex()
                           .items_center()
                           .gap(ui::px(6))
                           .h(ui::px(30))
                           .p_x(ui::px(8))
                           .mb(ui::px(4))
                           .border_b(1)
                           .border_color(th.color(Slot::Border))
                           .child(Icon(IconName::Search).size(13).color(th.color(Slot::MutedForeground)))
                           .child(ui::div().flex().flex_1().child(query)));
        if (shown.empty())
            list.child(ui::div().p(ui::px(8)).text_color(th.color(Slot::MutedForeground)).child(ui::text("No matches")));
        // Here `k` is the row and `option` the index it stands for: with options 0 and 2 shown,
        // row 1 is option 2. The highlight compares with `k`, the check mark and the element id
        // with `option`, so a row keeps its id while the filter changes.
        for (std::size_t k = 0; k < shown.size(); ++k) {
            std::size_t option = shown[k];
            auto row = ui::div()
                           .id(ui::ElementId("select-option", option))
                           .flex()
                           .items_center()
                           .gap(ui::px(6))
                           .flex_none()
                           .h(ui::px(28))
                           .p_x(ui::px(8))
                           .rounded(ui::px(4))
                           .cursor_pointer()
                           .child(ui::div().size(ui::px(14)).flex_none().when(chosen == option, [](ui::Div& d) { d.child(Icon(IconName::Check).size(14)); }))
                           .child(ui::div().flex_1().min_w(ui::px(0)).truncate().child(ui::text(options[option])));
            if (k == lit) row.bg(th.color(Slot::AccentBackground));
            if (w.accessibility_active())
                row.accessible(ui::Accessible(ui::AccessRole::ListItem, options[option])
                                   .state(ui::access_state::Selected | ui::access_state::Current, k == lit)
                                   .state(ui::access_state::Checked, chosen == option));
            row.on_click([choose, option](const ui::ClickEvent&, ui::Window& win, ui::App& app2) { choose(option, win, app2); });
            list.child(std::move(row));
        }
        return list;
    };
    // It opens on the current value, highlighted and scrolled into view,
    // so the keys move from it and a long list shows where it stands.
    const std::size_t start = has_value ? *selected_ : 0;
    // Clearing the query comes with setting the highlight: only in the unfiltered list is row n
    // also option n, which lets `start` serve as a row.
    auto on_open = [state, query, searchable, start](bool open, ui::Window& w, ui::App& a) {
        if (!open) return;
        query.update(a, [](TextInput& q, ui::Context<TextInput>& c) { q.set_value("", c); });
        state.update(a, [&](SelectState& s, ui::Context<SelectState>&) {
            s.highlighted = start;
            // Drops the offset left from the last opening before asking for the current row.
            s.scroll.set_offset({});
            s.scroll.scroll_to_item(start + (searchable ? 1 : 0));
        });
        // Focus waits a frame so that the panel with the field or list is there to take it.
        // Without a search field the list itself gets the keys.
        w.on_next_frame([query, state, searchable](ui::Window& win, ui::App& app2) {
            if (const TextInput* q = query.read(app2); q && searchable)
                q->focus(win);
            else if (const SelectState* s = state.read(app2))
                win.focus(s->list_focus);
        });
    };
    return Popover(id_).trigger(std::move(trigger)).content(std::move(content)).on_open_change(std::move(on_open));
}

}  // namespace lorv::kit
