/*
 * Decides whether a staged update may be installed, starts its installer, and keeps the update
 * state on disk between runs. applicable() rests on the version comparison, the stage containment
 * check and the digest; launch() repeats none of them, so it relies on the caller having asked
 * applicable() first. load() and save() share update.json, and launch() names update-outcome.json
 * to the installer as its result file, in the form read_outcome() parses.
 */
#include "lorv_app/launch/update_state.hpp"

#include <unistd.h>

#include <system_error>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/digest.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/platform/text_file.hpp"

namespace lorv_app::launch {

namespace {

namespace fs = std::filesystem;
namespace log = lorv_core::base::log;
namespace json = lorv_core::base::json;
constexpr std::string_view kLog = "lorv_app::launch";

struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre;  // empty for a release
};

// For "v1.4.0-rc.1+b7" the "v" and "+b7" go first, then "rc.1" becomes pre and 1, 4, 0 the
// numbers. Cutting at "+" before looking for "-" keeps a dash in the build part from starting a
// pre-release.
std::optional<Version> parse_version(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    text = text.substr(0, text.find('+'));
    Version v;
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        v.pre = std::string(text.substr(dash + 1));
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        auto dot = text.find('.');
        auto piece = text.substr(0, dot);
        // stoull by itself would accept a leading sign or blanks, so anything but digits is
        // refused before it.
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        *parts[i] = std::stoull(std::string(piece));
        if (i < 2 && dot == std::string_view::npos) return std::nullopt;
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    if (!text.empty()) return std::nullopt;
    return v;
}

std::optional<std::string> sha256_of(const fs::path& path) {
    auto bytes = lorv_core::platform::read_file(path.c_str());
    if (!bytes) return std::nullopt;
    return lorv_core::platform::hex_digest(lorv_core::platform::Digest::Sha256, *bytes);
}

// Inside `dir` after links are resolved: ".." or another link cannot lead
// the installer path out of the stage.
bool inside(const fs::path& file, const fs::path& dir) {
    std::error_code ec;
    auto f = fs::canonical(file, ec);
    if (ec) return false;
    auto d = fs::canonical(dir, ec);
    if (ec) return false;
    // With stage /s/x, /s/x/bin/u gives "bin/u" and passes, while /s/y/u gives "../y/u" and is
    // refused. Both paths must exist, since canonical fails otherwise.
    auto rel = f.lexically_relative(d);
    return !rel.empty() && *rel.begin() != ".." && rel.is_relative();
}

}  // namespace

std::string own_version() { return std::string(lorv_core::base::version()); }

bool is_update_available(std::string_view candidate, std::string_view current) {
    auto c = parse_version(candidate), o = parse_version(current);
    // A version that cannot be parsed, on either side, means no update.
    if (!c || !o) return false;
    if (std::tie(c->major, c->minor, c->patch) != std::tie(o->major, o->minor, o->patch))
        return std::tie(c->major, c->minor, c->patch) > std::tie(o->major, o->minor, o->patch);
    // With equal numbers a release beats its pre-release: 2.0.0 is an update over 2.0.0-rc.1, not
    // the reverse. Two pre-releases compare as text, and equal ones give false.
    if (c->pre.empty() != o->pre.empty()) return c->pre.empty();
    return c->pre > o->pre;
}

// The file checks come first and the digest, which reads the whole installer, last. A plan of
// another version or without a digest is refused, and file system errors count as a refusal.
bool applicable(const PendingUpdate& p) {
    std::error_code ec;
    if (p.plan_version != 2 || !fs::is_regular_file(p.updater, ec) || !fs::is_directory(p.stage, ec)) return false;
    if (!is_update_available(p.version, own_version())) return false;
    if (!inside(p.updater, p.stage) || !p.expected_sha256) return false;
    auto digest = sha256_of(p.updater);
    return digest && *digest == lorv_core::base::text::ascii_lower(*p.expected_sha256);
}

// Gives the default state when there is no path, no readable file or no valid JSON; a file that
// fails to parse is left in place.
UpdateState UpdateState::load() {
    auto path = lorv_core::config::config_path("update.json");
    if (!path) return {};
    auto text = lorv_core::platform::read_text_file(*path);
    if (!text) return {};
    auto state = json::from_str<UpdateState>(*text);
    if (!state) {
        log::warn(kLog, "failed to parse {}: {}; ignoring", path->string(), state.error().to_string());
        return {};
    }
    return std::move(*state);
}

void UpdateState::save() const {
    auto path = lorv_core::config::config_path("update.json");
    if (!path) return;
    std::error_code ec;
    // An error here is not reported by itself: the write below then fails and is logged.
    fs::create_directories(path->parent_path(), ec);
    if (auto r = lorv_core::config::write_atomic_mode(*path, json::to_string(*this, true), true); !r)
        log::warn(kLog, "failed to write {}: {}", path->string(), r.error().to_string());
}

lorv_core::base::Result<void> PendingUpdate::launch() const {
    // The installer's arguments are positional first: command, this process's id, then rest; the
    // named options follow. Success means only that the installer was started.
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

lorv_core::base::Result<std::optional<UpdateOutcome>> read_outcome(const fs::path& path) {
    std::error_code ec;
    // No file is a success with an empty value, so callers can tell "nothing recorded" from a file
    // that cannot be read or parsed.
    if (!fs::exists(path, ec)) return std::optional<UpdateOutcome>();
    auto text = LORV_TRY(lorv_core::platform::read_utf8_file(path));
    auto outcome = LORV_TRY(json::from_str<UpdateOutcome>(text));
    return std::optional<UpdateOutcome>(std::move(outcome));
}

}  // namespace lorv_app::launch
