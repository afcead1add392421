#pragma once
// Everything about starting a pane's shell: program, arguments, working
// directory, environment and the injected shell integration.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "lorv_core/base/error.hpp"
#include "lorv_core/platform/pty.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::server::pane {

struct SpawnConfig {
    platform::pty::Command command;
    std::optional<std::filesystem::path> cwd;
    std::optional<std::filesystem::path> integration_dir;
    std::optional<wire::protocol::RemoteContext> remote;
    std::optional<wire::protocol::ShellSpec> shell;
};

struct ChosenShell {
    std::string program;
    std::vector<std::string> args;
    bool args_are_lorv_defaults = false;
};

base::Result<SpawnConfig> build_spawn_config(std::uint64_t pane_id, std::optional<std::filesystem::path> cwd,
                                             std::optional<wire::protocol::ShellSpec> shell,
                                             std::optional<std::string> workspace);

// The locale candidate "{language}_{region}.UTF-8" of a locale identifier.
std::optional<std::string> locale_candidate(std::string_view identifier);

}  // namespace lorv_core::server::pane
