/*
 * Keeps the self-update's record on disk and turns a staged update in it into a running installer.
 * load() and save() exchange the whole record with update.json, and neither reports a failure to
 * its caller. applicable() tests a plan against the file system and the running version, and
 * launch() starts the installer from it. launch() makes none of those tests itself, so
 * applicable() has to pass first.
 */
#include "lorv_app/update/update_state.hpp"

#include "lorv_app/update/installation.hpp"

#include <unistd.h>

#include <system_error>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/install/version.hpp"
#include "lorv_core/platform/digest.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/platform/text_file.hpp"

namespace lorv_app::update {

namespace {

namespace fs = std::filesystem;
namespace log = lorv_core::base::log;
namespace json = lorv_core::base::json;
using lorv_core::install::version::is_update_available;
constexpr std::string_view kUpdateStateLog = "lorv_app::update";

std::optional<std::string> sha256_of(const fs::path& path) {
    auto bytes = lorv_core::platform::read_file(path.c_str());
    if (!bytes) return std::nullopt;
    return lorv_core::platform::hex_digest(lorv_core::platform::Digest::Sha256, *bytes);
}

// Inside `dir` after links are resolved: ".." or another link cannot lead
// the installer path out of the stage.
bool inside(const fs::path& file, const fs::path& dir) {
    // Both paths must exist, since canonical() fails otherwise and a failure counts as outside.
    // With a stage of /a/s, /a/s/bin/u gives bin/u and passes, while /a/t/u gives ../t/u and is
    // refused.
    std::error_code ec;
    auto f = fs::canonical(file, ec);
    if (ec) return false;
    auto d = fs::canonical(dir, ec);
    if (ec) return false;
    auto rel = f.lexically_relative(d);
    return !rel.empty() && *rel.begin() != ".." && rel.is_relative();
}

}  // namespace

std::string own_version() { return lorv_app::update::running_version(); }

bool applicable(const PendingUpdate& p) {
    std::error_code ec;
    if (p.plan_version != 2 || !fs::is_regular_file(p.updater, ec) || !fs::is_directory(p.stage, ec)) return false;
    if (!is_update_available(p.version, own_version())) return false;
    // A plan with no recorded digest is refused. The installer is read and hashed last, once the
    // cheaper tests have passed.
    if (!inside(p.updater, p.stage) || !p.expected_sha256) return false;
    auto digest = sha256_of(p.updater);
    // An installer that cannot be read has no digest and fails. The recorded digest is lowered, so
    // its letter case in update.json does not matter.
    return digest && *digest == lorv_core::base::text::ascii_lower(*p.expected_sha256);
}

UpdateState UpdateState::load() {
    auto path = lorv_core::config::config_path("update.json");
    if (!path) return {};
    auto text = lorv_core::platform::read_text_file(*path);
    if (!text) return {};
    // Text that does not parse is logged and gives the empty record, so the next save() replaces
    // that file.
    auto state = json::from_str<UpdateState>(*text);
    if (!state) {
        log::warn(kUpdateStateLog, "failed to parse {}: {}; ignoring", path->string(), state.error().to_string());
        return {};
    }
    return std::move(*state);
}

void UpdateState::save() const {
    auto path = lorv_core::config::config_path("update.json");
    if (!path) return;
    std::error_code ec;
    // The error is dropped because a directory that could not be made shows up as a failed write
    // below.
    fs::create_directories(path->parent_path(), ec);
    if (auto r = lorv_core::config::write_atomic_mode(*path, json::to_string(*this, true), true); !r)
        log::warn(kUpdateStateLog, "failed to write {}: {}", path->string(), r.error().to_string());
}

lorv_core::base::Result<void> PendingUpdate::launch() const {
    // The command and this process's id come first, then the plan's own arguments, then the named
    // options.
    std::vector<std::string> args{command, std::to_string(::getpid())};
    args.insert(args.end(), rest.begin(), rest.end());
    if (config_dir) {
        args.push_back("--config-dir");
        args.push_back(*config_dir);
    }
    if (auto outcome = lorv_core::config::config_path("update-outcome.json")) {
        args.push_back("--result-file");
        args.push_back(outcome->string());
    }
    return lorv_core::base::with_context(lorv_core::platform::process::start_detached(updater, args),
                                         "could not start the update installer " + updater);
}

}  // namespace lorv_app::update
