/*
 * Reads the MIME database files of a list of data folders into flat vectors once, in the Database
 * constructor, and answers each query by scanning those vectors. each_line trims and filters the
 * text, the constructor's callbacks split it, and entries are appended in folder order. That order
 * is the precedence: for aliases and icons the first match wins, so an earlier folder hides a
 * later one, while globs and parents of all folders add up. Lineage and icon queries resolve an
 * alias through canonical before they look anything up.
 */
#include "lorv_core/platform/mime_types.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/text_file.hpp"

namespace lorv_core::platform::mime {

namespace {

namespace fs = std::filesystem;

// A variable set to the empty string counts as unset, so the caller's default applies in both
// cases.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// Calls `line` with each line of the file that is neither empty nor a comment.
template <class F>
bool each_line(const fs::path& file, F&& line) {
    // False means the file could not be read. A readable file without a single entry still gives
    // true, and for globs2 that is enough to make the database count as found.
    auto text = read_text_file(file);
    if (!text) return false;
    std::string_view rest = *text;
    while (!rest.empty()) {
        // A last line without a newline leaves `end` at npos: substr then takes all that is left,
        // and `rest` becomes empty, which ends the loop.
        const std::size_t end = rest.find('\n');
        std::string_view one = base::text::trim_ascii(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!one.empty() && one.front() != '#') line(one);
    }
    return true;
}

// "a b" (aliases, subclasses) or "a:b" (generic icons) into its two halves.
std::optional<std::pair<std::string, std::string>> pair_of(std::string_view line, char sep) {
    const std::size_t at = line.find(sep);
    // Both halves must be non-empty, so a line that starts or ends with the separator is dropped.
    if (at == std::string_view::npos || at == 0 || at + 1 >= line.size()) return std::nullopt;
    return std::pair{std::string(line.substr(0, at)), std::string(base::text::trim_ascii(line.substr(at + 1)))};
}

std::string find_second(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view first) {
    for (const auto& [a, b] : pairs)
        if (a == first) return b;
    return {};
}

}  // namespace

std::vector<fs::path> data_dirs() {
    std::vector<fs::path> dirs;
    auto add = [&](const fs::path& d) {
        // A repeated folder keeps its first, stronger place; adding it again would only read the
        // same files twice.
        if (d.is_absolute() && std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
    };
    // HOME counts only when XDG_DATA_HOME is unset or empty. A relative XDG_DATA_HOME is dropped
    // by `add` without falling back to HOME.
    if (auto home = env("XDG_DATA_HOME"))
        add(*home);
    else if (auto h = env("HOME"))
        add(fs::path(*h) / ".local/share");
    const std::string system = env("XDG_DATA_DIRS").value_or("/usr/local/share:/usr/share");
    std::string_view rest = system;
    while (!rest.empty()) {
        const std::size_t end = rest.find(':');
        if (auto one = rest.substr(0, end); !one.empty()) add(fs::path(one));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return dirs;
}

Database::Database(const std::vector<fs::path>& dirs) {
    for (const auto& dir : dirs) {
        const fs::path db = dir / "mime";
        // globs2: "weight:type:pattern[:flags]"; the weight is not needed.
        found_ |= each_line(db / "globs2", [&](std::string_view line) {
            // "50:text/plain:*.txt:cs" has a = 2 and b = 13: the type is "text/plain", the
            // remainder "*.txt:cs" is cut at its own colon, and the glob is case sensitive.
            const std::size_t a = line.find(':');
            const std::size_t b = a == std::string_view::npos ? a : line.find(':', a + 1);
            if (b == std::string_view::npos) return;
            std::string_view pattern = line.substr(b + 1);
            bool cs = false;
            if (const std::size_t c = pattern.find(':'); c != std::string_view::npos) {
                cs = pattern.substr(c + 1).find("cs") != std::string_view::npos;
                pattern = pattern.substr(0, c);
            }
            if (pattern.empty()) return;
            // A pattern without the flag is stored in lower case because types_of_name matches it
            // against the lowered name.
            globs_.push_back({std::string(line.substr(a + 1, b - a - 1)),
                              cs ? std::string(pattern) : base::text::ascii_lower(pattern), cs});
        });
        each_line(db / "aliases", [&](std::string_view line) {
            if (auto p = pair_of(line, ' ')) aliases_.push_back(std::move(*p));
        });
        each_line(db / "subclasses", [&](std::string_view line) {
            if (auto p = pair_of(line, ' ')) parents_.push_back(std::move(*p));
        });
        each_line(db / "generic-icons", [&](std::string_view line) {
            if (auto p = pair_of(line, ':')) icons_.push_back(std::move(*p));
        });
    }
}

std::vector<std::string> Database::types_of_name(std::string_view name) const {
    const std::string leaf = fs::path(name).filename().string();
    const std::string lower = base::text::ascii_lower(leaf);
    std::vector<std::string> out;
    for (const auto& g : globs_) {
        const std::string& subject = g.case_sensitive ? leaf : lower;
        // Without flags, `*` also matches a leading dot, so "*.txt" matches ".txt".
        if (::fnmatch(g.pattern.c_str(), subject.c_str(), 0) != 0) continue;
        if (std::find(out.begin(), out.end(), g.type) == out.end()) out.push_back(g.type);
    }
    return out;
}

std::string Database::canonical(std::string_view type) const {
    // One step only: the name an alias leads to is not looked up again. A type that is no alias
    // comes back unchanged, known or not.
    std::string to = find_second(aliases_, type);
    return to.empty() ? std::string(type) : to;
}

std::vector<std::string> Database::lineage(std::string_view type) const {
    std::vector<std::string> out{canonical(type)};
    // Breadth first; each type once, so a loop in a broken database ends.
    for (std::size_t i = 0; i < out.size(); ++i) {
        // `out` grows during the outer loop, which is why it is walked by index: push_back may
        // move the elements and would invalidate an iterator.
        for (const auto& [child, parent] : parents_) {
            if (child != out[i]) continue;
            std::string p = canonical(parent);
            if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
        }
    }
    return out;
}

std::string Database::generic_icon(std::string_view type) const { return find_second(icons_, canonical(type)); }

}  // namespace lorv_core::platform::mime
