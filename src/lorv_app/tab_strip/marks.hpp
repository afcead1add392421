#pragma once
// The small marks beside a tab's title: the avatar of the coding agent
// running in it (a monogram on the agent's colour, with a status dot or an
// unread badge), the plain terminal avatar, the zoom mark and the
// broadcast mark. Pure functions of their arguments and the theme.

#include <cstdint>
#include <optional>

#include "lorv_app/tab_strip/area_model.hpp"

namespace lorv_app::tab_strip {

struct AgentLook {
    std::uint32_t brand;  // the disc
    const char* icon;
    std::uint32_t ink;  // the icon
};
AgentLook agent_look(CLIAgent agent);

// The dot's colour for a status that shows one (Working, Waiting, Done).
std::optional<std::uint32_t> status_colour(std::optional<AgentStatus> status);
// "Claude Code — Needs input"; the name alone without a shown status.
std::string avatar_tooltip(CLIAgent agent, std::optional<AgentStatus> status);

lorv::ui::AnyElement tab_avatar(lorv::ui::ElementId id, std::optional<CLIAgent> agent, std::optional<AgentStatus> status,
                                std::uint64_t unread, std::optional<std::uint32_t> plain_dot, float size,
                                lorv::ui::Window& window, lorv::ui::App& app);
lorv::ui::AnyElement status_dot(std::uint32_t colour, std::uint64_t unread, lorv::ui::Hsla ring, bool hollow, float size);
lorv::ui::AnyElement zoom_mark(lorv::ui::ElementId id, lorv::ui::Window& window, lorv::ui::App& app);
lorv::ui::AnyElement broadcast_mark(lorv::ui::ElementId id, lorv::ui::Window& window, lorv::ui::App& app);

// The tooltip that names a command with the key of its action.
lorv::ui::TooltipBuilder chord_tooltip(std::string label, std::string_view action, lorv::ui::Window& window);
// The keys that reach the tab at `position` (0 for the first of nine), as a
// screen reader is told them while the tab numbers show; its number where
// no key is bound.
std::string tab_hint_keys(std::size_t position, const lorv::ui::Window& window);

}  // namespace lorv_app::tab_strip
