#pragma once
// Regular-expression search over the terminal's text. A match may run
// across soft-wrapped rows. Case follows the pattern: insensitive unless it
// holds an uppercase letter; an inline "(?-i)" makes it sensitive.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

private:
    std::shared_ptr<const re2::RE2> re_;
};

}  // namespace lorv_vt
