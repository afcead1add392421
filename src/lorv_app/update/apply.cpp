#include "lorv_app/update/apply.hpp"

#include <memory>
#include <system_error>

#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/update/installation.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::update {

namespace {

namespace fs = std::filesystem;
namespace log = lorv_core::base::log;
using lorv::ui::App;
constexpr std::string_view kApplyLog = "lorv_app::update";

void failed_to_start(App& app, const PendingUpdate& pending, const std::string& detail) {
    log::error(kApplyLog, "could not start the installer: {}", detail);
    record_failure(app, pending.version, detail);
    UpdateStatus s = current_status(app);
    s.phase = phase::InstallerFailed{detail};
    set_status(app, s);
    lorv_app::hooks::Seams::of(app).windows.notify(app, describe_phase(s.phase));
}

}  // namespace

std::optional<fs::path> staged_updater(const PendingUpdate& p) {
    // The installer's command line names the same root and stage.
    if (p.rest.size() != 7 || fs::path(p.rest[4]) != fs::path(p.stage)) return std::nullopt;
    fs::path root = p.rest[0];
    fs::path stage = p.stage;
    std::string name = stage.filename().string();
    if (!is_installed_root(root) || stage.parent_path() != root.parent_path() || !name.starts_with(".lorv-update-") ||
        name.size() != 19)
        return std::nullopt;
    std::error_code ec;
    std::optional<fs::path> only;
    int count = 0;
    for (const auto& e : fs::directory_iterator(stage / "unpacked", ec)) {
        ++count;
        only = e.path();
    }
    if (ec || count != 1) return std::nullopt;
    fs::path updater = *only / "bin/lorv-updater";
    if (!fs::is_regular_file(updater, ec)) return std::nullopt;
    return updater;
}

void launch_pending(App& app, const PendingUpdate& pending) {
    UpdateStatus s = current_status(app);
    s.phase = phase::Relaunching{};
    set_status(app, std::move(s));
    // The recorded installer path is not trusted: it is worked out again
    // from the stage, and the digest taken when it was staged must hold.
    PendingUpdate plan = pending;
    auto updater = staged_updater(plan);
    if (!updater) return failed_to_start(app, pending, "the staged update is no longer in place");
    plan.updater = updater->string();
    if (!lorv_app::update::applicable(plan))
        return failed_to_start(app, pending, "the staged update is no longer applicable");
    // The shells run in the server's own process: they outlive the
    // interface that the installer replaces.
    if (auto started = plan.launch(); !started) {
        remove_stage(plan.stage);
        return failed_to_start(app, plan, started.error().to_string());
    }
    auto state = UpdateState::load();
    state.pending.reset();
    state.last_prompted.reset();
    state.save();
    app.quit();
}

}  // namespace lorv_app::update
