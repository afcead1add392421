// The split tree's operations as tables over small trees of placeholder
// leaves.

#include "lorv_app/pane_tree/tree_fixture.hpp"

#include <gmock/gmock.h>

namespace pane_tree_testing {
namespace {

using pt::CloseResult;
using pt::Dir;
using pt::Rect;

// The panes are halved with the smaller half first, and the ratio is the first half's part of the
// count. Five panes split 2 and 3, giving 2/5 = 0.4; the three on the right split 1 and 2, giving
// 1/3. E then holds 0.6 * 2/3 * 0.5 = 0.2.
TEST_F(TreeTest, EvenSplitsGiveEachPaneAnEqualShare) {
    struct Case {
        std::size_t n;
        std::string shape;
        std::vector<float> ratios;
    };
    const Case cases[] = {
        {0, "-", {}},
        {1, "A", {}},
        {2, "h(A,B)", {0.5f}},
        {3, "h(A,h(B,C))", {1.f / 3, 0.5f}},
        {5, "h(h(A,B),h(C,h(D,E)))", {0.4f, 0.5f, 1.f / 3, 0.5f}},
    };
    for (const auto& c : cases) {
        std::vector<Pane> panes;
        for (std::size_t i = 0; i < c.n; ++i) panes.emplace_back(slot(char('A' + i)));
        Pane p = pt::even_split(Axis::Horizontal, std::move(panes));
        EXPECT_EQ(show(p), c.shape) << c.n;
        EXPECT_THAT(ratios(p), ::testing::Pointwise(::testing::FloatEq(), c.ratios)) << c.n;
        std::vector<float> shares;
        p.run_shares(Axis::Horizontal, shares, 1.f);
        // With no panes there is no share to expect, and 1/n would divide by zero.
        if (c.n > 0) {
            for (float s : shares) EXPECT_NEAR(s, 1.f / float(c.n), 1e-6) << c.n;
        }
    }
}

TEST_F(TreeTest, EveryRatioIsClampedIntoOneRange) {
    // The range is 0.1 to 0.9. NaN compares false with everything, so it needs its own answer, an
    // even split.
    const std::pair<float, float> cases[] = {{0.95f, 0.9f}, {0.02f, 0.1f}, {0.3f, 0.3f}, {NAN, 0.5f}};
    for (auto [in, out] : cases) {
        Pane p = Pane::split_node(Axis::Horizontal, Pane(slot('A')), Pane(slot('B')), in);
        EXPECT_FLOAT_EQ(*p.as_split()->ratio, out) << in;
    }
    // A value written through the shared cell is read clamped everywhere.
    Pane p = parse("h(A,B)");
    *p.as_split()->ratio = 0.95f;
    // The write above went past the clamp in split_node, so the cell itself holds 0.95;
    // collect_rects and run_shares each have to limit it when they read it.
    std::vector<std::pair<PaneSlot, Rect>> rects;
    p.collect_rects({0, 0, 1, 1}, rects);
    EXPECT_FLOAT_EQ(rects[0].second.w, 0.9f);
    std::vector<float> shares;
    p.run_shares(Axis::Horizontal, shares, 1.f);
    EXPECT_FLOAT_EQ(shares[0], 0.9f);
}

TEST_F(TreeTest, RectanglesFollowTheRatios) {
    Pane p = parse("h(A,v(B,C))", 0.3f);
    std::vector<std::pair<PaneSlot, Rect>> rects;
    p.collect_rects({0, 0, 1, 1}, rects);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].second, (Rect{0, 0, 0.3f, 1}));
    // The 0.3 applies at both levels: A takes 0.3 of the width, and B takes 0.3 of the height
    // inside the remaining 0.7.
    EXPECT_EQ(rects[1].second, (Rect{0.3f, 0, 0.7f, 0.3f}));
    EXPECT_EQ(rects[2].second, (Rect{0.3f, 0.3f, 0.7f, 0.7f}));
}

TEST_F(TreeTest, ClosingCollapsesTheSplitIntoTheSibling) {
    struct Case {
        std::string tree;
        char close;
        CloseResult result;
        std::string after;
    };
    const Case cases[] = {
        {"h(A,v(B,C))", 'A', CloseResult::Closed, "v(B,C)"},
        {"h(A,v(B,C))", 'C', CloseResult::Closed, "h(A,B)"},
        {"h(A,v(B,C))", 'Z', CloseResult::NotFound, "h(A,v(B,C))"},
        {"A", 'A', CloseResult::WholeTree, "A"},
    };
    for (const auto& c : cases) {
        Pane p = parse(c.tree);
        if (auto* s = p.as_split(); s && s->second->as_split()) *s->second->as_split()->ratio = 0.7f;
        // The last leaf cannot be closed away: WholeTree leaves the tree as it was and tells the
        // caller that the leaf is all there is.
        EXPECT_EQ(p.close_leaf(id(c.close)), c.result) << c.tree << " " << c.close;
        EXPECT_EQ(show(p), c.after) << c.tree << " " << c.close;
    }
    // The surviving subtree keeps its own ratio.
    Pane p = parse("h(A,v(B,C))");
    *p.as_split()->second->as_split()->ratio = 0.7f;
    p.close_leaf(id('A'));
    // The root is now the former v(B,C), so its ratio is the 0.7 set on that split and not the 0.5
    // of the split that vanished.
    EXPECT_FLOAT_EQ(*p.as_split()->ratio, 0.7f);
}

TEST_F(TreeTest, SplittingPutsTheNewLeafBeforeOrAfter) {
    struct Case {
        char target;
        Axis axis;
        bool before;
        std::string after;
        bool done;
    };
    const Case cases[] = {
        {'B', Axis::Vertical, false, "h(A,v(B,N))", true},
        {'A', Axis::Horizontal, true, "h(h(N,A),B)", true},
        {'Z', Axis::Vertical, true, "h(A,B)", false},
    };
    for (const auto& c : cases) {
        Pane p = parse("h(A,B)");
        // The target leaf is replaced by a split holding it and N, with N as the first child when
        // before is true. An unknown target changes nothing.
        EXPECT_EQ(p.split_leaf(id(c.target), c.axis, c.before, slot('N')), c.done);
        EXPECT_EQ(show(p), c.after);
    }
}

TEST_F(TreeTest, SplitsStopAtTheLayoutStoresDepthLimit) {
    // A nested 32 splits deep; D beside the outermost split.
    Pane p(slot('A'));
    // The loop adds 31 horizontal splits around A and the next line adds one vertical split, 32 in
    // all. Only A and D are looked up afterwards, so C can stand in for the other leaves.
    for (int i = 0; i < 31; ++i) p = Pane::split_node(Axis::Horizontal, std::move(p), Pane(slot('C')), 0.5f);
    p = Pane::split_node(Axis::Vertical, std::move(p), Pane(slot('D')), 0.5f);
    EXPECT_EQ(p.depth(), pt::kMaxSplitDepth);
    // A already lies under 32 splits, so one more would make 33 and is refused.
    EXPECT_FALSE(p.split_leaf(id('A'), Axis::Vertical, false, slot('B')));
    EXPECT_EQ(p.depth(), pt::kMaxSplitDepth);
    // The limit applies to the path of the target and not to the tree as a whole: D lies under one
    // split, so splitting it makes a path of 2 and the depth stays 32.
    EXPECT_TRUE(p.split_leaf(id('D'), Axis::Vertical, false, slot('B')));
    EXPECT_EQ(p.depth(), pt::kMaxSplitDepth);
}

TEST_F(TreeTest, SwappingLeavesByIndex) {
    const std::tuple<std::size_t, std::size_t, bool, std::string> cases[] = {
        {0, 2, true, "h(C,v(B,A))"}, {1, 1, false, "h(A,v(B,C))"}, {0, 3, false, "h(A,v(B,C))"}};
    for (const auto& [i, j, done, after] : cases) {
        Pane p = parse("h(A,v(B,C))");
        // Indices count leaves from first to second child: A is 0, B 1, C 2. Only the leaves
        // change places, not the splits. Equal indices and an index past the last leaf return
        // false and change nothing.
        EXPECT_EQ(p.swap_leaf_indices(i, j), done);
        EXPECT_EQ(show(p), after);
    }
}

TEST_F(TreeTest, NeighboursAreTheNearestOverlappingLeaf) {
    // Three columns; the middle one split in two rows (B above D).
    Pane p = Pane::split_node(
        Axis::Horizontal, Pane(slot('A')),
        Pane::split_node(Axis::Horizontal, parse("v(B,D)"), Pane(slot('C')), 0.5f), 1.f / 3);
    // The order is A, B, D, C. Each column is a third wide, since the inner split halves the
    // remaining 2/3, and B and D are each half as high as A.
    std::vector<std::pair<PaneSlot, Rect>> rects;
    p.collect_rects({0, 0, 1, 1}, rects);
    auto neighbour = [&](char from, Dir d) -> char {
        // The search has no end check, so from must name a leaf that is in rects.
        std::size_t i = 0;
        while (rects[i].first.id() != id(from)) ++i;
        auto n = Pane::ranked_neighbor(rects, i, d);
        return n ? names[rects[n->first].first.id()] : '-';
    };
    EXPECT_EQ(neighbour('A', Dir::Right), 'B');  // same gap, equal overlap: the lower index
    EXPECT_EQ(neighbour('C', Dir::Left), 'B');
    EXPECT_EQ(neighbour('B', Dir::Down), 'D');
    EXPECT_EQ(neighbour('A', Dir::Up), '-');
    EXPECT_EQ(neighbour('A', Dir::Left), '-');
    // There are four rectangles, so 9 is out of range and yields no neighbour instead of a read
    // past the end.
    EXPECT_FALSE(Pane::ranked_neighbor(rects, 9, Dir::Left));
}

TEST_F(TreeTest, NeighbourTiesGoToTheLargerOverlap) {
    // A on the left spanning both rows; on the right B is 0.3 high, C 0.7.
    Pane p = Pane::split_node(Axis::Horizontal, Pane(slot('A')), parse("v(B,C)", 0.3f), 0.5f);
    std::vector<std::pair<PaneSlot, Rect>> rects;
    p.collect_rects({0, 0, 1, 1}, rects);
    auto n = Pane::ranked_neighbor(rects, 0, Dir::Right);
    ASSERT_TRUE(n);
    // B and C both touch A's right edge, so the gap is 0 for both. The overlap decides, 0.7
    // against 0.3, even though B has the lower index.
    EXPECT_EQ(names[rects[n->first].first.id()], 'C');
    // A corner touch (no overlap) never counts.
    std::vector<std::pair<PaneSlot, Rect>> corner{{slot('A'), {0, 0, 0.5f, 0.5f}}, {slot('B'), {0.5f, 0.5f, 0.5f, 0.5f}}};
    // B starts at x 0.5, where A ends, so the gap is 0; but their heights, 0 to 0.5 and 0.5 to 1,
    // share only a point.
    EXPECT_FALSE(Pane::ranked_neighbor(corner, 0, Dir::Right));
}

// A move takes the leaf out first, which gives its space to its sibling, and then plants it with
// an equal share of the run. In the first case A has 1/3 and B 2/3 once C is out; C gets 1/3, and
// the others shrink by 2/3 to 2/9 and 4/9.
TEST_F(TreeTest, MovingBesideRebalancesTheRun) {
    struct Case {
        std::string tree;
        char moved, anchor;
        Dir dir;
        bool done;
        std::string after;
        std::vector<float> shares;  // of the root run along the move's axis
    };
    const Case cases[] = {
        // C planted right of A gets 1/3; A keeps 2/3 of what the two held.
        {"h(A,h(B,C))", 'C', 'A', Dir::Right, true, "h(h(A,C),B)", {2.f / 9, 1.f / 3, 4.f / 9}},
        // Already on that side of its sibling: nothing changes.
        {"h(A,B)", 'A', 'B', Dir::Left, false, "h(A,B)", {0.5f, 0.5f}},
        {"h(A,B)", 'A', 'B', Dir::Right, true, "h(B,A)", {0.5f, 0.5f}},
        {"h(A,B)", 'A', 'A', Dir::Right, false, "h(A,B)", {0.5f, 0.5f}},
        {"A", 'A', 'Z', Dir::Right, false, "A", {1.f}},
    };
    for (const auto& c : cases) {
        Pane p = parse(c.tree);
        // With 1/3 at the root and 0.5 below, the three panes start with a third each.
        if (c.tree == "h(A,h(B,C))") *p.as_split()->ratio = 1.f / 3;
        EXPECT_EQ(p.move_leaf_beside(id(c.moved), id(c.anchor), c.dir), c.done) << c.tree;
        EXPECT_EQ(show(p), c.after) << c.tree;
        std::vector<float> shares;
        p.run_shares(Axis::Horizontal, shares, 1.f);
        EXPECT_THAT(shares, ::testing::Pointwise(::testing::FloatNear(1e-5f), c.shares)) << c.tree;
    }
}

TEST_F(TreeTest, PlantingBesideTheMiddleOfThreeGivesFourQuarters) {
    // A | (B | C) with a third each; D planted right of B.
    Pane p = parse("h(A,h(B,C))");
    *p.as_split()->ratio = 1.f / 3;
    auto back = p.graft_beside(id('B'), Pane(slot('D')), Dir::Right);
    EXPECT_FALSE(back);
    EXPECT_EQ(show(p), "h(A,h(h(B,D),C))");
    std::vector<float> shares;
    p.run_shares(Axis::Horizontal, shares, 1.f);
    EXPECT_THAT(shares, ::testing::Pointwise(::testing::FloatNear(1e-5f), std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
    // The ratios that give those shares: A has 1/4 of the whole; of the remaining 3/4, B and D
    // hold 2/4, which is 2/3 of it; and the two divide that evenly. The old panes each went from
    // 1/3 to 1/3 * 3/4 = 1/4.
    EXPECT_THAT(ratios(p), ::testing::Pointwise(::testing::FloatNear(1e-5f), std::vector<float>{0.25f, 2.f / 3, 0.5f}));
}

TEST_F(TreeTest, PlantingUnderACrossSplitRebalancesNothing) {
    Pane p = parse("h(A,v(B,C))", 0.3f);
    auto back = p.graft_beside(id('B'), Pane(slot('D')), Dir::Right);
    EXPECT_FALSE(back);
    EXPECT_EQ(show(p), "h(A,v(h(B,D),C))");
    // B sits in a vertical split, so the new horizontal split is a run of its own and starts at
    // 0.5, while both older ratios keep their 0.3.
    EXPECT_THAT(ratios(p), ::testing::Pointwise(::testing::FloatEq(), std::vector<float>{0.3f, 0.3f, 0.5f}));
}

// graft_beside takes the source by value, so when it fails the returned pane is the caller's way
// to keep those leaves. An empty result means that the graft landed.
TEST_F(TreeTest, AGraftThatCannotLandGivesTheSourceBack) {
    Pane p = parse("h(A,B)");
    auto back = p.graft_beside(id('Z'), parse("v(C,D)"), Dir::Left);
    ASSERT_TRUE(back);
    EXPECT_EQ(show(*back), "v(C,D)");
    EXPECT_EQ(show(p), "h(A,B)");
    // An empty source is refused too, even though the anchor A exists.
    EXPECT_TRUE(p.graft_beside(id('A'), Pane(), Dir::Left));
}

TEST_F(TreeTest, ShallowClonesShareCellsDeepClonesDoNot) {
    Pane p = parse("h(A,B)");
    Pane shallow = p.shallow_clone();
    Pane deep = p.deep_clone();
    *p.as_split()->ratio = 0.7f;
    EXPECT_FLOAT_EQ(*shallow.as_split()->ratio, 0.7f);
    EXPECT_FLOAT_EQ(*deep.as_split()->ratio, 0.5f);
    // The ratios differ by now, 0.5 against 0.7, so same_layout does not compare them; the next
    // check shows that the axis does count.
    EXPECT_TRUE(deep.same_layout(p));
    EXPECT_FALSE(deep.same_layout(parse("v(A,B)")));
}

TEST_F(TreeTest, RunIndexAndSlices) {
    Pane p = parse("h(A,h(v(B,C),D))");
    std::size_t counter = 0;
    // The horizontal run has three members: A at 0, the whole v(B,C) at 1 and D at 2. A nested
    // split of the same axis continues the run.
    EXPECT_EQ(p.run_index(Axis::Horizontal, pt::same_leaf(id('D')), counter), 2u);
    counter = 0;
    // B lies inside the vertical split, which counts as one member of the run, so B itself has no
    // index.
    EXPECT_FALSE(p.run_index(Axis::Horizontal, pt::same_leaf(id('B')), counter));
    EXPECT_EQ(p.slices_along(Axis::Horizontal), 3u);
    // Across the other axis the widest branch counts: A and D are one slice each and v(B,C) is
    // two, so the answer is 2.
    EXPECT_EQ(p.slices_along(Axis::Vertical), 2u);
    pt::FocusPath path;
    EXPECT_TRUE(p.focus_path(pt::same_leaf(id('C')), path));
    ASSERT_EQ(path.size(), 3u);
    // The flag is true where the path enters a first child. C is in the root's second child, in
    // the first child of the split below, and is the second child of v(B,C).
    EXPECT_TRUE(path[0].second == false && path[1].second == true && path[2].second == false);
}

}  // namespace
}  // namespace pane_tree_testing
