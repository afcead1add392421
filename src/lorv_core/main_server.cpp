// lorv-server: the headless session server. It links no GUI library so the
// same executable also runs on remote Linux machines.

#include <cstdio>
#include <cstring>

#include "lorv_core/agents/agent_hooks.hpp"
#include "lorv_core/roles.hpp"
#include "lorv_core/wire/route_askpass.hpp"

int main(int argc, char** argv) {
    // Agent tools run this on every hook event: nothing else may happen first.
    if (argc >= 2 && std::strcmp(argv[1], "agent-hook") == 0)
        return lorv_core::agents::agent_hooks::agent_hook_main(argc, argv);
    // ssh asking for a saved host's secret: nothing else may happen first either.
    if (auto status = lorv_core::wire::router::ssh::askpass_main(argc, argv)) return *status;
    if (auto status = lorv_core::roles::answer_version(argc, argv, "lorv-server")) return *status;
    if (auto status = lorv_core::roles::run_headless(argc, argv)) return *status;
    std::fprintf(stderr,
                 "usage: lorv-server --daemon [--config-dir DIR] | --stdio [--pane] [--config-dir DIR] | --stop-daemon "
                 "[--config-dir DIR] | --take-over [--config-dir DIR] | --version [--json]\n");
    return 2;
}
