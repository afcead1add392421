// `lorv completion`: the scripts, and the candidates of a word being
// completed. The running server is asked for its panes, tabs, workspaces
// and machines with a short deadline: a Tab press never waits on a server
// that is slow or gone, and without one the grammar's words still come.

#include "lorv_cli/commands_completion.hpp"

#include <chrono>
#include <memory>
#include <thread>

#include "lorv_cli/cli.hpp"
#include "lorv_cli/commands.hpp"
#include "lorv_cli/resolve.hpp"
#include "lorv_core/base/channel.hpp"
#include "lorv_core/wire/control_replies.hpp"
#include "lorv_core/wire/control_requests.hpp"

namespace lorv_cli::commands {

namespace {

namespace req = lorv_core::wire::control::req;
namespace reply = lorv_core::wire::control::reply;
using completion::Candidate;
using completion::Live;

// Long enough for a server on this machine to answer from its memory.
constexpr std::chrono::milliseconds kServerDeadline{1000};

std::string label_of(const lorv_core::layout::machine::Workspace& ws) {
    return ws.name.value_or(resolve::short_id(ws.id));
}

Result<std::vector<Candidate>> ask(Live kind, Backend& backend) {
    std::vector<Candidate> out;
    if (kind == Live::Machines) {
        auto r = LORV_TRY(backend.control(req::Routes{}));
        if (auto* routes = std::get_if<reply::Routes>(&r))
            for (const auto& route : routes->routes) out.push_back({route.key, route.kind});
        return out;
    }
    if (kind == Live::Panes) {
        // Every pane the server runs, filed in a tab yet or not.
        for (const auto& pane : LORV_TRY(backend.list_panes()))
            out.push_back({"%" + std::to_string(pane.pane_id), pane.title});
        return out;
    }
    auto m = LORV_TRY(fetch_machine(backend));
    for (const auto& ws : m.workspaces) {
        switch (kind) {
            case Live::Workspaces:
                out.push_back({ws.name.value_or(resolve::short_id(ws.id)), "workspace"});
                break;
            case Live::Tabs:
                for (const auto& tab : ws.tabs)
                    if (auto n = resolve::ordinal_of(m.workspaces, tab.id))
                        out.push_back({"@" + std::to_string(*n), tab.name.value_or("tab") + " in " + label_of(ws)});
                break;
            case Live::Panes:
            case Live::Machines: break;
        }
    }
    return out;
}

}  // namespace

std::vector<Candidate> live_candidates(Live kind, Backend& backend, std::chrono::milliseconds deadline) {
    using Answer = std::vector<Candidate>;
    auto answers = std::make_shared<lorv_core::base::channel::Channel<Answer>>();
    // Left behind when the deadline passes: the process ends without it.
    std::thread([answers, kind, &backend] {
        auto r = ask(kind, backend);
        answers->send(r ? std::move(*r) : Answer{});
    }).detach();
    return answers->recv_for(deadline).value_or(Answer{});
}

Outcome completion(completion::Shell shell, const std::optional<std::vector<std::string>>& words, Backend& backend) {
    Verdict v;
    // Ended at once (std::_Exit) once printed: a question still waiting on
    // the server is not joined.
    v.exit = 0;
    if (!words) {
        v.report.text = completion::script(shell);
        return v;
    }
    auto need = completion::complete(cli::Cli::command_spec(), *words);
    std::vector<Candidate> live;
    if (need.live) live = live_candidates(*need.live, backend, kServerDeadline);
    v.report.text = completion::answer(shell, completion::merged(need, live), need.files);
    return v;
}

}  // namespace lorv_cli::commands
