#pragma once
// The application-wide update status, the check against the release feed
// and what a check decides: whether there is something newer, whether this
// copy can install it in place, whether its download starts by itself and
// whether the user is asked. The status is a global of the framework,
// always replaced whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "lorv_app/update/feed.hpp"
#include "lorv_app/update/update_state.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::update {

struct ReleaseAsset {
    std::string name;
    std::string url;
    std::string checksums_url;
    std::string signature_url;
    bool operator==(const ReleaseAsset&) const = default;
};

// Why this copy cannot install an update in place.
struct InstallBlock {
    enum class Kind : std::uint8_t { NotWritable,
                                     MissingPackage,
                                     NoChecksums,
                                     Packaged };
    Kind kind = Kind::NotWritable;
    // MissingPackage: the archive name this machine needs; Packaged: the
    // package manager that installed the copy.
    std::string package;
    bool operator==(const InstallBlock&) const = default;
};

struct AvailableUpdate {
    std::string version;
    std::optional<ReleaseAsset> asset;
    std::optional<InstallBlock> install_block;
    bool installable = false;
    bool operator==(const AvailableUpdate&) const = default;
};

namespace phase {
struct CheckFailed {
    std::string message;
    bool operator==(const CheckFailed&) const = default;
};
struct UpdateFailed {
    std::string message;
    bool operator==(const UpdateFailed&) const = default;
};
struct InstallerFailed {
    std::string message;
    bool operator==(const InstallerFailed&) const = default;
};
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Checking {
    bool operator==(const Checking&) const = default;
};
struct UpToDate {
    bool operator==(const UpToDate&) const = default;
};
struct Downloading {
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
    bool operator==(const Downloading&) const = default;
};
struct Verifying {
    bool operator==(const Verifying&) const = default;
};
struct Relaunching {
    bool operator==(const Relaunching&) const = default;
};
}  // namespace phase

using UpdatePhase = std::variant<phase::CheckFailed, phase::UpdateFailed, phase::InstallerFailed, phase::Idle,
                                 phase::Checking, phase::UpToDate, phase::Downloading, phase::Verifying,
                                 phase::Relaunching>;

struct UpdateStatus {
    UpdatePhase phase = phase::Idle{};
    std::optional<AvailableUpdate> available{};
    std::optional<PendingUpdate> pending{};
    std::optional<FailureRecord> last_failure{};
};

// Checking, Downloading, Verifying or Relaunching.
bool is_busy(const UpdatePhase& phase);
// received × 100 / total, saturating, at most 100 (0 for no total).
std::uint64_t download_percent(std::uint64_t received, std::uint64_t total);
// The phase's sentence ("Checking for updates…", "Update failed: …"), or
// empty for Idle.
std::string describe_phase(const UpdatePhase& phase);

// The status as it is, or the empty one.
UpdateStatus current_status(lorv::ui::App& app);
void set_status(lorv::ui::App& app, UpdateStatus status);

// What a newer release means for this copy: installable from `root` (the
// installed build's root, when the running copy is one), or blocked.
AvailableUpdate assess(const LatestRelease& latest, const std::optional<std::filesystem::path>& root,
                       const std::optional<std::string>& package_manager = std::nullopt);

// Whether the prompt asks about `version` now.
bool should_ask(const UpdateState& state, std::string_view version, std::uint64_t now);

// What a check that found the newer `found` does next. The question never
// runs ahead of a download that is on its way: it waits until the stage
// is verified, and a stage that fails is told instead. A version held
// back after a failure is left alone unless the user checked by hand, and
// a check by hand always answers.
struct CheckPlan {
    enum class Ask : std::uint8_t { No,
                                    Now,
                                    WhenStaged };
    bool download = false;
    Ask ask = Ask::No;
    bool operator==(const CheckPlan&) const = default;
};
CheckPlan plan_after_check(const UpdateState& state, const AvailableUpdate& found, bool manual, bool auto_download,
                           std::uint64_t now);

// Forgets the version held back once it, or a newer one, is the one
// running; true when it did.
bool release_installed_hold(UpdateState& state, std::string_view running);
// Start-up: the status from update.json (dropping a stale staged update),
// then the stale-staging clean-up and, when checks are on, the scheduled
// check and its re-check every six hours.
void hydrate_from_disk(lorv::ui::App& app);
void spawn_check(lorv::ui::App& app);
// One check unless a busy phase holds; a manual one shows its outcome.
void spawn_check_inner(lorv::ui::App& app, bool manual);

// Records a failed attempt (its version is then held back) and, when
// `tell`, says so once in the most recent window.
void record_failure(lorv::ui::App& app, const std::string& version, const std::string& detail, bool tell = false);
void dismiss_failure(lorv::ui::App& app);
// The failure told in the most recent window once one is up (and logged).
void tell_failure(lorv::ui::App& app, const FailureRecord& failure);
// A failed update as a sentence ("The update to 2.4.0 was refused: …").
std::string failure_sentence(const FailureRecord& failure);
// The failure in the most recent window, with the error mark, until the
// user closes it; its Details show the updater's whole account. False
// while no window is there to show it.
bool show_failure_notice(lorv::ui::App& app, const FailureRecord& failure);
// A failure learnt before the interface ran (the installer's outcome): the
// start-up step tells it once.
void note_failure_at_start(FailureRecord failure);

// Removes ".lorv-update-XXXXXX" folders beside `root` that carry this
// program's mark, are older than a day and are not `keep`.
void remove_stale_stages(const std::filesystem::path& root, const std::optional<std::filesystem::path>& keep);

}  // namespace lorv_app::update
