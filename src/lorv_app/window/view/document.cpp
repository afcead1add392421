// The window's side of the docked document column: whether the active
// tab's document sits beside its panes or fills the pane area, the
// column's share of the width (kept in the configuration), and the header
// menu that switches between the two.

#include <algorithm>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"
#include "lorv_app/tab_strip/widths.hpp"

namespace lorv_app::window::view {

namespace {

using namespace lorv::ui;
using lorv::kit::MenuItem;
using lorv::kit::PopupMenu;
namespace i18n = lorv_app::i18n;

namespace msg = lorv_app::i18n::msg;
// A floor, not a fixed width: document_header_menu takes the larger of this and the width the menu
// already asks for.
constexpr float kHeaderMenuWidth = 220;
// What the sidebar leaves on the right for the right panel and a docked
// column when it is widened.
constexpr float kSidebarKeepsForPanel = 216, kSidebarKeepsForDocument = 280;

void choose_fill(const WeakEntity<RootView>& root, bool fill, App& app) {
    root.update(app, [fill](RootView& r, Context<RootView>& cx) { r.set_document_fill(fill, cx); });
}

}  // namespace

// Gives no answer when there is no active tab, which includes an empty list, since index 0 then
// fails the bounds check too. Otherwise effective_fill weighs the tab's own document_fill against
// the configured layout, and a missing configuration counts as docked.
std::optional<bool> RootView::document_fills(App& app) const {
    const LorvApp& s = app_state(app);
    if (s.active >= s.tabs.size()) return std::nullopt;
    const auto* c = config_of(app);
    const bool layout_fills = c && c->document_layout == lorv_core::config::DocumentLayout::Fill;
    return pane_tree::effective_fill(s.tabs[s.active].document_fill, layout_fills);
}

// Works out the frame's widths, hands them to the pane area and decides who draws the document. An
// element comes back only when the document takes the whole pane area; a docked one is left to the
// area through dock.content, and the result is then empty, as it is for a tab without a document.
std::optional<AnyElement> RootView::prepare_document(Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    const LorvApp& s = app_state(app);
    DocumentFn document;
    if (s.active < s.tabs.size())
        if (auto& slot = Slots::of(app).document) document = slot(*this, window, cx);
    const bool fills = document_fills(app).value_or(false);
    const float width = window.viewport_size().width;
    const bool panel = right_panel_visible && !s.tabs.empty();
    float sidebar = 0;
    if (sidebar_shown(app)) {
        const auto* c = config_of(app);
        const auto* strip = tab_strip::area_state(window, app).read(app);
        // The strip's own width wins over the configured one while it holds a value. The reserve
        // adds up: an open right panel beside a docked document keeps 216 + 280 = 496, a filling
        // document with the panel only 216.
        const float live = strip && strip->sidebar_width ? *strip->sidebar_width : (c ? c->sidebar_width : 0.f);
        const float reserved =
            (panel ? kSidebarKeepsForPanel : 0.f) + (document && !fills ? kSidebarKeepsForDocument : 0.f);
        sidebar = tab_strip::sidebar_px(live, width, reserved);
    }
    // Must come before the area update below, which copies right_panel_now into the dock. With no
    // rule in the slot the earlier value stays.
    if (auto& rule = Slots::of(app).right_panel_width)
        right_panel_now = rule(*this, width, sidebar_shown(app), document && !fills, app);
    bool docked = false;
    float area_width = 0;
    area.update(app, [&](pane_tree::PaneArea& a, Context<pane_tree::PaneArea>&) {
        a.dock.fill = fills;
        a.dock.sidebar_width = sidebar;
        a.dock.right_panel_width = panel ? right_panel_now : 0.f;
        // Cleared first, so a closure from an earlier frame does not outlive its document when the
        // active tab has none.
        a.dock.content = nullptr;
        if (document)
            a.dock.content = [document](Window& w, App& ap, float column) { return document(w, ap, {true, column}); };
        // Both results are computed from the dock fields, so they are read only after every field
        // above has been written.
        docked = pane_tree::document_dock_px(a.dock.inputs(width)).has_value();
        area_width = pane_tree::dock_available(a.dock.inputs(width));
    });
    // The test is on the computed column, not on the fill choice: a document meant to be docked
    // but given no column width is drawn over the pane area instead.
    if (!document || docked) return std::nullopt;
    return document(window, app, {false, area_width});
}

// Answers from the dock fields that prepare_document last stored, with only the window width
// supplied by the caller.
std::optional<float> RootView::document_dock_px(float window_width, App& app) const {
    const auto* a = area.read(app);
    if (!a || app_state(app).active >= app_state(app).tabs.size()) return std::nullopt;
    return pane_tree::document_dock_px(a->dock.inputs(window_width));
}

void RootView::set_document_fill(bool fill, Context<RootView>& cx) {
    with_state(cx.app(), [fill](LorvApp& s, Context<LorvApp>&) {
        if (auto* tab = s.active_tab()) tab->document_fill = fill;
    });
    cx.notify();
}

// Flips the effective state rather than the tab's stored field, so a tab that fills only because
// of the configured layout becomes docked at the first toggle.
void RootView::toggle_document_fill(Context<RootView>& cx) {
    if (auto fills = document_fills(cx.app())) return set_document_fill(!*fills, cx);
    cx.notify();
}

// Updates the live ratio and the configured one together, then docks the active tab, since a ratio
// has no visible effect on a document that fills the area.
void RootView::set_document_ratio(float ratio, Context<RootView>& cx) {
    area.update(cx.app(), [ratio](pane_tree::PaneArea& a, Context<pane_tree::PaneArea>&) { *a.dock.ratio = ratio; });
    write_config(cx.app(), [ratio](auto& c) { c.document_ratio = ratio; });
    cx.notify();
    set_document_fill(false, cx);
}

// A preset goes the full way through set_document_ratio and also docks the document. The end of a
// drag touches only the configuration, and only if one is loaded.
void RootView::commit_document_ratio(float ratio, bool preset, Context<RootView>& cx) {
    if (preset) return set_document_ratio(ratio, cx);
    // A drag writes the configuration once, when it ends somewhere new.
    if (const auto* c = config_of(cx.app()); c && c->document_ratio != ratio)
        write_config(cx.app(), [ratio](auto& conf) { conf.document_ratio = ratio; });
    cx.notify();
}

PopupMenu document_header_menu(PopupMenu menu, const WeakEntity<RootView>& root, App& app) {
    // A window that has gone shows the default, docked.
    std::optional<bool> fills;
    // The state is read once, while the menu is built. The handlers below hold the weak handle, so
    // an open menu does not keep the view alive.
    if (auto r = root.upgrade())
        if (const RootView* view = r->read(app)) fills = view->document_fills(app);
    const bool fill = fills.value_or(false);
    menu.min_width(std::max(menu.min_width(), kHeaderMenuWidth));
    menu.item(MenuItem(std::string(i18n::t(msg::DockBesideTerminal))).set_checked(!fill).on_select([root](Window&, App& a) {
        choose_fill(root, false, a);
    }));
    menu.item(MenuItem(std::string(i18n::t(msg::FillWindow))).set_checked(fill).on_select([root](Window&, App& a) {
        choose_fill(root, true, a);
    }));
    return menu;
}

}  // namespace lorv_app::window::view
