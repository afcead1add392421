#include "lorv_core/roles.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/config/crash.hpp"
#include "lorv_core/config/logfile.hpp"
#include "lorv_core/platform/memory.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/server/handoff.hpp"
#include "lorv_core/server/pane_server.hpp"
#include "lorv_core/server/posing.hpp"
#include "lorv_core/server/stdio_bridge.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::roles {

namespace {
constexpr int kServerArenas = 4;
}  // namespace

std::optional<int> run_headless(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (auto dir = config::config_dir_from_args(argc, argv)) config::set_config_dir_override(*dir);
    auto has = [&](std::string_view flag) {
        for (std::size_t i = 1; i < args.size(); ++i)
            if (args[i] == flag) return true;
        return false;
    };
    bool daemon_role = has("--daemon");
    bool stdio_role = has("--stdio");
    // Before any thread starts (the log writer is one): a few allocator
    // arenas serve all of the server's threads, a thread per pane included.
    if (daemon_role) {
        platform::cap_allocator_arenas(kServerArenas);
        server::posing::take_from_environment();
    }
    std::string_view role = daemon_role ? "daemon" : stdio_role ? "stdio"
                                                                : "gui";
    base::threads::mark_main_thread();
    config::crash::install(role);
    config::logfile::install(role);
    platform::process::ignore_sigpipe();
    if (daemon_role) {
        std::optional<server::HandoffRequest> handoff;
        if (auto fd = server::handoff::fd_arg(args, "--handoff"))
            handoff = server::HandoffRequest{*fd, server::handoff::fd_arg(args, "--handoff-seat")};
        if (auto r = server::run_daemon(handoff); !r) {
            // Whoever started the server (`lorv server start`) reads why it
            // did not serve from standard error and the exit status.
            base::log::error("lorv_core", "daemon exited with error: {}", r.error().to_string());
            std::fprintf(stderr, "lorv-server: not serving: %s\n", r.error().to_string().c_str());
            return 1;
        }
        return 0;
    }
    if (stdio_role) {
        auto socket = has("--pane") ? server::stdio_bridge::Socket::Pane : server::stdio_bridge::Socket::Control;
        if (auto r = has("--mux") ? server::stdio_bridge::run_multiplexed(0, 1) : server::stdio_bridge::run(socket, 0, 1); !r) {
            // Standard output is the link; the reason goes to standard error.
            std::fprintf(stderr, "lorv-server: no bridge: %s\n", r.error().to_string().c_str());
            return 1;
        }
        return 0;
    }
    if (has("--take-over")) {
        // Run on a far machine after another build was copied there: the
        // server running there becomes this build in place, its shells
        // kept. No server running is nothing to take over.
        if (auto running = wire::transport::imp_unix::connect(); !running) {
            std::printf("lorv-server: no server runs here; nothing to take over\n");
            return 0;
        }
        // The server program as a bridge here would start it: this one,
        // unless LORV_SERVER_EXE names another.
        const std::string exe = server::spawn::server_executable().string();
        if (auto r = server::spawn::hand_off_to(exe); !r) {
            std::fprintf(stderr, "lorv-server: could not take over: %s\n", r.error().to_string().c_str());
            return 1;
        }
        std::printf("lorv-server: took over the running server\n");
        return 0;
    }
    if (has("--stop-daemon")) {
        server::spawn::stop();
        return 0;
    }
    return std::nullopt;
}

std::optional<int> answer_version(int argc, char** argv, std::string_view program) {
    if (argc < 2 || std::strcmp(argv[1], "--version") != 0) return std::nullopt;
    if (argc == 2) {
        std::printf("%.*s %s\n", static_cast<int>(program.size()), program.data(),
                    std::string(base::version()).c_str());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[2], "--json") == 0) {
        std::printf("%s\n", base::json::to_string(wire::protocol::DaemonVersion::current()).c_str());
        return 0;
    }
    return std::nullopt;
}

}  // namespace lorv_core::roles
