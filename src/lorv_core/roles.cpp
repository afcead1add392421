#include "lorv_core/roles.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "lorv_core/core/config.hpp"
#include "lorv_core/core/crash.hpp"
#include "lorv_core/core/log.hpp"
#include "lorv_core/core/logfile.hpp"
#include "lorv_core/core/process.hpp"
#include "lorv_core/core/threads.hpp"
#include "lorv_core/daemon/handoff.hpp"
#include "lorv_core/daemon/server.hpp"
#include "lorv_core/daemon/spawn_server.hpp"

namespace lorv_core::roles {

std::optional<int> run_headless(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (auto dir = core::config::config_dir_from_args(argc, argv)) core::config::set_config_dir_override(*dir);
    auto has = [&](std::string_view flag) {
        for (std::size_t i = 1; i < args.size(); ++i)
            if (args[i] == flag) return true;
        return false;
    };
    bool daemon_role = has("--daemon");
    std::string_view role = daemon_role ? "daemon" : "gui";
    core::threads::mark_main_thread();
    core::crash::install(role);
    core::logfile::install(role);
    core::process::ignore_sigpipe();
    if (daemon_role) {
        std::optional<daemon::server::HandoffRequest> handoff;
        if (auto fd = daemon::handoff::fd_arg(args, "--handoff"))
            handoff = daemon::server::HandoffRequest{*fd, daemon::handoff::fd_arg(args, "--handoff-seat")};
        if (auto r = daemon::server::run_daemon(handoff); !r)
            core::log::error("lorv_app", "daemon exited with error: {}", r.error().to_string());
        return 0;
    }
    if (has("--stop-daemon")) {
        daemon::spawn::stop();
        return 0;
    }
    return std::nullopt;
}

}  // namespace lorv_core::roles
