// Verbs whose server side this build cannot reach yet.

#include "lorv_cli/commands.hpp"

namespace lorv_cli::commands {

using lorv_core::core::ErrorKind;
using lorv_core::core::fail;

namespace {
auto pending() {
    return fail(ErrorKind::Unsupported, "this verb needs the server's control channel, which this build cannot reach yet");
}
}  // namespace

Result<Machine> fetch_machine(RealBackend&) { return pending(); }
Result<bool> pane_is_live(RealBackend&, std::uint64_t) { return pending(); }
Result<void> file_into_tab(RealBackend&, const WorkspaceId&, std::uint64_t, const std::optional<std::string>&) {
    return pending();
}
Outcome open_gui(const std::optional<std::string>&, const std::optional<std::string>&) { return pending(); }
Outcome ls(RealBackend&) { return pending(); }
Outcome status(RealBackend&) { return pending(); }
Outcome machine_ls(RealBackend&) { return pending(); }
Outcome agents(RealBackend&) { return pending(); }
Outcome events(bool, RealBackend&) { return pending(); }
Outcome new_workspace(const cli::verb::New&, RealBackend&) { return pending(); }
Outcome split(const cli::SplitArgs&, const address::Context&, RealBackend&) { return pending(); }
Outcome wait(const cli::WaitArgs&, const address::Context&, RealBackend&) { return pending(); }
Outcome doctor(const address::Context&, RealBackend&) { return pending(); }
Outcome ws_tree(const OptText&, const address::Context&, RealBackend&) { return pending(); }
Outcome ws_new(const OptText&, RealBackend&) { return pending(); }
Outcome ws_rename(const std::string&, const std::string&, RealBackend&) { return pending(); }
Outcome ws_rm(const std::string&, RealBackend&) { return pending(); }
Outcome ws_attach(const address::WorkspaceAddress&, RealBackend&) { return pending(); }
Outcome ws_detach(const std::string&, RealBackend&) { return pending(); }
Outcome tab_ls(const OptText&, const address::Context&, RealBackend&) { return pending(); }
Outcome tab_new(const cli::tab::New&, const address::Context&, RealBackend&) { return pending(); }
Outcome tab_close(const std::string&, RealBackend&) { return pending(); }
Outcome tab_rename(const std::string&, const std::string&, RealBackend&) { return pending(); }
Outcome tab_move(const std::string&, std::uint64_t, RealBackend&) { return pending(); }
Outcome pane_ls(const OptText&, bool, RealBackend&) { return pending(); }
Outcome pane_close(const std::vector<std::string>&, bool, const address::Context&, RealBackend&) { return pending(); }
Outcome local_server(std::string_view, const std::optional<std::string>&, const cli::ServerCmd&) { return pending(); }
std::string_view server_verb_name(const cli::ServerCmd& cmd) {
    static constexpr std::string_view kNames[] = {"start", "stop", "restart", "status", "logs"};
    return kNames[cmd.index()];
}

}  // namespace lorv_cli::commands

namespace lorv_cli::backend::real {
Result<void> RealBackend::route() {
    if (!machine_) return {};
    return lorv_core::core::fail(lorv_core::core::ErrorKind::Unsupported,
                                 "this build cannot reach the local server's machine links yet");
}
}  // namespace lorv_cli::backend::real
