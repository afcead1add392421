/*
 * Builds the picker's list by collecting the window's local ssh panes, reducing them to one per
 * host label and putting this computer first. The list is computed afresh on each call and nothing
 * is cached, so a host drops out once its last pane is gone.
 */
#include "lorv_app/agents/machines.hpp"

#include <map>

#include "lorv_app/agents/msg_ids.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "lorv_core/base/hash.hpp"
#include "lorv_core/host/ssh_fs.hpp"

namespace lorv_app::agents {

namespace msg = lorv_app::i18n::msg;

std::uint64_t machine_host_id(std::string_view label) {
    const std::uint64_t h = lorv_core::base::fnv1a64("agent-hooks-ssh:" + std::string(label));
    // 0 marks this computer, so a label that hashes to 0 takes 1 instead and can't be mistaken for
    // it.
    return h == 0 ? 1 : h;
}

std::vector<AgentHooksMachine> machines_from(const std::vector<PaneSsh>& panes) {
    std::vector<AgentHooksMachine> out;
    out.push_back({std::string(lorv_app::i18n::t(msg::AgentHooksThisComputer)), std::nullopt, 0});
    // The map both sorts the labels and removes duplicates. Its pointers refer into `panes`, which
    // outlives it here.
    std::map<std::string, const PaneSsh*> by_label;
    for (const PaneSsh& p : panes) {
        if (p.argv.empty()) continue;
        auto label = lorv_core::host::ssh_fs::agent_hooks_host_label(p.argv, p.target, std::nullopt);
        if (!label) continue;
        // try_emplace leaves an existing entry alone: if panes 4 and 9 give one label, pane 4
        // stays because it came first.
        by_label.try_emplace(std::move(*label), &p);
    }
    for (const auto& [label, pane] : by_label)
        out.push_back({label, settings::AgentSshTarget{label, pane->argv, pane->pane_id}, machine_host_id(label)});
    return out;
}

std::vector<PaneSsh> window_ssh_panes(const lorv_app::window::model::LorvApp& state, lorv::ui::App& app) {
    std::vector<PaneSsh> out;
    for (const auto& tab : state.tabs) {
        for (const auto& view : tab.pane.terminals()) {
            const auto* v = view.read(app);
            // The command line is asked of the pane's running ssh, which only
            // this computer's process table shows.
            if (!v || !v->terminal.route.is_local()) continue;
            auto context = v->terminal.remote_context();
            // A context without a command line gives nothing to reach the host with.
            if (!context || context->argv.empty()) continue;
            out.push_back({context->argv, context->target, v->pane_id});
        }
    }
    return out;
}

std::vector<AgentHooksMachine> agent_hooks_machines(const lorv_app::window::model::LorvApp& state, lorv::ui::App& app) {
    return machines_from(window_ssh_panes(state, app));
}

// An unknown window, or one whose state is gone, still yields this computer, so the list is never
// empty.
std::vector<AgentHooksMachine> window_machines(lorv::ui::App& app, lorv::ui::WindowId window) {
    for (const auto& entry : lorv_app::window::model::WindowRegistry::entries(app)) {
        if (entry.window != window) continue;
        if (const auto* state = entry.app.upgrade() ? entry.app.upgrade()->read(app) : nullptr)
            return agent_hooks_machines(*state, app);
    }
    return machines_from({});
}

}  // namespace lorv_app::agents
