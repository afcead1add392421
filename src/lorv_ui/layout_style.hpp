#pragma once
// What the layout solver reads of an element's style: lengths, the flex
// properties, sizes and their limits, position and insets. Sizes are border
// boxes (padding and border count inside a given width or height).

#include "lorv_ui/geometry.hpp"

#include <cstdint>
#include <optional>

namespace lorv::ui {

// A length as written: automatic, logical pixels, rems (of the window's rem
// size) or a fraction of the containing box (`relative(0.5)` is 50 %).
struct Length {
    enum class Kind : std::uint8_t { Auto,
                                     Px,
                                     Rems,
                                     Fraction };
    Kind kind = Kind::Auto;
    float value = 0;

    bool is_auto() const { return kind == Kind::Auto; }
    // Pixels, or nothing for auto and for a fraction of an unknown base.
    std::optional<float> resolve(std::optional<float> base, float rem_size) const {
        switch (kind) {
            case Kind::Auto: return std::nullopt;
            case Kind::Px: return value;
            case Kind::Rems: return value * rem_size;
            case Kind::Fraction:
                if (base) return value * *base;
                return std::nullopt;
        }
        return std::nullopt;
    }
    bool operator==(const Length&) const = default;
};

inline Length px(float v) { return {Length::Kind::Px, v}; }
inline Length rems(float v) { return {Length::Kind::Rems, v}; }
inline Length relative(float fraction) { return {Length::Kind::Fraction, fraction}; }
inline Length percent(float p) { return {Length::Kind::Fraction, p / 100.f}; }
inline Length auto_length() { return {}; }
inline Length full() { return relative(1); }

enum class Display : std::uint8_t {
    // Children stacked top to bottom, each as wide as the box.
    Block,
    Flex,
    // Not laid out, not drawn.
    None,
};

enum class FlexDirection : std::uint8_t { Row,
                                          Column,
                                          RowReverse,
                                          ColumnReverse };
enum class Align : std::uint8_t { Start,
                                  End,
                                  Center,
                                  Stretch,
                                  Baseline };
enum class Justify : std::uint8_t { Start,
                                    End,
                                    Center,
                                    SpaceBetween,
                                    SpaceAround,
                                    SpaceEvenly };
enum class Position : std::uint8_t { Relative,
                                     Absolute };
enum class Overflow : std::uint8_t { Visible,
                                     Hidden,
                                     Scroll };

template <class T>
struct Axes {
    T x{};
    T y{};
    bool operator==(const Axes&) const = default;
};

struct LayoutStyle {
    Display display = Display::Block;
    FlexDirection direction = FlexDirection::Row;
    float grow = 0;
    float shrink = 1;
    Length basis;
    // Space between items along the main axis (x for rows, y for columns).
    Axes<Length> gap{px(0), px(0)};
    Edges<Length> padding{px(0), px(0), px(0), px(0)};
    Edges<Length> margin{px(0), px(0), px(0), px(0)};
    // Border widths in pixels; they take room like padding.
    EdgeWidths border;
    Axes<Length> size;
    Axes<Length> min_size;
    Axes<Length> max_size;
    Position position = Position::Relative;
    // Auto means unset. For relative positioning the insets shift the box
    // after layout; for absolute positioning they place it in the parent.
    Edges<Length> inset;
    std::optional<Align> align_items;
    std::optional<Align> align_self;
    Justify justify = Justify::Start;
    Axes<Overflow> overflow{Overflow::Visible, Overflow::Visible};

    bool operator==(const LayoutStyle&) const = default;
};

}  // namespace lorv::ui
