#include "lorv_app/launch/launch_update.hpp"

#include <system_error>

#include "lorv_app/launch/update_state.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::launch {

namespace {

namespace log = lorv_core::base::log;
namespace update = lorv_app::launch;
constexpr std::string_view kLog = "lorv_app::launch";

// The error with each of its causes, joined by ": ".
std::string chain(const lorv_core::base::Error& e) { return e.to_string(); }

}  // namespace

bool apply_staged_update() {
    auto state = update::UpdateState::load();
    if (!state.pending || !state.pending->apply_on_launch) return false;
    update::PendingUpdate pending = *state.pending;
    if (!update::applicable(pending)) {
        log::info(kLog, "discarding the staged {} update: no longer applicable to {}", pending.version,
                  update::own_version());
        state.pending.reset();
        state.save();
        std::error_code ec;
        std::filesystem::remove_all(pending.stage, ec);
        return false;
    }
    log::info(kLog, "applying the staged {} update before startup", pending.version);
    state.pending.reset();
    state.last_prompted.reset();
    state.remind_after.reset();
    state.save();
    auto started = pending.launch();
    if (started) return true;
    std::string detail = chain(started.error());
    log::error(kLog, "could not apply the staged update: {}", detail);
    auto fresh = update::UpdateState::load();
    fresh.last_failure = update::FailureRecord{pending.version, detail};
    fresh.save();
    return false;
}

void read_update_outcome() {
    auto path = lorv_core::config::config_path("update-outcome.json");
    if (!path) return;
    auto read = update::read_outcome(*path);
    std::optional<update::UpdateOutcome> outcome;
    if (!read) {
        outcome = update::UpdateOutcome{update::own_version(), false,
                                        fmt::format("the update result at {} could not be read: {}", path->string(),
                                                    read.error().to_string())};
    } else if (!*read) {
        return;
    } else {
        outcome = **read;
    }
    std::error_code ec;
    std::filesystem::remove(*path, ec);
    auto state = update::UpdateState::load();
    if (outcome->ok && outcome->version == update::own_version()) {
        log::info(kLog, "the update to {} completed", outcome->version);
        if (state.last_failure && state.last_failure->version == outcome->version) {
            state.last_failure.reset();
            state.save();
        }
        return;
    }
    if (outcome->ok) {
        log::warn(kLog, "the updater reported installing {} but this is {}; ignoring the stale outcome",
                  outcome->version, update::own_version());
        return;
    }
    std::string detail = outcome->detail.value_or("the update failed without recording a reason");
    log::error(kLog, "the update to {} failed: {}", outcome->version, detail);
    state.last_failure = update::FailureRecord{outcome->version, detail};
    state.last_prompted = outcome->version;
    state.remind_after = lorv_core::config::unix_now() + 259200;
    state.save();
}

}  // namespace lorv_app::launch
