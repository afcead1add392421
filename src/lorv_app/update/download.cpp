/*
 * Takes a found update from its release assets to a staged plan, then launches it, asks about it
 * or keeps it. spawn_download resets the shared atomics, starts a repeating pump for the progress
 * and runs run_download_job in the background. That job never touches the App: it reports through
 * the atomics and its result, which land turns into saved state and status. Wishes such as
 * cancelling or installing when ready are flags in the same shared struct, so they can change
 * while the job runs.
 */
#include "lorv_app/update/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include <fmt/format.h>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/update/apply.hpp"
#include "lorv_app/update/installation.hpp"
#include "lorv_app/update/prompt.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/install/download.hpp"
#include "lorv_core/platform/digest.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/process.hpp"

namespace lorv_app::update {

namespace {

namespace fs = std::filesystem;
namespace log = lorv_core::base::log;
namespace dl = lorv_core::install::download;
using lorv::ui::App;
using lorv_core::base::Error;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;
using lorv_core::base::Result;
constexpr std::string_view kDownloadLog = "lorv_app::update";

Result<fs::path> write_staged_asset(const fs::path& stage, const std::string& name, std::string_view bytes) {
    fs::path p = stage / name;
    if (auto w = lorv_core::config::write_atomic_mode(p, bytes, false); !w)
        return fail(std::move(w.error()).context(fmt::format("writing {}", p.string())));
    return p;
}

Result<fs::path> download_staged_asset(const dl::HttpsFetcher& f, const fs::path& stage, const ReleaseAsset& asset,
                                       const dl::Progress& progress) {
    fs::path p = stage / asset.name;
    const std::string what = "downloading " + asset.name;
    // O_EXCL turns an existing file of that name into an error instead of writing over it.
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, such as the verifying
    // updater.
    lorv_core::platform::UniqueFd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) return fail(Error::last_os(fmt::format("creating {}", p.string())).context(what));
    auto got = f.fetch_into(asset.url, fd.get(), progress);
    if (!got) return fail(Error(ErrorKind::Other, got.error()).context(what));
    // Some write errors surface only when the data is flushed; without this check a damaged
    // archive could pass as complete.
    if (::fsync(fd.get()) != 0) return fail(Error::last_os(fmt::format("writing {}", p.string())).context(what));
    return p;
}

Result<std::string> fetch(const dl::HttpsFetcher& f, const std::string& url, const std::string& what,
                          const dl::Progress& progress = {}) {
    auto body = progress ? f.fetch(url, progress) : f.get(url);
    if (!body) return fail(Error(ErrorKind::Other, body.error()).context("downloading " + what));
    return std::move(*body);
}

bool downloading_or_verifying(const UpdatePhase& p) {
    return std::holds_alternative<phase::Downloading>(p) || std::holds_alternative<phase::Verifying>(p);
}

// Receives the job's result with the App at hand; epoch is the channel_epoch read when the job was
// started. A failed job has already removed its stage, so only a success that is turned down has
// to remove it here.
void land(App& app, const AvailableUpdate& update, bool ask_when_staged, std::uint64_t epoch,
          Result<PendingUpdate> result) {
    const std::string& version = update.version;
    auto& sh = shared();
    if (!result) {
        sh.install_on_next_launch = false;
        sh.install_when_ready = false;
        UpdateStatus s = current_status(app);
        // A cancelled transfer arrives as an error too; the flag tells it from a real failure, so
        // nothing is recorded. cancel_download has already set Idle, and a phase that followed
        // since, say Checking, must not be overwritten.
        if (sh.cancel) {
            log::info(kDownloadLog, "update download cancelled");
            if (downloading_or_verifying(s.phase)) s.phase = phase::Idle{};
            set_status(app, std::move(s));
            return;
        }
        std::string detail = result.error().to_string();
        log::error(kDownloadLog, "update failed: {}", detail);
        s.phase = phase::UpdateFailed{detail};
        set_status(app, s);
        record_failure(app, version, detail, true);
        return;
    }
    // A job started under epoch 4 that lands under epoch 5 belongs to a channel no longer
    // followed. Its stage is deleted before any record names it.
    if (sh.channel_epoch != epoch) {
        log::info(kDownloadLog, "discarding {}: the update channel changed while it was being prepared", version);
        remove_stage(result->stage);
        return;
    }
    PendingUpdate plan = std::move(*result);
    // Read on landing, not at the start, so a wish made or withdrawn during the download still
    // counts.
    plan.apply_on_launch = sh.install_on_next_launch.load();
    auto state = UpdateState::load();
    state.pending = plan;
    state.last_failure.reset();
    // Saving must come before launch_pending, which loads the state afresh and clears pending.
    // Saved afterwards, this copy would bring back a plan already handed to the installer.
    state.save();
    UpdateStatus s = current_status(app);
    s.phase = phase::Idle{};
    s.pending = plan;
    s.last_failure.reset();
    set_status(app, std::move(s));
    // The exchange reads and clears the wish in one step, so it cannot carry over to a later
    // download. Launching also skips the question, which the user has already answered.
    if (sh.install_when_ready.exchange(false)) return launch_pending(app, plan);
    if (ask_when_staged) prompt_update(app, update);
}

}  // namespace

DownloadShared& shared() {
    static DownloadShared s;
    return s;
}

// Runs on the background thread. Both small files are fetched and the installed updater is found
// before the staging folder is made, so a failure up to there leaves nothing on disk.
Result<PendingUpdate> run_download_job(const DownloadJob& job) {
    auto& sh = shared();
    dl::HttpsFetcher fetcher(job.http_proxy, job.asset.url);
    std::string sums = LORV_TRY(fetch(fetcher, job.asset.checksums_url, "checksums.txt"));
    std::string sig = LORV_TRY(fetch(fetcher, job.asset.signature_url, "checksums.txt.sig"));
    auto updater = root_updater(job.root);
    if (!updater) return fail(ErrorKind::NotFound, "lorv-updater is not installed with this copy");
    fs::path parent = fs::absolute(job.root).parent_path();
    // mkdtemp replaces the six X in place. The prefix has 13 characters, so the name has 19, the
    // length staged_updater checks, along with the prefix and the parent folder. Change these
    // together.
    std::string pattern = (parent / ".lorv-update-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return fail(Error::last_os("creating update staging directory"));
    fs::path stage = pattern;
    // Inside a lambda an early return ends only the lambda, so each failure after mkdtemp passes
    // the clean-up below.
    auto job_result = [&]() -> Result<PendingUpdate> {
        LORV_TRY(write_staged_asset(stage, std::string(kStageMark), "lorv update staging folder\n"));
        // The archive goes straight to its file as it arrives (up to 128 MiB
        // need not sit in memory); its checksum and signature are checked
        // before anything in it is used.
        fs::path archive_path = LORV_TRY(download_staged_asset(fetcher, stage, job.asset, [&](std::uint64_t got, std::optional<std::uint64_t> total) {
            sh.received = got;
            // Zero stands for an unknown size; the pump turns it back into an empty optional.
            sh.total = total.value_or(0);
            // True asks the fetcher to stop, so a cancel takes effect at the next progress report.
            return sh.cancel.load();
        }));
        // Set only once the whole archive is on disk, as the pump switches to Verifying on seeing
        // it.
        sh.fetched = true;
        fs::path sums_path = LORV_TRY(write_staged_asset(stage, "checksums.txt", sums));
        LORV_TRY(write_staged_asset(stage, "checksums.txt.sig", sig));
        lorv_core::platform::process::Command verify{
            updater->string(),
            {"verify", job.root.string(), archive_path.string(), sums_path.string(), job.asset.name, stage.string(),
             job.version}};
        auto out = lorv_core::platform::process::run(verify);
        if (!out) return fail(std::move(out.error()).context("running lorv-updater verification"));
        // The updater ran but refused. Its error output is kept in its own words because
        // failure_sentence searches the detail for known phrases.
        if (!out->success())
            return fail(ErrorKind::InvalidData,
                        "lorv-updater verification failed: " +
                            std::string(lorv_core::base::text::trim(lorv_core::base::text::lossy(out->err))));
        fs::path log_path = (job.config_dir ? *job.config_dir : stage) / "update.log";
        std::error_code ec;
        fs::create_directories(log_path.parent_path(), ec);
        if (ec) return fail(Error::os(ec.value(), "creating the update log directory"));
        PendingUpdate p;
        p.version = job.version;
        p.plan_version = 2;
        p.command = "install";
        // The order is a contract: staged_updater wants exactly seven entries, with the root at 0
        // and the stage at 4. It reads rest and stage, so both must be filled in before it is
        // called below.
        p.rest = {job.root.string(), archive_path.string(), sums_path.string(), job.asset.name,
                  stage.string(), job.version, log_path.string()};
        p.stage = stage.string();
        if (job.config_dir) p.config_dir = job.config_dir->string();
        // The installer that will run is the new build's own, checked by
        // the installed one above; its digest pins it until it runs.
        auto staged = staged_updater(p);
        if (!staged) return fail(ErrorKind::NotFound, "the staged build has no lorv-updater");
        p.updater = staged->string();
        auto bytes = lorv_core::platform::read_file(staged->c_str());
        if (!bytes) return fail(std::move(bytes.error()).context("reading the staged lorv-updater"));
        p.expected_sha256 = lorv_core::platform::hex_digest(lorv_core::platform::Digest::Sha256, *bytes);
        if (!p.expected_sha256) return fail(ErrorKind::Other, "could not compute the staged lorv-updater's digest");
        return p;
    }();
    if (!job_result) {
        // The clean-up's own error is dropped, so that the caller gets the one that ended the job.
        std::error_code ec;
        fs::remove_all(stage, ec);
    }
    return job_result;
}

// Does nothing while an update is being downloaded, verified or launched. Without an asset or an
// installed root it opens the releases page and leaves the flags and the status untouched.
void spawn_download(App& app, const AvailableUpdate& update, bool ask_when_staged) {
    UpdateStatus s = current_status(app);
    if (std::holds_alternative<phase::Downloading>(s.phase) || std::holds_alternative<phase::Verifying>(s.phase) ||
        std::holds_alternative<phase::Relaunching>(s.phase))
        return;
    if (!update.asset) return open_releases_page(app);
    auto root = installed_root();
    if (!root) return open_releases_page(app);
    auto& sh = shared();
    // Reset before the pump and the job start: a leftover cancel would stop the new transfer at
    // its first report, and a leftover fetched would show Verifying at once. The two install
    // wishes are left alone, since install_available sets them just before calling.
    sh.cancel = false;
    sh.fetched = false;
    sh.received = 0;
    sh.total = 0;
    s.phase = phase::Downloading{};
    s.available = update;
    s.last_failure.reset();
    set_status(app, s);
    // The pump: progress reaches the interface through the atomics alone.
    app.spawn_repeating(kProgressInterval, [](App& a) {
           UpdateStatus now = current_status(a);
           // Returning false ends the pump. It acts only on Downloading, so it stops one tick
           // after setting Verifying itself, and never overwrites the Idle of a cancel.
           if (!std::holds_alternative<phase::Downloading>(now.phase)) return false;
           auto& sh = shared();
           UpdatePhase next = sh.fetched ? UpdatePhase(phase::Verifying{})
                                         : UpdatePhase(phase::Downloading{
                                               sh.received.load(), sh.total ? std::optional(sh.total.load()) : std::nullopt});
           // A stalled transfer gives the same numbers again, and the status is then not set anew.
           if (next == now.phase) return true;
           now.phase = next;
           set_status(a, std::move(now));
           return true;
       })
        .detach();
    // Taken before the job starts, so a channel change at any point of its run is noticed in land.
    std::uint64_t epoch = sh.channel_epoch;
    lorv_core::config::Config config = lorv_core::config::Config::load_with_outcome().first;
    DownloadJob job{update.version, *update.asset, *root, config.http_proxy, lorv_core::config::config_dir()};
    using Outcome = std::shared_ptr<Result<PendingUpdate>>;
    // The job is captured by value; the thread uses nothing that ends with this call.
    app.spawn_background<Outcome>([job] { return std::make_shared<Result<PendingUpdate>>(run_download_job(job)); },
                                  [update, ask_when_staged, epoch](Outcome r, App& a) {
                                      land(a, update, ask_when_staged, epoch, std::move(*r));
                                  })
        .detach();
}

// Only asks the transfer to stop, but shows Idle at once, which also ends the pump at its next
// tick. Both install wishes are withdrawn with it.
void cancel_download(App& app) {
    auto& sh = shared();
    sh.cancel = true;
    sh.install_when_ready = false;
    sh.install_on_next_launch = false;
    UpdateStatus s = current_status(app);
    s.phase = phase::Idle{};
    set_status(app, std::move(s));
}

// The staged update is held in the saved state and in the status. The saved record names the
// folder to delete, so it is read before being cleared; then both copies go, or they would
// disagree.
void discard_pending(App& app) {
    auto state = UpdateState::load();
    if (state.pending) remove_stage(state.pending->stage);
    state.pending.reset();
    state.save();
    UpdateStatus s = current_status(app);
    s.pending.reset();
    set_status(app, std::move(s));
}

// Launches an applicable staged update straight away. Otherwise it notes the wish to install
// before any download starts, so land is sure to see it; with a download already running, the note
// is all that is needed.
void install_available(App& app) {
    UpdateStatus s = current_status(app);
    if (s.pending && lorv_app::update::applicable(*s.pending)) return launch_pending(app, *s.pending);
    if (!s.available) return;
    if (!s.available->installable) return open_releases_page(app);
    shared().install_when_ready = true;
    shared().install_on_next_launch = false;
    if (!downloading_or_verifying(s.phase)) spawn_download(app, *s.available);
}

}  // namespace lorv_app::update
