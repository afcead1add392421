#pragma once
// The tray's pictures, drawn here without any drawing library: the
// application's glyph (two window panes with a prompt chevron knocked out)
// and the avatar that marks an agent's row in the status menu (a disc in
// the agent's colour, its logo, and a dot for its state).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "lorv_core/config/cli_agent.hpp"
#include "lorv_ui/color.hpp"
#include "lorv_ui/status_icon.hpp"

namespace lorv_app::tray {

using lorv_core::config::cli_agent::AgentStatus;
using lorv_core::config::cli_agent::CLIAgent;

inline constexpr int kGlyphSize = 36;
inline constexpr int kAvatarSize = 32;
inline constexpr int kAvatarLogoSize = 19;

// Premultiplied RGBA pixels to straight RGBA; a fully transparent pixel
// stays (0, 0, 0, 0).
std::vector<std::uint8_t> to_rgba(const std::vector<std::uint8_t>& premultiplied);

// The glyph in one colour (dark on a light panel, light on a dark one).
lorv::ui::RgbaImage tray_glyph(std::uint32_t rgb);

struct AgentLook {
    std::string_view icon_asset;
    std::uint32_t disc;
    std::uint32_t glyph;
};
const AgentLook& agent_look(CLIAgent agent);

// An alpha mask of `size` x `size` pixels for an SVG asset; none when the
// asset is missing or does not draw.
using LogoMask = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view asset, int size)>;
// The agent's avatar, with a state dot for Working, Waiting and Done; none
// when its logo cannot be drawn (the row then shows no picture).
std::optional<lorv::ui::RgbaImage> agent_avatar(CLIAgent agent, AgentStatus status, const LogoMask& logo);

}  // namespace lorv_app::tray
