#pragma once
// What a pane cloned from another starts: for a local shell the source's
// working directory; for an SSH session (started with ssh, or hopped to
// another machine over SSH) a new connection to that machine that changes
// into the same remote directory there.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lorv_core/config/shells.hpp"

namespace lorv_app::terminal::view {
class TerminalView;
}

namespace lorv_app::pane_tree {

using lorv_core::config::shells::ShellSpec;

struct ClonePlan {
    std::vector<std::string> follow_up;  // typed into the new pane once it is ready
    std::optional<ShellSpec> shell;      // absent: the default shell
    std::optional<std::filesystem::path> cwd;
    bool operator==(const ClonePlan&) const = default;
};

// What the planner reads of the source pane.
struct CloneSource {
    std::optional<ShellSpec> shell{};
    std::optional<std::string> cwd{};  // the directory the shell reported, as bytes
    std::optional<std::filesystem::path> spawnable_cwd{};
    std::vector<std::string> remote_argv{};  // the SSH hop's command line; empty for none
};

inline constexpr std::string_view kLoginShellCommand = "exec ${SHELL:-/bin/sh} -l";

ClonePlan plan_from(const CloneSource& source);
ClonePlan plan_for(const lorv_app::terminal::view::TerminalView& view);

// The SSH command line rewritten so that the remote session lands in `dir`.
// The directory is always quoted for the remote shell: it comes from what
// the pane reported, which any program's output can forge.
ShellSpec ssh_spec_landing_in(const ShellSpec& spec, const std::optional<std::string>& dir);

// "'…'" with every "'" written as "'\''"; a leading "~" or "~/" stays
// outside the quotes so that the remote shell still expands it.
std::string quote_remote_dir(const std::string& dir);

}  // namespace lorv_app::pane_tree
