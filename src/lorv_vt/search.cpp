#include "lorv_vt/search.hpp"

#include <re2/re2.h>
#include <utf8proc.h>

#include <algorithm>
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
    for (;;) {
        const LineRef row = g.line(line);
        int len = g.cols();
        if (!row.wrapped()) {
            while (len > 0 && row.cell(len - 1).ch() == U' ' && !row.cell(len - 1).has(EXTRA)) --len;
        }
        for (int col = 0; col < len; ++col) {
            const Cell c = row.cell(col);
            if (c.has(SPACER | LEADING_SPACER)) continue;
            size_t before = out.text.size();
            append_utf8(out.text, c.ch());
            if (c.has(EXTRA)) {
                if (const CellExtra* e = row.extra(col)) {
                    for (char32_t z : e->zerowidth) append_utf8(out.text, z);
                }
            }
            out.cell_of.insert(out.cell_of.end(), out.text.size() - before, Point{line, col});
        }
        if (!row.wrapped() || line + 1 >= g.lines()) break;
        ++line;
    }
    out.last = line;
}

// Matches of one logical line in order; `accept` decides, the first accepted wins.
template <class Accept>
std::optional<Match> scan(const re2::RE2& re, const Grid& g, const LogicalLine& l, Accept accept) {
    re2::StringPiece input(l.text);
    size_t pos = 0;
    re2::StringPiece m;
    while (pos <= l.text.size()) {
        if (!re.Match(input, pos, l.text.size(), re2::RE2::UNANCHORED, &m, 1)) return std::nullopt;
        size_t b = size_t(m.data() - l.text.data());
        size_t e = b + m.size();
        if (m.empty()) {
            // Empty matches select nothing; step past one character.
            pos = b + 1;
            while (pos < l.text.size() && (uint8_t(l.text[pos]) & 0xc0) == 0x80) ++pos;
            continue;
        }
        size_t last = e - 1;
        Match match{l.cell_of[b], l.cell_of[last]};
        if (g.line(match.end.line).cell(match.end.col).has(WIDE) && match.end.col + 1 < g.cols()) ++match.end.col;
        if (accept(match)) return match;
        pos = b + 1;
        while (pos < l.text.size() && (uint8_t(l.text[pos]) & 0xc0) == 0x80) ++pos;
    }
    return std::nullopt;
}

}  // namespace

std::expected<RegexSearch, std::string> RegexSearch::compile(std::string_view pattern) {
    re2::RE2::Options opts;
    opts.set_log_errors(false);
    opts.set_case_sensitive(has_uppercase(pattern));
    auto re = std::make_shared<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), opts);
    if (!re->ok()) return std::unexpected(re->error());
    RegexSearch s;
    s.re_ = std::move(re);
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
        auto m = scan(*re_, g, l, [&](const Match& mm) { return !(mm.start < origin); });
        if (m) return m;
        line = l.last + 1;
    }
    line = oldest;
    while (line <= start) {
        build(g, line, l);
        auto m = scan(*re_, g, l, [](const Match&) { return true; });
        if (m) return m;
        line = l.last + 1;
    }
    return std::nullopt;
}

}  // namespace lorv_vt
