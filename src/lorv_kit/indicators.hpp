#pragma once
// Small pieces that show rather than take input: dividers, the spinner,
// the progress bar, and links (which do take a click).

#include "lorv_kit/component.hpp"
#include "lorv_kit/icons.hpp"

#include <optional>
#include <string>

namespace lorv::kit {

// A 1 px line across its parent, horizontal or vertical, optionally with a
// label in its middle.
class Divider : public Component<Divider> {
public:
    static Divider horizontal() { return Divider(ui::Axis::Horizontal); }
    static Divider vertical() { return Divider(ui::Axis::Vertical); }
    Divider&& label(std::string text) {
        label_ = std::move(text);
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    explicit Divider(ui::Axis axis) : axis_(axis) {}
    ui::Axis axis_;
    std::string label_;
};

// The stock spinner icon turning once every `period` without end.
class Spinner : public Component<Spinner> {
public:
    explicit Spinner(ui::ElementId id) : id_(std::move(id)) {}
    Spinner&& size(float px) {
        size_ = px;
        return std::move(*this);
    }
    Spinner&& color(ui::Hsla c) {
        color_ = c;
        return std::move(*this);
    }
    Spinner&& period(ui::Duration d) {
        period_ = d;
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    ui::ElementId id_;
    float size_ = 16;
    std::optional<ui::Hsla> color_;
    ui::Duration period_ = std::chrono::milliseconds(900);
};

// A bar filled to `value` percent (clamped to 0..100).
class ProgressBar : public Component<ProgressBar> {
public:
    explicit ProgressBar(float value) : value_(value) {}
    ProgressBar&& height(float px) {
        height_ = px;
        return std::move(*this);
    }
    ProgressBar&& color(ui::Hsla c) {
        color_ = c;
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    float value_;
    float height_ = 6;
    std::optional<ui::Hsla> color_;
};

// Text in the link colour, underlined while hovered; a click (or Enter)
// opens `href` with the desktop, or runs the handler when one is given.
class Link : public Component<Link> {
public:
    Link(ui::ElementId id, std::string text) : id_(std::move(id)), text_(std::move(text)) {}
    Link&& href(std::string url) {
        href_ = std::move(url);
        return std::move(*this);
    }
    Link&& on_click(ClickHandler f) {
        on_click_ = std::move(f);
        return std::move(*this);
    }
    Link&& disabled(bool d = true) {
        disabled_ = d;
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    ui::ElementId id_;
    std::string text_;
    std::string href_;
    ClickHandler on_click_;
    bool disabled_ = false;
};

}  // namespace lorv::kit
