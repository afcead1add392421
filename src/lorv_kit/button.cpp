/*
 * Turns a button's settings into one flex box each time it is rendered. The variant, or a custom
 * colour set that replaces it whole, gives a ButtonColors. Selection and focus then adjust its
 * fill and border, and the named or custom size settles height, padding and icon size. Hover,
 * press and click behaviour is attached according to the disabled flag. The accessible name is
 * worked out from the same strings that are drawn or shown as a tooltip.
 */
#include "lorv_kit/button.hpp"

#include "lorv_kit/tooltip.hpp"

namespace lorv::kit {

ButtonColors button_colors(const Theme& t, ButtonVariant v) {
    using S = Slot;
    const ui::Hsla none = ui::transparent_black();
    // The parameters run background, hover, active, foreground, while ButtonColors is ordered
    // base, text, hover, pressed, so the foreground moves to second place. All these fields have
    // the same type, so a swapped pair would still compile.
    auto status = [&](S bg, S hover, S active, S fg) {
        return ButtonColors{t.fill(bg), t.fill(fg), t.fill(hover), t.fill(active), none, false};
    };
    switch (v) {
        case ButtonVariant::Primary:
            return status(S::ButtonPrimaryBackground, S::ButtonPrimaryHoverBackground, S::ButtonPrimaryActiveBackground,
                          S::ButtonPrimaryForeground);
        case ButtonVariant::Secondary:
            return {t.fill(S::ButtonSecondaryBackground), t.color(S::ButtonSecondaryForeground),
                    t.fill(S::ButtonSecondaryHoverBackground), t.fill(S::ButtonSecondaryActiveBackground), none, false};
        case ButtonVariant::Outline:
            return {t.fill(S::ButtonBackground), t.color(S::ButtonForeground), t.fill(S::ButtonHoverBackground),
                    t.fill(S::ButtonActiveBackground), t.color(S::InputBorder), false};
        // The resting fill is transparent, yet hover and press have fills, so the box shows only
        // under the pointer or when selected.
        case ButtonVariant::Ghost:
            return {none, t.color(S::ButtonForeground), t.fill(S::ButtonHoverBackground), t.fill(S::ButtonActiveBackground),
                    none, false};
        case ButtonVariant::Danger:
            return status(S::ButtonDangerBackground, S::ButtonDangerHoverBackground, S::ButtonDangerActiveBackground,
                          S::ButtonDangerForeground);
        case ButtonVariant::Success:
            return status(S::ButtonSuccessBackground, S::ButtonSuccessHoverBackground, S::ButtonSuccessActiveBackground,
                          S::ButtonSuccessForeground);
        case ButtonVariant::Warning:
            return status(S::ButtonWarningBackground, S::ButtonWarningHoverBackground, S::ButtonWarningActiveBackground,
                          S::ButtonWarningForeground);
        case ButtonVariant::Info:
            return status(S::ButtonInfoBackground, S::ButtonInfoHoverBackground, S::ButtonInfoActiveBackground,
                          S::ButtonInfoForeground);
        // Transparent hover and pressed fills make render skip both fill handlers; it underlines
        // the text on hover instead.
        case ButtonVariant::Link:
            return {none, t.color(S::Link), none, none, none, false};
    }
    // Reached only by a value outside the enumerators.
    return {};
}

// The text is kept in tip_ as well, because render needs it for the accessible name and
// description and tooltip_ holds only the builder. The copy must come before the move, which may
// leave `text` empty.
Button&& Button::tooltip(std::string text) {
    tip_ = text;
    tooltip_ = kit::tooltip(std::move(text));
    return std::move(*this);
}

ui::AnyElement Button::render(ui::Window& window, ui::App& app) {
    const Theme& theme = Theme::of(app);
    ButtonColors c = custom_.value_or(button_colors(theme, variant_));
    const bool icon_only = label_.empty() && !icon_.empty();
    const float setting = custom_size_.value_or(control_height(size_));
    // An explicit height changes the box alone: the icon and the width of an icon-only button
    // still follow `setting`.
    const float h = height_.value_or(setting);
    // With a setting of 32, an icon on its own is 24 px, while one beside a label would be 19.2
    // and is capped at 16. At 20 the labelled icon is 12.
    const float icon_px = icon_only ? setting * 0.75f : std::min(16.f, setting * 0.6f);
    ui::FocusHandle focus = keyed_focus(window, app, id_);
    const bool focused = focus.is_focused(window);

    ui::Hsla base = c.base;
    // A selected button rests in its pressed fill. Link has none, so it takes the accent
    // background and the selection stays visible.
    if (selected_) base = c.pressed.transparent() ? theme.color(Slot::AccentBackground) : c.pressed;
    // The border is 1 px wide in every state, so gaining focus recolours it without moving the
    // content.
    ui::Hsla border = focused ? theme.color(Slot::Ring) : c.border;

    auto box = ui::div()
                   .id(id_)
                   .flex()
                   .flex_none()
                   .items_center()
                   .justify_center()
                   .gap(ui::px(6))
                   .h(ui::px(h))
                   .rounded(radius_.value_or(ui::px(theme.radius)))
                   .border(1)
                   .border_color(border)
                   .bg(base)
                   .text_color(c.text)
                   .text_size(control_text_size(size_))
                   .whitespace_nowrap();
    if (icon_only)
        box.w(ui::px(width_.value_or(setting)));
    else {
        box.p_x(ui::px(size_ == ComponentSize::XSmall ? 6 : size_ == ComponentSize::Small ? 10
                                                                                          : 14));
        if (width_) box.w(ui::px(*width_));
    }
    if (full_width_) box.w_full();
    if (c.shadow) box.shadow(theme.shadow_md());
    if (variant_ == ButtonVariant::Link && !disabled_) box.hover([](ui::Style& s) { s.text.underline = true; });
    if (disabled_) {
        box.opacity(0.5f);
    } else {
        // Copied into locals so that the style callbacks capture the colours by value and do not
        // refer to `c`, which ends with this call.
        ui::Hsla hover = c.hover, pressed = c.pressed;
        if (!hover.transparent()) box.hover([hover](ui::Style& s) { s.background = hover; });
        if (!pressed.transparent()) box.active([pressed](ui::Style& s) { s.background = pressed; });
        box.cursor_pointer();
    }
    pressable(box, focus, disabled_, on_click_);
    if (window.accessibility_active()) {
        // The first non-empty of explicit name, label and tooltip text wins, so an icon button
        // with the tooltip "Close" is announced as "Close". The description below carries the
        // tooltip only beside a label that differs from it, which avoids saying the same words
        // twice.
        std::string name = !access_name_.empty() ? access_name_ : !label_.empty() ? label_
                                                                                  : tip_;
        box.accessible(ui::Accessible(access_role_, std::move(name))
                           .describe(label_.empty() || tip_ == label_ ? std::string() : tip_)
                           .state(ui::access_state::Disabled, disabled_)
                           .state(ui::access_state::Selected, selected_));
    }
    if (tooltip_) box.tooltip(tooltip_);
    if (!icon_.empty()) box.child(Icon(icon_).size(icon_px));
    if (!label_.empty()) box.child(ui::text(label_));
    return box;
}

}  // namespace lorv::kit
