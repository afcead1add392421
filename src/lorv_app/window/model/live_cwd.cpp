#include "lorv_app/window/model/live_cwd.hpp"

#include <chrono>

#include "lorv_app/terminal/view/view.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/platform/proc_info.hpp"

namespace lorv_app::window::model {

namespace {

using namespace std::chrono_literals;
// A server slower than this leaves the new shell in the reported folder.
// The tab and its placeholder show at once whatever the wait, so a shell
// that starts a moment late where its neighbour's command is beats one that
// starts at once in the wrong folder; a server busy reading a thousand
// shells' processes can take some hundreds of milliseconds.
constexpr auto kAnswerWait = 1s;

}  // namespace

LiveCwd LiveCwd::of(const terminal::view::TerminalView& view) {
    LiveCwd out;
    out.pane_id = view.pane_id;
    if (auto dir = view.spawnable_cwd()) out.reported = dir->string();
    out.ask = !view.terminal.at_prompt() && view.terminal.route.is_local() && view.paths_are_local();
    return out;
}

std::optional<std::string> LiveCwd::resolve() const {
    if (!ask) return reported;
    namespace pane = lorv_core::client::pane;
    auto procs = pane::PaneClient(pane::PaneClient::Local{}, kAnswerWait).procs(pane_id);
    if (!procs) {
        lorv_core::base::log::debug("lorv_app::window::model", "pane {}'s processes are not known ({}); its reported folder stands",
                                    pane_id, procs.error().to_string());
        return reported;
    }
    // The shallowest process of the foreground job, else the shell itself.
    const lorv_core::wire::protocol::ProcEntry* pick = nullptr;
    for (const auto& p : procs->procs)
        if ((p.foreground && (!pick || !pick->foreground || p.depth < pick->depth)) || (!pick && p.depth == 0)) pick = &p;
    if (!pick) return reported;
    if (auto dir = lorv_core::platform::proc_info::cwd(int(pick->pid))) return *dir;
    return reported;
}

}  // namespace lorv_app::window::model
