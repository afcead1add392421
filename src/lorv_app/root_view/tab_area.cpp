#include <filesystem>

#include "lorv_app/core/actions.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/root_view/root_view.hpp"
#include "lorv_app/root_view/slots.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_kit/tooltip.hpp"

namespace lorv_app::root_view {

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;

constexpr float kChipMaxWidth = 200;
constexpr lorv_app::ui::i18n::L10nKey kMsgNewTab = 944;

std::string plain_label(const window::TabLabelView& v) {
    if (v.name && !v.name->empty()) return *v.name;
    if (v.title && !v.title->empty()) return *v.title;
    if (v.cwd) {
        std::filesystem::path p(*v.cwd);
        auto leaf = p.filename().string();
        if (!leaf.empty()) return leaf;
        if (!v.cwd->empty()) return *v.cwd;
    }
    return v.fallback.empty() ? std::string("lorv") : v.fallback;
}

}  // namespace

Slots& Slots::of(App& app) {
    if (!app.has_global<Slots>()) app.set_global(Slots{});
    Slots& s = *app.try_global<Slots>();
    if (!s.tab_area) s.tab_area = root_view::tab_area;
    return s;
}

AnyElement tab_area(RootView& root, bool left, Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    const auto& t = lorv::kit::Theme::of(app);
    const LorvApp& s = root.app_state(app);
    auto bounds = left ? root.drops.row_bounds : root.drops.tab_bounds;
    bounds->clear();
    auto row = div().id(left ? "tab-rows" : "tab-row").flex().gap(px(2)).min_w(px(0)).h_full().items_center();
    if (left) row.flex_col().items_stretch().p(px(6));
    else row.flex_row().flex_grow(1).flex_shrink(1);
    auto weak = cx.weak_entity();
    for (std::size_t i = 0; i < s.tabs.size(); ++i) {
        const bool active = i == s.active;
        auto chip = div()
                        .id(ElementId("tab-chip", i))
                        .occlude()
                        .flex()
                        .items_center()
                        .flex_shrink(1)
                        .min_w(px(0))
                        .max_w(px(kChipMaxWidth))
                        .h(px(28))
                        .p_x(px(12))
                        .rounded(px(6))
                        .text_sm()
                        .text_color(t.color(active ? Slot::TabActiveForeground : Slot::TabForeground))
                        .on_paint_bounds([bounds, i](Bounds b, Window&, App&) { bounds->push_back({i, b}); })
                        .on_click([weak, i](const ClickEvent&, Window&, App& a) {
                            weak.update(a, [&](RootView& r, Context<RootView>& rcx) {
                                r.with_state(rcx.app(), [&](LorvApp& st, Context<LorvApp>& scx) { st.activate(i, scx); });
                            });
                        });
        if (active) chip.bg(t.color(Slot::TabActiveBackground));
        else chip.hover([h = t.color(Slot::ListHoverBackground)](Style& st) { st.background = h; });
        if (root.renaming && root.renaming->tab_id == s.tabs[i].id)
            chip.child(AnyElement(div().w(px(140)).child(AnyView(root.renaming->input))));
        else
            chip.child(AnyElement(div().truncate().child(AnyElement(text(plain_label(s.tabs[i].label_view(&window, app)))))));
        row.child(AnyElement(std::move(chip)));
    }
    row.child(AnyElement(div()
                             .id("new-tab-button")
                             .occlude()
                             .flex()
                             .flex_none()
                             .items_center()
                             .justify_center()
                             .w(px(28))
                             .h(px(28))
                             .rounded(px(6))
                             .text_color(t.color(Slot::MutedForeground))
                             .hover([h = t.color(Slot::ListHoverBackground)](Style& st) { st.background = h; })
                             .tooltip(lorv::kit::tooltip_for_action(std::string(lorv_app::ui::i18n::t(kMsgNewTab)), core::actions::NewTab::action_name, window))
                             .on_click([](const ClickEvent&, Window& w, App&) { w.dispatch_action(core::actions::NewTab{}); })
                             .child(AnyElement(lorv::kit::Icon(lorv::kit::IconName::Plus).size(14)))));
    return AnyElement(std::move(row));
}

}  // namespace lorv_app::root_view
