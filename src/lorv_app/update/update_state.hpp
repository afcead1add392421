#pragma once
// update.json, the self-update's memory between runs of the interface (the
// staged update among it), and the update installer's outcome record
// update-outcome.json. Every change loads the file, changes its fields and
// saves the whole record.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/install/outcome.hpp"

namespace lorv_app::update {

struct FailureRecord {
    std::string version;
    std::string detail;
    bool operator==(const FailureRecord&) const = default;
};

// The installation plan of a staged update.
struct PendingUpdate {
    std::string version;
    bool apply_on_launch = false;
    std::uint32_t plan_version = 0;
    std::string updater;
    std::string command;
    std::vector<std::string> rest;
    std::optional<std::string> config_dir;
    std::string stage;
    // SHA-256 of the installer copy, taken when it was staged.
    std::optional<std::string> expected_sha256;
    bool operator==(const PendingUpdate&) const = default;

    // Starts the installer in its install mode; it waits for this process
    // to end.
    lorv_core::base::Result<void> launch() const;
};

struct UpdateState {
    std::optional<std::string> last_prompted;
    std::optional<std::uint64_t> remind_after;
    std::optional<FailureRecord> last_failure;
    std::optional<PendingUpdate> pending;
    // A version whose update failed (its download did not verify, or it
    // was rolled back): scheduled checks neither fetch nor offer it again;
    // a newer release or a check by hand does.
    std::optional<std::string> held_back;
    bool operator==(const UpdateState&) const = default;

    // The default record when there is no file or it does not parse.
    static UpdateState load();
    void save() const;
};

using lorv_core::install::outcome::read_outcome;
using lorv_core::install::outcome::UpdateOutcome;

// The running build's version (an installed build's VERSION).
std::string own_version();
// Whether the plan may be run: plan 2, a newer version, an existing stage
// directory, and an installer that lies inside it and whose SHA-256 is the
// one recorded when it was staged.
bool applicable(const PendingUpdate& pending);

}  // namespace lorv_app::update

namespace lorv_core::base::json {

template <>
struct Describe<lorv_app::update::FailureRecord> {
    using T = lorv_app::update::FailureRecord;
    static constexpr std::string_view name = "FailureRecord";
    static constexpr auto fields =
        std::make_tuple(field("version", &T::version).required(), field("detail", &T::detail).required());
};

template <>
struct Describe<lorv_app::update::PendingUpdate> {
    using T = lorv_app::update::PendingUpdate;
    static constexpr std::string_view name = "PendingUpdate";
    static constexpr auto fields = std::make_tuple(
        field("version", &T::version).required(), field("apply_on_launch", &T::apply_on_launch),
        field("plan_version", &T::plan_version), field("updater", &T::updater).required(),
        field("command", &T::command).required(), field("rest", &T::rest).required(),
        field("config_dir", &T::config_dir), field("stage", &T::stage).required(),
        field("expected_sha256", &T::expected_sha256));
};

template <>
struct Describe<lorv_app::update::UpdateState> {
    using T = lorv_app::update::UpdateState;
    static constexpr std::string_view name = "UpdateState";
    static constexpr auto fields =
        std::make_tuple(field("last_prompted", &T::last_prompted), field("remind_after", &T::remind_after),
                        field("last_failure", &T::last_failure), field("pending", &T::pending),
                        field("held_back", &T::held_back));
};

}  // namespace lorv_core::base::json
