#pragma once
// The frame of one window, kept in each window view and, for the window
// saved last, in window.json.

#include <optional>

#include "lorv_core/base/json_describe.hpp"

namespace lorv_core::config::window_state {

struct WindowState {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    // The frame in window.json when it reads back and is plausible (finite,
    // at least 200 wide and high); problems are logged, never returned.
    static std::optional<WindowState> load();
    // Writes window.json; failures are logged.
    void save() const;

    bool operator==(const WindowState&) const = default;
};

}  // namespace lorv_core::config::window_state

template <>
struct lorv_core::base::json::Describe<lorv_core::config::window_state::WindowState> {
    using T = lorv_core::config::window_state::WindowState;
    static constexpr std::string_view name = "WindowState";
    static constexpr auto fields = std::make_tuple(field("x", &T::x).required(), field("y", &T::y).required(),
                                                   field("width", &T::width).required(),
                                                   field("height", &T::height).required());
};
