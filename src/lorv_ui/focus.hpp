#pragma once
// Focus handles: the keyboard focus targets of a window. An element tracks
// a handle (`track_focus`); the window focuses a handle; keys and actions
// then travel from that element up to the root.

#include <cstdint>
#include <memory>

namespace lorv::ui {

class Window;
using FocusId = std::uint64_t;

class FocusHandle {
public:
    // A new, unique handle.
    static FocusHandle make();

    FocusId id() const { return state_ ? state_->id : 0; }
    explicit operator bool() const { return state_ != nullptr; }
    bool operator==(const FocusHandle& o) const { return id() == o.id(); }

    // The window's focus is this handle.
    bool is_focused(const Window& window) const;
    // The focused element is this handle's element or inside it (as of the
    // last frame).
    bool contains_focused(const Window& window) const;
    // This handle's element is inside the focused one.
    bool within_focused(const Window& window) const;
    void focus(Window& window) const;

private:
    struct State {
        FocusId id;
    };
    std::shared_ptr<State> state_;
};

}  // namespace lorv::ui
