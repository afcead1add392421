#pragma once
// Regular-expression search over the terminal's text. A match may run
// across soft-wrapped rows. Case follows the pattern: insensitive unless it
// holds an uppercase letter; an inline "(?-i)" makes it sensitive.
//
// Every line is searched as a text of its own (its soft-wrapped rows
// joined): "^" and "$" stand at its ends, and no match runs from one line
// into the next.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_vt/grid.hpp"

namespace re2 {
class RE2;
}

namespace lorv_vt {

class Terminal;

struct Match {
    Point start;  // first cell
    Point end;    // last cell, inclusive (the right half of a wide character)
    bool operator==(const Match&) const = default;
};

class RegexSearch {
public:
    static std::expected<RegexSearch, std::string> compile(std::string_view pattern);

    // The first match that begins at or after `origin`, searching to the
    // right and wrapping to the top of the history once. An origin on a
    // wide character counts as its right half.
    std::optional<Match> next_right(const Terminal& term, Point origin) const;

    // Every match from the oldest line down to the bottom, in order, each
    // beginning after the previous one ends, at most `limit` of them: the
    // matches that stepping from the first cell gives, without wrapping.
    std::vector<Match> all(const Terminal& term, size_t limit) const;

private:
    std::shared_ptr<const re2::RE2> re_;
    // The same pattern over many lines at once, one per text line: it finds
    // the lines worth searching. Null when the pattern names the ends of the
    // whole text or turns multi-line mode off, which only a line of its
    // own answers.
    std::shared_ptr<const re2::RE2> lines_re_;
    // A pattern that is plain text finds its lines by substring search:
    // the text, lower-cased when the pattern ignores case.
    std::string literal_;
    bool fold_ = false;
};

}  // namespace lorv_vt
