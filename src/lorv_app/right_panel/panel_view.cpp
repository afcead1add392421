#include "lorv_app/right_panel/panel_view.hpp"

#include "lorv_app/right_panel/file_tree/tree_view.hpp"
#include "lorv_app/right_panel/info_loop.hpp"
#include "lorv_app/right_panel/info_view.hpp"
#include "lorv_app/right_panel/panel_width.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/right_panel/msg_ids.hpp"
#include "lorv_app/tab_strip/look.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::right_panel {

using namespace lorv::ui;
using lorv::kit::Slot;
using lorv_app::window::view::RootView;
using lorv_core::config::RightPanelTab;

namespace {
namespace msg = lorv_app::i18n::msg;
using lorv_app::i18n::t;

struct TabButton {
    RightPanelTab tab;
    const char* id;
    lorv_app::i18n::L10nKey label;
    lorv::kit::IconName icon;
};
constexpr TabButton kTabs[] = {
    {RightPanelTab::Info, "right-panel-tab-info", msg::PanelInfo, lorv::kit::IconName::Info},
    {RightPanelTab::Changes, "right-panel-tab-changes", msg::PanelChanges, lorv::kit::IconName::GitBranch},
    {RightPanelTab::Files, "right-panel-tab-files", msg::PanelFiles, lorv::kit::IconName::Folder},
};
// The strip's room taken by the window's two tiles at its right end (the
// panel's toggle and the "…" menu) and their gaps.
constexpr float kTilesRoom = 76;
constexpr float kRowInset = 8, kGap = 2, kIconPx = 14;
// A small button's label padding and border, both sides.
constexpr float kLabelPadding = 2 * 10 + 2;

// Whether the three labelled buttons fit the strip of a panel `width`
// wide; where they do not, each shows its icon, its label its tooltip
// and its name, so that no tab (the shown one least of all) is cut off.
bool labels_fit(float width, Window& window, App& app) {
    const auto measure = lorv_app::tab_strip::measurer(app, lorv::kit::Theme::of(app).font_family, 400, 0.875f * window.rem_size());
    float need = kRowInset + kTilesRoom;
    for (const TabButton& b : kTabs) need += measure(t(b.label)) + kLabelPadding + kGap;
    return need <= width;
}
}  // namespace

AnyElement panel_tab_buttons(RootView& root, Window& window, Context<RootView>& cx) {
    const auto& th = lorv::kit::Theme::of(cx.app());
    auto row = div().flex().flex_row().items_center().gap(px(2)).pl(px(8)).occlude();
    // The buttons pick the page the panel shows: a tab list to a screen reader.
    if (window.accessibility_active()) row.accessible(Accessible(AccessRole::TabList, std::string(t(msg::RightPanelAccessName))));
    auto weak = cx.weak_entity();
    const bool labelled = labels_fit(root.right_panel_now, window, cx.app());
    for (const TabButton& b : kTabs) {
        const bool shown = root.right_panel_tab == b.tab;
        lorv::kit::Button button(b.id);
        if (labelled)
            button.label(std::string(t(b.label)));
        else
            // Drawn at the size of the tiles' icons beside them.
            button.icon(b.icon).custom_size(kIconPx / 0.75f).width(28).height(28).access_name(std::string(t(b.label))).tooltip(std::string(t(b.label)));
        button.ghost().selected(shown).access_role(AccessRole::Tab).size(lorv::kit::ComponentSize::Small).on_click([weak, tab = b.tab](const ClickEvent&, Window& w, App& a) {
            weak.update(a, [&](RootView& r, Context<RootView>& c) {
                const auto* s = r.state.read(a);
                const bool has_tabs = s && !s->tabs.empty();
                if (r.right_panel_visible && r.right_panel_tab == tab && has_tabs) {
                    r.toggle_right_panel(c);
                    r.focus_active(w, c);
                } else {
                    r.set_right_panel_tab(tab, c);
                }
            });
        });
        row.child(div().text_color(th.color(shown ? Slot::Foreground : Slot::MutedForeground)).child(AnyElement(std::move(button))));
    }
    return AnyElement(std::move(row));
}

std::optional<AnyElement> panel_body(RootView& root, Window& window, Context<RootView>& cx) {
    info_refresh(root, window, cx);
    switch (root.right_panel_tab) {
        case RightPanelTab::Info: return render_panel_info(root, window, cx);
        case RightPanelTab::Changes:
            if (auto& scm = lorv_app::window::view::Slots::of(cx.app()).scm_panel) return scm(root, window, cx);
            return std::nullopt;
        case RightPanelTab::Files: return file_tree::render_file_tree(root, window, cx);
    }
    return std::nullopt;
}

void install(App& app, PanelFeeds feeds) {
    app.set_global(std::move(feeds));
    auto& slots = lorv_app::window::view::Slots::of(app);
    slots.right_panel_tabs = panel_tab_buttons;
    slots.right_panel_body = panel_body;
    slots.right_panel_width = panel_width;
    slots.right_panel_edge = [](RootView& r, Window& w, Context<RootView>& cx) -> std::optional<AnyElement> {
        return panel_edge(r, w, cx);
    };
}

}  // namespace lorv_app::right_panel
