#include "lorv_app/window/model/session_convert.hpp"

#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_app/pane_tree/pending_pane.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::window::model {

namespace log = lorv_core::base::log;
namespace pt = lorv_app::terminal::link;
using pane_tree::Pane;

namespace {
constexpr std::string_view kSessionConvertLog = "lorv_app::window::model";
}

std::optional<LivePanes> alive_panes_on(const pt::PaneRoute& route) {
    if (!route.is_local()) return LivePanes{};
    auto listed = pt::RemoteTerminal::try_list_panes_on(route, std::chrono::seconds(1));
    if (!listed) {
        log::warn(kSessionConvertLog, "could not list panes ({}); leaving each attach to decide", listed.error().to_string());
        return std::nullopt;
    }
    LivePanes out;
    for (const auto& p : *listed)
        if (p.alive) out.emplace(p.pane_id, p.owner);
    return out;
}

std::optional<std::uint64_t> attach_decision(bool remote, const SessionPane::Leaf& record,
                                             const std::optional<LivePanes>& live, const WorkspaceId& workspace) {
    if (remote || !record.pane) return std::nullopt;
    if (live && !live->empty()) {
        if (auto it = live->find(*record.pane); it != live->end() && it->second) {
            if (auto owner = WorkspaceId::parse(*it->second); owner && *owner != workspace) {
                log::warn(kSessionConvertLog, "restore: pane {} is owned by workspace {}, not {}; spawning fresh instead of attaching to it",
                          *record.pane, *it->second, workspace.to_string());
                return std::nullopt;
            }
        }
    }
    return record.pane;
}

std::optional<Pane> session_to_pane(const SessionPane& record, const StartLeaf& start) {
    if (const auto* s = record.as_split()) {
        auto first = session_to_pane(*s->first, start);
        auto second = session_to_pane(*s->second, start);
        if (!first && !second) return std::nullopt;
        if (!first) return second;
        if (!second) return first;
        return Pane::split_node(s->axis, std::move(*first), std::move(*second), s->ratio);
    }
    const auto& leaf = *record.as_leaf();
    auto slot = start(leaf, leaf.pane);
    if (!slot) return std::nullopt;
    return Pane::leaf(std::move(*slot));
}

SessionPane pane_to_session(const Pane& pane, lorv::ui::App& app) {
    if (const auto* s = pane.as_split())
        return SessionPane::split(s->axis, s->read_ratio(), pane_to_session(*s->first, app),
                                  pane_to_session(*s->second, app));
    SessionPane::Leaf out;
    const auto* leaf = pane.as_leaf();
    if (!leaf) return SessionPane(out);
    if (const auto* t = leaf->slot.as_terminal()) {
        if (const auto* v = t->read(app)) {
            out.pane = v->pane_id;
            if (auto cwd = v->respawn_cwd()) out.cwd = cwd->string();
            out.shell = v->shell;
            out.agent = v->terminal.foreground_agent();
            if (auto s = v->terminal.agent_session()) {
                out.agent_session = s->session_id;
                out.agent_argv = s->launch_argv;
            }
        }
    } else if (const auto* p = leaf->slot.as_pending()) {
        if (const auto* v = p->read(app)) {
            out.pane = v->spawn.pane_id;
            out.cwd = v->spawn.cwd;
            out.shell = v->spawn.shell;
            if (v->spawn.agent) {
                out.agent = v->spawn.agent->agent;
                out.agent_session = v->spawn.agent->session_id;
                out.agent_argv = v->spawn.agent->launch_argv;
            }
        }
    }
    return SessionPane(out);
}

}  // namespace lorv_app::window::model
