#include "lorv_app/launch/app_main.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/launch/arguments.hpp"
#include "lorv_app/launch/launch_update.hpp"
#include "lorv_app/launch/login_path.hpp"
#include "lorv_app/launch/open_forward.hpp"
#include "lorv_app/launch/url_open.hpp"
#include "lorv_core/agents/agent_hooks.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/config/crash.hpp"
#include "lorv_core/config/logfile.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/server/handoff.hpp"
#include "lorv_core/server/pane_server.hpp"

namespace lorv_app::launch {

namespace {

namespace log = lorv_core::base::log;
namespace config = lorv_core::config;
constexpr std::string_view kAppMainLog = "lorv_app::launch";

void run_daemon_role(const std::vector<std::string>& args) {
    std::optional<lorv_core::server::HandoffRequest> handoff;
    if (auto fd = lorv_core::server::handoff::fd_arg(args, "--handoff"))
        handoff = lorv_core::server::HandoffRequest{*fd, lorv_core::server::handoff::fd_arg(args, "--handoff-seat")};
    if (auto r = lorv_core::server::run_daemon(handoff); !r)
        log::error(kAppMainLog, "daemon exited with error: {}", r.error().to_string());
}

}  // namespace

int app_main(int argc, char** argv, const RunInterface& run_interface) {
    // Agent tools run the hook on every event: nothing else may happen first.
    if (argc >= 2 && std::string_view(argv[1]) == "agent-hook")
        return lorv_core::agents::agent_hooks::agent_hook_main(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    Arguments a = parse_arguments(args);
    // Asked for the usage: no log, no server, no window.
    if (a.help) {
        std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (a.config_dir) config::set_config_dir_override(*a.config_dir);
    lorv_core::base::threads::mark_main_thread();
    lorv_core::config::crash::install(a.role());
    lorv_core::config::logfile::install(a.role());
    lorv_core::platform::process::ignore_sigpipe();

    if (a.explorer_menu == ExplorerMenu::Unregister) return 0;
    if (a.explorer_menu == ExplorerMenu::Register) {
        // Nothing to register on this desktop; the language is read as the
        // menu's texts would need it.
        (void)config::Config::load_with_outcome();
        return 0;
    }
    if (a.daemon) {
        std::vector<std::string> with_program(argv, argv + argc);
        run_daemon_role(with_program);
        return 0;
    }
    if (a.stop_daemon) {
        lorv_core::server::spawn::stop();
        return 0;
    }

    import_login_path();
    if (forward_open_path(a.open_path)) return 0;
    if (apply_staged_update()) return 0;
    read_update_outcome();
    auto [loaded, outcome] = config::Config::load_with_outcome();
    std::string gui_language = loaded.gui_language;
    log::debug("lorv_app::launch", "cli install skipped: Disabled");
    // The shells live in a server process of their own, never in this one:
    // whatever ends the interface leaves them running.
    if (auto ensured = lorv_core::server::spawn::ensure_running(); !ensured) {
        log::error(kAppMainLog, "failed to ensure daemon is running: {}", ensured.error().to_string());
    } else if (!a.open_path && forward_open_path(std::nullopt)) {
        return 0;
    }
    // Registered by name before main; used here so that the linker keeps them.
    (void)lorv_app::actions::application_actions();
    lorv_app::launch::HandOver hand_over{gui_language, std::move(loaded), a.open_path, std::make_shared<lorv_app::launch::UrlQueue>(),
                                         outcome};
    auto urls = hand_over.urls;
    run_interface(std::move(hand_over));
    urls->close();
    // Quit and Stop: the server goes only now that no window is left to
    // watch its shells end.
    lorv_core::server::spawn::end_as_asked();
    return 0;
}

}  // namespace lorv_app::launch
