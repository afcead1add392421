#pragma once
// A drop-down select: a button showing the chosen option that opens a
// panel of the options below it, optionally with a search field that
// narrows them (case-insensitive). Arrows move the highlight, Enter or a
// click chooses, Escape or a press outside closes. The caller keeps the
// choice.

#include "lorv_kit/component.hpp"
#include "lorv_kit/theme.hpp"

#include <optional>
#include <string>
#include <vector>

namespace lorv::kit {

// The options whose text contains the query, ignoring ASCII case; all of
// them for an empty query.
std::vector<std::size_t> filter_options(const std::vector<std::string>& options, std::string_view query);

class Select : public Component<Select> {
public:
    Select(ui::ElementId id, std::vector<std::string> options) : id_(std::move(id)), options_(std::move(options)) {}
    Select&& selected(std::optional<std::size_t> i) {
        return set([&](Select& s) { s.selected_ = i; });
    }
    Select&& placeholder(std::string p) {
        return set([&](Select& s) { s.placeholder_ = std::move(p); });
    }
    Select&& searchable(bool on = true) {
        return set([&](Select& s) { s.searchable_ = on; });
    }
    // The search field's placeholder (taken when the field is first made).
    Select&& search_placeholder(std::string p) {
        return set([&](Select& s) { s.search_placeholder_ = std::move(p); });
    }
    Select&& size(ComponentSize z) {
        return set([&](Select& s) { s.size_ = z; });
    }
    Select&& width(float px) {
        return set([&](Select& s) { s.width_ = px; });
    }
    Select&& disabled(bool d = true) {
        return set([&](Select& s) { s.disabled_ = d; });
    }
    // What a screen reader calls it when the label beside it is not its own.
    Select&& access_name(std::string name) {
        return set([&](Select& s) { s.access_name_ = std::move(name); });
    }
    Select&& on_change(std::function<void(std::size_t, ui::Window&, ui::App&)> f) {
        return set([&](Select& s) { s.on_change_ = std::move(f); });
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    template <class F>
    Select&& set(F&& f) {
        f(*this);
        return std::move(*this);
    }
    ui::ElementId id_;
    std::vector<std::string> options_;
    std::string access_name_;
    std::optional<std::size_t> selected_;
    std::string placeholder_ = "Select…";
    bool searchable_ = false;
    std::string search_placeholder_ = "Search…";
    ComponentSize size_ = ComponentSize::Medium;
    float width_ = 200;
    bool disabled_ = false;
    std::function<void(std::size_t, ui::Window&, ui::App&)> on_change_;
};

}  // namespace lorv::kit
