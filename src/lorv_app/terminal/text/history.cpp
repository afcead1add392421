/*
 * Gathers raw entries from shell history files and a scope's store, and folds them into distinct
 * commands. load_with_shell_files lets the parsers append to one shared vector, dates the undated
 * entries of each file it reads itself right after parsing it, and passes everything to normalize.
 * The order in which sources are read matters, because it decides between entries of equal time.
 * Appending to the store is a separate path that leaves a loaded History as it was.
 */
#include "lorv_app/terminal/text/history.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "lorv_core/base/hash.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_app::terminal::text {

namespace fs = std::filesystem;

namespace {

// Whole seconds of the file's modification time, the epoch when unknown.
std::uint64_t mtime_secs(const fs::path& p) {
    struct stat st;
    // A time before the epoch gives 0 too; cast to unsigned, -1 would become a huge value and make
    // the file the newest.
    if (::stat(p.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
    return std::uint64_t(st.st_mtim.tv_sec);
}

std::optional<std::string> read_lossy(const fs::path& p) {
    auto bytes = lorv_core::platform::read_regular_file(p.c_str());
    if (!bytes) return std::nullopt;
    return lorv_core::base::text::lossy(*bytes);
}

std::optional<fs::path> env_path(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return fs::path(v);
}

// The user's shell history files on this computer, oldest first.
std::vector<fs::path> local_shell_files() {
    std::vector<fs::path> candidates;
    if (auto h = env_path("HISTFILE")) candidates.push_back(*h);
    auto home = env_path("HOME");
    if (home) {
        candidates.push_back(*home / ".zsh_history");
        candidates.push_back(*home / ".bash_history");
    }
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg)
        candidates.push_back(fs::path(xdg) / "fish/fish_history");
    else if (home)
        candidates.push_back(*home / ".local/share/fish/fish_history");

    std::vector<std::pair<std::uint64_t, fs::path>> found;
    for (const auto& c : candidates) {
        std::error_code ec;
        if (!fs::is_regular_file(c, ec)) continue;
        // Paths are compared as written, so a HISTFILE that spells out ~/.bash_history is read
        // once. Read twice, its commands would count double.
        if (std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.second == c; })) continue;
        found.emplace_back(mtime_secs(c), c);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::path> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

// Entries without a time take the file's.
void date(std::vector<RawEntry>& raw, std::size_t from, std::uint64_t secs) {
    // Entries before `from` came from other files and must not take this file's time.
    for (std::size_t i = from; i < raw.size(); ++i)
        if (!raw[i].time) raw[i].time = secs;
}

}  // namespace

std::string store_file_name(std::string_view s) {
    std::string name;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t len = 1;
        const char32_t c = lorv_core::base::text::decode_utf8(s.substr(i), len);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.';
        name.push_back(keep ? char(c) : '_');
        i += len;
    }
    // Only ASCII is left by now, so the cut cannot split a character.
    if (name.size() > 48) name.resize(48);
    // The hash is taken over the unaltered name, which keeps "a/b" and "a_b" apart although both
    // read "a_b" here.
    return fmt::format("{}-{:x}", name, lorv_core::base::fnv1a64(s));
}

std::optional<fs::path> store_file(const Scope& scope) {
    auto dir = lorv_core::config::config_dir();
    if (!dir) return std::nullopt;
    // A named scope's file ends in a dash and a hash, so a scope named "global" does not share the
    // global file.
    return *dir / "history.d" / (scope.name ? store_file_name(*scope.name) : std::string("global"));
}

History normalize(std::vector<RawEntry> raw) {
    // Undated entries come before all dated ones. Equal times keep their order of arrival, so the
    // source read later counts as more recent.
    std::stable_sort(raw.begin(), raw.end(), [](const RawEntry& a, const RawEntry& b) {
        if (!a.time || !b.time) return !a.time && b.time;
        return *a.time < *b.time;
    });
    History h;
    // Walking from the newest back, the first sight of a command fixes its place, and older uses
    // only add counts, directories or missing meta. The uses a, b, a yield a, b here and b, a
    // after the reversal, with a counted twice.
    for (auto it = raw.rbegin(); it != raw.rend(); ++it) {
        std::string cmd = std::move(it->command);
        while (!cmd.empty() && cmd.back() == '\r') cmd.pop_back();
        if (cmd.empty()) continue;
        auto [count, first] = h.counts.try_emplace(cmd, 0);
        ++count->second;
        if (it->dir) h.dirs[cmd].insert(*it->dir);
        // A use with neither value leaves the slot open for an older one. Once set, the pair stays
        // whole and is not mixed from two uses.
        if ((it->time || it->exit) && !h.meta.contains(cmd)) h.meta[cmd] = EntryMeta{it->time, it->exit};
        // This empties cmd, so it has to follow the map updates that use it as a key.
        if (first) h.entries.push_back(std::move(cmd));
    }
    std::reverse(h.entries.begin(), h.entries.end());
    // The oldest commands go, and the maps lose the same keys so that they never name a command
    // absent from entries. With 5003 commands the first 3 are dropped.
    if (h.entries.size() > kMaxHistoryEntries) {
        const std::size_t drop = h.entries.size() - kMaxHistoryEntries;
        for (std::size_t i = 0; i < drop; ++i) {
            h.counts.erase(h.entries[i]);
            h.dirs.erase(h.entries[i]);
            h.meta.erase(h.entries[i]);
        }
        h.entries.erase(h.entries.begin(), h.entries.begin() + std::ptrdiff_t(drop));
    }
    return h;
}

History load_with_shell_files(const Scope& scope, const std::vector<ShellFile>& files) {
    std::vector<RawEntry> raw;
    if (!scope.name) {
        for (const auto& path : local_shell_files()) {
            auto text = read_lossy(path);
            if (!text) continue;
            const std::size_t from = raw.size();
            parse_history_file(path.filename().string(), *text, raw);
            date(raw, from, mtime_secs(path));
        }
    } else {
        // These entries may stay undated, as there is no file here to take a time from.
        for (const auto& [name, bytes] : files) parse_history_file(name, lorv_core::base::text::lossy(bytes), raw);
    }
    // The store is parsed last, so at equal times its entries win as the more recent.
    if (auto store = store_file(scope)) {
        if (auto text = read_lossy(*store)) {
            const std::size_t from = raw.size();
            parse_store(*text, raw);
            date(raw, from, mtime_secs(*store));
        }
    }
    return normalize(std::move(raw));
}

bool append_store_line(const fs::path& file, std::string_view line) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return false;
    ::chmod(file.parent_path().c_str(), 0700);
    // O_APPEND puts each write at the current end of the file, even if another process has added
    // lines since the open. The line is written as given and must bring its own line feed.
    lorv_core::platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return false;
    return lorv_core::platform::write_all(fd.get(), line).has_value();
}

}  // namespace lorv_app::terminal::text
