#pragma once
// The scripts that teach a pane's shell to report prompts, commands, exit
// codes and its directory as escape sequences, and what each shell kind
// adds to its command line and environment to load them.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/base/error.hpp"

namespace lorv_core::server::shell_integration {

enum class ShellKind { Zsh,
                       Bash,
                       Fish,
                       PowerShell,
                       Nushell };

// By the program's last path component, ASCII case-insensitively.
std::optional<ShellKind> classify(std::string_view program);

struct Injection {
    std::vector<std::string> args;
    std::optional<std::filesystem::path> dir;
    std::map<std::string, std::string> env;
    bool needs_explicit_program = false;
};

// Creates a fresh directory "{prefix}{pid}-{n}-XXXXXX" inside a directory
// private to this user in the temporary directory.
base::Result<std::filesystem::path> throwaway_dir(std::string_view prefix);

// The injection for `kind`; `server_env` is the environment the shell
// inherits. Fails when an integration file could not be written.
base::Result<Injection> inject(ShellKind kind, const std::map<std::string, std::string>& server_env);

// The fixed texts.
std::string_view zsh_script();
std::string_view bash_script();
std::string_view bash_login_preamble();
std::string_view fish_script();
std::string_view powershell_script();
std::string_view nushell_script();
std::string zsh_wrapper(std::string_view file_name, std::string_view extra);
// Standard base64 of the text as UTF-16LE.
std::string encode_powershell(std::string_view script);
// The line of config.nu that restores the user's own configuration.
std::string nushell_source_line(const std::optional<std::filesystem::path>& user_config);

}  // namespace lorv_core::server::shell_integration
