#include "lorv_app/agents/hooks_page.hpp"

#include <unistd.h>

#include "lorv_app/agents/msg_ids.hpp"
#include "lorv_app/agents/ssh_line.hpp"
#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/state.hpp"
#include "lorv_core/platform/proc_info.hpp"

namespace lorv_app::agents {

namespace {

using namespace lorv::ui;
using lorv_app::window::view::RootView;
using Kind = HookOutcome::Kind;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;

std::string no_ssh_tab() { return std::string(i18n::t(msg::AgentHooksNoSshTab)); }

settings::SettingsState* page_of(RootView& root, App& app) { return settings::settings_of(app, root.window_id()); }

// Runs `job` on the host-operation pool; `land` gets the window's root
// view back on the interface thread, unless the view has gone.
template <class Job, class Land>
void off_thread(RootCx& cx, Job job, Land land) {
    App& app = cx.app();
    lorv_app::hosts::off_thread(lorv_app::hosts::poster_of(app), std::move(job),
                                [token = app.token(), weak = cx.weak_entity(), land = std::move(land)](auto value) mutable {
                                    auto t = token.lock();
                                    if (!t) return;
                                    weak.update(**t, [&](RootView& r, RootCx& rcx) { land(r, std::move(value), rcx); });
                                });
}

// The command line a host is reached with: the chosen pane's running ssh.
Result<Argv> reach(const settings::AgentSshTarget& target) { return pane_ssh_line(target.pane_id, target.label); }

// The remembered target, asked of a pane that still shows the chosen host
// (the one remembered may have closed while another stays); none when no
// pane of the window shows it any more.
std::optional<settings::AgentSshTarget> open_target(RootView& root, const settings::AgentHooksPage& page, App& app) {
    if (!page.ssh_target) return std::nullopt;
    for (const auto& m : agent_hooks_machines(root.app_state(app), app)) {
        if (m.host_id != page.host || !m.ssh_target) continue;
        settings::AgentSshTarget target = *page.ssh_target;
        target.pane_id = m.ssh_target->pane_id;
        return target;
    }
    return std::nullopt;
}

}  // namespace

void load_agent_hooks_states(RootView& root, RootCx& cx) {
    App& app = cx.app();
    settings::SettingsState* s = page_of(root, app);
    if (!s) return;
    auto& page = s->agents;
    const std::uint64_t n = ++page.request;
    auto land = [n](RootView& r, Result<Rows> rows, RootCx& rcx) {
        settings::SettingsState* st = page_of(r, rcx.app());
        if (!st || st->agents.request != n) return;
        st->agents.list = rows ? settings::AgentHooksView::of_rows(std::move(*rows))
                               : settings::AgentHooksView::failed(outer_message(rows.error()));
        rcx.notify();
    };
    if (page.host == 0) {
        off_thread(
            cx,
            []() -> Result<Rows> {
                if (auto rows = read_local_rows()) return std::move(*rows);
                return std::unexpected(Error(lorv_core::base::ErrorKind::NotFound, std::string(i18n::t(msg::AgentHooksNoHomeDir))));
            },
            land);
        return;
    }
    if (!page.ssh_target) {
        page.list = settings::AgentHooksView::failed(no_ssh_tab());
        cx.notify();
        return;
    }
    auto target = open_target(root, page, app);
    if (!target) {
        page.host = 0;
        page.ssh_target.reset();
        page.list = settings::AgentHooksView::failed(no_ssh_tab());
        cx.notify();
        return;
    }
    off_thread(
        cx, [target = std::move(*target)]() -> Result<Rows> { return read_remote_rows(LORV_TRY(reach(target))); }, land);
}

void choose_machine(RootView& root, const AgentHooksMachine& machine, RootCx& cx) {
    settings::SettingsState* s = page_of(root, cx.app());
    if (!s) {
        load_agent_hooks_states(root, cx);
        cx.notify();
        return;
    }
    auto& page = s->agents;
    if (page.host == machine.host_id && page.ssh_target == machine.ssh_target) return;
    page.host = machine.host_id;
    page.ssh_target = machine.ssh_target;
    page.status.reset();
    page.list = settings::AgentHooksView::loading();
    load_agent_hooks_states(root, cx);
    cx.notify();
}

void run_agent_hooks_action(RootView& root, HookAgent agent, bool install, RootCx& cx) {
    App& app = cx.app();
    settings::SettingsState* s = page_of(root, app);
    if (!s) return;
    auto& page = s->agents;
    auto land = [agent, install](RootView& r, Result<HookOutcome> result, RootCx& rcx) {
        land_agent_hooks_action(r, agent, install, result, rcx);
    };
    if (page.host == 0) {
        off_thread(
            cx, [agent, install] { return local_action(agent, install); }, land);
        return;
    }
    auto target = open_target(root, page, app);
    if (!target) {
        page.status = std::pair{agent, no_ssh_tab()};
        page.list = settings::AgentHooksView::failed(no_ssh_tab());
        cx.notify();
        return;
    }
    off_thread(
        cx,
        [target = std::move(*target), agent, install]() -> Result<HookOutcome> {
            const Argv argv = LORV_TRY(reach(target));
            std::optional<std::filesystem::path> exe;
            if (auto p = lorv_core::platform::proc_info::exe_path(::getpid())) exe = *p;
            return remote_action(argv, agent, install, exe);
        },
        land);
}

void land_agent_hooks_action(RootView& root, HookAgent agent, bool install, const Result<HookOutcome>& result,
                             RootCx& cx) {
    settings::SettingsState* s = page_of(root, cx.app());
    if (!s) {
        cx.notify();
        return;
    }
    s->agents.status = std::pair{agent, outcome_text(result, install)};
    load_agent_hooks_states(root, cx);
    cx.notify();
}

std::string outcome_text(const Result<HookOutcome>& result, bool install) {
    if (!result)
        return i18n::t_fmt(install ? msg::AgentHooksInstallFailed : msg::AgentHooksRemoveFailed,
                           {{"error", outer_message(result.error())}});
    switch (result->kind) {
        case Kind::Installed: return std::string(i18n::t(msg::AgentHooksInstalledOutcome));
        case Kind::InstalledEnableCodexThere: return std::string(i18n::t(msg::AgentHooksEnableCodexThere));
        case Kind::InstalledCodexEnableFailed:
            return i18n::t_fmt(msg::AgentHooksCodexEnableFailed, {{"error", result->text}});
        case Kind::Removed: return std::string(i18n::t(msg::AgentHooksRemoved));
        case Kind::NothingInstalled: return std::string(i18n::t(msg::AgentHooksNothingInstalled));
        case Kind::NoLorvHooks: return std::string(i18n::t(msg::AgentHooksNoLorvHooks));
    }
    return {};
}

}  // namespace lorv_app::agents
