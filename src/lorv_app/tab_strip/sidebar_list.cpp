#include "lorv_app/tab_strip/sidebar_list.hpp"

#include <algorithm>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_kit/virtual_list.hpp"

namespace lorv_app::tab_strip {

using namespace lorv::ui;

namespace {

std::vector<SidebarKey> keys_of(const SidebarFrame& f, const std::vector<SidebarItem>& items) {
    std::vector<SidebarKey> keys;
    keys.reserve(items.size());
    for (const auto& it : items) {
        if (it.pos)
            keys.push_back({f.model->tabs[f.rows[it.section][*it.pos]].id, std::nullopt});
        else
            keys.push_back({std::nullopt, f.sections[it.section].key});
    }
    return keys;
}

// Keeps the measured heights of the items that stayed: only the changed
// stretch between the common head and tail is measured again.
void follow(lorv::kit::ListState& list, const std::vector<SidebarKey>& was, const std::vector<SidebarKey>& now) {
    if (list.count() != was.size()) return list.reset(now.size());
    std::size_t head = 0;
    while (head < was.size() && head < now.size() && was[head] == now[head]) ++head;
    std::size_t tail = 0;
    while (tail < was.size() - head && tail < now.size() - head && was[was.size() - 1 - tail] == now[now.size() - 1 - tail]) ++tail;
    if (head == was.size() && head == now.size()) return;
    // A list at its top stays there: a header that comes above the first
    // row (its tab found its group) shows rather than pushing the row up.
    const bool at_top = list.scroll_offset() <= 0;
    list.splice({head, was.size() - tail}, now.size() - head - tail);
    if (at_top) list.scroll_to_offset(0);
}

std::optional<std::size_t> item_of_tab(const SidebarFrame& f, const std::vector<SidebarItem>& items, std::size_t tab) {
    for (std::size_t k = 0; k < items.size(); ++k)
        if (items[k].pos && f.rows[items[k].section][*items[k].pos] == tab) return k;
    return std::nullopt;
}

// A measured row between others, whose height unmeasured rows are taken
// to have.
std::optional<float> row_height(const lorv::kit::ListState& list, const std::vector<SidebarItem>& items) {
    for (std::size_t k = 0; k < items.size(); ++k)
        if (items[k].pos && items[k].top_pad == 0 && items[k].bottom_pad == 2 && list.measured(k)) return list.height(k);
    return std::nullopt;
}

// The row to bring into view: the one being renamed, else the search's
// pick, else the active one; with what chose it, so that it is brought
// once, when that changes, and the user scrolls freely in between.
std::pair<std::optional<std::size_t>, std::string> wanted_row(const SidebarFrame& f) {
    const AreaModel& m = *f.model;
    std::string why;
    std::optional<std::size_t> tab;
    if (m.renaming)
        for (std::size_t i = 0; i < m.tabs.size(); ++i)
            if (m.tabs[i].id == *m.renaming) tab = i;
    if (tab) why = "rename " + m.tabs[*tab].id.to_string() + " " + std::to_string(*tab);
    if (!tab && f.picked_tab) {
        tab = f.picked_tab;
        why = "pick " + std::to_string(*tab);
    }
    if (!tab && m.active < m.tabs.size()) {
        tab = m.active;
        why = "active " + m.tabs[*tab].id.to_string() + " " + std::to_string(*tab);
    }
    return {tab, why};
}

// The places of every row and draggable group, painted or not.
void record_places(AreaState& st, const SidebarFrame& f, const std::vector<SidebarItem>& items, const lorv::kit::ListState& list,
                   Bounds b) {
    const float pad = 0.25f * f.rem;
    const float x = b.left() + pad, w = b.size.width - 2 * pad;
    float y = b.top() - list.scroll_offset();
    std::optional<float> section_top;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const SidebarItem& it = items[k];
        const float h = list.height(k);
        const Bounds inner{{x, y + it.top_pad}, {w, std::max(h - it.top_pad - it.bottom_pad, 0.f)}};
        if (!section_top) section_top = inner.top();
        if (it.pos) {
            const std::size_t tab = f.rows[it.section][*it.pos];
            if (tab < st.row_bounds.size()) st.row_bounds[tab] = inner;
            if (it.section < st.section_rows.size() && *it.pos < st.section_rows[it.section].size())
                st.section_rows[it.section][*it.pos] = inner;
        }
        const bool last = k + 1 == items.size() || items[k + 1].section != it.section;
        if (last) {
            if (auto p = f.drag_pos[it.section]; p && *p < st.header_bounds.size())
                st.header_bounds[*p] = Bounds{{x, *section_top}, {w, inner.bottom() - *section_top}};
            section_top.reset();
        }
        y += h;
    }
}

}  // namespace

AnyElement sidebar_list(std::shared_ptr<SidebarFrame> frame, std::vector<SidebarItem> items, Window& window, App& app) {
    const SidebarFrame& f = *frame;
    auto shared_items = std::make_shared<const std::vector<SidebarItem>>(std::move(items));
    lorv::kit::ListState list;
    f.state.update(app, [&](AreaState& st, Context<AreaState>&) {
        auto keys = keys_of(f, *shared_items);
        follow(st.sidebar_rows, st.sidebar_keys, keys);
        st.sidebar_keys = std::move(keys);
        list = st.sidebar_rows;
        if (auto h = row_height(list, *shared_items); h && *h != st.sidebar_row_estimate) {
            st.sidebar_row_estimate = *h;
            list.set_estimate(*h);
        }
        if (auto [tab, why] = wanted_row(f); why != st.sidebar_revealed) {
            st.sidebar_revealed = std::move(why);
            st.sidebar_revealing = tab;
        }
        // The rows on the way are measured only as they show, so a first
        // step on estimates may fall short; the next frames finish it.
        if (st.sidebar_revealing) {
            const auto k = item_of_tab(f, *shared_items, *st.sidebar_revealing);
            if (!k) {
                st.sidebar_revealing.reset();
            } else {
                const bool measured = list.measured(*k) && list.viewport().size.height > 0;
                const float before = list.scroll_offset();
                list.scroll_to_item(*k);
                // A row taller than the view is as far in as it gets.
                if (measured && (list.scroll_offset() == before || list.height(*k) >= list.viewport().size.height))
                    st.sidebar_revealing.reset();
            }
        }
    });
    auto rows = lorv::kit::VirtualList(list, [frame, shared_items](std::size_t k, Window& w, App& a) -> AnyElement {
        if (k >= shared_items->size()) return AnyElement(div());
        return sidebar_item(*frame, (*shared_items)[k], w, a);
    });
    auto box = div().id("tab-sidebar-list").flex().flex_col().flex_1().min_h(px(0)).w_full();
    if (window.accessibility_active())
        box.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Tree, std::string(lorv_app::i18n::t(lorv_app::i18n::msg::SidebarAccessName))));
    box.on_paint_bounds([frame, shared_items, list](Bounds b, Window& w, App& a) {
        bool revealing = false;
        frame->state.update(a, [&](AreaState& st, Context<AreaState>&) {
            st.sidebar_list = b;
            record_places(st, *frame, *shared_items, list, b);
            revealing = st.sidebar_revealing.has_value();
        });
        if (revealing) w.refresh();
    });
    return AnyElement(std::move(box.child(AnyElement(std::move(rows.size_full())))));
}

}  // namespace lorv_app::tab_strip
