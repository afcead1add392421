#pragma once
// Selection of grid text: simple, block, semantic (words between the
// separators) and whole lines, anchored at a cell and a side of it.

#include <optional>

#include "lorv_vt/grid.hpp"

namespace lorv_vt {

class Terminal;

enum class SelectionType { Simple,
                           Block,
                           Semantic,
                           Lines };
enum class Side { Left,
                  Right };

struct Anchor {
    Point point;
    Side side = Side::Left;
};

// Inclusive cell range. A block range holds the same columns on every line.
struct SelectionRange {
    Point start;
    Point end;
    bool is_block = false;
    bool contains(Point p) const;
    bool operator==(const SelectionRange&) const = default;
};

class Selection {
public:
    Selection(SelectionType type, Point point, Side side)
        : type(type), start{point, side}, end{point, side} {}

    void update(Point point, Side side) { end = Anchor{point, side}; }
    // Lines moved up by n (output scrolled into history); false when the
    // selection fell off the oldest line and must go.
    bool rotate(int n, int oldest);
    std::optional<SelectionRange> to_range(const Terminal& term) const;

    SelectionType type;
    Anchor start;  // where it was made
    Anchor end;    // where it was moved to
};

}  // namespace lorv_vt
