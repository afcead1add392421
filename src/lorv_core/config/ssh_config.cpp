// Reading ssh_config files into host blocks.

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

#include "lorv_core/config/ssh_config.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/text_file.hpp"

namespace lorv_core::config::ssh_config {

namespace fs = std::filesystem;
namespace base_text = base::text;

namespace {

constexpr int kMaxDepth = 8;
constexpr std::size_t kMaxFiles = 256;

struct Reader {
    const std::string& home;
    std::vector<HostBlock>& blocks;
    std::vector<fs::path>& files;
    std::set<std::string> visited;

    bool read(const fs::path& given, int depth);
};

// Index of the first white space character at or after `from`, or npos.
std::size_t find_space(std::string_view s, std::size_t from = 0) {
    for (std::size_t i = from; i < s.size(); ++i)
        if (base_text::space_at(s, i) > 0) return i;
    return std::string_view::npos;
}

// A line's keyword and value. ssh_config(5) separates them by white space
// or by one "=" with optional white space around it; a keyword alone is no
// option.
std::optional<std::pair<std::string_view, std::string_view>> split_keyword(std::string_view line) {
    std::size_t space = find_space(line);
    std::size_t equals = line.find('=');
    std::size_t end = std::min(space, equals);
    if (end == std::string_view::npos || end == 0) return std::nullopt;
    std::string_view rest = base_text::trim_start(line.substr(end));
    if (!rest.empty() && rest.front() == '=') rest = base_text::trim_start(rest.substr(1));
    return std::pair{line.substr(0, end), rest};
}

bool Reader::read(const fs::path& given, int depth) {
    if (depth > kMaxDepth || visited.size() >= kMaxFiles) return false;
    fs::path path = expand_path(given.string(), home);
    if (!visited.insert(path.string()).second) return false;
    auto contents = lorv_core::platform::read_text_file(path);
    if (!contents) return false;
    files.push_back(path);
    fs::path base = path.has_parent_path() ? path.parent_path() : fs::path(home);

    std::optional<HostBlock> current;
    std::optional<HostBlock> catch_all;
    bool skipping = false;
    auto close_current = [&] {
        if (current) blocks.push_back(std::move(*current));
        current.reset();
    };
    std::string_view all = *contents;
    while (!all.empty()) {
        std::size_t nl = all.find('\n');
        std::string_view line = all.substr(0, nl);
        all = nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = base_text::trim_start(line);
        if (line.starts_with('#')) continue;
        line = base_text::trim(line);
        if (line.empty()) continue;
        auto parts = split_keyword(line);
        if (!parts) continue;
        auto [keyword, value] = *parts;
        std::string lower = base_text::ascii_lower(keyword);
        if (lower == "host") {
            close_current();
            current = HostBlock{split_words(value), {}};
            skipping = false;
        } else if (lower == "match") {
            close_current();
            skipping = true;
        } else if (lower == "include") {
            if (skipping) continue;
            close_current();
            if (catch_all) blocks.push_back(std::move(*catch_all));
            catch_all.reset();
            for (const auto& word : split_words(value))
                for (const auto& included : expand_include(word, base, home)) read(included, depth + 1);
            skipping = false;
        } else {
            if (skipping) continue;
            HostOption option{lower, std::string(keyword), std::string(value)};
            if (current) {
                current->options.push_back(std::move(option));
            } else {
                if (!catch_all) catch_all = HostBlock{{"*"}, {}};
                catch_all->options.push_back(std::move(option));
            }
        }
    }
    close_current();
    if (catch_all) blocks.push_back(std::move(*catch_all));
    return true;
}

}  // namespace

ParsedConfig parse_config(const fs::path& top, const std::string& home) {
    ParsedConfig parsed;
    Reader reader{home, parsed.blocks, parsed.files, {}};
    parsed.read_ok = reader.read(top, 0);
    return parsed;
}

std::vector<std::string> split_words(std::string_view value) {
    std::vector<std::string> words;
    std::string word;
    char quote = 0;
    for (std::size_t i = 0; i < value.size();) {
        char c = value[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\') {
                if (i + 1 < value.size()) {
                    std::size_t len = 1;
                    base_text::decode_utf8(value.substr(i + 1), len);
                    word += value.substr(i + 1, len);
                    i += 1 + len;
                    continue;
                }
            } else {
                word.push_back(c);
            }
            ++i;
            continue;
        }
        if (std::size_t len = base_text::space_at(value, i); len > 0) {
            if (!word.empty()) words.push_back(std::exchange(word, {}));
            i += len;
            continue;
        }
        if (c == '"' || c == '\'')
            quote = c;
        else
            word.push_back(c);
        ++i;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string expand_path(std::string_view path, const std::string& home) {
    if (path == "~") return home;
    if (path.starts_with("~/")) return (fs::path(home) / path.substr(2)).string();
    return std::string(path);
}

std::vector<fs::path> expand_include(std::string_view word, const fs::path& base_dir, const std::string& home) {
    fs::path path = expand_path(word, home);
    if (!path.string().starts_with('/')) path = base_dir / path;
    const std::string& whole = path.native();
    if (whole.find_first_of("*?") == std::string::npos) return {path};
    std::string pattern = path.filename().string();
    if (pattern.empty() || pattern == "." || pattern == ".." || !base_text::is_valid_utf8(pattern)) return {};
    std::vector<fs::path> found;
    std::error_code ec;
    fs::directory_iterator it(path.parent_path(), ec);
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (base_text::is_valid_utf8(name) && glob_match(pattern, name)) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool glob_match(std::string_view pattern, std::string_view text_in) {
    // Iterative matcher with one back-track point for the last "*".
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text_in.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text_in[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool block_matches(const HostBlock& block, std::string_view alias) {
    bool matched = false;
    for (const auto& pattern : block.patterns) {
        if (pattern.starts_with('!')) {
            if (glob_match(std::string_view(pattern).substr(1), alias)) return false;
        } else if (glob_match(pattern, alias)) {
            matched = true;
        }
    }
    return matched;
}

bool alias_resolves_in(const std::vector<HostBlock>& blocks, std::string_view alias) {
    return std::ranges::any_of(blocks, [&](const HostBlock& b) { return block_matches(b, alias); });
}

bool concrete(std::string_view pattern, std::string_view wildcards) {
    return !pattern.empty() && !pattern.starts_with('!') && pattern.find_first_of(wildcards) == std::string_view::npos;
}

std::vector<std::string> concrete_aliases(const std::vector<HostBlock>& blocks) {
    std::set<std::string> names;
    for (const auto& block : blocks)
        for (const auto& pattern : block.patterns)
            if (concrete(pattern)) names.insert(pattern);
    return {names.begin(), names.end()};
}

std::optional<std::string> home_dir() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::nullopt;
    return std::string(home);
}

fs::path top_file(const std::string& home) { return fs::path(home) / ".ssh" / "config"; }

std::vector<std::string> user_aliases() {
    auto home = home_dir();
    if (!home) return {};
    return concrete_aliases(parse_config(top_file(*home), *home).blocks);
}

}  // namespace lorv_core::config::ssh_config
