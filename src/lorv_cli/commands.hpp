#pragma once
// The verbs: one parsed command line becomes one outcome.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lorv_cli/address.hpp"
#include "lorv_cli/backend.hpp"
#include "lorv_cli/cli.hpp"
#include "lorv_cli/report.hpp"
#include "lorv_cli/resolve.hpp"
#include "lorv_core/layout/machine.hpp"

namespace lorv_cli::commands {

using backend::Backend;
using backend::real::RealBackend;
using lorv_core::config::session::WorkspaceId;
using lorv_core::layout::machine::Machine;

// The verb given, through its row of the verbs' table; the GUI without one.
Outcome execute(cli::Cli cli, const address::Context& context, Backend& backend);

// The pane a verb acts on: the address given, else LORV_PANE.
Result<std::uint64_t> target_pane(const std::optional<std::string>& given, const address::Context& context);

// Pane-channel verbs.
Outcome run(const cli::RunArgs& args, const address::Context& context, Backend& backend);
Outcome send(const cli::SendArgs& args, const address::Context& context, Backend& backend);
// With `to_stdout`, a capture printed as text writes the segments out as
// they arrived and reports nothing more.
Outcome capture(const cli::CaptureArgs& args, const address::Context& context, Backend& backend,
                bool to_stdout = false);
Outcome procs(const std::optional<std::string>& target, const address::Context& context, Backend& backend);

// The text `capture --plain` gives for one segment replayed at its size.
std::string replay_plain(const backend::CaptureSegment& segment);
// The screen `capture --plain` gives for a replay's segments, oldest first:
// each replayed at its size into one terminal, resized between them; the
// lines that scrolled off before the last size are left out.
std::string replay_screen_plain(const std::vector<backend::CaptureSegment>& segments);
// The last `n` lines of a text, a final line feed kept.
std::string tail_lines(std::string text, std::uint64_t n);

using OptText = std::optional<std::string>;

// A directory of this computer the user typed: a leading "~" expanded from
// HOME, a relative path joined to this process's working directory (the
// server resolves nothing relative to the client); it must exist and be a
// directory.
Result<std::filesystem::path> local_dir(const std::string& typed);
// The working directory a verb hands the server: checked with `local_dir`
// when the server is this computer's, passed on as typed otherwise.
Result<OptText> client_path(const OptText& typed, const Backend& backend);

// Steps many verbs share.
Result<Machine> fetch_machine(Backend& backend);
// The first workspace whose tabs hold the pane; null when no tab does.
const lorv_core::layout::machine::Workspace* holder_of(const Machine& m, std::uint64_t pane);
// A text for a verb's JSON, null when there is none.
Json text_or_null(const std::optional<std::string>& text);
Result<bool> pane_is_live(Backend& backend, std::uint64_t pane);
// Whether the server runs the pane or knows it from the layout.
Result<bool> pane_exists(Backend& backend, std::uint64_t pane);
// "no pane %N on this machine ...".
Error no_pane(std::uint64_t pane);
// Fails with `no_pane` when the pane does not exist.
Result<void> require_pane(Backend& backend, std::uint64_t pane);
// The error of a pane operation that failed: "no pane %N ..." when the pane
// does not exist, else the failure itself.
Error known_pane_or(Backend& backend, std::uint64_t pane, Error failure);
// Files a running pane as the workspace's last tab; the tab made. Safe to
// repeat through a lost connection: one tab is made at most.
Result<lorv_core::layout::machine::Tab> create_tab(Backend& backend, const WorkspaceId& workspace, std::uint64_t pane,
                                                   const std::optional<std::string>& cwd);

// "the server answered {request} with {reply}".
Error wrong_reply(std::string_view request, const backend::ReplyOk& reply);
// What `status` and `doctor` say of a layout the server cannot write.
std::string unsaved_layout_text(const std::string& error);
// Kills the panes a layout edit removed, as the server's reply names them.
Result<void> hang_up_removed_panes(std::string_view verb, const backend::ReplyOk& reply, Backend& backend);
// LORV_WS or the given address, resolved against the tree's workspaces.
Result<WorkspaceId> resolve_ws(const OptText& address, const address::Context& context,
                               const std::vector<lorv_core::layout::machine::Workspace>& workspaces);

// Listings and the layout verbs.
Outcome open_gui(const std::optional<std::string>& path, const std::optional<std::string>& machine);
Outcome ls(Backend& backend);
Outcome status(Backend& backend);
Outcome machine_ls(Backend& backend);
Outcome agents(Backend& backend);
Outcome events(bool json, Backend& backend);
Outcome new_workspace(const cli::NewArgs& args, Backend& backend);
Outcome split(const cli::SplitArgs& args, const address::Context& context, Backend& backend);
Outcome wait(const cli::WaitArgs& args, const address::Context& context, Backend& backend);
Outcome doctor(const address::Context& context, Backend& backend);

Outcome ws_tree(const OptText& ws, const address::Context& context, Backend& backend);
Outcome ws_new(const OptText& name, Backend& backend);
Outcome ws_rename(const std::string& ws, const std::string& name, Backend& backend);
Outcome ws_rm(const std::string& ws, Backend& backend);
Outcome ws_attach(const address::WorkspaceAddress& ws, Backend& backend);
Outcome ws_detach(const std::string& ws, Backend& backend);
Outcome tab_ls(const OptText& ws, const address::Context& context, Backend& backend);
Outcome tab_new(const cli::tab::New& args, const address::Context& context, Backend& backend);
Outcome tab_close(const std::string& tab, Backend& backend);
Outcome tab_rename(const std::string& tab, const std::string& name, Backend& backend);
Outcome tab_move(const std::string& tab, std::uint64_t index, Backend& backend);
Outcome pane_ls(const OptText& ws, bool all, Backend& backend);
Outcome pane_close(const std::vector<std::string>& targets, bool orphans, const address::Context& context,
                   Backend& backend);

// Whether a pane is back at its bare shell, judged from its processes.
enum class Freeness { Free,
                      Busy,
                      Undecided };
struct Probe {
    Freeness verdict = Freeness::Busy;
    std::string reason{};
};
Probe judge_free(const lorv_core::wire::protocol::PaneProcs& procs);

}  // namespace lorv_cli::commands
