/*
 * Turns a click on a character into a ranked list of paths the surrounding word could mean. The
 * word is taken whole, then several start offsets in it are tried, since a path may follow an
 * option, a label or a diff prefix. Each start is trimmed of quoting and punctuation, split into
 * path and location, and kept only if what is left still covers the clicked character. Nothing
 * here looks at the file system, so the candidates are guesses in order of preference.
 */
#include "lorv_app/terminal/text/file_candidates.hpp"

#include <algorithm>

namespace lorv_app::terminal::text {

namespace {

bool is_one_of(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Digits only, fitting 32 bits without sign.
std::optional<std::uint32_t> digits_value(std::u32string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char32_t c : s) {
        if (!is_ascii_digit(c)) return std::nullopt;
        v = v * 10 + (c - U'0');
        // Checked after each digit, so v is at most UINT32_MAX before the next multiplication and
        // the 64-bit sum cannot wrap. 4294967295 is accepted and 4294967296 refused.
        if (v > UINT32_MAX) return std::nullopt;
    }
    return std::uint32_t(v);
}

// An optional single "+" and digits.
std::optional<std::uint32_t> number(std::u32string_view s) {
    // "+12" gives 12. "++12" fails because the second plus is not a digit, and a lone "+" fails as
    // empty.
    if (!s.empty() && s.front() == U'+') s.remove_prefix(1);
    return digits_value(s);
}

std::u32string_view trim(std::u32string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<FileLocation> bracket_form(std::u32string_view text) {
    if (text.empty() || text.back() != U')') return std::nullopt;
    const std::size_t p = text.rfind(U'(', text.size() - 1);
    if (p == std::u32string_view::npos || p == 0) return std::nullopt;
    std::u32string_view inside = text.substr(p + 1, text.size() - p - 2);
    if (inside.empty()) return std::nullopt;
    const std::size_t comma = inside.find(U',');
    auto line = number(trim(inside.substr(0, comma)));
    if (!line) return std::nullopt;
    std::optional<std::uint32_t> column;
    if (comma != std::u32string_view::npos) {
        std::u32string_view rest = inside.substr(comma + 1);
        // A third number, or a comma with nothing after it, refuses the whole form instead of
        // giving a line alone.
        if (rest.find(U',') != std::u32string_view::npos) return std::nullopt;
        column = number(trim(rest));
        if (!column) return std::nullopt;
    }
    return FileLocation{std::u32string(text.substr(0, p)), line, column, true};
}

std::optional<FileLocation> anchor_form(std::u32string_view text) {
    const std::size_t p = text.rfind(U"#L");
    if (p == std::u32string_view::npos || p == 0) return std::nullopt;
    std::u32string_view after = text.substr(p + 2);
    // Of a range only the first line is used: "main.go#L10-L20" gives 10. Other text after the
    // digits, as in "#L10C5", makes the form fail.
    auto line = number(after.substr(0, after.find(U'-')));
    if (!line) return std::nullopt;
    return FileLocation{std::u32string(text.substr(0, p)), line, std::nullopt, true};
}

// Leading characters that open a quotation or a bracket, or draw a box.
bool is_leading_junk(char32_t c) {
    return is_one_of(c, U"\"'(<[{`\u300A\u300C\u300E\u3010\uFF08\uFF3B\uFF5B") || (c >= 0x2500 && c <= 0x257F);
}

// Whether the last character of word[cs..ce] is dropped from a candidate.
bool drops_last(std::u32string_view word, std::size_t cs, std::size_t ce) {
    const char32_t c = word[ce];
    std::u32string_view cand = word.substr(cs, ce - cs + 1);
    // A closing bracket goes only when the candidate holds more closers than openers, so "foo)"
    // loses it and "foo(1)" keeps it for the location split.
    auto more = [&](char32_t open, char32_t close) {
        return std::count(cand.begin(), cand.end(), close) > std::count(cand.begin(), cand.end(), open);
    };
    if (is_one_of(c, U"\"',;>`")) return true;
    if (c == U')') return more(U'(', U')');
    if (c == U']') return more(U'[', U']');
    if (c == U'}') return more(U'{', U'}');
    // A full stop ending a sentence is dropped, as in "a.rs.", but the dots of "." and ".." and
    // the one in "x/." stay because they are path parts.
    if (c == U'.') return ce > cs && !is_one_of(word[ce - 1], U"./\\");
    return is_one_of(c, U"\u3001\u3002\u300B\u300D\u300F\u3011\uFF09\uFF0C\uFF1A\uFF1B\uFF3D");
}

// The further starts within word[s..]: after its last "=", after a
// scheme-like label («label:./x»), after a diff prefix «a/» or «b/».
void more_starts(std::u32string_view word, std::size_t s, std::vector<std::size_t>& starts) {
    // Offsets count from the start of the word, not of the rest. Duplicates and an offset at the
    // end of the word are ignored, which also lets the caller's loop come to an end.
    auto add = [&](std::size_t off) {
        if (off < word.size() && std::find(starts.begin(), starts.end(), off) == starts.end()) starts.push_back(off);
    };
    std::u32string_view rest = word.substr(s);
    if (auto eq = rest.rfind(U'='); eq != std::u32string_view::npos) add(s + eq + 1);
    // The label needs at least two characters, so the drive letter in "C:\x" is not taken for one.
    // Something path-like must follow the colon, so "main:12" adds no start.
    if (auto colon = rest.find(U':'); colon != std::u32string_view::npos && colon >= 2 && is_ascii_letter(rest[0])) {
        bool label = std::all_of(rest.begin(), rest.begin() + std::ptrdiff_t(colon), [](char32_t c) {
            return is_ascii_letter(c) || is_ascii_digit(c) || c == U'+' || c == U'_' || c == U'-';
        });
        bool pathy = std::any_of(rest.begin() + std::ptrdiff_t(colon) + 1, rest.end(),
                                 [](char32_t c) { return is_one_of(c, U"./\\~"); });
        if (label && pathy) add(s + colon + 1);
    }
    if (rest.starts_with(U"a/") || rest.starts_with(U"b/")) add(s + 2);
}

}  // namespace

std::optional<std::pair<std::u32string_view, std::uint32_t>> strip_numeric_suffix(std::u32string_view text) {
    const std::size_t i = text.rfind(U':');
    // Refuses an empty prefix and a trailing colon. The returned prefix is a view into the
    // argument's characters and must not outlive them.
    if (i == std::u32string_view::npos || i == 0 || i + 1 >= text.size()) return std::nullopt;
    auto value = digits_value(text.substr(i + 1));
    if (!value) return std::nullopt;
    return std::pair{text.substr(0, i), *value};
}

FileLocation split_file_location(std::u32string_view text) {
    if (auto loc = bracket_form(text)) return *loc;
    if (auto loc = anchor_form(text)) return *loc;
    if (auto first = strip_numeric_suffix(text)) {
        if (auto second = strip_numeric_suffix(first->first))
            return FileLocation{std::u32string(second->first), second->second, first->second, false};
        return FileLocation{std::u32string(first->first), first->second, std::nullopt, false};
    }
    return FileLocation{std::u32string(text), std::nullopt, std::nullopt, false};
}

std::vector<FileCandidate> file_candidates_at(std::u32string_view line, std::size_t at) {
    std::vector<FileCandidate> out;
    if (at >= line.size() || is_space(line[at])) return out;
    const Span w = word_at(line, at);
    const std::u32string_view word = line.substr(w.start, w.end - w.start + 1);

    std::vector<std::size_t> starts{0};
    // The list grows while it is walked, so starts found after one prefix are searched again:
    // "x=a/b.c" gives 0, then 2, then 4. The limit is tested between calls, and one call can add
    // several, so the list may end slightly above it.
    for (std::size_t k = 0; k < starts.size() && starts.size() < kMaxFileCandidates; ++k)
        more_starts(word, starts[k], starts);

    // Characters, for ranking by the length of the path.
    std::vector<std::size_t> lengths;
    auto add = [&](std::u32string_view path, std::optional<std::uint32_t> l, std::optional<std::uint32_t> c, Span span) {
        FileCandidate cand{to_utf8(path), l, c, span};
        // Equality includes the span, so the same path found at two places stays as two
        // candidates. Path lengths are pushed only for accepted candidates, which keeps both
        // vectors parallel.
        if (std::find(out.begin(), out.end(), cand) != out.end()) return;
        out.push_back(std::move(cand));
        lengths.push_back(path.size());
    };

    for (std::size_t s : starts) {
        std::size_t cs = s;
        while (cs < word.size() && is_leading_junk(word[cs])) ++cs;
        if (cs >= word.size()) continue;
        std::size_t ce = word.size() - 1;
        bool empty = false;
        while (drops_last(word, cs, ce)) {
            // Tested before the decrement, so ce does not fall below cs when the whole candidate
            // is punctuation.
            if (ce == cs) {
                empty = true;
                break;
            }
            --ce;
        }
        if (empty) continue;
        std::vector<std::size_t> ends{ce};
        // These trailing marks may belong to the name or merely follow it, so the text is tried
        // both with and without the last one.
        if (ce > cs && is_one_of(word[ce], U"*=@|")) ends.push_back(ce - 1);
        for (std::size_t e : ends) {
            std::u32string_view t = word.substr(cs, e - cs + 1);
            FileLocation loc = split_file_location(t);
            if (!loc.line && t.ends_with(U':')) {
                t.remove_suffix(1);
                loc = split_file_location(t);
                if (t.empty()) continue;
                --e;
            }
            if (loc.path.empty()) continue;
            const Span span{w.start + cs, w.start + e};
            // Trimming may have removed the clicked character, or the start may lie after it; such
            // a candidate is not what was clicked.
            if (!span.contains(at)) continue;
            if (loc.ambiguous_suffix) add(t, std::nullopt, std::nullopt, span);
            add(loc.path, loc.line, loc.column, span);
        }
    }

    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices because the lengths are kept apart from the candidates. A longer path wins,
    // then the earlier start, then the order of insertion. A click on the last character of
    // "x=a/b.c" gives "x=a/b.c", "a/b.c" and "b.c".
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (lengths[a] != lengths[b]) return lengths[a] > lengths[b];
        return out[a].span.start < out[b].span.start;
    });
    std::vector<FileCandidate> ranked;
    for (std::size_t i = 0; i < order.size() && ranked.size() < kMaxFileCandidates; ++i)
        ranked.push_back(std::move(out[order[i]]));
    return ranked;
}

}  // namespace lorv_app::terminal::text
