/*
 * Turns the argument list into an Arguments value by scanning it once or more per option, and
 * holds the usage text. Nothing is acted on or reported here; the caller decides what the fields
 * lead to.
 */
#include "lorv_app/launch/arguments.hpp"

#include <algorithm>

namespace lorv_app::launch {

const std::string_view kUsage =
    "Usage: lorv-app [OPTION]...\n"
    "The lorv terminal workspace: opens its windows, with the session server\n"
    "started first when none runs.\n"
    "\n"
    "  --open-path PATH          open a tab in PATH (in the interface already\n"
    "                            running, when there is one)\n"
    "  --config-dir DIR          keep configuration and state in DIR\n"
    "  --daemon                  run the headless session server, no window\n"
    "  --stop-daemon             stop the local session server and exit\n"
    "  -h, --help                print this help and exit\n"
    "\n"
    "The command-line client is lorv; see lorv --help.\n";

std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view option) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // "--config-dir=/x" gives "/x" and "--config-dir=" an empty value, not none;
        // "--config-dirs=/x" does not match. The size test comes first to keep the index in range.
        if (arg.size() > option.size() && arg.starts_with(option) && arg[option.size()] == '=')
            return std::string(arg.substr(option.size() + 1));
        if (arg == option) {
            if (i + 1 < args.size()) return args[i + 1];
            return std::nullopt;
        }
    }
    return std::nullopt;
}

Arguments parse_arguments(const std::vector<std::string>& args) {
    Arguments a;
    // Returns before any scan, so the hook's own arguments are never taken for options of the
    // application.
    if (!args.empty() && args.front() == "agent-hook") {
        a.agent_hook = true;
        return a;
    }
    auto has = [&](std::string_view flag) { return std::ranges::find(args, flag) != args.end(); };
    a.config_dir = option_value(args, "--config-dir");
    a.daemon = has("--daemon");
    // Other arguments continue the loop; the first menu option reaches the break, so a later,
    // opposite one has no effect.
    for (const auto& arg : args) {
        if (arg == "--unregister-explorer-menu")
            a.explorer_menu = ExplorerMenu::Unregister;
        else if (arg == "--register-explorer-menu")
            a.explorer_menu = ExplorerMenu::Register;
        else
            continue;
        break;
    }
    a.stop_daemon = has("--stop-daemon");
    a.open_path = option_value(args, "--open-path");
    a.help = has("--help") || has("-h");
    return a;
}

}  // namespace lorv_app::launch
