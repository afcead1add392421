// lorv-server: the headless session server. It links no GUI library so the
// same executable also runs on remote Linux machines.

#include <cstdio>
#include <cstring>

#include "lorv_core/agents/agent_hooks.hpp"
#include "lorv_core/roles.hpp"
#include "lorv_core/wire/route_askpass.hpp"

namespace {

constexpr const char* kUsage =
    "Usage: lorv-server --daemon [--config-dir DIR]\n"
    "       lorv-server --stdio [--pane | --mux] [--config-dir DIR]\n"
    "       lorv-server --stop-daemon [--config-dir DIR]\n"
    "       lorv-server --take-over [--config-dir DIR]\n"
    "       lorv-server --version [--json]\n"
    "The lorv session server: it holds the shells of every pane, the layout of\n"
    "this machine's workspaces and their scrollback; lorv and lorv-app are its\n"
    "clients. lorv server start runs one.\n"
    "\n"
    "  --daemon                  run the session server in this process\n"
    "  --stdio                   relay standard input and output to the running\n"
    "                            server's control socket (--pane: its pane socket);\n"
    "                            how another machine's server is reached over ssh;\n"
    "                            --mux: every link of that machine over one stream\n"
    "  --stop-daemon             stop the running server; its shells end\n"
    "  --take-over               replace the running server in place; the shells\n"
    "                            keep running\n"
    "  --config-dir DIR          keep configuration and state in DIR\n"
    "  --version                 print the version (--json: the server's version record)\n"
    "  -h, --help                print this help and exit\n";

}  // namespace

int main(int argc, char** argv) {
    // Agent tools run this on every hook event: nothing else may happen first.
    if (argc >= 2 && std::strcmp(argv[1], "agent-hook") == 0)
        return lorv_core::agents::agent_hooks::agent_hook_main(argc, argv);
    // ssh asking for a saved host's secret: nothing else may happen first either.
    if (auto status = lorv_core::wire::router::ssh::askpass_main(argc, argv)) return *status;
    if (auto status = lorv_core::roles::answer_version(argc, argv, "lorv-server")) return *status;
    if (auto status = lorv_core::roles::run_headless(argc, argv)) return *status;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
