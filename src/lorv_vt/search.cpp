#include "lorv_vt/search.hpp"

#include <re2/re2.h>
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "lorv_vt/terminal.hpp"
#include "lorv_vt/utf8.hpp"

namespace lorv_vt {

namespace {

bool has_uppercase(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        int32_t cp = 0;
        auto n = utf8proc_iterate(reinterpret_cast<const uint8_t*>(s.data() + i), utf8proc_ssize_t(s.size() - i), &cp);
        if (n <= 0) {
            ++i;
            continue;
        }
        if (utf8proc_isupper(cp)) return true;
        i += size_t(n);
    }
    return false;
}

// One logical line: the text of rows joined across soft wraps, with the
// cell of every byte.
struct LogicalLine {
    int first = 0;  // grid line of the first row
    int last = 0;
    std::string text;
    std::vector<Point> cell_of;  // per byte
};

int logical_start(const Grid& g, int line) {
    while (line - 1 >= -g.history() && g.line(line - 1).wrapped()) --line;
    return line;
}

void build(const Grid& g, int first, LogicalLine& out) {
    out.first = first;
    out.text.clear();
    out.cell_of.clear();
    int line = first;
    std::string scratch;
    for (;;) {
        const LineRef row = g.line(line);
        const size_t before = out.text.size();
        row.append_text(out.text, g.cols());
        const bool ascii = std::all_of(out.text.begin() + ptrdiff_t(before), out.text.end(),
                                       [](char c) { return uint8_t(c) < 0x80; });
        if (ascii) {
            // Nothing wide, nothing combined: byte k is column k.
            for (size_t i = before; i < out.text.size(); ++i) out.cell_of.push_back(Point{line, int(i - before)});
        } else {
            // Each cell's character and its zero-width ones, as append_text wrote them.
            for (int col = 0; out.cell_of.size() < out.text.size() && col < g.cols(); ++col) {
                const Cell c = row.cell(col);
                if (c.has(SPACER | LEADING_SPACER)) continue;
                scratch.clear();
                append_utf8(scratch, c.ch());
                if (c.has(EXTRA)) {
                    if (const CellExtra* e = row.extra(col)) {
                        for (char32_t z : e->zerowidth) append_utf8(scratch, z);
                    }
                }
                out.cell_of.insert(out.cell_of.end(), scratch.size(), Point{line, col});
            }
        }
        if (!row.wrapped() || line + 1 >= g.lines()) break;
        ++line;
    }
    out.last = line;
}

// The first match of one logical line that begins at or after byte `pos`
// and that `accept` takes, with the byte just after it.
template <class Accept>
std::optional<std::pair<Match, size_t>> scan(const re2::RE2& re, const Grid& g, const LogicalLine& l, size_t pos,
                                             Accept accept) {
    re2::StringPiece input(l.text);
    re2::StringPiece m;
    auto step = [&](size_t from) {
        from += 1;
        while (from < l.text.size() && (uint8_t(l.text[from]) & 0xc0) == 0x80) ++from;
        return from;
    };
    while (pos <= l.text.size()) {
        if (!re.Match(input, pos, l.text.size(), re2::RE2::UNANCHORED, &m, 1)) return std::nullopt;
        size_t b = size_t(m.data() - l.text.data());
        size_t e = b + m.size();
        if (m.empty()) {
            // Empty matches select nothing; step past one character.
            pos = step(b);
            continue;
        }
        Match match{l.cell_of[b], l.cell_of[e - 1]};
        if (g.line(match.end.line).cell(match.end.col).has(WIDE) && match.end.col + 1 < g.cols()) ++match.end.col;
        if (accept(match)) return std::pair{match, e};
        pos = step(b);
    }
    return std::nullopt;
}

// Appends the matches of one logical line that begin at or after `origin`,
// each after the one before, and moves `origin` past the last.
void collect(const re2::RE2& re, const Grid& g, const LogicalLine& l, Point& origin, std::vector<Match>& out,
             size_t limit) {
    size_t pos = 0;
    while (out.size() < limit) {
        auto found = scan(re, g, l, pos, [&](const Match& m) { return !(m.start < origin); });
        if (!found) return;
        const Match& m = found->first;
        out.push_back(m);
        origin = m.end.col + 1 < g.cols() ? Point{m.end.line, m.end.col + 1} : Point{m.end.line + 1, 0};
        pos = found->second;
    }
}

// Whether only a line searched on its own answers the pattern: it names
// the ends of the whole text (\A, \z) or turns multi-line mode off.
bool needs_own_text(std::string_view p) {
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        if (p[i] == '\\') {
            if (p[i + 1] == 'A' || p[i + 1] == 'z') return true;
            ++i;
            continue;
        }
        if (p[i] != '(' || p[i + 1] != '?') continue;
        bool off = false;
        for (size_t j = i + 2; j < p.size() && (std::isalpha(uint8_t(p[j])) || p[j] == '-'); ++j) {
            if (p[j] == '-')
                off = true;
            else if (off && p[j] == 'm')
                return true;
        }
    }
    return false;
}

// The text a pattern stands for when it is plain ASCII text: "(?-i)" at its
// start, every other character plain or a backslash-escaped punctuation
// mark. Empty for anything else.
std::string literal_of(std::string_view p) {
    if (p.starts_with("(?-i)")) p.remove_prefix(5);
    std::string out;
    for (size_t i = 0; i < p.size(); ++i) {
        const uint8_t c = uint8_t(p[i]);
        if (c < 0x20 || c >= 0x7f) return {};
        if (c == '\\') {
            const uint8_t n = i + 1 < p.size() ? uint8_t(p[i + 1]) : 0;
            if (n <= 0x20 || n >= 0x7f || std::isalnum(n)) return {};
            out.push_back(char(n));
            ++i;
            continue;
        }
        if (std::string_view(".+*?()|[]{}^$").find(char(c)) != std::string_view::npos) return {};
        out.push_back(char(c));
    }
    return out;
}

// `text` with ASCII letters lower-cased into `low`, and the two other
// letters that fold to ASCII ones, ſ (to s) and K (the Kelvin sign, to k),
// written as that letter behind filler bytes of the same length.
void fold_into(const std::string& text, std::string& low) {
    const size_t n = text.size();
    low.resize(n);
    const char* src = text.data();
    char* dst = low.data();
    {
        const uint8_t* __restrict in = reinterpret_cast<const uint8_t*>(src);
        uint8_t* __restrict to = reinterpret_cast<uint8_t*>(dst);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t c = in[i];
            to[i] = uint8_t(c - 'A') < 26 ? uint8_t(c | 0x20) : c;
        }
    }
    for (const void* at = std::memchr(src, 0xc5, text.size()); at;) {
        const size_t i = size_t(static_cast<const char*>(at) - src);
        if (i + 1 < text.size() && uint8_t(src[i + 1]) == 0xbf) dst[i] = 0x01, dst[i + 1] = 's';
        at = i + 1 < text.size() ? std::memchr(src + i + 1, 0xc5, text.size() - i - 1) : nullptr;
    }
    for (const void* at = std::memchr(src, 0xe2, text.size()); at;) {
        const size_t i = size_t(static_cast<const char*>(at) - src);
        if (i + 2 < text.size() && uint8_t(src[i + 1]) == 0x84 && uint8_t(src[i + 2]) == 0xaa)
            dst[i] = 0x01, dst[i + 1] = 0x01, dst[i + 2] = 'k';
        at = i + 1 < text.size() ? std::memchr(src + i + 1, 0xe2, text.size() - i - 1) : nullptr;
    }
}

// Lines are gathered into texts of about this size for the line finder.
constexpr size_t kBatchBytes = 256 * 1024;

}  // namespace

std::expected<RegexSearch, std::string> RegexSearch::compile(std::string_view pattern) {
    re2::RE2::Options opts;
    opts.set_log_errors(false);
    opts.set_case_sensitive(has_uppercase(pattern));
    auto re = std::make_shared<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), opts);
    if (!re->ok()) return std::unexpected(re->error());
    RegexSearch s;
    s.re_ = std::move(re);
    s.literal_ = literal_of(pattern);
    s.fold_ = !opts.case_sensitive() && !pattern.starts_with("(?-i)");
    if (s.fold_) {
        std::string low;
        fold_into(s.literal_, low);
        s.literal_ = std::move(low);
    }
    if (s.literal_.empty() && !needs_own_text(pattern)) {
        // "^" and "$" at every line's ends, as on a line of its own.
        std::string lines = "(?m)" + std::string(pattern);
        auto lines_re = std::make_shared<re2::RE2>(lines, opts);
        if (lines_re->ok()) s.lines_re_ = std::move(lines_re);
    }
    return s;
}

std::optional<Match> RegexSearch::next_right(const Terminal& term, Point origin) const {
    const Grid& g = term.grid();
    const int oldest = -g.history();
    origin.line = std::clamp(origin.line, oldest, g.lines() - 1);
    origin.col = std::clamp(origin.col, 0, g.cols() - 1);
    if (g.line(origin.line).cell(origin.col).has(WIDE)) ++origin.col;

    LogicalLine l;
    const int start = logical_start(g, origin.line);
    int line = start;
    // First from the origin's line to the bottom, then from the top up to
    // and including the origin's line.
    while (line < g.lines()) {
        build(g, line, l);
        auto m = scan(*re_, g, l, 0, [&](const Match& mm) { return !(mm.start < origin); });
        if (m) return m->first;
        line = l.last + 1;
    }
    line = oldest;
    while (line <= start) {
        build(g, line, l);
        auto m = scan(*re_, g, l, 0, [](const Match&) { return true; });
        if (m) return m->first;
        line = l.last + 1;
    }
    return std::nullopt;
}

std::vector<Match> RegexSearch::all(const Terminal& term, size_t limit) const {
    std::vector<Match> out;
    const Grid& g = term.grid();
    Point origin{-g.history(), 0};
    LogicalLine l;
    auto search_line = [&](int first) {
        build(g, first, l);
        collect(*re_, g, l, origin, out, limit);
        return l.last + 1;
    };
    int line = -g.history();
    if (!lines_re_ && literal_.empty()) {
        while (line < g.lines() && out.size() < limit) line = search_line(line);
        return out;
    }
    // Many lines at once, each ended by a line feed (which no cell holds):
    // the line finder's first match begins no later than the first match
    // of any line on its own, so only the lines it lands in are searched
    // cell by cell.
    std::string text, low;
    text.reserve(kBatchBytes + 4 * size_t(g.cols()));
    // The byte where the next possible match begins at or after `pos`.
    auto next_match = [&](size_t pos) -> std::optional<size_t> {
        if (!literal_.empty()) {
            const std::string& hay = fold_ ? low : text;
            const void* at = ::memmem(hay.data() + pos, hay.size() - pos, literal_.data(), literal_.size());
            if (!at) return std::nullopt;
            return size_t(static_cast<const char*>(at) - hay.data());
        }
        re2::StringPiece input(text);
        re2::StringPiece m;
        if (!lines_re_->Match(input, pos, text.size(), re2::RE2::UNANCHORED, &m, 1)) return std::nullopt;
        return size_t(m.data() - text.data());
    };
    std::vector<std::pair<size_t, int>> starts;  // byte offset, first grid line
    while (line < g.lines() && out.size() < limit) {
        text.clear();
        starts.clear();
        while (line < g.lines() && text.size() < kBatchBytes) {
            starts.emplace_back(text.size(), line);
            for (;;) {
                const LineRef row = g.line(line);
                row.append_text(text, g.cols());
                ++line;
                if (!row.wrapped() || line >= g.lines()) break;
            }
            text.push_back('\n');
        }
        if (fold_) fold_into(text, low);
        size_t pos = 0;
        while (pos < text.size() && out.size() < limit) {
            const auto b = next_match(pos);
            if (!b) break;
            auto it = std::upper_bound(starts.begin(), starts.end(), *b,
                                       [](size_t v, const std::pair<size_t, int>& s) { return v < s.first; });
            --it;
            search_line(it->second);
            pos = it + 1 == starts.end() ? text.size() : (it + 1)->first;
        }
    }
    return out;
}

}  // namespace lorv_vt
