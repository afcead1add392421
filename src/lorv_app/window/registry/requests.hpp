#pragma once
// Requests that reach the interface from outside a window: the command-line
// client or a second launch asking to open a folder (or just for a window),
// and a URL that stands for a command line to run on this computer.

#include <filesystem>
#include <optional>
#include <string>

#include "lorv_app/window/registry/names.hpp"

namespace lorv_app::window::registry {

// With a path: a new tab there in the most recent window of this computer
// (a new window when there is none); without: the most recent window comes
// forward (the launch runs when there is none).
void open_from_cli(App& app, const std::optional<std::filesystem::path>& path);
// Runs the command line in a new tab in `dir` of a window of this computer.
// It is never typed into a pane that exists already: that pane may run
// anything (an SSH session, a REPL, an agent).
void run_local_command(App& app, const std::filesystem::path& dir, const std::string& command);
// A new tab in `dir` that runs the command line once its shell is ready.
void new_tab_running(LorvApp& window, const std::filesystem::path& dir, const std::string& command,
                     lorv::ui::Context<LorvApp>& cx);

}  // namespace lorv_app::window::registry
