/*
 * Turns a double click on a cell into a selection. grid_smart_range maps the click to a character
 * index in its logical line, smart_text_range picks an inclusive range there, and the line's cell
 * table maps both ends back to the grid. The rules run in a fixed order and the first that yields
 * a range wins, so moving one changes what a click selects. With no range, the click falls to the
 * emulator's own word selection.
 */
#include "lorv_app/terminal/text/smart_select.hpp"

#include <re2/re2.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "lorv_app/terminal/text/chars.hpp"
#include "lorv_app/terminal/text/logical_line.hpp"
#include "lorv_app/terminal/text/url.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_vt/utf8.hpp"

namespace lorv_app::terminal::text {

namespace {

using lorv_vt::Point;

// Character ranges are inclusive.
struct Range {
    std::size_t start = 0;
    std::size_t end = 0;
    bool covers(const Range& o) const { return start <= o.start && o.end <= end; }
    // Strict: against {2,5}, {2,6} is wider, while {2,5} itself and {3,9} are not.
    bool wider_than(const Range& o) const { return covers(o) && (start < o.start || end > o.end); }
    bool operator==(const Range&) const = default;
};

// The two characters of a pair must differ, because bracket_range tells the search direction by
// which one was clicked; straight quotes, which open and close alike, go to quote_range. No
// character may stand in two pairs, as the first pair that holds it decides.
constexpr std::array<std::pair<char32_t, char32_t>, 15> kBracketPairs{{
    {U'(', U')'},
    {U'[', U']'},
    {U'{', U'}'},
    {U'<', U'>'},
    {0xFF08, 0xFF09},
    {0xFF3B, 0xFF3D},
    {0xFF5B, 0xFF5D},
    {0x3008, 0x3009},
    {0x300A, 0x300B},
    {0x300C, 0x300D},
    {0x300E, 0x300F},
    {0x3010, 0x3011},
    {0x3014, 0x3015},
    {0x201C, 0x201D},
    {0x2018, 0x2019},
}};

bool is_cjk(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3134F);
}

// Unicode Alphabetic or Numeric.
bool is_alnum(char32_t c) {
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

constexpr std::string_view kLog = "lorv_app::terminal::text";

// The patterns, compiled once per process. They are fixed, so one that does
// not compile is a programming error: it is logged and left out.
const std::vector<std::unique_ptr<re2::RE2>>& patterns() {
    // Built on the first call and then kept. The order is a priority: with main clicked in
    // src/main.cpp the last pattern gives main.cpp, so the path pattern must come before it to win
    // the whole path.
    static const auto list = [] {
        std::vector<std::unique_ptr<re2::RE2>> out;
        for (const char* p : {
                 R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})",  // e-mail address
                 R"(\b[0-9]+(?:\.[0-9]+)?[eE][+-]?[0-9]+\b)",          // number with exponent
                 R"([A-Za-z0-9._+@%~-]*(?:/[A-Za-z0-9._+@%~-]+)+/?)",  // path
                 R"([0-9A-Za-z_]+(?:[.-][0-9A-Za-z_]+)*)",             // dotted or dashed word
             }) {
            auto re = std::make_unique<re2::RE2>(p);
            if (!re->ok()) {
                lorv_core::base::log::error(kLog, "static smart-select regex {}: {}", p, re->error());
                continue;
            }
            out.push_back(std::move(re));
        }
        return out;
    }();
    return list;
}

// Answers only when the clicked character is itself a bracket, and walks to its partner, counting
// nested pairs of the same kind. In "(a(b)c)" with index 0 clicked, the opener at 2 raises depth
// to 1, the closer at 4 takes it back to 0, and the closer at 6 finds 0 and gives {0,6}.
std::optional<Range> bracket_range(std::u32string_view t, std::size_t c) {
    for (auto [open, close] : kBracketPairs) {
        std::optional<Range> r;
        if (t[c] == open) {
            int depth = 0;
            for (std::size_t i = c + 1; i < t.size() && !r; ++i) {
                if (t[i] == open)
                    ++depth;
                else if (t[i] == close && depth-- == 0)
                    r = Range{c, i};
            }
        } else if (t[c] == close) {
            int depth = 0;
            // The test lowers i before the body runs, so the body sees c - 1 down to 0 and the
            // unsigned index never wraps inside it.
            for (std::size_t i = c; i-- > 0 && !r;) {
                if (t[i] == close)
                    ++depth;
                else if (t[i] == open && depth-- == 0)
                    r = Range{i, c};
            }
        } else {
            continue;
        }
        if (r && open == U'<') {
            // Only a tag: something inside, no white space at its inner edges.
            if (r->end - r->start < 2 || is_space(t[r->start + 1]) || is_space(t[r->end - 1])) r.reset();
        }
        // An unmatched bracket ends the search here too, since no other pair holds this character.
        return r;
    }
    return std::nullopt;
}

// Opening and closing quotes look alike, so the count of the same quote to the left decides: odd
// means c closes the nearest one, even means it opens. In "don't 'x'" with index 6 clicked, the
// apostrophe at 3 is skipped, the count is 0 and the range is {6,8}; counting it would give {3,6}.
std::optional<Range> quote_range(std::u32string_view t, std::size_t c) {
    const char32_t q = t[c];
    if (q != U'"' && q != U'\'' && q != U'`') return std::nullopt;
    if (is_contraction(t, c)) return std::nullopt;
    auto quote_at = [&](std::size_t i) { return t[i] == q && !is_contraction(t, i); };
    std::size_t before = 0;
    std::optional<std::size_t> nearest_left;
    for (std::size_t i = 0; i < c; ++i) {
        if (quote_at(i)) {
            ++before;
            nearest_left = i;
        }
    }
    if (before % 2 == 1) return Range{*nearest_left, c};
    for (std::size_t i = c + 1; i < t.size(); ++i)
        if (quote_at(i)) return Range{c, i};
    return std::nullopt;
}

// The word the platform's word breaker (ICU, current locale) puts around c.
std::optional<Range> cjk_word(std::u32string_view t, std::size_t c) {
    // ICU counts UTF-16 units and the caller counts characters, so both directions are mapped. A
    // character above U+FFFF followed by a plain one gives unit_of {0,2} and char_of {0,0,1}.
    std::vector<UChar> utf16;
    std::vector<std::size_t> char_of;  // per UTF-16 unit
    std::vector<int32_t> unit_of;      // per character
    for (std::size_t i = 0; i < t.size(); ++i) {
        unit_of.push_back(int32_t(utf16.size()));
        UChar buf[2];
        int32_t n = 0;
        UBool err = false;
        U16_APPEND(buf, n, 2, UChar32(t[i]), err);
        // A value that cannot be encoded still adds one unit, so each character has an entry in
        // both maps.
        if (err) buf[0] = 0xFFFD, n = 1;
        for (int32_t k = 0; k < n; ++k) {
            utf16.push_back(buf[k]);
            char_of.push_back(i);
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* bi = ubrk_open(UBRK_WORD, uloc_getDefault(), utf16.data(), int32_t(utf16.size()), &status);
    if (U_FAILURE(status)) {
        lorv_core::base::log::warn(kLog, "word break iterator: {}", u_errorName(status));
        return std::nullopt;
    }
    std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> guard(bi, ubrk_close);
    const int32_t at = unit_of[c];
    // The boundary strictly after the click, then the one before that, enclose the word even when
    // the click is on its first unit. The end is exclusive, hence end - 1 below.
    const int32_t end = ubrk_following(bi, at);
    if (end == UBRK_DONE) return std::nullopt;
    const int32_t start = ubrk_preceding(bi, end);
    if (start == UBRK_DONE || start > at || end <= at) return std::nullopt;
    return Range{char_of[std::size_t(start)], char_of[std::size_t(end - 1)]};
}

// The first match of each pattern around c that holds c; the first that is
// wider than [s, e] wins.
std::optional<Range> pattern_range(std::u32string_view t, std::size_t c, Range word) {
    // Matching is held to 2000 characters on either side, which bounds the work on a very long
    // line; c = 5000 searches 3000 to 7000. The caller has checked c < t.size(), so t is not empty
    // here.
    const std::size_t from = c > 2000 ? c - 2000 : 0;
    const std::size_t to = std::min(t.size() - 1, c + 2000);
    std::string text;
    std::vector<std::size_t> char_at;  // per byte of text, the character index
    for (std::size_t i = from; i <= to; ++i) {
        const std::size_t before = text.size();
        lorv_vt::append_utf8(text, t[i]);
        char_at.insert(char_at.end(), text.size() - before, i);
    }
    for (const auto& re : patterns()) {
        re2::StringPiece input(text);
        re2::StringPiece m;
        std::size_t pos = 0;
        while (pos <= text.size() && re->Match(input, pos, text.size(), re2::RE2::UNANCHORED, &m, 1)) {
            const std::size_t b = std::size_t(m.data() - text.data());
            if (m.empty()) {
                pos = b + 1;
                continue;
            }
            const Range r{char_at[b], char_at[b + m.size() - 1]};
            // Matches come from left to right, so once one starts past c no later one can hold it.
            if (r.start > c) break;
            if (r.end >= c) {
                // One match of this pattern holds c, and the next starts after it; if it is no
                // wider than the word, the next pattern gets its turn.
                if (r.wider_than(word)) return r;
                break;
            }
            pos = b + m.size();
        }
    }
    return std::nullopt;
}

// The text range the rule picks, none for the emulator's own word.
std::optional<Range> smart_text_range(std::u32string_view t, std::size_t c, std::u32string_view seps) {
    if (c < t.size()) {
        if (auto r = bracket_range(t, c)) return r;
        if (auto r = quote_range(t, c)) return r;
        if (is_cjk(t[c])) {
            if (auto r = cjk_word(t, c)) return r;
        }
    }
    if (c >= t.size() || is_space(t[c])) return std::nullopt;
    auto is_sep = [&](char32_t ch) { return seps.find(ch) != std::u32string_view::npos || is_space(ch); };
    Range word{c, c};
    if (!is_sep(t[c])) {
        while (word.start > 0 && !is_sep(t[word.start - 1])) --word.start;
        while (word.end + 1 < t.size() && !is_sep(t[word.end + 1])) ++word.end;
    }
    const bool cjk = is_cjk(t[c]);
    // The part of the word that is all CJK or all not. In "abc漢字" with b clicked, word is {0,4}
    // and narrow is {0,2}. A clicked separator is a word of its own, so both stay {c,c}.
    Range narrow{c, c};
    while (narrow.start > word.start && is_cjk(t[narrow.start - 1]) == cjk) --narrow.start;
    while (narrow.end < word.end && is_cjk(t[narrow.end + 1]) == cjk) ++narrow.end;
    if (auto url = url_span_at(t, c)) {
        const Range r{url->span.start, url->span.end};
        if (r.wider_than(narrow)) return r;
    }
    if (auto r = pattern_range(t, c, narrow)) return r;
    // When narrow equals word, the run between separators is already right and none leaves it to
    // the emulator.
    if (narrow != word) return narrow;
    return std::nullopt;
}

}  // namespace

bool is_contraction(std::u32string_view line, std::size_t i) {
    // The bounds are tested first so that both neighbours exist; an apostrophe at either end of
    // the line is therefore a quote.
    return i > 0 && i + 1 < line.size() && line[i] == U'\'' && is_alnum(line[i - 1]) && is_alnum(line[i + 1]);
}

std::optional<SmartRange> grid_smart_range(const lorv_vt::Terminal& term, Point clicked, std::string_view separators) {
    if (auto run = hyperlink_run(term, clicked.col, clicked.line))
        return SmartRange{run->start, run->end, lorv_vt::SelectionType::Simple};
    auto line = logical_line_at(term, clicked.col, clicked.line, false);
    if (!line) return std::nullopt;
    const std::u32string seps = to_chars(separators);
    auto r = smart_text_range(line->text, line->clicked, seps);
    if (!r) return std::nullopt;
    const std::u32string& t = line->text;
    auto is_sep = [&](char32_t ch) { return seps.find(ch) != std::u32string::npos; };
    // Growing by words fits only a range whose ends already fall at a separator or the end of the
    // line. The "abc" of "abc漢字" ends against a letter, so it stays Simple.
    const bool word_edges =
        (r->start == 0 || is_sep(t[r->start - 1])) && (r->end + 1 == t.size() || is_sep(t[r->end + 1]));
    return SmartRange{line->cells[r->start], line->cells[r->end],
                      word_edges ? lorv_vt::SelectionType::Semantic : lorv_vt::SelectionType::Simple};
}

void select_on_double_click(lorv_vt::Terminal& term, Point clicked, lorv_vt::Side side, std::string_view separators,
                            bool smart_select) {
    if (smart_select) {
        if (auto r = grid_smart_range(term, clicked, separators)) {
            // Left of the first cell to right of the last takes in both end cells, whichever half
            // was clicked; side matters only to the fallback.
            lorv_vt::Selection sel(r->kind, r->start, lorv_vt::Side::Left);
            sel.update(r->end, lorv_vt::Side::Right);
            term.selection = sel;
            return;
        }
    }
    term.selection = lorv_vt::Selection(lorv_vt::SelectionType::Semantic, clicked, side);
}

}  // namespace lorv_app::terminal::text
