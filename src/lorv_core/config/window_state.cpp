#include "lorv_core/config/window_state.hpp"

#include <cmath>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/text_file.hpp"

namespace lorv_core::config::window_state {

namespace {
constexpr std::string_view kTarget = "lorv_core::config";
constexpr std::string_view kFile = "window.json";
constexpr float kMinSide = 200;
}  // namespace

std::optional<WindowState> WindowState::load() {
    auto path = config::config_path(kFile);
    if (!path) return std::nullopt;
    auto bytes = platform::read_text_file(*path);
    if (!bytes) return std::nullopt;
    auto state = base::json::from_str<WindowState>(*bytes);
    if (!state) {
        base::log::warn(kTarget, "failed to parse {}: {}; ignoring", path->string(), state.error().to_string());
        return std::nullopt;
    }
    const auto& s = *state;
    bool finite = std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.width) && std::isfinite(s.height);
    if (!finite || s.width < kMinSide || s.height < kMinSide) return std::nullopt;
    return s;
}

void WindowState::save() const {
    auto path = config::config_path(kFile);
    if (!path) return;
    auto bytes = base::json::to_string(*this, true);
    if (auto r = config::write_atomic_mode(*path, bytes, false); !r)
        base::log::warn(kTarget, "failed to write {}: {}", path->string(), r.error().to_string());
}

}  // namespace lorv_core::config::window_state
