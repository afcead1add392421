/*
 * Builds the elements of the kit's dividers, spinner, progress bar and links from their fields and
 * the current theme. A colour given to the spinner or the bar wins over the theme's. The link also
 * fetches a focus handle by its element id and hands it to `pressable` with its click handler.
 */
#include "lorv_kit/indicators.hpp"

#include "lorv_kit/theme.hpp"

#include <numbers>

namespace lorv::kit {

ui::AnyElement Divider::render(ui::Window&, ui::App& app) {
    const Theme& t = Theme::of(app);
    const ui::Hsla line = t.color(Slot::Border);
    // A vertical divider ignores its label; the horizontal one sets it between two lines that
    // share the width left over.
    if (axis_ == ui::Axis::Vertical) return ui::div().flex_none().w(ui::px(1)).h_full().bg(line);
    if (label_.empty()) return ui::div().flex_none().w_full().h(ui::px(1)).bg(line);
    return ui::div()
        .flex()
        .items_center()
        .w_full()
        .gap(ui::px(8))
        .text_xs()
        .text_color(t.color(Slot::MutedForeground))
        .child(ui::div().flex_1().h(ui::px(1)).bg(line))
        .child(ui::div().flex_none().child(ui::text(label_)))
        .child(ui::div().flex_1().h(ui::px(1)).bg(line));
}

ui::AnyElement Spinner::render(ui::Window&, ui::App& app) {
    ui::Hsla c = color_.value_or(Theme::of(app).color(Slot::MutedForeground));
    auto el = ui::svg().path(icon_path(IconName::Spinner)).size(ui::px(size_)).flex_none().text_color(c);
    // Linear easing keeps the speed even: t = 0.25 is a quarter turn, and t = 1 is a full turn
    // that looks like t = 0, so repeating shows no jump.
    return ui::with_animation<ui::Svg>(std::move(el), id_, ui::Animation{period_, ui::linear, true},
                                       [](ui::Svg&& s, float t) { return std::move(s).rotate(t * 2 * std::numbers::pi_v<float>); });
}

ui::AnyElement ProgressBar::render(ui::Window&, ui::App& app) {
    const Theme& t = Theme::of(app);
    // NaN and infinities count as 0, since clamp would let a NaN through to the width.
    float v = std::clamp(std::isfinite(value_) ? value_ : 0.f, 0.f, 100.f);
    return ui::div()
        .w_full()
        .h(ui::px(height_))
        .rounded_full()
        .overflow_hidden()
        .bg(t.color(Slot::MutedBackground))
        .child(ui::div().h_full().w(ui::percent(v)).rounded_full().bg(color_.value_or(t.fill(Slot::ProgressBarBackground))));
}

ui::AnyElement Link::render(ui::Window& window, ui::App& app) {
    const Theme& t = Theme::of(app);
    ui::FocusHandle focus = keyed_focus(window, app, id_);
    const bool focused = focus.is_focused(window);
    auto link = ui::div().id(id_).flex_none().text_color(t.color(Slot::Link)).child(ui::text(text_));
    if (focused) link.underline();
    // Leaving here keeps a disabled link without pointer cursor, hover colours, focus tracking or
    // press handling.
    if (disabled_) return link.opacity(0.5f);
    const ui::Hsla hover = t.color(Slot::LinkHover), active = t.color(Slot::LinkActive);
    link.cursor_pointer()
        .hover([hover](ui::Style& s) {
            s.text.color = hover;
            s.text.underline = true;
        })
        .active([active](ui::Style& s) { s.text.color = active; });
    ClickHandler click = on_click_;
    // The handler wins over `href_`; with neither, `click` stays empty and a press does nothing.
    if (!click && !href_.empty())
        click = [url = href_](const ui::ClickEvent&, ui::Window&, ui::App& a) { a.open_url(url); };
    pressable(link, focus, false, std::move(click));
    return link;
}

}  // namespace lorv::kit
