// The flex solver against boxes computed by hand.

#include "lorv_ui/layout.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lorv::ui {
namespace {

// Builds small trees of styled boxes, runs the layout engine over them and compares the resulting
// boxes with numbers worked out by hand. The helpers at the top make styles that the tests edit
// inline, and a fake text leaf whose height depends on its width. One table-driven test lays out a
// container and its children for each case in the table. The tests after it cover nesting,
// scrollable content size, rem units and roots that shrink to their content. In each of them the
// children are added first, since a parent is created from its children's ids, and boxes are read
// only after a compute call. No engine is shared between tests or cases.
LayoutStyle row() {
    LayoutStyle s;
    s.display = Display::Flex;
    return s;
}
// Only the direction differs from row(), which leaves it at its default. The main axis becomes
// vertical, so grow, shrink, basis and justify act on heights, and stretching acts on widths.
LayoutStyle col() {
    LayoutStyle s;
    s.display = Display::Flex;
    s.direction = FlexDirection::Column;
    return s;
}
// Fixes both axes, so the box is not stretched across the container. It can still shrink along the
// main axis unless a case also sets shrink to 0.
LayoutStyle sized(float w, float h) {
    LayoutStyle s;
    s.size = {px(w), px(h)};
    return s;
}
// Takes the style by value, edits that copy and returns it, so a case can be written as one nested
// expression without touching the style it started from. `f` runs before the call returns, so
// lambdas that capture by reference are fine here.
LayoutStyle with(LayoutStyle s, const std::function<void(LayoutStyle&)>& f) {
    f(s);
    return s;
}

// A leaf whose text-like content is `max` wide on one line, and at least
// `min` wide (its longest word); height 10 per line.
MeasureFn text_like(float min, float max) {
    // The closure holds min and max by value, so it stays valid after text_like returns and while
    // the engine keeps calling it. Both height arguments are ignored: the height follows from the
    // width alone.
    return [min, max](std::optional<float> kw, std::optional<float>, AvailableSpace aw, AvailableSpace) {
        // The one-line width is the answer when nothing below narrows it, as when the available
        // width is neither min-content nor a definite number.
        float w = max;
        // A width the solver has already settled wins over the available space and may be below
        // `min`. With text_like(40, 200), a known width of 20 stays 20, a min-content query gives
        // 40, a definite 50 gives 50 and a definite 30 is raised to 40.
        if (kw)
            w = *kw;
        else if (aw.kind == AvailableSpace::Kind::MinContent)
            w = min;
        else if (auto d = aw.as_definite())
            w = std::max(min, std::min(max, *d));
        // Rounds up, so a partly filled last line counts in full: 200 over 92 is 2.17, which makes
        // three lines. The divisor is held at 1 or more, so a width of zero gives a large finite
        // count and not a division by zero.
        float lines = w >= max ? 1 : std::ceil(max / std::max(w, 1.f));
        // The reported width stops at `max` even when the known width is larger, as a single line
        // has no more text to fill it.
        return Size{std::min(w, max), 10 * lines};
    };
}

// One row of the table. The fields are filled by position, so their order here is the order each
// row must follow. `children` and `expected` pair up by index and must have the same length.
struct Case {
    std::string name;
    LayoutStyle container;
    std::vector<LayoutStyle> children;
    // The space handed to compute, in pixels. A container without a width of its own takes all of
    // it.
    Size window{300, 100};
    std::vector<Bounds> expected;  // the children's boxes, parent-relative
    // Matched to the children by index and allowed to be shorter: a child past its end, or one
    // whose entry is an empty function, becomes a plain node. The default lets rows without text
    // leave it out.
    std::vector<MeasureFn> measures = {};
};

// GoogleTest finds this through the argument's namespace and prints the case name in its output,
// where it would otherwise dump the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The fixture holds no state. It only carries the parameter type, and each row of the table runs
// as a test of its own.
class FlexTable : public ::testing::TestWithParam<Case> {};

TEST_P(FlexTable, ChildrenLandOnHandComputedBoxes) {
    const Case& c = GetParam();
    LayoutEngine engine;
    std::vector<LayoutId> kids;
    // Ids are collected in the order of the children, so kids[i], children[i] and expected[i]
    // describe the same box.
    for (std::size_t i = 0; i < c.children.size(); ++i) {
        // The length check must come first, because `measures` is often shorter than `children`.
        // The second check treats an empty std::function as no measure, which keeps it from being
        // called.
        if (i < c.measures.size() && c.measures[i])
            kids.push_back(engine.add_leaf(c.children[i], c.measures[i]));
        else
            kids.push_back(engine.add_node(c.children[i], {}));
    }
    // The parameter is const, so the default size is filled in on a copy.
    LayoutStyle container = c.container;
    // Only the width is tested, but both axes are overwritten. A row that gives a height and no
    // width would lose the height; the row that sets its own width, 50 pixels, therefore names
    // full() as its height too.
    if (container.size.x.is_auto()) container.size = {full(), full()};
    LayoutId root = engine.add_node(container, kids);
    engine.compute(root, c.window);
    // This has to stop the test and not just record a failure, since the loop below indexes
    // `expected` by the number of children.
    ASSERT_EQ(kids.size(), c.expected.size());
    for (std::size_t i = 0; i < kids.size(); ++i) {
        Bounds b = engine.bounds(kids[i]);
        // The tolerance absorbs float rounding where space is divided between children. The name
        // and index are added to the message because this one loop serves every row.
        EXPECT_NEAR(b.origin.x, c.expected[i].origin.x, 0.01) << c.name << " child " << i << " x";
        EXPECT_NEAR(b.origin.y, c.expected[i].origin.y, 0.01) << c.name << " child " << i << " y";
        EXPECT_NEAR(b.size.width, c.expected[i].size.width, 0.01) << c.name << " child " << i << " w";
        EXPECT_NEAR(b.size.height, c.expected[i].size.height, 0.01) << c.name << " child " << i << " h";
    }
}

// Boxes read as {{x, y}, {width, height}}. With padding 10, border 2 and margin 5 the first child
// starts at 17, and the second at 17 + 20 + 5 + 3 = 45. Even spacing splits 300 - 120 = 180 into
// three gaps of 60, giving x 60 and 180. When a minimum freezes, the overflow of 50 would leave
// each child 75; the first is held at 90, so the second gives up the other 40 and ends at 60. Text
// 200 wide in a 50 pixel column takes four lines, hence height 40.
INSTANTIATE_TEST_SUITE_P(
    Layout, FlexTable,
    ::testing::Values(
        Case{"row_fixed_with_gap_stretches_height",
             with(row(), [](auto& s) { s.gap.x = px(10); }),
             {with({}, [](auto& s) { s.size.x = px(50); }), with({}, [](auto& s) { s.size.x = px(60); })},
             {300, 100},
             {{{0, 0}, {50, 100}}, {{60, 0}, {60, 100}}}},
        Case{"grow_shares_by_factor",
             row(),
             {with({}, [](auto& s) { s.grow = 1; s.basis = px(0); }), with({}, [](auto& s) { s.grow = 2; s.basis = px(0); })},
             {300, 100},
             {{{0, 0}, {100, 100}}, {{100, 0}, {200, 100}}}},
        Case{"grow_adds_to_basis",
             row(),
             {with({}, [](auto& s) { s.grow = 1; s.basis = px(100); }), with({}, [](auto& s) { s.grow = 1; s.basis = px(0); })},
             {300, 100},
             {{{0, 0}, {200, 100}}, {{200, 0}, {100, 100}}}},
        Case{"shrink_weighs_by_basis",
             row(),
             {with({}, [](auto& s) { s.size.x = px(200); }), with({}, [](auto& s) { s.size.x = px(100); })},
             {150, 10},
             // overflow 150, shared 2:1 by basis: 200-100, 100-50
             {{{0, 0}, {100, 10}}, {{100, 0}, {50, 10}}}},
        Case{"shrink_zero_keeps_size",
             row(),
             {with({}, [](auto& s) { s.size.x = px(200); s.shrink = 0; }), with({}, [](auto& s) { s.size.x = px(100); })},
             {150, 10},
             {{{0, 0}, {200, 10}}, {{200, 0}, {0, 10}}}},
        Case{"max_freezes_and_rest_takes_remainder",
             row(),
             {with({}, [](auto& s) { s.grow = 1; s.basis = px(0); s.max_size.x = px(50); }),
              with({}, [](auto& s) { s.grow = 1; s.basis = px(0); })},
             {300, 10},
             {{{0, 0}, {50, 10}}, {{50, 0}, {250, 10}}}},
        Case{"min_freezes_when_shrinking",
             row(),
             {with({}, [](auto& s) { s.size.x = px(100); s.min_size.x = px(90); }),
              with({}, [](auto& s) { s.size.x = px(100); })},
             {150, 10},
             {{{0, 0}, {90, 10}}, {{90, 0}, {60, 10}}}},
        Case{"percentages_of_content_box",
             with(row(), [](auto& s) { s.padding = Edges<Length>::all(px(10)); }),
             {with({}, [](auto& s) { s.size = {relative(0.5f), relative(0.25f)}; })},
             {300, 100},
             {{{10, 10}, {140, 20}}}},
        Case{"padding_border_and_margin",
             with(row(), [](auto& s) { s.padding = Edges<Length>::all(px(10)); s.border = EdgeWidths::all(2); s.align_items = Align::Start; }),
             {with({}, [](auto& s) { s.size = {px(20), px(20)}; s.margin = Edges<Length>::all(px(5)); }),
              with({}, [](auto& s) { s.size = {px(20), px(20)}; s.margin.left = px(3); })},
             {300, 100},
             {{{17, 17}, {20, 20}}, {{45, 12}, {20, 20}}}},
        Case{"justify_center_align_center",
             with(row(), [](auto& s) { s.justify = Justify::Center; s.align_items = Align::Center; }),
             {sized(50, 20), sized(50, 40)},
             {300, 100},
             {{{100, 40}, {50, 20}}, {{150, 30}, {50, 40}}}},
        Case{"justify_space_between_and_end_align",
             with(row(), [](auto& s) { s.justify = Justify::SpaceBetween; s.align_items = Align::End; }),
             {sized(50, 20), sized(50, 20), sized(50, 20)},
             {300, 100},
             {{{0, 80}, {50, 20}}, {{125, 80}, {50, 20}}, {{250, 80}, {50, 20}}}},
        Case{"justify_space_evenly",
             with(row(), [](auto& s) { s.justify = Justify::SpaceEvenly; s.align_items = Align::Start; }),
             {sized(60, 10), sized(60, 10)},
             {300, 100},
             {{{60, 0}, {60, 10}}, {{180, 0}, {60, 10}}}},
        Case{"align_self_overrides",
             with(row(), [](auto& s) { s.align_items = Align::Start; }),
             {sized(10, 10), with(sized(10, 10), [](auto& s) { s.align_self = Align::End; }),
              with({}, [](auto& s) { s.size.x = px(10); s.align_self = Align::Stretch; })},
             {300, 100},
             {{{0, 0}, {10, 10}}, {{10, 90}, {10, 10}}, {{20, 0}, {10, 100}}}},
        Case{"column_stretches_width_and_gaps",
             with(col(), [](auto& s) { s.gap.y = px(4); s.padding.left = px(8); }),
             {with({}, [](auto& s) { s.size.y = px(30); }), with({}, [](auto& s) { s.grow = 1; })},
             {200, 100},
             {{{8, 0}, {192, 30}}, {{8, 34}, {192, 66}}}},
        Case{"column_reverse",
             with(col(), [](auto& s) { s.direction = FlexDirection::ColumnReverse; s.align_items = Align::Start; }),
             {sized(10, 20), sized(10, 30)},
             {100, 100},
             {{{0, 80}, {10, 20}}, {{0, 50}, {10, 30}}}},
        Case{"absolute_all_insets_zero_covers_padding_box",
             with(row(), [](auto& s) { s.padding = Edges<Length>::all(px(10)); s.border = EdgeWidths::all(1); }),
             {with({}, [](auto& s) { s.position = Position::Absolute; s.inset = Edges<Length>::all(px(0)); })},
             {300, 100},
             {{{1, 1}, {298, 98}}}},
        Case{"absolute_negative_inset_and_right_bottom",
             row(),
             {with({}, [](auto& s) {
                  // Out of the flow, the child is placed by its insets alone, so neither of the
                  // two boxes in this case pushes the other along the row.
                  s.position = Position::Absolute;
                  // A negative inset is kept, unlike a negative size, which another row expects to
                  // become zero. The box starts 1.5 pixels left of the container.
                  s.inset.left = px(-1.5f);
                  s.inset.top = px(0);
                  // The relative height resolves against the container: all of 100 pixels, from
                  // the top inset of 0.
                  s.size = {px(8), relative(1)};
              }),
              with(sized(10, 10), [](auto& s) {
                  // Left and top stay unset here, so the right and bottom insets decide the
                  // position.
                  s.position = Position::Absolute;
                  // The right edge lands 2 pixels beyond the container, at 302, and the box is 10
                  // wide, so x is 292.
                  s.inset.right = px(-2);
                  // The same sum downwards: 100 + 2 - 10 puts y at 92.
                  s.inset.bottom = px(-2);
              })},
             {300, 100},
             {{{-1.5f, 0}, {8, 100}}, {{292, 92}, {10, 10}}}},
        Case{"absolute_takes_no_room_in_flow", row(), {with(sized(50, 50), [](auto& s) { s.position = Position::Absolute; s.inset.top = px(3); s.inset.left = px(3); }), sized(20, 20)}, {300, 100}, {{{3, 3}, {50, 50}}, {{0, 0}, {20, 20}}}}, Case{"relative_offsets_shift_after_layout", with(row(), [](auto& s) { s.align_items = Align::Start; }), {with(sized(20, 20), [](auto& s) { s.inset.left = px(-16); s.inset.top = px(5); }), sized(20, 20)}, {300, 100}, {{{-16, 5}, {20, 20}}, {{20, 0}, {20, 20}}}}, Case{"negative_shares_clamp_to_zero", with(row(), [](auto& s) { s.gap.x = px(6); }), {with({}, [](auto& s) { s.grow = 1; s.basis = px(0); s.min_size.x = px(0); }), with({}, [](auto& s) { s.grow = 1; s.basis = px(0); s.min_size.x = px(0); }), with({}, [](auto& s) { s.grow = 1; s.basis = px(0); s.min_size.x = px(0); })}, {10, 30}, {{{0, 0}, {0, 30}}, {{6, 0}, {0, 30}}, {{12, 0}, {0, 30}}}}, Case{"negative_lengths_are_zero", row(), {with({}, [](auto& s) { s.size = {px(-5), px(-1)}; }), sized(10, 10)}, {100, 100}, {{{0, 0}, {0, 0}}, {{0, 0}, {10, 10}}}}, Case{"display_none_takes_nothing", with(row(), [](auto& s) { s.gap.x = px(5); }), {sized(10, 10), with(sized(50, 10), [](auto& s) { s.display = Display::None; }), sized(10, 10)}, {100, 100}, {{{0, 0}, {10, 10}}, {{0, 0}, {0, 0}}, {{15, 0}, {10, 10}}}}, Case{"block_stacks_and_stretches", LayoutStyle{}, {with({}, [](auto& s) { s.size.y = px(10); }), with({}, [](auto& s) { s.size.y = px(20); s.margin.left = px(4); })}, {100, 100}, {{{0, 0}, {100, 10}}, {{4, 10}, {96, 20}}}}, Case{"text_keeps_its_longest_word_without_min_width", row(), {with({}, [](auto&) {}), sized(80, 10)}, {50, 30},
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                         // Overflow 230 shared by basis 200:80 would leave the text 35.7
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                         // wide, below its longest word: it freezes at 40, the box takes
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                         // the rest of the overflow.
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                         {{{0, 0}, {40, 30}}, {{40, 0}, {10, 10}}},
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                         {text_like(40, 200)}},
        Case{"min_width_zero_lets_text_shrink_away", row(), {with({}, [](auto& s) { s.min_size.x = px(0); }), with(sized(80, 10), [](auto& s) { s.shrink = 0; })}, {100, 30}, {{{0, 0}, {20, 30}}, {{20, 0}, {80, 10}}}, {text_like(40, 200)}}, Case{"wrapping_text_height_follows_width", with(col(), [](auto& s) { s.align_items = Align::Start; s.size = {px(50), full()}; }), {with({}, [](auto&) {})}, {300, 100}, {{{0, 0}, {50, 40}}}, {text_like(40, 200)}}));

// Covers a flex row with no size of its own inside another: its box must come from its children,
// gap and padding, and not from the window.
TEST(Layout, NestedContentSizedRowMeasuresItsChildren) {
    LayoutEngine engine;
    LayoutId a = engine.add_node(sized(30, 10), {});
    LayoutId b = engine.add_node(sized(40, 20), {});
    // No size is set, so the width adds up to 2 + 30 + 5 + 40 + 2 = 79, and the height is the
    // taller child plus padding, 2 + 20 + 2 = 24.
    LayoutStyle inner = with(row(), [](auto& s) { s.gap.x = px(5); s.padding = Edges<Length>::all(px(2)); });
    LayoutId ids[] = {a, b};
    LayoutId mid = engine.add_node(inner, ids);
    // Start alignment matters: with the default stretch the inner row would become 300 high and
    // its content height would go unseen.
    LayoutStyle outer = with(row(), [](auto& s) { s.size = {full(), full()}; s.align_items = Align::Start; });
    LayoutId mids[] = {mid};
    LayoutId root = engine.add_node(outer, mids);
    engine.compute(root, {500, 300});
    EXPECT_EQ(engine.bounds(mid), (Bounds{{0, 0}, {79, 24}}));
    // The second child comes after the left padding, the first child and the gap, 2 + 30 + 5 = 37,
    // and below the top padding of 2. It keeps its own height of 20.
    EXPECT_EQ(engine.bounds(b), (Bounds{{37, 2}, {40, 20}}));
}

// Separates the two sizes a scroller needs: the list's own box stays 100 high, while its content
// is measured at full length.
TEST(Layout, ContentSizeReportsOverflowForScrolling) {
    LayoutEngine engine;
    std::vector<LayoutId> rows;
    // With shrink at 0 the rows keep their 30 pixels and overflow. Otherwise they would be
    // squeezed into the 95 pixels left above the bottom padding, and there would be nothing to
    // scroll.
    for (int i = 0; i < 10; ++i) rows.push_back(engine.add_node(with({}, [](auto& s) { s.size.y = px(30); s.shrink = 0; }), {}));
    // The bottom padding is part of what is tested: it has to count in the scrollable height,
    // after the last row.
    LayoutStyle list = with(col(), [](auto& s) { s.size = {px(100), px(100)}; s.padding.bottom = px(5); s.overflow.y = Overflow::Scroll; });
    LayoutId root = engine.add_node(list, rows);
    engine.compute(root, {100, 100});
    // Ten rows of 30 plus the padding of 5 make 305. The width is just the list's 100, since the
    // rows stretch to it and none is wider.
    EXPECT_EQ(engine.content_size(root), (Size{100, 305}));
    // Nine rows lie above the last one, so it starts at 9 * 30 = 270, far outside the visible box.
    // Layout does not clamp positions to the viewport.
    EXPECT_EQ(engine.bounds(rows[9]).origin.y, 270);
}

TEST(Layout, RemsFollowTheRemSize) {
    LayoutEngine engine;
    // One rem is now 10 pixels, so the child's 2.5 by 1 rem must come out as 25 by 10. The size is
    // set before compute, which is where the lengths turn into pixels.
    engine.set_rem_size(10);
    LayoutId c = engine.add_node(with({}, [](auto& s) { s.size = {rems(2.5f), rems(1)}; }), {});
    LayoutId ids[] = {c};
    LayoutId root = engine.add_node(with(row(), [](auto& s) { s.align_items = Align::Start; }), ids);
    engine.compute(root, {100, 100});
    EXPECT_EQ(engine.bounds(c).size, (Size{25, 10}));
}

// A tooltip's root: the size of its content within the window, not the
// window's size as `compute` gives a root without one.
TEST(Layout, FitRootsTakeTheSizeOfTheirContentWithinTheLimit) {
    // One root and its single child. `root` edits a column style, `limit` is the window, and
    // `expected` is the size of the root, not of the child.
    struct FitCase {
        const char* name;
        std::function<void(LayoutStyle&)> root;
        std::optional<Size> child;  // a fixed box, else one line of text 200 wide
        Size limit;
        Size expected;
    };
    // Adds 4 pixels on each side, so every expected size below includes 8 for padding on each axis
    // that the content decides.
    const auto padded = [](LayoutStyle& s) { s.padding = Edges<Length>::all(px(4)); };
    // One line gives 200 + 8 by 10 + 8. A maximum of 100 leaves 92 for the text, so three lines
    // and 30 + 8 = 38. A window of 150 leaves 142, so two lines and 28. A child 1000 high is cut
    // to the window's 300, while the width still follows the content, 50 + 8. A width of 300 set
    // on the root stands, and only the height is fitted: 20 + 8.
    const FitCase cases[] = {
        {"one line of text", padded, std::nullopt, {500, 300}, {208, 18}},
        {"wraps at the root's max width", [&](LayoutStyle& s) { padded(s); s.max_size.x = px(100); }, std::nullopt, {500, 300}, {100, 38}},
        {"wraps at the window's width", padded, std::nullopt, {150, 300}, {150, 28}},
        {"no taller than the window", padded, Size{50, 1000}, {500, 300}, {58, 300}},
        {"a size of its own stands", [&](LayoutStyle& s) { padded(s); s.size.x = px(300); }, Size{50, 20}, {500, 300}, {300, 28}},
    };
    for (const auto& c : cases) {
        // A fresh engine for each row, so no node or result carries over from the row before.
        LayoutEngine engine;
        // A row without a child size gets the text leaf, whose height depends on the width the
        // root allows. That is what makes the wrapping rows different from the fixed boxes.
        LayoutId child = c.child ? engine.add_node(sized(c.child->width, c.child->height), {})
                                 : engine.add_leaf(LayoutStyle{}, text_like(40, 200));
        LayoutId ids[] = {child};
        LayoutId root = engine.add_node(with(col(), c.root), ids);
        // The limit is an upper bound here, not the size to fill.
        engine.compute_fit(root, c.limit);
        EXPECT_EQ(engine.bounds(root), (Bounds{{0, 0}, c.expected})) << c.name;
        // Laid out as a window's root it would fill the window.
        engine.compute(root, c.limit);
        // The same tree is computed a second time, so this result replaces the fitted one. No row
        // gives the root a height, so it must be the full 300 each time. The width is left out of
        // the check, as two rows restrict it on the root itself.
        EXPECT_EQ(engine.bounds(root).size.height, c.limit.height) << c.name;
    }
}

}  // namespace
}  // namespace lorv::ui
