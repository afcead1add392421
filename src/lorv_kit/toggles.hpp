#pragma once
// Two-state controls: switch, checkbox and radio button, each with an
// optional label beside it. They show the value they are given and report
// the requested one; the caller keeps the state.

#include "lorv_kit/component.hpp"

#include <functional>
#include <string>
#include <vector>

namespace lorv::kit {

using ToggleHandler = std::function<void(bool, ui::Window&, ui::App&)>;

enum class ToggleKind : std::uint8_t { Switch,
                                       Checkbox,
                                       Radio };

// One of the three: `Toggle::switch_("wrap")`, `Toggle::checkbox(...)`,
// `Toggle::radio(...)`. A click, Enter or Space asks for the other state
// (a radio only ever asks for "on").
class Toggle : public Component<Toggle> {
public:
    static Toggle switch_(ui::ElementId id) { return Toggle(std::move(id), ToggleKind::Switch); }
    static Toggle checkbox(ui::ElementId id) { return Toggle(std::move(id), ToggleKind::Checkbox); }
    static Toggle radio(ui::ElementId id) { return Toggle(std::move(id), ToggleKind::Radio); }

    Toggle&& checked(bool c = true) {
        return set([&](Toggle& t) { t.checked_ = c; });
    }
    Toggle&& label(std::string text) {
        return set([&](Toggle& t) { t.label_ = std::move(text); });
    }
    Toggle&& disabled(bool d = true) {
        return set([&](Toggle& t) { t.disabled_ = d; });
    }
    Toggle&& on_change(ToggleHandler f) {
        return set([&](Toggle& t) { t.on_change_ = std::move(f); });
    }
    // What a screen reader calls it when the label beside it is not its own.
    Toggle&& access_name(std::string name) {
        return set([&](Toggle& t) { t.access_name_ = std::move(name); });
    }

    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    Toggle(ui::ElementId id, ToggleKind kind) : id_(std::move(id)), kind_(kind) {}
    template <class F>
    Toggle&& set(F&& f) {
        f(*this);
        return std::move(*this);
    }
    ui::AnyElement mark(const class Theme& theme, bool focused) const;

    ui::ElementId id_;
    ToggleKind kind_;
    bool checked_ = false;
    bool disabled_ = false;
    std::string label_;
    std::string access_name_;
    ToggleHandler on_change_;
};

// Radio buttons for one choice among labels; the arrows move the choice.
class RadioGroup : public Component<RadioGroup> {
public:
    RadioGroup(ui::ElementId id, std::vector<std::string> options) : id_(std::move(id)), options_(std::move(options)) {}
    RadioGroup&& selected(std::optional<std::size_t> i) {
        selected_ = i;
        return std::move(*this);
    }
    RadioGroup&& horizontal(bool h = true) {
        horizontal_ = h;
        return std::move(*this);
    }
    RadioGroup&& on_change(std::function<void(std::size_t, ui::Window&, ui::App&)> f) {
        on_change_ = std::move(f);
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    ui::ElementId id_;
    std::vector<std::string> options_;
    std::optional<std::size_t> selected_;
    bool horizontal_ = false;
    std::function<void(std::size_t, ui::Window&, ui::App&)> on_change_;
};

}  // namespace lorv::kit
