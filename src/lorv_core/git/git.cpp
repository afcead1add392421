/*
 * Asks git read-only questions through a `Reader` and cuts the answers into a branch name, a
 * `RepoSnapshot` or a `GitStatus`. `probe` makes up to four runs for one directory: the paths,
 * then the branch, then the line counts against HEAD; it gives up when the paths or the branch
 * cannot be had. `from_snapshot` folds the result into the record held so far. The views
 * `split_lines` returns point into the caller's text, which must outlive them.
 */
#include "lorv_core/git/git.hpp"

#include <sys/stat.h>

#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "lorv_core/base/text.hpp"
#include "lorv_core/git/read.hpp"

namespace lorv_core::git {

namespace {

std::string_view strip_line_ends(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A '\r' goes only when a '\n' followed it, so "a\r\nb\r" gives "a" and "b\r".
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

std::optional<std::uint32_t> parse_u32(std::string_view s) {
    std::uint32_t v = 0;
    if (s.empty()) return std::nullopt;
    // The whole text must be digits that fit: "12x", "-" and "4294967296" all give nothing, which
    // is how `probe` skips the "-" counts of binary files.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

bool revision_ok(std::string_view rev) {
    if (rev.empty() || rev.front() == '-') return false;
    for (std::size_t i = 0; i < rev.size();) {
        std::size_t n = 0;
        // Characters are tested, not bytes, because bytes 0x80..0x9F also occur inside ordinary
        // letters: "À" is C3 80 and passes.
        char32_t c = base::text::decode_utf8(rev.substr(i), n);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
        i += n;
    }
    return true;
}

std::optional<std::string> git(const host::Host& host, const std::string& dir, const std::vector<std::string>& args) {
    return Reader(host, dir).text(args);
}

std::optional<std::string> branch_name(const host::Host& host, const std::string& dir) {
    return branch_name(Reader(host, dir));
}

std::optional<std::string> branch_name(const Reader& reader) {
    // This answers even on a branch with no commit yet, where the rev-parse below would fail. On a
    // detached HEAD it fails and the commit id is used.
    if (auto s = reader.text({"symbolic-ref", "--quiet", "--short", "HEAD"})) {
        auto t = base::text::trim(*s);
        if (!t.empty()) return std::string(t);
    }
    if (auto s = reader.text({"rev-parse", "--short", "HEAD"})) {
        auto t = base::text::trim(*s);
        if (!t.empty()) return std::string(t);
    }
    return std::nullopt;
}

std::string repo_home(const std::string& toplevel, const std::optional<std::string>& git_dir,
                      const std::optional<std::string>& common_dir) {
    // The two differ in a linked working tree: git dir /r/.git/worktrees/w with common dir /r/.git
    // gives /r. A common dir not named .git, such as /srv/r.git, is returned as it is.
    if (git_dir && common_dir && *git_dir != *common_dir) {
        std::string_view c = *common_dir;
        while (c.size() > 1 && c.back() == '/') c.remove_suffix(1);
        auto slash = c.rfind('/');
        std::string_view last = slash == std::string_view::npos ? c : c.substr(slash + 1);
        if (last == ".git") {
            if (slash == std::string_view::npos) return ".";
            return std::string(slash == 0 ? std::string_view("/") : c.substr(0, slash));
        }
        return *common_dir;
    }
    return toplevel;
}

std::optional<RepoSnapshot> probe(const host::Host& host, const std::string& dir) {
    const Reader reader(host, dir);
    // Git prints one line per flag in this order, and the indexes 0, 1 and 2 below rely on it.
    auto out = reader.text({"rev-parse", "--path-format=absolute", "--show-toplevel", "--git-dir", "--git-common-dir"});
    if (!out) return std::nullopt;
    auto lines = split_lines(*out);
    if (lines.empty()) return std::nullopt;
    RepoSnapshot snap;
    snap.toplevel = std::string(strip_line_ends(lines[0]));
    std::optional<std::string> git_dir, common;
    if (lines.size() > 1) git_dir = std::string(strip_line_ends(lines[1]));
    if (lines.size() > 2) common = std::string(strip_line_ends(lines[2]));
    snap.home = repo_home(snap.toplevel, git_dir, common);
    auto branch = branch_name(reader);
    if (!branch) return std::nullopt;
    snap.branch = std::move(*branch);
    // Fails while HEAD has no commit, which leaves `diffstat` unset rather than zero, so
    // `from_snapshot` can tell "unknown" from "no changes".
    if (auto numstat = reader.text({"diff", "--numstat", "HEAD"})) {
        std::uint32_t added = 0, deleted = 0;
        for (auto line : split_lines(*numstat)) {
            auto t1 = line.find('\t');
            std::string_view f1 = line.substr(0, t1);
            std::string_view rest = t1 == std::string_view::npos ? std::string_view{} : line.substr(t1 + 1);
            std::string_view f2 = rest.substr(0, rest.find('\t'));
            if (auto a = parse_u32(f1)) added += *a;
            if (t1 != std::string_view::npos)
                if (auto d = parse_u32(f2)) deleted += *d;
        }
        snap.diffstat = std::pair{added, deleted};
    }
    return snap;
}

GitStatus GitStatus::from_snapshot(const RepoSnapshot& snap, const GitStatus* previous) {
    GitStatus s;
    s.branch = snap.branch;
    if (snap.diffstat) {
        s.added = snap.diffstat->first;
        s.deleted = snap.diffstat->second;
    } else if (previous) {
        s.added = previous->added;
        s.deleted = previous->deleted;
    }
    return s;
}

}  // namespace lorv_core::git
