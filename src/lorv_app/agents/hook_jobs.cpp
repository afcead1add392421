#include "lorv_app/agents/hook_jobs.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "lorv_app/agents/msg_ids.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_core/host/local_host.hpp"
#include "lorv_core/host/ssh_fs.hpp"
#include "lorv_core/platform/proc_info.hpp"

namespace lorv_app::agents {

namespace {

namespace hk = lorv_core::agents::agent_hooks;
namespace msg = lorv_app::i18n::msg;
using lorv_core::base::ErrorKind;

// One lock per machine and agent, made on first use and kept.
std::shared_ptr<std::mutex> lock_of(std::string_view machine, HookAgent agent) {
    static std::mutex guard;
    static std::map<std::pair<std::string, HookAgent>, std::shared_ptr<std::mutex>> locks;
    std::lock_guard held(guard);
    auto& slot = locks[{std::string(machine), agent}];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
}

constexpr std::string_view kThisComputer = "this computer";

}  // namespace

Rows hook_rows(const HookTarget& target) {
    Rows rows;
    for (HookAgent a : hk::kHookAgents) rows.push_back({a, hk::hooks_state(target, a), hk::target_display(a, target)});
    return rows;
}

std::optional<Rows> read_local_rows() {
    lorv_core::host::local::LocalHost host;
    auto target = HookTarget::local(host);
    if (!target) return std::nullopt;
    return hook_rows(*target);
}

Result<Rows> read_remote_rows(const std::vector<std::string>& argv) {
    auto fs = LORV_TRY(lorv_core::host::ssh_fs::SshFs::connect(argv));
    return hook_rows(HookTarget::remote(*fs, fs->home()));
}

Result<HookOutcome> target_action(const HookTarget& target, std::string_view machine, HookAgent agent, bool install) {
    const auto lock = lock_of(machine, agent);
    std::lock_guard held(*lock);
    return install ? hk::install_hooks(target, agent) : hk::uninstall_hooks(target, agent);
}

Result<HookOutcome> local_action(HookAgent agent, bool install) {
    lorv_core::host::local::LocalHost host;
    auto target = HookTarget::local(host);
    if (!target) return std::unexpected(Error(ErrorKind::NotFound, std::string(lorv_app::i18n::t(msg::AgentHooksNoHomeDir))));
    return target_action(*target, kThisComputer, agent, install);
}

Result<HookOutcome> remote_action(const std::vector<std::string>& argv, HookAgent agent, bool install,
                                  const std::optional<std::filesystem::path>& executable) {
    auto fs = LORV_TRY(lorv_core::host::ssh_fs::SshFs::connect(argv));
    // The machine's lock covers the runner's copy too: a second install
    // never overwrites it while the first one writes its configuration.
    const std::string machine = "ssh:" + fs->home() + "@" + (argv.empty() ? std::string() : argv.back());
    const auto lock = lock_of(machine, agent);
    std::lock_guard held(*lock);
    if (install) {
        if (!executable)
            return std::unexpected(Error(ErrorKind::NotFound, "cannot find the path of the running program"));
        LORV_TRY_VOID(fs->deploy_hook_runner(executable->string()));
    }
    const HookTarget target = HookTarget::remote(*fs, fs->home());
    return install ? hk::install_hooks(target, agent) : hk::uninstall_hooks(target, agent);
}

std::string outer_message(const Error& error) {
    if (!error.contexts().empty()) return error.contexts().front();
    if (!error.message().empty()) return error.message();
    return std::string(lorv_core::base::error_kind_description(error.kind()));
}

}  // namespace lorv_app::agents
