/*
 * Decides whether a path is ignored by the .gitignore files between a root folder and the path's
 * parent. Matcher::compile turns one file's text into an ordered pattern list, and match tests a
 * path against it through the wildcard matcher wm. GitignoreChain caches one matcher per folder,
 * collects those that apply to a folder with rules_for, and lets is_ignored combine their verdicts
 * from the root downwards. Order carries meaning at both levels: a later pattern beats an earlier
 * one, and a deeper folder beats a higher one.
 */
#include "lorv_core/base/text.hpp"
#include "lorv_core/host/gitignore.hpp"

#include <cctype>
#include <fstream>
#include <sstream>


namespace lorv_core::host::gitignore {

namespace {

// The character is unsigned because the <cctype> functions are undefined for negative values other
// than EOF. An unknown class name matches nothing.
bool class_named(std::string_view name, unsigned char c) {
    if (name == "alnum") return std::isalnum(c);
    if (name == "alpha") return std::isalpha(c);
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return std::iscntrl(c);
    if (name == "digit") return std::isdigit(c);
    if (name == "graph") return std::isgraph(c);
    if (name == "lower") return std::islower(c);
    if (name == "print") return std::isprint(c);
    if (name == "punct") return std::ispunct(c);
    if (name == "space") return std::isspace(c);
    if (name == "upper") return std::isupper(c);
    if (name == "xdigit") return std::isxdigit(c);
    return false;
}

// Matches a bracket expression starting at p[i] == '['. Returns the index
// after the closing ']' with `hit` set, or npos when the bracket is not closed.
std::size_t bracket(std::string_view p, std::size_t i, unsigned char c, bool& hit) {
    ++i;
    bool negate = false;
    if (i < p.size() && (p[i] == '!' || p[i] == '^')) {
        negate = true;
        ++i;
    }
    bool matched = false;
    bool first = true;
    unsigned char prev = 0;
    bool have_prev = false;
    while (i < p.size()) {
        char ch = p[i];
        // A ']' in first place, also after '!' or '^', is an ordinary member: "[]a]" matches ']'
        // or 'a'. Scanning goes on after a hit because the caller needs the index past the closing
        // bracket.
        if (ch == ']' && !first) {
            hit = matched != negate;
            return i + 1;
        }
        first = false;
        if (ch == '[' && i + 1 < p.size() && p[i + 1] == ':') {
            auto end = p.find(":]", i + 2);
            if (end == std::string_view::npos) return std::string_view::npos;
            if (class_named(p.substr(i + 2, end - i - 2), c)) matched = true;
            i = end + 2;
            have_prev = false;
            continue;
        }
        // A '-' forms a range only between two members. It is literal at the start, before the
        // closing ']', and right after a range or class, so "[a-c-e]" accepts a to c, '-' and 'e'.
        if (ch == '-' && have_prev && i + 1 < p.size() && p[i + 1] != ']') {
            unsigned char hi = static_cast<unsigned char>(p[i + 1]);
            std::size_t adv = 2;
            if (p[i + 1] == '\\' && i + 2 < p.size()) {
                hi = static_cast<unsigned char>(p[i + 2]);
                adv = 3;
            }
            if (c >= prev && c <= hi) matched = true;
            i += adv;
            have_prev = false;
            continue;
        }
        unsigned char lit = static_cast<unsigned char>(ch);
        if (ch == '\\') {
            if (i + 1 >= p.size()) return std::string_view::npos;
            lit = static_cast<unsigned char>(p[++i]);
        }
        if (c == lit) matched = true;
        prev = lit;
        have_prev = true;
        ++i;
    }
    return std::string_view::npos;
}

// Outcomes of one match attempt. Besides "no match" two results cut the
// search short, so that patterns with many stars stay polynomial: the text
// ran out before the pattern (no later start can do better), or a '*' met
// a '/' (only an enclosing "**" may try further).
enum Wm { kNoMatch = 0,
          kMatch = 1,
          kAbortAll = -1,
          kAbortToStarStar = -2 };

int wm(std::string_view p, std::size_t pi, std::string_view t, std::size_t ti) {
    while (pi < p.size()) {
        char c = p[pi];
        if (c == '*') {
            std::size_t q = pi;
            while (q < p.size() && p[q] == '*') ++q;
            bool double_star = q - pi >= 2;
            // Two stars cross folders only when they fill a whole path component; in "a**b" the
            // run acts as a single '*'.
            bool at_left = pi == 0 || p[pi - 1] == '/';
            if (double_star && at_left && (q == p.size() || p[q] == '/')) {
                if (q == p.size()) return kMatch;
                // "**/": zero or more leading directories.
                std::size_t rest = q + 1;
                int r = wm(p, rest, t, ti);
                if (r == kMatch || r == kAbortAll) return r;
                for (std::size_t k = ti; k < t.size(); ++k) {
                    if (t[k] != '/') continue;
                    r = wm(p, rest, t, k + 1);
                    if (r == kMatch || r == kAbortAll) return r;
                }
                return kNoMatch;
            }
            pi = q;
            if (pi == p.size()) return t.find('/', ti) == std::string_view::npos ? kMatch : kAbortToStarStar;
            // Lets the star take zero characters, then one more each round, but never a '/'. "*.o"
            // on "a/b.o" fails at 'a' and at '/', then gives up with kAbortToStarStar. Only a
            // plain mismatch is worth another round; every other result is passed up.
            for (std::size_t k = ti;; ++k) {
                int r = wm(p, pi, t, k);
                if (r != kNoMatch) return r;
                if (k >= t.size()) return kAbortAll;
                if (t[k] == '/') return kAbortToStarStar;
            }
        }
        if (ti >= t.size()) return kAbortAll;
        unsigned char tc = static_cast<unsigned char>(t[ti]);
        if (c == '?') {
            if (tc == '/') return kNoMatch;
            ++pi;
        } else if (c == '[') {
            if (tc == '/') return kNoMatch;
            bool hit = false;
            std::size_t next = bracket(p, pi, tc, hit);
            if (next == std::string_view::npos) return kAbortAll;
            if (!hit) return kNoMatch;
            pi = next;
        } else {
            if (c == '\\') {
                if (++pi >= p.size()) return kAbortAll;
                c = p[pi];
            }
            if (static_cast<unsigned char>(c) != tc) return kNoMatch;
            ++pi;
        }
        ++ti;
    }
    // Leftover text is a plain mismatch, so an enclosing star may still try further on: "*.c" on
    // "a.c.c" fails at the first ".c" and matches at the second.
    return ti == t.size() ? kMatch : kNoMatch;
}

// A pattern git could never match: an unclosed bracket or a trailing lone backslash.
bool well_formed(std::string_view p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '\\') {
            if (i + 1 >= p.size()) return false;
            ++i;
        } else if (p[i] == '[') {
            bool hit;
            // Where a bracket ends does not depend on the tested character, so 0 serves and the
            // hit is ignored.
            std::size_t next = bracket(p, i, 0, hit);
            if (next == std::string_view::npos) return false;
            i = next - 1;
        }
    }
    return true;
}

}  // namespace

bool wildmatch(std::string_view pattern, std::string_view text) { return wm(pattern, 0, text, 0) == kMatch; }

Matcher Matcher::compile(std::string_view text) {
    Matcher m;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Reading stops at the first line that is not UTF-8; patterns before it stay in force.
        if (!base::text::is_valid_utf8(line)) break;
        if (line.empty() || line.front() == '#') continue;
        // Trailing spaces go unless escaped with a backslash.
        std::size_t end = line.size();
        while (end > 0 && line[end - 1] == ' ') {
            std::size_t bs = 0;
            // An odd number of backslashes means the space itself is escaped and stays. With an
            // even number they escape each other, and the space goes.
            for (std::size_t k = end - 1; k > 0 && line[k - 1] == '\\'; --k) ++bs;
            if (bs % 2 == 1) break;
            --end;
        }
        line = line.substr(0, end);
        Pattern pat;
        if (!line.empty() && line.front() == '!') {
            pat.negated = true;
            line.remove_prefix(1);
        }
        if (!line.empty() && line.back() == '/') {
            pat.dir_only = true;
            line.remove_suffix(1);
        }
        pat.anchored = line.find('/') != std::string_view::npos;
        if (!line.empty() && line.front() == '/') line.remove_prefix(1);
        if (line.empty() || !well_formed(line)) continue;
        pat.glob = std::string(line);
        m.patterns_.push_back(std::move(pat));
    }
    return m;
}

Matcher::Verdict Matcher::match(std::string_view rel, bool is_dir) const {
    auto slash = rel.rfind('/');
    std::string_view base = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
    // Walks backwards so that the last matching line wins: after "*.log" and "!keep.log", keep.log
    // gets Include. None differs from Include in that it leaves an outer folder's verdict
    // standing.
    for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
        if (it->dir_only && !is_dir) continue;
        if (wildmatch(it->glob, it->anchored ? rel : base)) return it->negated ? Verdict::Include : Verdict::Ignore;
    }
    return Verdict::None;
}

// Folders without a .gitignore are cached too, as null, so the disk is asked once per folder. A
// cached entry is returned without looking at the file again. The pointer belongs to the cache
// entry and is valid only as long as that entry.
const Matcher* GitignoreChain::matcher_for(const std::filesystem::path& dir) {
    auto it = cache_.find(dir);
    if (it == cache_.end()) {
        std::shared_ptr<const Matcher> m;
        std::error_code ec;
        auto file = dir / ".gitignore";
        if (std::filesystem::is_regular_file(file, ec)) {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream text;
            if (in) text << in.rdbuf();
            // An unreadable file matches nothing.
            m = std::make_shared<const Matcher>(in ? Matcher::compile(text.str()) : Matcher{});
        }
        it = cache_.emplace(dir, std::move(m)).first;
    }
    return it->second.get();
}

GitignoreChain::FolderRules GitignoreChain::rules_for(const std::filesystem::path& dir, const std::filesystem::path& root) {
    FolderRules rules;
    // Compares whole components, so "/repo2" is not under "/repo".
    auto under_root = [&](const std::filesystem::path& d) {
        auto r = root.begin(), p = d.begin();
        for (; r != root.end(); ++r, ++p) {
            if (r->empty()) continue;  // a trailing separator of the root
            if (p == d.end() || *r != *p) return false;
        }
        return true;
    };
    if (!under_root(dir)) return rules;
    std::vector<std::filesystem::path> dirs;
    for (auto d = dir;; d = d.parent_path()) {
        if (!under_root(d)) break;
        dirs.push_back(d);
        if (!d.has_relative_path() || d.parent_path() == d) break;
    }
    // The folders were gathered upwards and are now taken from the root down. For root /repo and
    // folder /repo/src/lib the prefixes are "src/lib", "lib" and empty, skipping folders without a
    // .gitignore.
    for (auto d = dirs.rbegin(); d != dirs.rend(); ++d) {
        const Matcher* m = matcher_for(*d);
        if (!m) continue;
        std::string rel = dir.lexically_relative(*d).generic_string();
        if (rel == ".") rel.clear();
        if (rel.starts_with("..")) continue;
        rules.levels.emplace_back(m, std::move(rel));
    }
    return rules;
}

// Each level sees the entry relative to its own folder, and a level with no opinion keeps the
// earlier result. Only the entry itself is tested: a file inside build/ is not ignored merely
// because "build/" is listed.
bool GitignoreChain::is_ignored(const FolderRules& rules, std::string_view name, bool is_dir) {
    bool ignored = false;
    std::string rel;
    for (const auto& [m, prefix] : rules.levels) {
        rel.assign(prefix);
        if (!rel.empty()) rel += '/';
        rel += name;
        switch (m->match(rel, is_dir)) {
            case Matcher::Verdict::Ignore: ignored = true; break;
            case Matcher::Verdict::Include: ignored = false; break;
            case Matcher::Verdict::None: break;
        }
    }
    return ignored;
}

bool GitignoreChain::is_ignored(const std::filesystem::path& path, bool is_dir, const std::filesystem::path& root) {
    // A bare filesystem root has no name to test and no parent to take rules from.
    if (!path.has_relative_path()) return false;
    const std::filesystem::path parent = path.parent_path();
    if (parent == path) return false;
    return is_ignored(rules_for(parent, root), path.filename().string(), is_dir);
}

}  // namespace lorv_core::host::gitignore
