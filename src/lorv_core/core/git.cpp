#include "lorv_core/core/git.hpp"

#include <sys/stat.h>

#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "lorv_core/core/process.hpp"

namespace lorv_core::core::git {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid; on
// an invalid one `bad` receives the length of its maximal valid prefix
// (at least 1), which is replaced by one U+FFFD.
std::size_t utf8_seq(std::string_view s, std::size_t i, std::size_t& bad) {
    auto b = static_cast<unsigned char>(s[i]);
    bad = 1;
    if (b < 0x80) return 1;
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) need = 1;
    else if (b == 0xE0) { need = 2; lo = 0xA0; }
    else if (b >= 0xE1 && b <= 0xEC) need = 2;
    else if (b == 0xED) { need = 2; hi = 0x9F; }
    else if (b >= 0xEE && b <= 0xEF) need = 2;
    else if (b == 0xF0) { need = 3; lo = 0x90; }
    else if (b >= 0xF1 && b <= 0xF3) need = 3;
    else if (b == 0xF4) { need = 3; hi = 0x8F; }
    else return 0;
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        auto c = static_cast<unsigned char>(s[i + k]);
        if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return 0;
        bad = k + 1;
    }
    return need + 1;
}

// Decodes one code point from valid UTF-8 at s[i].
char32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
    auto b = static_cast<unsigned char>(s[i]);
    if (len == 1) return b;
    char32_t cp = b & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view strip_line_ends(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t bad;
        std::size_t n = utf8_seq(bytes, i, bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t bad;
        std::size_t n = utf8_seq(bytes, i, bad);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string_view trim_ascii(std::string_view s) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trim_unicode(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t bad;
        std::size_t n = utf8_seq(s, start, bad);
        if (n == 0 || !is_white_space(decode_at(s, start, n))) break;
        start += n;
    }
    std::size_t end = s.size();
    while (end > start) {
        std::size_t b = end - 1;
        while (b > start && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
        std::size_t bad;
        std::size_t n = utf8_seq(s, b, bad);
        if (n != end - b || !is_white_space(decode_at(s, b, n))) break;
        end = b;
    }
    return s.substr(start, end - start);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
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
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

bool revision_ok(std::string_view rev) {
    if (rev.empty() || rev.front() == '-') return false;
    for (std::size_t i = 0; i < rev.size();) {
        std::size_t bad;
        std::size_t n = utf8_seq(rev, i, bad);
        if (n == 0) {
            i += bad;
            continue;
        }
        char32_t c = decode_at(rev, i, n);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
        i += n;
    }
    return true;
}

std::string_view cut_utf8(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s;
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

Result<host::Output> git_output_with_env(const std::string& dir, const std::vector<std::string>& args,
                                         const EnvList& env) {
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) return fail(ErrorKind::NotFound, fmt::format("git cwd does not exist: {}", dir));
    process::Command cmd;
    cmd.program = "git";
    cmd.args.reserve(args.size() + 2);
    cmd.args.push_back("-C");
    cmd.args.push_back(dir);
    cmd.args.insert(cmd.args.end(), args.begin(), args.end());
    cmd.env = {{"GIT_OPTIONAL_LOCKS", "0"}, {"GIT_DIR", std::nullopt}, {"GIT_WORK_TREE", std::nullopt}};
    cmd.env.insert(cmd.env.end(), env.begin(), env.end());
    cmd.max_output = std::numeric_limits<std::size_t>::max();
    auto out = LORV_TRY(process::run(cmd));
    host::Output result;
    if (out.code) result.status = *out.code;
    result.stdout_bytes = std::move(out.out);
    result.stderr_bytes = std::move(out.err);
    return result;
}

void emit(std::string_view pending, std::uint64_t dropped, const host::LineCallback& on_line) {
    if (dropped == 0) {
        if (!pending.empty() && pending.back() == '\r') pending.remove_suffix(1);
        on_line(utf8_lossy(pending));
        return;
    }
    on_line(utf8_lossy(pending) +
            fmt::format(" \u2026[{} more bytes on this line dropped: past lorv's {}-byte line cap]", dropped, kLineCap));
}

void LineSplitter::push(std::string_view chunk, const host::LineCallback& on_line) {
    for (;;) {
        auto nl = chunk.find('\n');
        if (nl == std::string_view::npos) break;
        std::string_view seg = chunk.substr(0, nl);
        if (seg.size() <= kLineCap && pending_.empty() && dropped_ == 0) {
            if (!seg.empty() && seg.back() == '\r') seg.remove_suffix(1);
            on_line(utf8_lossy(seg));
        } else {
            std::size_t room = kLineCap - pending_.size();
            std::size_t take = std::min(seg.size(), room);
            pending_.append(seg.substr(0, take));
            dropped_ += seg.size() - take;
            std::string p = std::move(pending_);
            std::uint64_t d = dropped_;
            pending_.clear();
            dropped_ = 0;
            emit(p, d, on_line);
        }
        chunk.remove_prefix(nl + 1);
    }
    std::size_t take = std::min(chunk.size(), kLineCap - pending_.size());
    pending_.append(chunk.substr(0, take));
    dropped_ += chunk.size() - take;
}

void LineSplitter::finish(const host::LineCallback& on_line) {
    if (pending_.empty() && dropped_ == 0) return;
    emit(pending_, dropped_, on_line);
    pending_.clear();
    dropped_ = 0;
}

std::optional<std::string> git(const host::Host& host, const std::string& dir, const std::vector<std::string>& args) {
    auto out = host.git(dir, args);
    if (!out || out->status != 0 || !is_utf8(out->stdout_bytes)) return std::nullopt;
    return std::move(out->stdout_bytes);
}

std::optional<std::string> branch_name(const host::Host& host, const std::string& dir) {
    if (auto s = git(host, dir, {"symbolic-ref", "--quiet", "--short", "HEAD"})) {
        auto t = trim_unicode(*s);
        if (!t.empty()) return std::string(t);
    }
    if (auto s = git(host, dir, {"rev-parse", "--short", "HEAD"})) {
        auto t = trim_unicode(*s);
        if (!t.empty()) return std::string(t);
    }
    return std::nullopt;
}

std::string repo_home(const std::string& toplevel, const std::optional<std::string>& git_dir,
                      const std::optional<std::string>& common_dir) {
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
    auto out = git(host, dir, {"rev-parse", "--path-format=absolute", "--show-toplevel", "--git-dir", "--git-common-dir"});
    if (!out) return std::nullopt;
    auto lines = split_lines(*out);
    if (lines.empty()) return std::nullopt;
    RepoSnapshot snap;
    snap.toplevel = std::string(strip_line_ends(lines[0]));
    std::optional<std::string> git_dir, common;
    if (lines.size() > 1) git_dir = std::string(strip_line_ends(lines[1]));
    if (lines.size() > 2) common = std::string(strip_line_ends(lines[2]));
    snap.home = repo_home(snap.toplevel, git_dir, common);
    auto branch = branch_name(host, dir);
    if (!branch) return std::nullopt;
    snap.branch = std::move(*branch);
    if (auto numstat = git(host, dir, {"diff", "--numstat", "HEAD"})) {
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

}  // namespace lorv_core::core::git
