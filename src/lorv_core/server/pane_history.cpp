/*
 * Chooses a private history path for a pane's shell and later settles the files found there. Paths
 * derive from the pane id alone, so one id reaches the history and its two companions: ".seed", a
 * byte offset, and ".origin", the path of the history to merge into. The companions are only read,
 * moved or deleted here, not written. A pane's new commands survive its end only through `retire`;
 * `sweep` deletes without merging, so its set must hold each id whose files are still wanted.
 */
#include "lorv_core/server/pane_history.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/server/scrollback.hpp"

namespace lorv_core::server::history {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "lorv_core::server";

std::optional<std::string> slurp(const fs::path& p) {
    auto s = platform::read_regular_file(p.c_str());
    if (!s) return std::nullopt;
    return std::move(*s);
}

// The file stem, lower-cased: "/usr/local/bin/ZSH" → "zsh", "bash.exe" → "bash".
std::string shell_stem(std::string_view program) {
    fs::path p{std::string(program)};
    fs::path name = p.filename();
    if (name.empty() || name == "." || name == "..") return {};
    return base::text::ascii_lower(base::text::lossy(name.stem().native()));
}

}  // namespace

std::optional<fs::path> path_for(std::uint64_t pane_id) {
    auto dir = config::config_dir();
    if (!dir) return std::nullopt;
    return *dir / "history" / ("pane-" + std::to_string(pane_id));
}

// Appends to the whole path instead of replacing an extension; an empty suffix yields the history
// file itself, which lets the loops below treat all three files alike.
fs::path with_suffix(const fs::path& path, std::string_view suffix) {
    return fs::path(path.native() + std::string(suffix));
}

// An empty result means the pane gets no history variable. The configuration is loaded on each
// call, after the cheap shell check.
std::optional<std::pair<std::string, std::string>> env_for(std::uint64_t pane_id, std::string_view shell_program) {
    std::string stem = shell_stem(shell_program);
    if (stem != "zsh" && stem != "bash") return std::nullopt;
    if (!config::Config::load_with_outcome().first.per_pane_history) return std::nullopt;
    auto path = path_for(pane_id);
    if (!path) return std::nullopt;
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) {
        base::log::debug(kTarget, "no history directory ({}); pane {} shares the usual one", ec.message(), pane_id);
        return std::nullopt;
    }
    ::chmod(path->parent_path().c_str(), 0700);
    return std::pair<std::string, std::string>{"LORV_HISTFILE", base::text::lossy(path->native())};
}

void carry(std::uint64_t from, std::uint64_t to) {
    auto old_path = path_for(from);
    auto new_path = path_for(to);
    if (!old_path || !new_path) return;
    std::error_code ec;
    // Without a history file nothing moves, companions included.
    if (!fs::exists(*old_path, ec)) return;
    for (std::string_view suffix : {"", ".seed", ".origin"}) {
        // A companion may be missing, so each rename has its own ignored error and cannot stop the
        // next.
        std::error_code mv;
        fs::rename(with_suffix(*old_path, suffix), with_suffix(*new_path, suffix), mv);
    }
}

void retire(std::uint64_t pane_id) {
    auto path = path_for(pane_id);
    std::error_code ec;
    if (!path || !fs::exists(*path, ec)) return;
    std::string origin(base::text::trim(slurp(with_suffix(*path, ".origin")).value_or("")));
    // Merging needs an absolute path that is not a directory, with an existing parent or file. A
    // missing ".origin" reads as empty, and the pane's files are then just deleted.
    bool mergeable = !origin.empty() && origin.front() == '/' && !fs::is_directory(origin, ec) &&
                     (fs::is_directory(fs::path(origin).parent_path(), ec) || fs::is_regular_file(origin, ec));
    if (mergeable) {
        std::uint64_t seed = 0;
        if (auto text = slurp(with_suffix(*path, ".seed")))
            seed = scrollback::parse_id(base::text::trim(*text)).value_or(0);
        // The first `seed` bytes are skipped: with a seed of 120 and a file of 150 bytes, the last
        // 30 are appended. A missing or unparsable seed counts as 0, so everything is.
        if (auto content = slurp(*path); content && content->size() > seed) {
            std::string_view added = std::string_view(*content).substr(seed);
            // A history file holds what the user typed: a new one is private,
            // as the shells make theirs.
            platform::UniqueFd fd(::open(origin.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
            base::Result<void> wrote =
                fd ? platform::write_all(fd.get(), added) : std::unexpected(base::Error::last_os());
            if (!wrote)
                base::log::debug(kTarget, "pane history could not be merged into {}: {}", origin,
                                 wrote.error().to_string());
        }
    }
    for (std::string_view suffix : {"", ".seed", ".origin"}) {
        std::error_code rm;
        fs::remove(with_suffix(*path, suffix), rm);
    }
}

void sweep(const std::set<std::uint64_t>& keep) {
    auto config = config::config_dir();
    if (!config) return;
    std::error_code ec;
    fs::directory_iterator it(*config / "history", ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = base::text::lossy(it->path().filename().native());
        // Cutting at the first dot maps "pane-7", "pane-7.seed" and "pane-7.origin" all to id 7,
        // so companions are kept or removed with their history.
        std::string_view head = std::string_view(name).substr(0, name.find('.'));
        if (!head.starts_with("pane-")) continue;
        auto id = scrollback::parse_id(head.substr(5));
        // Names without a parsable id are left alone.
        if (!id || keep.contains(*id)) continue;
        std::error_code rm;
        fs::remove(it->path(), rm);
    }
}

}  // namespace lorv_core::server::history
