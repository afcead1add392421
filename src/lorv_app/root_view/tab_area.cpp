/*
 * Connects the root view to the tab strip's renderer: it supplies the default tab area, draws it
 * from the window's LorvApp state, and copies the drawn bounds into the root's drop targets.
 */
#include <optional>

#include "lorv_app/root_view/root_view.hpp"
#include "lorv_app/root_view/slots.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"

namespace lorv_app::root_view {

using namespace lorv::ui;

Slots& Slots::of(App& app) {
    if (!app.has_global<Slots>()) app.set_global(Slots{});
    Slots& s = *app.try_global<Slots>();
    // Checked on each call, so a replacement already installed is kept and an empty hook gets the
    // plain one.
    if (!s.tab_area) s.tab_area = root_view::tab_area;
    return s;
}

void record_tab_bounds(RootView& root, Window& window, App& app) {
    const tab_strip::AreaState& st = *tab_strip::area_state(window, app).read(app);
    root.drops.tab_bounds->clear();
    root.drops.row_bounds->clear();
    // The tab area keeps the places of chips and rows it no longer draws;
    // only those of the part on screen count.
    const bool left = tab_bar_is_left(app);
    // The index travels with the bounds because skipped chips would shift positions: widths 80, 0
    // and 90 record entries 0 and 2.
    if (!left)
        for (std::size_t i = 0; i < st.tab_bounds.size(); ++i)
            if (st.tab_bounds[i].size.width > 0) root.drops.tab_bounds->push_back({i, st.tab_bounds[i]});
    if (root.sidebar_shown(app))
        for (std::size_t i = 0; i < st.row_bounds.size(); ++i)
            if (st.row_bounds[i]) root.drops.row_bounds->push_back({i, *st.row_bounds[i]});
}

AnyElement tab_area(RootView& root, bool left, Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    std::optional<tab_strip::TabArea> area;
    auto weak = cx.weak_entity();
    const WindowId wid = window.id();
    App* a = &app;
    auto window_ops = [weak, wid, a](tab_strip::AreaOps& ops) {
        // Captures by value, since the operation runs after this function has returned; the window
        // is looked up again by id because it may have closed by then.
        ops.rename_tab = [weak, wid, a](std::size_t index) {
            // Later: the menu that asks is still being dispatched.
            a->defer([weak, wid, index](App& app) {
                Window* w = app.window(wid);
                if (!w) return;
                weak.update(app, [&](RootView& r, Context<RootView>& rcx) { r.start_rename(index, *w, rcx); });
            });
        };
    };
    root.with_state(app, [&](LorvApp& s, Context<LorvApp>& scx) { area = tab_strip::tab_area(s, window, scx, window_ops); });
    // Still empty if with_state did not run its callback.
    if (!area) return AnyElement(div());
    if (left) return area->sidebar ? std::move(area->sidebar) : AnyElement(div());
    return std::move(area->strip);
}

}  // namespace lorv_app::root_view
