// Drop zones on a grid of points, and the edits a drop makes.

#include "lorv_app/pane_tree/drop_zone.hpp"

#include <gmock/gmock.h>

#include "lorv_app/pane_tree/tree_fixture.hpp"

namespace pane_tree_testing {
namespace {

using pt::Dir;
using pt::IndexZone;
using pt::Quad;
using pt::SlotZone;

std::string zone_text(const std::optional<IndexZone>& z) {
    if (!z) return "none";
    const char* sides[] = {"L", "R", "U", "D"};
    if (const auto* o = std::get_if<IndexZone::Outer>(&z->v)) return std::string("outer ") + sides[int(o->side)];
    if (const auto* b = std::get_if<IndexZone::Beside>(&z->v))
        return "beside " + std::to_string(b->target) + " " + sides[int(b->side)];
    return "centre " + std::to_string(std::get<IndexZone::Centre>(z->v).target);
}

TEST(DropZone, ZonesOnAGridOfPoints) {
    // Two leaves side by side, 300 px each, in an area at (100, 50).
    const Quad area{100, 50, 600, 400};
    const std::vector<Quad> leaves{{100, 50, 300, 400}, {400, 50, 300, 400}};
    struct Case {
        float x, y;
        std::string zone;
    };
    const Case cases[] = {
        {99, 200, "none"},         // outside
        {100, 250, "outer L"},     // on the left edge
        {144, 250, "outer L"},     // inside the 45 px band (15 % of 300)
        {146, 250, "beside 0 L"},  // just past it
        {250, 250, "centre 0"},    // the middle
        {380, 250, "beside 0 R"},  // near the inner edge: not flush with the area
        {420, 250, "beside 1 L"},
        {700, 250, "outer R"},  // exactly on the right edge, clamped inside
        {550, 450, "outer D"},  // exactly on the bottom edge
        {550, 60, "outer U"},
        {550, 120, "beside 1 U"},  // 70 px down: past the 60 px band (15 % of 400)
        {701, 250, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(zone_text(pt::zone_at(area, leaves, c.x, c.y)), c.zone) << c.x << "," << c.y;
}

TEST(DropZone, BandDepthFollowsTheLeafsExtent) {
    const std::tuple<float, float, float> cases[] = {{300, 45, 46}, {1000, 120, 121}, {100, 32, 33}};
    for (auto [w, inside, outside] : cases) {
        const Quad area{0, 0, w, 1000};
        const std::vector<Quad> leaves{{0, 0, w, 1000}};
        EXPECT_EQ(zone_text(pt::zone_at(area, leaves, inside, 500)), "outer L") << w;
        EXPECT_NE(zone_text(pt::zone_at(area, leaves, outside, 500)), "outer L") << w;
    }
}

TEST(DropZone, ExactDiagonalsResolveLeftRightTopBottom) {
    const Quad area{0, 0, 1000, 1000};
    const std::vector<Quad> leaves{{0, 0, 500, 500}, {500, 0, 500, 500}, {0, 500, 1000, 500}};
    // In leaf 1 at fx = fy = 0.25: left and top tie; left wins.
    EXPECT_EQ(zone_text(pt::zone_at(area, leaves, 625, 125)), "beside 1 L");
    // fx = 0.75, fy = 0.25 in leaf 0: right and top tie; right wins.
    EXPECT_EQ(zone_text(pt::zone_at(area, leaves, 375, 125)), "beside 0 R");
    EXPECT_FALSE(pt::zone_at({0, 0, 0, 10}, leaves, 0, 0));
    EXPECT_FALSE(pt::zone_at(area, {}, 10, 10));
}

class Drops : public TreeTest {
protected:
    SlotZone outer(Dir d) { return SlotZone{SlotZone::Outer{d}}; }
    SlotZone beside(char t, Dir d) { return SlotZone{SlotZone::Beside{slot(t), d}}; }
    SlotZone centre(char t) { return SlotZone{SlotZone::Centre{slot(t)}}; }
};

TEST_F(Drops, MovesWithinATab) {
    struct Case {
        std::string tree;
        char dragged;
        SlotZone zone;
        bool changed;
        std::string after;
    };
    const Case cases[] = {
        {"h(A,B)", 'A', beside('B', Dir::Right), true, "h(B,A)"},
        {"h(A,B)", 'A', beside('B', Dir::Left), false, "h(A,B)"},
        {"h(A,B)", 'A', centre('A'), false, "h(A,B)"},
        {"h(A,B)", 'A', beside('A', Dir::Up), false, "h(A,B)"},
        {"h(A,v(B,C))", 'A', centre('C'), true, "h(C,v(B,A))"},
        {"A", 'A', outer(Dir::Left), false, "A"},
        {"h(A,B)", 'B', outer(Dir::Up), true, "v(B,A)"},
    };
    for (const auto& c : cases) {
        Pane p = parse(c.tree);
        EXPECT_EQ(pt::apply_drop(p, id(c.dragged), c.zone), c.changed) << c.tree;
        EXPECT_EQ(show(p), c.after) << c.tree;
    }
}

TEST_F(Drops, AnOuterDropTakesAnEvenSlice) {
    // A | B | C, A to the right outer side: B | C | A, A a third wide.
    Pane p = pt::even_split(Axis::Horizontal, [&] {
        std::vector<Pane> v;
        for (char c : {'A', 'B', 'C'}) v.emplace_back(slot(c));
        return v;
    }());
    EXPECT_TRUE(pt::apply_drop(p, id('A'), outer(Dir::Right)));
    EXPECT_EQ(show(p), "h(h(B,C),A)");
    EXPECT_FLOAT_EQ(*p.as_split()->ratio, 2.f / 3);
}

TEST_F(Drops, GraftingATabIntoAnother) {
    // A tab of two panes on the outer left of three columns takes a quarter.
    Pane target = pt::even_split(Axis::Horizontal, [&] {
        std::vector<Pane> v;
        for (char c : {'A', 'B', 'C'}) v.emplace_back(slot(c));
        return v;
    }());
    const Quad area{0, 0, 800, 400};
    auto landing = pt::graft_landing(target, parse("v(D,E)"), outer(Dir::Left), area);
    ASSERT_TRUE(landing);
    EXPECT_EQ(*landing, (Quad{0, 0, 200, 400}));
    EXPECT_EQ(show(target), "h(A,h(B,C))");  // untouched by the preview
    EXPECT_FALSE(pt::graft(target, parse("v(D,E)"), outer(Dir::Left)));
    EXPECT_EQ(show(target), "h(v(D,E),h(A,h(B,C)))");
    EXPECT_FLOAT_EQ(*target.as_split()->ratio, 0.25f);

    // Nothing goes into a pane's middle.
    EXPECT_FALSE(pt::graft_landing(target, parse("F"), centre('A'), area));
    auto back = pt::graft(target, parse("F"), centre('A'));
    ASSERT_TRUE(back);
    EXPECT_EQ(show(*back), "F");
}

TEST_F(Drops, LandingOfAMovedPane) {
    Pane p = parse("h(A,B)");
    auto landing = pt::drop_landing(p, id('A'), beside('B', Dir::Down), {0, 0, 400, 200});
    ASSERT_TRUE(landing);
    EXPECT_EQ(*landing, (Quad{0, 100, 400, 100}));
    EXPECT_EQ(show(p), "h(A,B)");
    EXPECT_FALSE(pt::drop_landing(p, id('A'), centre('A'), {0, 0, 400, 200}));
}

TEST_F(Drops, MappingIndicesToSlots) {
    std::vector<PaneSlot> slots{slot('A'), slot('B')};
    EXPECT_TRUE(pt::map_zone(IndexZone{IndexZone::Centre{1}}, slots));
    EXPECT_FALSE(pt::map_zone(IndexZone{IndexZone::Beside{2, Dir::Left}}, slots));
    EXPECT_TRUE(pt::map_zone(IndexZone{IndexZone::Outer{Dir::Up}}, {}));
    auto bounds = pt::leaf_bounds(parse("h(A,B)", 0.25f), {10, 20, 400, 100});
    EXPECT_THAT(bounds, ::testing::ElementsAre(Quad{10, 20, 100, 100}, Quad{110, 20, 300, 100}));
}

}  // namespace
}  // namespace pane_tree_testing
