#pragma once
// The texts of a pane's desktop notices and the notice pill element.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::terminal::view {

// The notice's title: the given title, else the pane's remote label, each
// followed by " · {workspace}" when the workspace has a name; else the
// workspace's name; else "lorv".
std::string notice_title(const std::optional<std::string>& title, const std::optional<std::string>& label,
                         const std::optional<std::string>& workspace);
// "{command} — finished after {secs}s", or without a command (only
// blanks count as none) "Command finished after {secs}s".
std::string command_finished_body(std::string_view command, std::uint64_t secs);
// A coding agent's command or turn: "Finished after {secs}s".
std::string finished_after_body(std::uint64_t secs);
std::string turn_finished_body();
std::string agent_waiting_body();

// The small notice shown over the pane's grid.
lorv::ui::AnyElement notice_pill(std::string text, lorv::ui::App& app);
// The pill that says what becomes of the pane's keys (held while its link
// is down, none taken once its session ended): the notice pill with the
// warning colour along its edge. With `discard`, a button labelled
// `button` in it (Discard for the keys held, Dismiss for a notice).
lorv::ui::AnyElement link_notice_pill(std::string text, lorv::ui::App& app, std::function<void(lorv::ui::App&)> discard = {},
                                      std::string button = {});

}  // namespace lorv_app::terminal::view
