/*
 * Builds the shapes of box-drawing, block and separator characters as rectangles, shades and
 * paths, so that they fill the cell exactly instead of depending on a font. The glyph entry point
 * wraps the cell and scale in a small measuring struct and hands it to one helper after another; a
 * helper whose range does not hold the character adds nothing and reports so. Strokes and blocks
 * are snapped to device pixels, while diagonals, arcs and separator outlines keep their exact
 * coordinates. Separators have their own entry point and do not use the measuring struct. All
 * results are in the coordinates of the given cell bounds, with y growing downwards.
 */
#include "lorv_app/terminal/grid/boxdraw.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

namespace lorv_app::terminal::grid {

namespace {

using lorv::ui::Bounds;
using lorv::ui::Point;

constexpr float kPi = std::numbers::pi_v<float>;
float rad(float deg) { return deg * kPi / 180.f; }

// The cell's measures in pixels, with the device-pixel snapping.
struct Cell {
    float x, y, w, h, s;
    float L() const { return x; }
    float R() const { return x + w; }
    float T() const { return y; }
    float B() const { return y + h; }
    float cx() const { return x + w / 2; }
    float cy() const { return y + h / 2; }
    float snap(float v) const { return std::round(v * s) / s; }
    // At least one device pixel, so that a thin stroke cannot round away: 0.2 at scale 2 rounds to
    // 0 pixels and becomes 1, which is 0.5 units.
    float thick(float v) const { return std::max(std::round(v * s), 1.f) / s; }
    // 15 percent of the cell width in whole units, at least 1: a width of 8 gives 1, a width of 20
    // gives 3.
    float light() const { return thick(std::max(std::round(0.15f * w), 1.f)); }
    // How far each line of a double stroke lies from the centre: 2 for a light stroke of 1, 3 for
    // one of 2.
    float dbl() const { return std::max(1.5f * light(), 2.f); }

    // A horizontal stroke centred on c with thickness u. The ends may come in either order. Both
    // ends are snapped, rather than the length, so strokes that share an end coordinate meet on
    // the same pixel.
    Rect hstroke(float c, float a, float b, float u) const {
        if (b < a) std::swap(a, b);
        return {{{snap(a), snap(c - u / 2)}, {snap(b) - snap(a), thick(u)}}};
    }
    Rect vstroke(float c, float a, float b, float u) const {
        if (b < a) std::swap(a, b);
        return {{{snap(c - u / 2), snap(a)}, {thick(u), snap(b) - snap(a)}}};
    }
    // Snaps the edges and takes the size from them, so two blocks that share an edge neither
    // overlap nor leave a seam.
    Rect block(float x0, float y0, float x1, float y1) const {
        return {{{snap(x0), snap(y0)}, {snap(x1) - snap(x0), snap(y1) - snap(y0)}}};
    }
};

// Arm weights (up, down, left, right; 0 none, 1 light, 2 heavy) of the
// line characters, as their names say.
int arms_of(char32_t c) {
    // Four decimal digits UDLR per character.
    static constexpr std::array<std::string_view, 4> k2500{"0011", "0022", "1100", "2200"};
    // U+250C to U+254B.
    static constexpr std::array<std::string_view, 64> k250C{
        "0101", "0102", "0201", "0202", "0110", "0120", "0210", "0220", "1001", "1002", "2001", "2002",
        "1010", "1020", "2010", "2020", "1101", "1102", "2101", "1201", "2201", "2102", "1202", "2202",
        "1110", "1120", "2110", "1210", "2210", "2120", "1220", "2220", "0111", "0121", "0112", "0122",
        "0211", "0221", "0212", "0222", "1011", "1021", "1012", "1022", "2011", "2021", "2012", "2022",
        "1111", "1121", "1112", "1122", "2111", "1211", "2211", "2121", "2112", "1221", "1212", "2122",
        "1222", "2221", "2212", "2222"};
    // U+2574 to U+257F.
    static constexpr std::array<std::string_view, 12> k2574{"0010", "1000", "0001", "0100", "0020", "2000",
                                                            "0002", "0200", "0012", "1200", "0021", "2100"};
    std::string_view code;
    if (c >= 0x2500 && c <= 0x2503)
        code = k2500[c - 0x2500];
    else if (c >= 0x250C && c <= 0x254B)
        code = k250C[c - 0x250C];
    else if (c >= 0x2574 && c <= 0x257F)
        code = k2574[c - 0x2574];
    else
        return -1;
    // Packs the digits into one number, up first. U+252D has "0121" and gives 121, which is read
    // back as up 0, down 1, left 2, right 1.
    return (code[0] - '0') * 1000 + (code[1] - '0') * 100 + (code[2] - '0') * 10 + (code[3] - '0');
}

void line_arms(const Cell& k, int arms, std::vector<Ink>& out) {
    const float t = k.light();
    const int up = arms / 1000, down = arms / 100 % 10, left = arms / 10 % 10, right = arms % 10;
    // Half the thickness of the heaviest arm. Each arm runs past the centre by this much, which
    // fills the corner where arms meet; ending at the centre would leave a notch.
    const float e = std::max({up, down, left, right}) * t / 2;
    auto u = [t](int weight) { return weight * t; };
    if (up) out.push_back(k.vstroke(k.cx(), k.T(), k.cy() + e, u(up)));
    if (down) out.push_back(k.vstroke(k.cx(), k.cy() - e, k.B(), u(down)));
    if (left) out.push_back(k.hstroke(k.cy(), k.L(), k.cx() + e, u(left)));
    if (right) out.push_back(k.hstroke(k.cy(), k.cx() - e, k.R(), u(right)));
}

bool dashed(const Cell& k, char32_t c, std::vector<Ink>& out) {
    struct Dash {
        char32_t first;
        bool horizontal;
        int count;
    };
    static constexpr Dash kDashes[] = {{0x2504, true, 3}, {0x2506, false, 3}, {0x2508, true, 4}, {0x250A, false, 4}, {0x254C, true, 2}, {0x254E, false, 2}};
    for (const auto& d : kDashes) {
        // Each entry covers a pair: the listed character is light and the one after it heavy.
        if (c != d.first && c != d.first + 1) continue;
        const float u = (c == d.first ? 1 : 2) * k.light();
        const float length = d.horizontal ? k.w : k.h;
        const float start = d.horizontal ? k.L() : k.T();
        const float p = length / float(d.count);
        for (int i = 0; i < d.count; ++i) {
            // A dash fills the middle 70 percent of its slot. Three dashes in a width of 12 have
            // slots of 4, the first running from 0.6 to 3.4 before snapping. The 15 percent left
            // at both ends keeps the rhythm even across neighbouring cells.
            const float a = start + p * (float(i) + 0.15f), b = a + 0.7f * p;
            out.push_back(d.horizontal ? k.hstroke(k.cy(), a, b, u) : k.vstroke(k.cx(), a, b, u));
        }
        return true;
    }
    return false;
}

// Double lines: each stroke as "axis line from to", positions written as
// an edge (L R T B) or a centre (cx, cy) with optional +-d and +-t (half
// the light stroke).
bool double_lines(const Cell& k, char32_t c, std::vector<Ink>& out) {
    if (c < 0x2550 || c > 0x256C) return false;
    static constexpr std::array<std::string_view, 29> kStrokes{
        "H1 L R;H2 L R",
        "V1 T B;V2 T B",
        "H1 cx-t R;H2 cx-t R;V0 cy-d-t B",
        "H0 cx-d-t R;V1 cy-t B;V2 cy-t B",
        "V1 cy-d-t B;H1 cx-d-t R;V2 cy+d-t B;H2 cx+d-t R",
        "H1 L cx+t;H2 L cx+t;V0 cy-d-t B",
        "H0 L cx+d+t;V1 cy-t B;V2 cy-t B",
        "V2 cy-d-t B;H1 L cx+d+t;V1 cy+d-t B;H2 L cx-d+t",
        "V0 T cy+d+t;H1 cx-t R;H2 cx-t R",
        "V1 T cy+t;V2 T cy+t;H0 cx-d-t R",
        "V1 T cy+d+t;H2 cx-d-t R;V2 T cy-d+t;H1 cx+d-t R",
        "V0 T cy+d+t;H1 L cx+t;H2 L cx+t",
        "V1 T cy+t;V2 T cy+t;H0 L cx+d+t",
        "V2 T cy+d+t;H2 L cx+d+t;V1 T cy-d+t;H1 L cx-d+t",
        "V0 T B;H1 cx-t R;H2 cx-t R",
        "V1 T B;V2 T B;H0 cx+d-t R",
        "V1 T B;V2 T cy-d+t;V2 cy+d-t B;H1 cx+d-t R;H2 cx+d-t R",
        "V0 T B;H1 L cx+t;H2 L cx+t",
        "V1 T B;V2 T B;H0 L cx-d+t",
        "V2 T B;V1 T cy-d+t;V1 cy+d-t B;H1 L cx-d+t;H2 L cx-d+t",
        "H1 L R;H2 L R;V0 cy+d-t B",
        "H0 L R;V1 cy-t B;V2 cy-t B",
        "H1 L R;H2 L cx-d+t;H2 cx+d-t R;V1 cy+d-t B;V2 cy+d-t B",
        "H1 L R;H2 L R;V0 T cy-d+t",
        "H0 L R;V1 T cy+t;V2 T cy+t",
        "H2 L R;H1 L cx-d+t;H1 cx+d-t R;V1 T cy-d+t;V2 T cy-d+t",
        "V0 T B;H1 L R;H2 L R",
        "V1 T B;V2 T B;H0 L R",
        "V1 T cy-d+t;V2 T cy-d+t;V1 cy+d-t B;V2 cy+d-t B;H1 L cx-d+t;H1 cx+d-t R;H2 L cx-d+t;H2 cx+d-t R",
    };
    const float t = k.light(), d = k.dbl();
    // Turns a position from the table into a coordinate. An edge letter returns at once; a centre
    // is followed by pairs of sign and letter. With d 2 and a light stroke of 1, "cx-d-t" is cx -
    // 2 - 0.5.
    auto position = [&](std::string_view p) {
        float v = 0;
        if (p[0] == 'L') return k.L();
        if (p[0] == 'R') return k.R();
        if (p[0] == 'T') return k.T();
        if (p[0] == 'B') return k.B();
        v = p.substr(0, 2) == "cx" ? k.cx() : k.cy();
        for (std::size_t i = 2; i + 1 < p.size(); i += 2) {
            const float sign = p[i] == '+' ? 1.f : -1.f;
            v += sign * (p[i + 1] == 'd' ? d : t / 2);
        }
        return v;
    };
    // The table has one entry for each character of the range checked above, so the index stays
    // inside it.
    std::string_view rest = kStrokes[c - 0x2550];
    while (!rest.empty()) {
        const auto semi = rest.find(';');
        std::string_view stroke = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
        const auto sp1 = stroke.find(' '), sp2 = stroke.find(' ', sp1 + 1);
        const char axis = stroke[0];
        const int which = stroke[1] - '0';
        const float offset = which == 0 ? 0.f : which == 1 ? -d
                                                           : d;
        const float a = position(stroke.substr(sp1 + 1, sp2 - sp1 - 1)), b = position(stroke.substr(sp2 + 1));
        out.push_back(axis == 'H' ? k.hstroke(k.cy() + offset, a, b, t) : k.vstroke(k.cx() + offset, a, b, t));
    }
    return true;
}

bool rounded_corner(const Cell& k, char32_t c, std::vector<Ink>& out) {
    if (c < 0x256D || c > 0x2570) return false;
    // For each corner, the direction from the cell centre to the centre of its arc, which is also
    // where its two arms lead: U+256D goes right and down.
    static constexpr std::array<std::pair<int, int>, 4> kSigns{{{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}};
    const float sx = float(kSigns[c - 0x256D].first), sy = float(kSigns[c - 0x256D].second);
    const float t = k.light();
    // A radius of at least the stroke thickness keeps the inner radius of the arc above zero, even
    // in a tiny cell.
    const float r = std::max(std::min(k.w, k.h) / 2, t);
    const Point centre{k.cx() + sx * r, k.cy() + sy * r};
    const float px = 1 / k.s;
    // The straight arms start at the cell edges and run one device pixel past the ends of the arc,
    // so that no gap shows at the joint.
    out.push_back(k.vstroke(k.cx(), sy > 0 ? k.B() : k.T(), k.cy() + sy * (r - px), t));
    out.push_back(k.hstroke(k.cy(), sx > 0 ? k.R() : k.L(), k.cx() + sx * (r - px), t));

    const float from = std::atan2(k.cy() + sy * r - centre.y, k.cx() - centre.x);
    float to = std::atan2(k.cy() - centre.y, k.cx() + sx * r - centre.x);
    // Brings the difference into a half turn either way, so the arc takes the short side. For
    // U+256D the angles are 180 and -90 degrees; their difference of -270 becomes 90.
    float sweep = to - from;
    while (sweep > kPi) sweep -= 2 * kPi;
    while (sweep < -kPi) sweep += 2 * kPi;
    const float dir = sweep < 0 ? -1.f : 1.f;
    const float outer = r + t / 2, inner = r - t / 2;
    auto at = [&](float radius, float a) { return Point{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)}; };
    Path path;
    // The quarter ring is made of three pieces of 30 degrees. The outer edge is a curve whose
    // control point lies where the tangents of its ends meet, at outer / cos 15; the inner edge is
    // followed back in straight steps of 7.5 degrees.
    for (int i = 0; i < 3; ++i) {
        const float a0 = from + dir * rad(30.f * float(i)), a1 = a0 + dir * rad(30.f);
        path.move_to(at(outer, a0));
        path.quad_to(at(outer / std::cos(rad(15.f)), (a0 + a1) / 2), at(outer, a1));
        path.line_to(at(inner, a1));
        for (float back : {7.5f, 15.f, 22.5f}) path.line_to(at(inner, a1 - dir * rad(back)));
        path.line_to(at(inner, a0));
    }
    out.push_back(std::move(path));
    return true;
}

bool diagonal(const Cell& k, char32_t c, std::vector<Ink>& out) {
    if (c < 0x2571 || c > 0x2573) return false;
    // The height of the band at the cell's sides, stretched so that its thickness across the slope
    // comes close to a light stroke. A cell of 6 by 8 with a light stroke of 1 gives 10 / 6, about
    // 1.67.
    const float v = k.light() * std::sqrt(k.w * k.w + k.h * k.h) / k.w;
    // U+2573 passes both tests and gets both diagonals.
    if (c == 0x2571 || c == 0x2573) {
        Path p;
        p.move_to({k.R(), k.T()}).line_to({k.R(), k.T() + v}).line_to({k.L(), k.B()}).line_to({k.L(), k.B() - v});
        out.push_back(std::move(p));
    }
    if (c == 0x2572 || c == 0x2573) {
        Path p;
        p.move_to({k.L(), k.T()}).line_to({k.L(), k.T() + v}).line_to({k.R(), k.B()}).line_to({k.R(), k.B() - v});
        out.push_back(std::move(p));
    }
    return true;
}

bool block_element(const Cell& k, char32_t c, std::vector<Ink>& out) {
    if (c < 0x2580 || c > 0x259F) return false;
    const float L = k.L(), R = k.R(), T = k.T(), B = k.B(), w = k.w, h = k.h;
    // The partial blocks count in eighths: U+2583 fills 3/8 from the bottom, 6 units of a height
    // of 16. The left blocks count down, from 7/8 at U+2589 to 1/8 at U+258F. The three shades
    // cover the cell at 0.25, 0.5 and 0.75.
    if (c == 0x2580)
        out.push_back(k.block(L, T, R, k.cy()));
    else if (c >= 0x2581 && c <= 0x2588)
        out.push_back(k.block(L, B - float(c - 0x2580) * h / 8, R, B));
    else if (c >= 0x2589 && c <= 0x258F)
        out.push_back(k.block(L, T, L + float(0x2590 - c) * w / 8, B));
    else if (c == 0x2590)
        out.push_back(k.block(k.cx(), T, R, B));
    else if (c >= 0x2591 && c <= 0x2593)
        out.push_back(Shade{k.block(L, T, R, B).bounds, 0.25f * float(c - 0x2590)});
    else if (c == 0x2594)
        out.push_back(k.block(L, T, R, T + h / 8));
    else if (c == 0x2595)
        out.push_back(k.block(R - w / 8, T, R, B));
    else {
        // Quadrants: upper left 1, upper right 2, lower left 4, lower right 8.
        static constexpr std::array<int, 10> kQuadrants{4, 8, 1, 1 | 4 | 8, 1 | 8, 1 | 2 | 4, 1 | 2 | 8, 2, 2 | 4, 2 | 4 | 8};
        // U+2596 to U+259F are all that is left for this branch, which matches the ten entries.
        // Each set bit adds a rectangle of its own.
        const int q = kQuadrants[c - 0x2596];
        if (q & 1) out.push_back(k.block(L, T, k.cx(), k.cy()));
        if (q & 2) out.push_back(k.block(k.cx(), T, R, k.cy()));
        if (q & 4) out.push_back(k.block(L, k.cy(), k.cx(), B));
        if (q & 8) out.push_back(k.block(k.cx(), k.cy(), R, B));
    }
    return true;
}

}  // namespace

std::optional<std::vector<Ink>> glyph(char32_t c, Bounds cell, float scale) {
    // An empty optional means the character is not drawn here at all, as opposed to a list of
    // shapes.
    if (c < 0x2500 || c > 0x259F) return std::nullopt;
    const float s = std::isfinite(scale) && scale >= 0.1f ? scale : 0.1f;
    const Cell k{cell.origin.x, cell.origin.y, cell.size.width, cell.size.height, s};
    std::vector<Ink> out;
    out.reserve(8);
    // The ranges of the helpers do not overlap, so their order does not affect the result. The
    // chain stops at the first one that accepts the character, and the branch body is empty
    // because that helper has already added its shapes.
    if (const int arms = arms_of(c); arms >= 0)
        line_arms(k, arms, out);
    else if (dashed(k, c, out) || double_lines(k, c, out) || rounded_corner(k, c, out) || diagonal(k, c, out) ||
             block_element(k, c, out)) {
    }
    return out;
}

// Only the even codes count, which gives eight shapes numbered 0 to 7 by halving the offset.
bool is_separator(char32_t c) { return c >= 0xE0B0 && c <= 0xE0BE && (c % 2) == 0; }

std::vector<Ink> separator(char32_t c, Bounds cell, float scale, float fg_alpha) {
    std::vector<Ink> out;
    if (!is_separator(c)) return out;
    const int kind = int(c - 0xE0B0) / 2;
    const float L = cell.left(), R = cell.right(), T = cell.top(), B = cell.bottom();
    const float cy = T + cell.size.height / 2;
    // Fills the device pixel column that the flat edge cuts through, so no faint seam shows
    // against the next cell. An edge at 10.3 with scale 2 lies at pixel 20.6 and fills 10 to 10.5.
    // This overlaps the shape, so it is done only for an opaque colour; a translucent one would be
    // blended twice there.
    if (fg_alpha >= 1 && std::isfinite(fg_alpha)) {
        const float s0 = std::isfinite(scale) && scale > 0 ? scale : 1.f;
        // Even kinds have their flat edge on the left, odd kinds on the right.
        const float edge = kind % 2 == 0 ? L : R;
        const float p = edge * s0;
        if (std::floor(p) != std::ceil(p))
            out.push_back(Rect{{{std::floor(p) / s0, T}, {(std::ceil(p) - std::floor(p)) / s0, B - T}}});
    }
    Path path;
    auto triangle = [&](Point a, Point b, Point d) { path.move_to(a).line_to(b).line_to(d).close(); };
    switch (kind) {
        case 0: triangle({L, T}, {R, cy}, {L, B}); break;
        case 1: triangle({R, T}, {L, cy}, {R, B}); break;
        case 4: triangle({L, T}, {R, B}, {L, B}); break;
        case 5: triangle({R, T}, {R, B}, {L, B}); break;
        case 6: triangle({L, T}, {R, T}, {L, B}); break;
        case 7: triangle({L, T}, {R, T}, {R, B}); break;
        default: {
            // A half disc on the flat edge.
            const float ox = kind == 2 ? L : R;
            // The negative radius mirrors the disc, so that it bulges left from the right edge.
            const float rx = kind == 2 ? cell.size.width : -cell.size.width, ry = cell.size.height / 2;
            // Keeps rounding in the sines and cosines from pushing a point out of the cell.
            auto clamp = [&](Point p) { return Point{std::clamp(p.x, L, R), std::clamp(p.y, T, B)}; };
            auto on = [&](float deg, float k) {
                return clamp({ox + k * rx * std::cos(rad(deg)), cy + k * ry * std::sin(rad(deg))});
            };
            path.move_to(on(-90, 1));
            // Twelve curves of 15 degrees lead from the top of the flat edge to its bottom. The
            // factor 1.008629 is 1 / cos 7.5 degrees, which puts each control point where the end
            // tangents meet; closing the path then draws the flat edge.
            for (int i = 0; i < 12; ++i) {
                const float a0 = -90.f + 15.f * float(i);
                path.quad_to(on(a0 + 7.5f, 1.008629f), on(a0 + 15.f, 1));
            }
            path.close();
        }
    }
    out.push_back(std::move(path));
    return out;
}

}  // namespace lorv_app::terminal::grid
