/*
 * Moves a staged update through the saved UpdateState: one function starts the installer or
 * discards the stage, the other turns the installer's outcome record into log lines and state.
 * Both work on a loaded copy that counts for later starts once save() is called. Failures end
 * alike, with last_failure and held_back saved and then note_failure_at_start called for the
 * running process.
 */
#include "lorv_app/launch/launch_update.hpp"

#include <system_error>

#include "lorv_app/update/apply.hpp"
#include "lorv_app/update/installation.hpp"
#include "lorv_app/update/status.hpp"
#include "lorv_app/update/update_state.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::launch {

namespace {

namespace log = lorv_core::base::log;
namespace update = lorv_app::update;
constexpr std::string_view kLaunchUpdateLog = "lorv_app::launch";

// The error with each of its causes, joined by ": ".
std::string chain(const lorv_core::base::Error& e) { return e.to_string(); }

}  // namespace

bool apply_staged_update() {
    auto state = update::UpdateState::load();
    if (!state.pending || !state.pending->apply_on_launch) return false;
    // A copy, because state.pending is reset below while the version and the stage are still
    // needed.
    update::PendingUpdate pending = *state.pending;
    // The installer that runs is worked out from the stage, never taken
    // from the file.
    auto staged = update::staged_updater(pending);
    if (staged) pending.updater = staged->string();
    if (!staged || !update::applicable(pending)) {
        log::info(kLaunchUpdateLog, "discarding the staged {} update: no longer applicable to {}", pending.version,
                  update::own_version());
        // The record goes before the folder, so a stop between the two leaves a stray folder and
        // not a record naming a missing stage.
        state.pending.reset();
        state.save();
        // Only a folder this program staged is removed: the path comes from
        // a file that anything may have written.
        update::remove_stage(pending.stage);
        return false;
    }
    log::info(kLaunchUpdateLog, "applying the staged {} update before startup", pending.version);
    // Cleared and saved before launch(), so an update that fails to start is not tried again at
    // each start.
    state.pending.reset();
    state.last_prompted.reset();
    state.remind_after.reset();
    state.save();
    auto started = pending.launch();
    if (started) return true;
    std::string detail = chain(started.error());
    log::error(kLaunchUpdateLog, "could not apply the staged update: {}", detail);
    // Loaded anew, so that what was written to the state since the save above is not overwritten
    // by the older copy.
    auto fresh = update::UpdateState::load();
    fresh.last_failure = update::FailureRecord{pending.version, detail};
    fresh.held_back = pending.version;
    fresh.save();
    update::note_failure_at_start(*fresh.last_failure);
    return false;
}

void read_update_outcome() {
    auto path = lorv_core::config::config_path("update-outcome.json");
    if (!path) return;
    auto read = update::read_outcome(*path);
    std::optional<update::UpdateOutcome> outcome;
    // The result has two layers: an error means an unreadable record, an empty optional means
    // there is nothing to report.
    if (!read) {
        outcome = update::UpdateOutcome{update::own_version(), false,
                                        fmt::format("the update result at {} could not be read: {}", path->string(),
                                                    read.error().to_string())};
    } else if (!*read) {
        return;
    } else {
        outcome = **read;
    }
    // Removed before it is acted on, unreadable or not, so the next start does not report it
    // again; a failed removal is ignored.
    std::error_code ec;
    std::filesystem::remove(*path, ec);
    auto state = update::UpdateState::load();
    // Success counts only when the running version is the one reported: an ok record for 1.4 read
    // by 1.3 is logged below and leaves the state alone.
    if (outcome->ok && outcome->version == update::own_version()) {
        log::info(kLaunchUpdateLog, "the update to {} completed", outcome->version);
        if (state.last_failure && state.last_failure->version == outcome->version) {
            state.last_failure.reset();
            state.save();
        }
        return;
    }
    if (outcome->ok) {
        log::warn(kLaunchUpdateLog, "the updater reported installing {} but this is {}; ignoring the stale outcome",
                  outcome->version, update::own_version());
        return;
    }
    // An unreadable record arrives here too, as it was built with ok false and this program's own
    // version.
    std::string detail = outcome->detail.value_or("the update failed without recording a reason");
    log::error(kLaunchUpdateLog, "the updater recorded a failed attempt at {}: {}", outcome->version, detail);
    state.last_failure = update::FailureRecord{outcome->version, detail};
    state.last_prompted = outcome->version;
    state.remind_after = lorv_core::config::unix_now() + 259200;
    state.held_back = outcome->version;
    state.save();
    // The build that runs now is the one the attempt left in place.
    update::note_failure_at_start(*state.last_failure);
}

}  // namespace lorv_app::launch
