/*
 * Runs a list of sectioned items, with an optional search field, over a delegate that owns the
 * items and the selection. Each render flattens the delegate's sections into rows_, and selecting,
 * stepping and drawing all work on those rows. Keys arrive as actions on the root or as events of
 * the query input, clicks come from the rows, and all of them lead to the same select, confirm and
 * cancel methods. These emit ListEvents, which is how the owner learns of them; nothing here
 * closes the list.
 */
#include "lorv_kit/searchable_list.hpp"

#include "lorv_kit/actions.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/virtual_list.hpp"

#include <utility>

namespace lorv::kit {

ui::AnyElement ListDelegate::render_empty(ui::Window&, ui::App& app) {
    return ui::div().flex().justify_center().p(ui::px(16)).text_sm().text_color(Theme::of(app).color(Slot::MutedForeground)).child(ui::text("No results"));
}

SearchableList::SearchableList(ui::Context<SearchableList>& cx, std::unique_ptr<ListDelegate> delegate, ListOptions options)
    : delegate_(std::move(delegate)), options_(std::move(options)) {
    TextInputOptions o;
    // Read from the member, as the parameter has been moved from by now.
    o.placeholder = options_.placeholder;
    // The list draws its own line under the search row, so the input comes without a frame.
    o.frameless = true;
    o.size = ComponentSize::Small;
    query_ = cx->new_entity<TextInput>([&](ui::Context<TextInput>& c) { return TextInput(c, o); });
    // Enter and Escape pressed in the input take the same path as the Confirm and Cancel actions
    // bound in render.
    query_events_ = cx.subscribe<TextInputEvent, TextInput>(
        query_, [](SearchableList& self, const ui::Entity<TextInput>& input, const TextInputEvent& e, ui::Context<SearchableList>& c) {
            switch (e.kind) {
                case TextInputEvent::Kind::Change:
                    if (const TextInput* t = input.read(c)) self.search(t->value(), c);
                    break;
                case TextInputEvent::Kind::PressEnter: self.confirm(e.secondary, c); break;
                case TextInputEvent::Kind::Escape: self.cancel(c); break;
                default: break;
            }
        });
}

void SearchableList::focus(ui::Window& window, ui::App& app) const {
    // Without a search field the list's root takes the keyboard, so the key actions still reach
    // it.
    if (!options_.searchable) return window.focus(focus_);
    if (const TextInput* t = query_.read(app)) t->focus(window);
}

// Headers must be skipped: a header row carries {section, 0}, the same path as the first item of
// its section. The answer is a position in rows_ as of the last render, headers counted.
std::optional<std::size_t> SearchableList::flat_of(IndexPath ix) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!rows_[i].header && rows_[i].ix == ix) return i;
    return std::nullopt;
}

// The delegate is told first, so a subscriber to the event already finds the new selection there.
// A path not among the rows yet is kept in reveal_ for the next render to scroll to, and the event
// is sent all the same.
void SearchableList::select(std::optional<IndexPath> ix, ui::Context<SearchableList>& cx) {
    delegate_->set_selected_index(ix);
    // An older pending path must not scroll the list away from this newer choice.
    reveal_.reset();
    if (ix) {
        if (auto f = flat_of(*ix))
            state_.scroll_to_item(*f);
        else
            reveal_ = *ix;
    }
    cx.emit(ListEvent{ListEvent::Kind::Select, ix});
    cx.notify();
}

// Moves through the items only, passing over headers and wrapping at both ends. With no selection,
// or one that is not among the rows, it begins at the first item going down and at the last going
// up.
void SearchableList::step(int delta, ui::Context<SearchableList>& cx) {
    std::vector<IndexPath> items;
    for (const auto& r : rows_)
        if (!r.header) items.push_back(r.ix);
    if (items.empty()) return;
    auto cur = delegate_->selected_index();
    auto it = cur ? std::find(items.begin(), items.end(), *cur) : items.end();
    // The remainder of a negative delta is negative in C++, so n is added before the cast to
    // unsigned. With five items, -1 from position 0 gives (0 + 5 + 4) % 5 = 4, and +1 from
    // position 4 gives (4 + 5 + 6) % 5 = 0.
    std::size_t n = items.size(), i;
    if (it == items.end())
        i = delta > 0 ? 0 : n - 1;
    else
        i = (static_cast<std::size_t>(it - items.begin()) + n + static_cast<std::size_t>(delta % static_cast<int>(n) + static_cast<int>(n))) % n;
    select(items[i], cx);
}

void SearchableList::confirm(bool secondary, ui::Context<SearchableList>& cx) {
    // The selection may be empty here, so a subscriber has to expect a Confirm without a path.
    cx.emit(ListEvent{ListEvent::Kind::Confirm, delegate_->selected_index(), secondary});
}

void SearchableList::cancel(ui::Context<SearchableList>& cx) { cx.emit(ListEvent{ListEvent::Kind::Cancel, std::nullopt}); }

void SearchableList::search(const std::string& query, ui::Context<SearchableList>& cx) {
    // The search goes first, because the selection reported below is whatever the delegate holds
    // after it.
    delegate_->perform_search(query);
    state_.scroll_to_offset(0);
    cx.emit(ListEvent{ListEvent::Kind::Select, delegate_->selected_index()});
    cx.notify();
}

// Sections of 2, 0 and 3 items give seven rows: header, two items, header, three items. An empty
// section gets no header either.
void SearchableList::rebuild_rows(ui::Window&, ui::App&) {
    rows_.clear();
    for (std::size_t s = 0; s < delegate_->sections_count(); ++s) {
        std::size_t n = delegate_->items_count(s);
        if (n == 0) continue;
        rows_.push_back({true, {s, 0}});
        for (std::size_t r = 0; r < n; ++r) rows_.push_back({false, {s, r}});
    }
}

ui::AnyElement SearchableList::render(ui::Window& window, ui::Context<SearchableList>& cx) {
    const Theme& t = Theme::of(cx);
    rebuild_rows(window, cx);
    // This has to come before the scrolling below, so that the list state knows the rows it is
    // asked to show. A pending path is tried once and dropped even if it is still not found.
    if (state_.count() != rows_.size()) state_.reset(rows_.size());
    // A selection made before the rows were known, now in view.
    if (reveal_)
        if (auto f = flat_of(*std::exchange(reveal_, std::nullopt))) state_.scroll_to_item(*f);
    auto root = ui::div().flex_col().w_full().key_context("List").track_focus(focus_);
    if (window.accessibility_active()) root.accessible(ui::Accessible(ui::AccessRole::List));
    // The action argument is passed for its type alone, which picks the action to bind.
    auto on = [&](auto action, std::function<void(SearchableList&, ui::Context<SearchableList>&)> fn) {
        using A = decltype(action);
        root.on_action<A>(cx.template listener<A, ui::Window>(
            [fn](SearchableList& self, const A&, ui::Window&, ui::Context<SearchableList>& c) { fn(self, c); }));
    };
    on(actions::SelectNext{}, [](SearchableList& s, ui::Context<SearchableList>& c) { s.step(1, c); });
    on(actions::SelectPrevious{}, [](SearchableList& s, ui::Context<SearchableList>& c) { s.step(-1, c); });
    // Clearing the selection makes step start from the end its direction implies: the first item
    // here, the last one below. Subscribers see a Select without a path before the one with the
    // item.
    on(actions::SelectFirst{}, [](SearchableList& s, ui::Context<SearchableList>& c) { s.select(std::nullopt, c), s.step(1, c); });
    on(actions::SelectLast{}, [](SearchableList& s, ui::Context<SearchableList>& c) { s.select(std::nullopt, c), s.step(-1, c); });
    on(actions::Confirm{}, [](SearchableList& s, ui::Context<SearchableList>& c) { s.confirm(false, c); });
    on(actions::SecondaryConfirm{}, [](SearchableList& s, ui::Context<SearchableList>& c) { s.confirm(true, c); });
    on(actions::Cancel{}, [](SearchableList& s, ui::Context<SearchableList>& c) { s.cancel(c); });
    if (options_.searchable)
        root.child(ui::div()
                       .flex()
                       .items_center()
                       .gap(ui::px(8))
                       .h(ui::px(38))
                       .p_x(ui::px(12))
                       .border_b(1)
                       .border_color(t.color(Slot::Border))
                       .child(Icon(IconName::Search).size(14).color(t.color(Slot::MutedForeground)))
                       .child(ui::div().flex().flex_1().child(query_)));
    // The search field has been added by now, so the query can still be changed when nothing
    // matches.
    if (rows_.empty()) return root.child(delegate_->render_empty(window, cx));

    // Read once for the whole frame; select notifies, and the next render picks up the new value.
    const auto selected = delegate_->selected_index();
    const bool highlight = t.list_active_highlight;
    const ui::Hsla active_bg = t.color(Slot::ListActiveBackground), active_border = t.color(Slot::ListActiveBorder),
                   hover_bg = t.color(Slot::ListHoverBackground);
    // Weak, so that the rows' click handlers do not keep the list alive.
    auto weak = cx.weak_entity();
    // The list's rows, from the delegate, while they are in view.
    auto render_row = [this, weak, selected, highlight, active_bg, active_border, hover_bg](std::size_t i, ui::Window& w, ui::App& a) -> ui::AnyElement {
        if (i >= rows_.size()) return {};
        const Row r = rows_[i];
        if (r.header) {
            ui::AnyElement h = delegate_->render_section_header(r.ix.section, w, a);
            // A delegate without a header for this section still yields an element, since the row
            // exists and is counted.
            return h ? std::move(h) : ui::AnyElement(ui::div());
        }
        const bool sel = selected == r.ix;
        // Each item row has a border, transparent at first, so that showing it on the selected row
        // does not shift the layout.
        auto row = ui::div().id(ui::ElementId("list-row", i)).flex().items_center().min_h(ui::px(28)).m_x(ui::px(4)).p_x(ui::px(8)).rounded(ui::px(4)).border(1).border_color(ui::transparent_black());
        if (sel) {
            // With the highlight on, the border takes the fill's colour and vanishes into it;
            // otherwise the border alone marks the row.
            if (highlight) row.bg(active_bg);
            row.border_color(highlight ? active_bg : active_border);
        } else {
            row.hover([hover_bg](ui::Style& s) { s.background = hover_bg; });
        }
        IndexPath ix = r.ix;
        // The item first: what it reads may rest on what it drew.
        ui::AnyElement item = delegate_->render_item(r.ix, sel, w, a);
        if (w.accessibility_active())
            row.accessible(ui::Accessible(ui::AccessRole::ListItem, delegate_->item_access_name(ix))
                               .describe(delegate_->item_access_description(ix))
                               .state(ui::access_state::Selected | ui::access_state::Current, sel));
        row.cursor_pointer().on_click([weak, ix](const ui::ClickEvent& e, ui::Window&, ui::App& app) {
            weak.update(app, [&](SearchableList& self, ui::Context<SearchableList>& c) {
                // Selecting comes first because confirm sends whatever the delegate holds as
                // selected.
                self.select(ix, c);
                self.confirm(e.modifiers().secondary(), c);
            });
        });
        return row.child(std::move(item));
    };
    float content = 0;
    // Adding stops once the maximum is passed, so a long list is not summed to its end. With a
    // maximum of 300 and rows of 28 it stops after eleven, at 308, and the list is 300 high; three
    // such rows make it 84.
    for (std::size_t i = 0; i < rows_.size() && content <= options_.max_height; ++i) content += state_.height(i);
    return root.child(ui::div().p_y(ui::px(4)).child(
        VirtualList(state_, std::move(render_row)).w_full().h(ui::px(std::min(content, options_.max_height)))));
}

}  // namespace lorv::kit
