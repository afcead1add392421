#pragma once
// Buttons: a label and / or an icon in one of the variants, at one of the
// sizes or a custom size, with the theme's colours or a custom colour set.
// An icon-only button is square at its size and draws its icon at three
// quarters of it.
//
//   Button("save").label("Save").variant(ButtonVariant::Primary).on_click(...)
//   Button("menu").icon(IconName::Ellipsis).ghost().custom_size(52.f / 3)

#include "lorv_kit/component.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/theme.hpp"

#include <optional>
#include <string>

namespace lorv::kit {

enum class ButtonVariant : std::uint8_t { Primary,
                                          Secondary,
                                          Outline,
                                          Ghost,
                                          Danger,
                                          Success,
                                          Warning,
                                          Info,
                                          Link };

// A custom colour set: the resting fill, the text and icon colour, the
// fills while hovered and pressed, the border (transparent for none), and
// whether the button casts a small shadow.
struct ButtonColors {
    ui::Hsla base;
    ui::Hsla text;
    ui::Hsla hover;
    ui::Hsla pressed;
    ui::Hsla border;
    bool shadow = false;
};

// The colours of a variant under the theme.
ButtonColors button_colors(const Theme& theme, ButtonVariant variant);

class Button : public Component<Button> {
public:
    explicit Button(ui::ElementId id) : id_(std::move(id)) {}

    Button&& label(std::string text) {
        return set([&](Button& b) { b.label_ = std::move(text); });
    }
    Button&& icon(IconName name) {
        return set([&](Button& b) { b.icon_ = icon_path(name); });
    }
    Button&& icon(std::string asset) {
        return set([&](Button& b) { b.icon_ = std::move(asset); });
    }
    Button&& variant(ButtonVariant v) {
        return set([&](Button& b) { b.variant_ = v; });
    }
    Button&& primary() { return variant(ButtonVariant::Primary); }
    Button&& ghost() { return variant(ButtonVariant::Ghost); }
    Button&& outline() { return variant(ButtonVariant::Outline); }
    Button&& danger() { return variant(ButtonVariant::Danger); }
    Button&& size(ComponentSize s) {
        return set([&](Button& b) { b.size_ = s; });
    }
    // The size setting in pixels instead of a named size: the height, and
    // the side of an icon-only button; its icon is drawn at 3/4 of it.
    Button&& custom_size(float px) {
        return set([&](Button& b) { b.custom_size_ = px; });
    }
    // Box size and radius, overriding what the size gives.
    Button&& width(float px) {
        return set([&](Button& b) { b.width_ = px; });
    }
    Button&& height(float px) {
        return set([&](Button& b) { b.height_ = px; });
    }
    Button&& rounded(ui::Length r) {
        return set([&](Button& b) { b.radius_ = r; });
    }
    Button&& colors(ButtonColors c) {
        return set([&](Button& b) { b.custom_ = c; });
    }
    Button&& disabled(bool d = true) {
        return set([&](Button& b) { b.disabled_ = d; });
    }
    Button&& selected(bool s = true) {
        return set([&](Button& b) { b.selected_ = s; });
    }
    Button&& full_width() {
        return set([&](Button& b) { b.full_width_ = true; });
    }
    Button&& tooltip(ui::TooltipBuilder t) {
        return set([&](Button& b) { b.tooltip_ = std::move(t); });
    }
    Button&& tooltip(std::string text);
    Button&& on_click(ClickHandler f) {
        return set([&](Button& b) { b.on_click_ = std::move(f); });
    }
    // What a screen reader calls the button when its label (or, for an
    // icon, its tooltip) does not say it.
    Button&& access_name(std::string name) {
        return set([&](Button& b) { b.access_name_ = std::move(name); });
    }
    // What the button is to a screen reader when it is not a plain button
    // (a tab of a tab list, whose `selected` says which page is shown).
    Button&& access_role(ui::AccessRole role) {
        return set([&](Button& b) { b.access_role_ = role; });
    }

    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    template <class F>
    Button&& set(F&& f) {
        f(*this);
        return std::move(*this);
    }

    ui::ElementId id_;
    std::string label_;
    std::string access_name_;
    ui::AccessRole access_role_ = ui::AccessRole::Button;
    std::string tip_;
    std::string icon_;
    ButtonVariant variant_ = ButtonVariant::Secondary;
    ComponentSize size_ = ComponentSize::Medium;
    std::optional<float> custom_size_, width_, height_;
    std::optional<ui::Length> radius_;
    std::optional<ButtonColors> custom_;
    bool disabled_ = false;
    bool selected_ = false;
    bool full_width_ = false;
    ui::TooltipBuilder tooltip_;
    ClickHandler on_click_;
};

inline Button button(ui::ElementId id) { return Button(std::move(id)); }

}  // namespace lorv::kit
