/*
 * Takes an update check from request to question and keeps the status the windows show.
 * spawn_check_inner marks the status as checking and sends the request, and finish_check turns the
 * answer into a phase; assess then decides whether this copy can install the release, and
 * plan_after_check whether to download or ask. The status lives in an application global and is
 * lost on exit, while UpdateState on disk carries pending updates, reminders and failures to the
 * next run. set_status replaces the whole status, so a caller that changes part of it starts from
 * current_status.
 */
#include "lorv_app/update/status.hpp"
#include <algorithm>
#include <cstdint>

#include <sys/stat.h>

#include <memory>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/update/msg_ids.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/update/download.hpp"
#include "lorv_app/update/installation.hpp"
#include "lorv_app/update/prompt.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/overload.hpp"
#include "lorv_core/install/version.hpp"

namespace lorv_app::update {

namespace {

namespace fs = std::filesystem;
namespace log = lorv_core::base::log;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
using lorv::ui::App;
using lorv_core::install::version::is_update_available;
constexpr std::string_view kStatusLog = "lorv_app::update";
constexpr auto kCheckTimeout = std::chrono::seconds(15);
constexpr auto kRecheck = std::chrono::hours(6);
// One day.
constexpr std::int64_t kStaleSeconds = 86400;

// Only the interface thread reads and replaces the status.
struct Holder {
    UpdateStatus status;
};

std::string size_text(std::uint64_t bytes) {
    if (bytes >= (1u << 20)) return fmt::format("{:.1f} MB", static_cast<double>(bytes) / (1 << 20));
    if (bytes >= 1024) return fmt::format("{} KB", bytes / 1024);
    return fmt::format("{} B", bytes);
}

// The application's own configuration comes first; the file is read only when no such global is
// set.
lorv_core::config::Config config_now(App& app) {
    if (auto* c = app.try_global<lorv_app::config::Config>()) return *c;
    return lorv_core::config::Config::load_with_outcome().first;
}

void notify(App& app, const std::string& text) { lorv_app::hooks::Seams::of(app).windows.notify(app, text); }

void finish_check(App& app, bool manual, lorv_core::base::Result<LatestRelease> result,
                  lorv_core::config::UpdateChannel channel, bool auto_download) {
    // Read afresh, not carried over from the start of the check: writing back an old copy would
    // undo changes made while the request ran.
    UpdateStatus s = current_status(app);
    if (!result) {
        std::string error = result.error().to_string();
        log::debug(kStatusLog, "update check skipped: {}", error);
        // An automatic check fails quietly, back to idle. What an earlier check found stays in
        // s.available, since a failed request says nothing about it.
        s.phase = manual ? UpdatePhase(phase::CheckFailed{error}) : UpdatePhase(phase::Idle{});
        set_status(app, s);
        if (manual) notify(app, describe_phase(s.phase));
        return;
    }
    std::string current = running_version();
    if (!is_update_available(result->version, current)) {
        log::debug(kStatusLog, "update check: up to date ({} {}, running {})",
                   lorv_core::config::display_name(channel), result->version, current);
        s.phase = phase::UpToDate{};
        s.available.reset();
        set_status(app, s);
        if (manual) notify(app, describe_phase(s.phase));
        return;
    }
    AvailableUpdate found = assess(*result, installed_root(), package_manager());
    s.phase = phase::Idle{};
    s.available = found;
    // Published before the plan is made, so the windows can show a version even when it is held
    // back or was postponed.
    set_status(app, s);
    auto state = UpdateState::load();
    CheckPlan plan = plan_after_check(state, found, manual, auto_download, lorv_core::config::unix_now());
    // Tells a held-back version from one that is merely quiet. A manual check does not get here,
    // because its plan always asks.
    if (!plan.download && plan.ask == CheckPlan::Ask::No && state.held_back == found.version) {
        log::info(kStatusLog, "update {} is held back: updating to it failed before (running {})", found.version, current);
        return;
    }
    log::info(kStatusLog, "update available: {} (running {})", found.version, current);
    if (plan.download) {
        // An automatic download starts without the wish to install on the next launch, so an
        // earlier answer does not carry over to it.
        shared().install_on_next_launch = false;
        spawn_download(app, found, plan.ask == CheckPlan::Ask::WhenStaged);
    }
    if (plan.ask == CheckPlan::Ask::Now) prompt_update(app, found);
}

// The failure learnt at start-up, told once when the status is first set.
std::optional<FailureRecord>& failure_at_start() {
    static std::optional<FailureRecord> f;
    return f;
}

// 600 looks, 100 ms apart, give the windows a minute to appear.
constexpr int kTellLooks = 600;
constexpr auto kTellLookInterval = std::chrono::milliseconds(100);

}  // namespace

std::uint64_t download_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return 0;
    // received × 100 saturates rather than wraps, and a server that sends
    // more than it announced shows 100.
    const std::uint64_t scaled = received > UINT64_MAX / 100 ? UINT64_MAX : received * 100;
    // 50 of 200 bytes scale to 5000 and give 25; 300 of 200 would give 150 and is cut to 100.
    return std::min<std::uint64_t>(scaled / total, 100);
}

// While one of these phases lasts, spawn_check_inner starts no further check. Idle, up to date and
// the failures leave the way free.
bool is_busy(const UpdatePhase& p) {
    return std::holds_alternative<phase::Checking>(p) || std::holds_alternative<phase::Downloading>(p) ||
           std::holds_alternative<phase::Verifying>(p) || std::holds_alternative<phase::Relaunching>(p);
}

// There is no catch-all handler, so a new phase does not compile until it gets its text here. Idle
// has nothing to say and gives an empty string.
std::string describe_phase(const UpdatePhase& p) {
    return std::visit(
        lorv_core::base::Overload{
            [](const phase::CheckFailed& f) { return i18n::t_fmt(msg::UpdateCheckFailed, {{"error", f.message}}); },
            [](const phase::UpdateFailed& f) { return i18n::t_fmt(msg::UpdateFailed, {{"error", f.message}}); },
            [](const phase::InstallerFailed& f) { return i18n::t_fmt(msg::UpdateInstallerFailed, {{"error", f.message}}); },
            [](const phase::Idle&) { return std::string(); },
            [](const phase::Checking&) { return std::string(i18n::t(msg::CheckingForUpdates)); },
            [](const phase::UpToDate&) { return std::string(i18n::t(msg::UpdateUpToDate)); },
            [](const phase::Downloading& d) {
                // Without an announced size, or with a size of zero, no percentage can be formed
                // and the bytes received are shown instead.
                if (d.total && *d.total > 0)
                    return i18n::t_fmt(msg::UpdateDownloadingPercent, {{"percent", std::to_string(download_percent(d.received, *d.total))},
                                                                       {"size", size_text(*d.total)}});
                return i18n::t_fmt(msg::UpdateDownloadingBytes, {{"received", size_text(d.received)}});
            },
            [](const phase::Verifying&) { return std::string(i18n::t(msg::UpdateVerifying)); },
            [](const phase::Relaunching&) { return std::string(i18n::t(msg::UpdateRelaunching)); },
        },
        p);
}

// Returns a copy, and a default status before the first set_status; changing the copy has no
// effect until it is set.
UpdateStatus current_status(App& app) {
    if (auto* h = app.try_global<Holder>()) return h->status;
    return {};
}

void set_status(App& app, UpdateStatus status) {
    app.set_global(Holder{std::move(status)});
    app.refresh_windows();
}

// The checks run in order and the first obstacle is the one reported: package manager, place,
// archive, then checksums. installable becomes true only when none applies, and only then is the
// asset filled in.
AvailableUpdate assess(const LatestRelease& latest, const std::optional<fs::path>& root,
                       const std::optional<std::string>& package_manager) {
    AvailableUpdate u{latest.version, std::nullopt, std::nullopt, false};
    // The package manager's files are its own to replace, wherever they lie.
    if (package_manager) {
        u.install_block = InstallBlock{InstallBlock::Kind::Packaged, *package_manager};
        return u;
    }
    auto find = [&](std::string_view name) -> const FeedAsset* {
        for (const auto& a : latest.release.assets)
            if (a.name == name) return &a;
        return nullptr;
    };
    // The parent is tested because staging folders lie beside the root, not in it. The order
    // matters too: root is dereferenced only after it is known to be set.
    if (!root || !root->has_parent_path() || !writable_folder(root->parent_path()) || !root_updater(*root)) {
        u.install_block = InstallBlock{InstallBlock::Kind::NotWritable, {}};
        return u;
    }
    // The name includes this machine's architecture, so a release without a package for it ends as
    // MissingPackage, with the name looked for as part of the hint.
    std::string package = archive_name(latest.version);
    const FeedAsset* archive = find(package);
    if (!archive) {
        u.install_block = InstallBlock{InstallBlock::Kind::MissingPackage, package};
        return u;
    }
    const FeedAsset* sums = find("checksums.txt");
    const FeedAsset* sig = find("checksums.txt.sig");
    // Without the signature nothing can vouch for the list.
    if (!sums || !sig) {
        u.install_block = InstallBlock{InstallBlock::Kind::NoChecksums, {}};
        return u;
    }
    u.asset = ReleaseAsset{package, archive->browser_download_url, sums->browser_download_url,
                           sig->browser_download_url};
    u.installable = true;
    return u;
}

// If 1.5.0 was asked about and its reminder is due at 1000, the answer is false at 999 and true at
// 1000. Without a reminder time it stays false for 1.5.0, while 1.6.0 is asked about at once.
bool should_ask(const UpdateState& state, std::string_view version, std::uint64_t now) {
    if (state.last_prompted != version) return true;
    return state.remind_after && now >= *state.remind_after;
}

CheckPlan plan_after_check(const UpdateState& state, const AvailableUpdate& found, bool manual, bool auto_download,
                           std::uint64_t now) {
    // A version that failed before is neither downloaded nor asked about by automatic checks; a
    // manual check passes this line and may try it again.
    if (!manual && state.held_back == found.version) return {};
    const bool ask = manual || should_ask(state, found.version, now);
    const bool staged = state.pending && state.pending->version == found.version;
    CheckPlan plan;
    // A version already staged is not downloaded again. With automatic downloads on, a new
    // installable version is fetched first and asked about when staged; one already staged is
    // asked about now.
    plan.download = auto_download && found.installable && !staged;
    if (ask) plan.ask = plan.download ? CheckPlan::Ask::WhenStaged : CheckPlan::Ask::Now;
    return plan;
}

bool release_installed_hold(UpdateState& state, std::string_view running) {
    if (!state.held_back) return false;
    const auto held = lorv_core::install::version::parse_version(*state.held_back);
    const auto now = lorv_core::install::version::parse_version(running);
    // With 1.5.0 held, running 1.4.9 keeps the hold, and 1.5.0 or 1.6.0 ends it. A version that
    // cannot be parsed keeps it as well. The caller saves the state when this returns true.
    if (!held || !now || *now < *held) return false;
    state.held_back.reset();
    return true;
}

void hydrate_from_disk(App& app) {
    auto state = UpdateState::load();
    // The version held back, or a newer one, runs now: nothing to hold.
    if (release_installed_hold(state, running_version())) state.save();
    std::optional<PendingUpdate> kept = state.pending;
    if (kept && !lorv_app::update::applicable(*kept)) {
        // The path is copied before the record is cleared, and the record is saved before the
        // folder goes. If the program stops in between, an orphaned folder remains for
        // remove_stale_stages, not a record of a folder that is gone.
        std::string stage = kept->stage;
        kept.reset();
        state.pending.reset();
        state.save();
        remove_stage(stage);
    }
    UpdateStatus s;
    s.pending = kept;
    s.last_failure = state.last_failure;
    set_status(app, std::move(s));
    // The exchange empties the slot, so a second call does not tell the same failure again.
    if (auto told = std::exchange(failure_at_start(), std::nullopt)) tell_failure(app, *told);
}

void remove_stale_stages(const fs::path& root, const std::optional<fs::path>& keep) {
    std::error_code ec;
    fs::path parent = root.parent_path();
    std::int64_t now = static_cast<std::int64_t>(lorv_core::config::unix_now());
    // With the error code, a parent that cannot be opened gives an empty range instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(parent, ec)) {
        if ((keep && entry.path() == *keep) || !is_our_stage(entry.path())) continue;
        struct stat st {};
        // A young folder may belong to a download still in progress, so only those untouched for
        // more than a day go; at exactly 86400 seconds a folder is kept.
        if (::lstat(entry.path().c_str(), &st) != 0 || now - st.st_mtime <= kStaleSeconds) continue;
        log::info(kStatusLog, "removing orphaned update staging at {}", entry.path().string());
        remove_stage(entry.path());
    }
}

void spawn_check(App& app) {
    // Must come first: it drops a pending update that no longer applies, so the state loaded next
    // names only a staging folder worth keeping.
    hydrate_from_disk(app);
    auto state = UpdateState::load();
    std::optional<fs::path> keep;
    if (state.pending) keep = fs::path(state.pending->stage);
    // The cleaning does not depend on the check settings and runs in the background, away from the
    // start-up path.
    if (auto root = installed_root()) {
        app.spawn_background<int>(
               [root = *root, keep] {
                   remove_stale_stages(root, keep);
                   return 0;
               },
               [](int, App&) {})
            .detach();
    }
    if (!config_now(app).check_for_updates || !feed_settings().has_feed()) return;
    spawn_check_inner(app, false);
    // The timer keeps running and reads the setting on each turn, so switching checks off takes
    // effect without a restart.
    app.spawn_repeating(kRecheck, [](App& a) {
           if (config_now(a).check_for_updates) spawn_check_inner(a, false);
           return true;
       })
        .detach();
}

void spawn_check_inner(App& app, bool manual) {
    UpdateStatus s = current_status(app);
    if (is_busy(s.phase)) return;
    FeedSettings settings = feed_settings();
    if (!settings.has_feed()) {
        // A build without a feed never asks anyone; said when asked.
        if (manual) notify(app, std::string(i18n::t(msg::UpdateNoFeed)));
        return;
    }
    s.phase = phase::Checking{};
    // Set before the request starts, so that a second call meets a busy phase and returns.
    set_status(app, s);
    // The settings are copied out here because the background task works without the App.
    auto config = config_now(app);
    auto proxy = config.http_proxy;
    auto channel = config.update_channel;
    bool auto_download = config.auto_download_updates;
    // Whichever ends first, the answer or the time-out, decides.
    auto settled = std::make_shared<bool>(false);
    using Answer = std::shared_ptr<lorv_core::base::Result<LatestRelease>>;
    app.spawn_background<Answer>(
           [settings, proxy, channel] {
               return std::make_shared<lorv_core::base::Result<LatestRelease>>(
                   fetch_latest_release(settings, proxy, channel));
           },
           [settled, manual, channel, auto_download](Answer answer, App& a) {
               if (*settled) return;
               *settled = true;
               finish_check(a, manual, std::move(*answer), channel, auto_download);
           })
        .detach();
    // The time-out does not stop the request; an answer that comes later finds settled set and is
    // dropped.
    app.spawn_after(kCheckTimeout, [settled, manual, channel, auto_download](App& a) {
           if (*settled) return;
           *settled = true;
           // Passed on as an ordinary failed check, so a user who asked is told and an automatic
           // check goes quietly back to idle.
           finish_check(a, manual, lorv_core::base::fail(lorv_core::base::ErrorKind::TimedOut, "timed out after 15s"),
                        channel, auto_download);
       })
        .detach();
}

void record_failure(App& app, const std::string& version, const std::string& detail, bool tell) {
    auto state = UpdateState::load();
    state.last_failure = FailureRecord{version, detail};
    // The hold is separate from the failure shown to the user: dismissing the notice leaves it in
    // place.
    state.held_back = version;
    // Forgets that this version was asked about, so that once the hold is gone it counts as new. A
    // record of some other version is left alone.
    if (state.last_prompted == version) {
        state.last_prompted.reset();
        state.remind_after.reset();
    }
    state.save();
    UpdateStatus s = current_status(app);
    s.last_failure = FailureRecord{version, detail};
    set_status(app, std::move(s));
    if (tell) tell_failure(app, FailureRecord{version, detail});
}

void tell_failure(App& app, const FailureRecord& failure) {
    log::warn(kStatusLog, "the update to {} failed: {}", failure.version, failure.detail);
    // The result says whether the notice could be shown, which decides whether to keep trying.
    auto told = [failure](App& a) { return show_failure_notice(a, failure); };
    if (told(app)) return;
    // At start-up the windows are still being restored.
    auto looks = std::make_shared<int>(0);
    // Ends at the first notice shown or after the last look; the counter is shared so that it
    // lasts between turns.
    app.spawn_repeating(kTellLookInterval, [told, looks](App& a) { return !told(a) && ++*looks < kTellLooks; }).detach();
}

// Only stores the failure; hydrate_from_disk tells it, so this has to be called before that.
void note_failure_at_start(FailureRecord failure) { failure_at_start() = std::move(failure); }

// Clears the failure on disk and in the status, else it would return at the next start. held_back
// stays, so automatic checks remain quiet about that version.
void dismiss_failure(App& app) {
    auto state = UpdateState::load();
    state.last_failure.reset();
    state.save();
    UpdateStatus s = current_status(app);
    s.last_failure.reset();
    // Only a failure phase goes back to idle; a check or download now running keeps its phase.
    if (std::holds_alternative<phase::CheckFailed>(s.phase) || std::holds_alternative<phase::UpdateFailed>(s.phase) ||
        std::holds_alternative<phase::InstallerFailed>(s.phase))
        s.phase = phase::Idle{};
    set_status(app, std::move(s));
}

}  // namespace lorv_app::update
