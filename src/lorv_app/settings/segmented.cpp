#include "lorv_app/settings/segmented.hpp"

#include <memory>

#include "lorv_kit/component.hpp"
#include "lorv_kit/tab_stop.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::settings {

using namespace lorv::ui;
using lorv::kit::Slot;

namespace {

constexpr float kStripHeight = 24;
constexpr float kOuterRadius = 8;
constexpr float kInnerRadius = 7;

}  // namespace

AnyElement segmented_full(std::string id, std::vector<SegmentOption> options, std::optional<std::size_t> selected,
                          SegmentCallback callback, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    const Hsla border = t.color(Slot::Border);
    const Hsla hover = t.color(Slot::ListHoverBackground).opacity(1);
    const Hsla pressed = t.color(Slot::SecondaryActiveBackground).opacity(1);
    auto shared = std::make_shared<SegmentCallback>(std::move(callback));
    // Drawn while a window builds its frame; its focus lasts while it is drawn.
    Window* window = app.drawing_window();
    const FocusHandle focus = window ? lorv::kit::keyed_focus(*window, app, ElementId(id + "-focus")) : FocusHandle();
    const bool focused = window && focus.is_focused(*window);
    auto strip = div()
                     .id(id)
                     .flex()
                     .flex_row()
                     .flex_none()
                     .items_center()
                     .h(px(kStripHeight))
                     .border(1)
                     .border_color(focused ? t.color(Slot::Ring) : border)
                     .rounded(px(kOuterRadius))
                     .bg(t.color(Slot::SecondaryBackground).opacity(1))
                     .overflow_hidden();
    const std::size_t n = options.size();
    if (window && window->accessibility_active()) {
        std::string chosen;
        for (const SegmentOption& o : options)
            if (o.value == selected) chosen = o.label;
        // Named by its row's label.
        strip.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Select).with_value({0, 0, 0, 0, chosen}).with_text(lorv::ui::fixed_access_text(chosen)));
    }
    for (std::size_t p = 0; p < n; ++p) {
        SegmentOption& o = options[p];
        const bool is_selected = o.value == selected;
        auto seg = div()
                       .id(ElementId(id, p))
                       .flex()
                       .flex_row()
                       .items_center()
                       .justify_center()
                       .h_full()
                       .p_x(rems(0.625f))
                       .text_size(rems(0.875f));
        if (p == 0) seg.rounded_tl(px(kInnerRadius)).rounded_bl(px(kInnerRadius));
        if (p + 1 == n) seg.rounded_tr(px(kInnerRadius)).rounded_br(px(kInnerRadius));
        if (p > 0) seg.border_l(1).border_color(border);
        if (is_selected) {
            seg
                .bg(t.color(Slot::ListActiveBackground).opacity(1))
                .text_color(t.color(Slot::Foreground))
                .font_weight(500);
        } else {
            seg.text_color(t.color(Slot::MutedForeground)).hover([hover](Style& s) { s.background = Fill(hover); });
        }
        if (o.value) {
            seg
                .cursor_pointer()
                .active([pressed](Style& s) { s.background = Fill(pressed); })
                .on_click([shared, value = *o.value](const ClickEvent&, Window& w, App& a) { (*shared)(value, w, a); });
        }
        seg.child(AnyElement(lorv::ui::text(std::move(o.label))));
        strip.child(AnyElement(std::move(seg)));
    }
    if (focus) {
        std::vector<std::size_t> values;
        std::optional<std::size_t> at;
        for (const SegmentOption& o : options) {
            if (!o.value) continue;
            if (o.value == selected) at = values.size();
            values.push_back(*o.value);
        }
        strip.track_focus(focus).focus_on_press(false).tab_stop().key_context(lorv::kit::kTabStopContext);
        strip.on_key_down([shared, values, at](const KeyDownEvent& e, Window& w, App& a) {
            const auto& k = e.keystroke;
            if (k.modifiers.any() || values.empty() || (k.key != "left" && k.key != "right")) return;
            a.stop_propagation();
            std::size_t to = 0;
            if (!at)
                to = k.key == "right" ? 0 : values.size() - 1;
            else if (k.key == "right")
                to = std::min(*at + 1, values.size() - 1);
            else
                to = *at == 0 ? 0 : *at - 1;
            if (to != at) (*shared)(values[to], w, a);
        });
    }
    return AnyElement(std::move(strip));
}

}  // namespace lorv_app::settings
