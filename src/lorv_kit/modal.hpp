#pragma once
// A modal overlay: a backdrop over the whole window that blocks the pointer
// from everything beneath and holds a card in its middle. A press on the
// backdrop (outside the card) or Escape asks to close it; the caller keeps
// whether it is shown and drops it from the tree to close it.

#include "lorv_kit/component.hpp"

#include <functional>
#include <string>

namespace lorv::kit {

class Modal : public Component<Modal> {
public:
    explicit Modal(ui::ElementId id) : id_(std::move(id)) {}
    Modal&& child(ui::AnyElement e) {
        content_ = std::move(e);
        return std::move(*this);
    }
    // What a screen reader calls the dialog.
    Modal&& title(std::string t) {
        title_ = std::move(t);
        return std::move(*this);
    }
    Modal&& width(float px) {
        width_ = px;
        return std::move(*this);
    }
    Modal&& on_close(std::function<void(ui::Window&, ui::App&)> f) {
        on_close_ = std::move(f);
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    ui::ElementId id_;
    ui::AnyElement content_;
    float width_ = 440;
    std::function<void(ui::Window&, ui::App&)> on_close_;
    std::string title_;
};

}  // namespace lorv::kit
