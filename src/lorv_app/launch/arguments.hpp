#pragma once
// The command line of lorv-app, matched byte for byte (arguments need not
// be UTF-8): each option is looked for anywhere on the line, the first
// match wins, and arguments that match nothing are ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorv_app::launch {

enum class ExplorerMenu { None,
                          Register,
                          Unregister };

struct Arguments {
    // "agent-hook" as the first argument: nothing else of the line counts.
    bool agent_hook = false;
    // "--config-dir=DIR" or "--config-dir DIR"; may be empty.
    std::optional<std::string> config_dir;
    // "--daemon" anywhere.
    bool daemon = false;
    // The first of "--register-explorer-menu" and "--unregister-explorer-menu".
    ExplorerMenu explorer_menu = ExplorerMenu::None;
    // "--stop-daemon" anywhere (acted on in the interface role only).
    bool stop_daemon = false;
    // "--open-path=PATH" or "--open-path PATH"; may be empty.
    std::optional<std::string> open_path;
    // "--help" or "-h" anywhere: the usage is printed and nothing else runs.
    bool help = false;

    std::string_view role() const { return daemon ? "daemon" : "gui"; }
};

// What `lorv-app --help` prints.
extern const std::string_view kUsage;

// `args` without the program name.
Arguments parse_arguments(const std::vector<std::string>& args);

// The value of the first "{option}=VALUE" or "{option} VALUE"; an option
// that is the last argument gives none.
std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view option);

}  // namespace lorv_app::launch
