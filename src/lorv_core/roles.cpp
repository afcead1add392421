#include "lorv_core/roles.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lorv_core/core/config.hpp"
#include "lorv_core/core/crash.hpp"
#include "lorv_core/core/json.hpp"
#include "lorv_core/core/log.hpp"
#include "lorv_core/core/logfile.hpp"
#include "lorv_core/core/process.hpp"
#include "lorv_core/core/threads.hpp"
#include "lorv_core/core/version.hpp"
#include "lorv_core/daemon/handoff.hpp"
#include "lorv_core/daemon/protocol.hpp"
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
        if (auto r = daemon::server::run_daemon(handoff); !r) {
            // Whoever started the server (`lorv server start`) reads why it
            // did not serve from standard error and the exit status.
            core::log::error("lorv_app", "daemon exited with error: {}", r.error().to_string());
            std::fprintf(stderr, "lorv-server: not serving: %s\n", r.error().to_string().c_str());
            return 1;
        }
        return 0;
    }
    if (has("--stop-daemon")) {
        daemon::spawn::stop();
        return 0;
    }
    return std::nullopt;
}

std::optional<int> answer_version(int argc, char** argv, std::string_view program) {
    if (argc < 2 || std::strcmp(argv[1], "--version") != 0) return std::nullopt;
    if (argc == 2) {
        std::printf("%.*s %s\n", static_cast<int>(program.size()), program.data(),
                    std::string(core::version()).c_str());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[2], "--json") == 0) {
        std::printf("%s\n", core::json::to_string(daemon::protocol::DaemonVersion::current()).c_str());
        return 0;
    }
    return std::nullopt;
}

}  // namespace lorv_core::roles
