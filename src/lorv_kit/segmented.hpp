#pragma once
// A segmented control: a row of labelled (or iconed) segments of which one
// is selected; a click or the arrow keys choose another.

#include "lorv_kit/component.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/theme.hpp"

#include <optional>
#include <string>
#include <vector>

namespace lorv::kit {

struct Segment {
    std::string label;
    std::optional<IconName> icon;
};

class Segmented : public Component<Segmented> {
public:
    Segmented(ui::ElementId id, std::vector<Segment> segments) : id_(std::move(id)), segments_(std::move(segments)) {}
    Segmented&& selected(std::size_t i) {
        selected_ = i;
        return std::move(*this);
    }
    Segmented&& size(ComponentSize s) {
        size_ = s;
        return std::move(*this);
    }
    Segmented&& disabled(bool d = true) {
        disabled_ = d;
        return std::move(*this);
    }
    Segmented&& on_change(std::function<void(std::size_t, ui::Window&, ui::App&)> f) {
        on_change_ = std::move(f);
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    ui::ElementId id_;
    std::vector<Segment> segments_;
    std::size_t selected_ = 0;
    ComponentSize size_ = ComponentSize::Small;
    bool disabled_ = false;
    std::function<void(std::size_t, ui::Window&, ui::App&)> on_change_;
};

}  // namespace lorv::kit
