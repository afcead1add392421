/*
 * Lists a machine's shells in a detached job and hands the result to a callback inside an app
 * update. The app may end meanwhile, so the closures that use it check its token first.
 */
#include "lorv_app/servers/shells.hpp"

#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_app/hosts/host_registry.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::servers {

namespace {
constexpr std::string_view kShellsLog = "lorv_app::servers";
}  // namespace

// False means the host is unknown and `done` will not be called. True means only that the job was
// handed over: `done` is still skipped if the app has gone.
bool fetch_machine_shells(lorv::ui::App& app, lorv_core::config::HostId host,
                          std::function<void(lorv::ui::App&, lorv_core::config::shells::ShellInventory)> done) {
    namespace registry = lorv_app::hosts;
    const auto* hosts = app.try_global<std::optional<registry::HostRegistry>>();
    auto machine = registry::HostRegistry::lookup(hosts ? *hosts : std::optional<registry::HostRegistry>{}, host);
    if (!machine) return false;
    lorv_app::hosts::Post post = [dispatcher = &app.dispatcher(), token = app.token()](std::function<void()> f) {
        if (token.expired()) return;
        dispatcher->post_main(std::move(f));
    };
    lorv_app::hosts::HostOps::run_detached(
        post, [machine] { return machine->shells(); },
        [token = app.token(), done = std::move(done)](auto listed) {
            auto alive = token.lock();
            // The token holds a pointer to the app, so both the lock and that pointer are tested.
            if (!alive || !*alive) return;
            lorv::ui::App& a = **alive;
            lorv_core::config::shells::ShellInventory inventory;
            // A failed listing is logged and reaches `done` as an empty inventory.
            if (listed)
                inventory = std::move(*listed);
            else
                lorv_core::base::log::warn(kShellsLog, "could not list the shells of this window's machine: {}",
                                           listed.error().to_string());
            a.begin_update();
            done(a, std::move(inventory));
            a.end_update();
        });
    return true;
}

}  // namespace lorv_app::servers
