// Virtual lists: only the items in view are laid out, heights are measured
// as items show, splicing keeps heights and the position, the wheel and
// the state scroll.

#include "kit_fixture.hpp"
#include "lorv_kit/virtual_list.hpp"

namespace lorv::kit {
namespace {

TEST(ListState, FindsItemsByOffsetAndKeepsThePositionAcrossSplices) {
    ListState s(100, 20);
    s.set_viewport({{0, 0}, {100, 100}});
    EXPECT_FLOAT_EQ(s.total_height(), 2000);
    s.set_height(3, 50);
    EXPECT_FLOAT_EQ(s.item_top(4), 110);
    EXPECT_EQ(s.item_at(109), 3u);
    EXPECT_EQ(s.item_at(110), 4u);
    s.scroll_to_offset(115);
    EXPECT_EQ(s.top_item(), 4u);
    EXPECT_FLOAT_EQ(s.top_offset(), 5);
    // Items spliced in above the top keep the same item at the top.
    s.splice({0, 0}, 10);
    EXPECT_EQ(s.top_item(), 14u);
    EXPECT_FLOAT_EQ(s.top_offset(), 5);
    EXPECT_FLOAT_EQ(s.height(13), 50);  // the measured height moved with its item
    // Items removed below change nothing in view.
    s.splice({50, 60}, 0);
    EXPECT_EQ(s.top_item(), 14u);
    // Replacing the top item puts its replacement at the top.
    s.splice({12, 16}, 1);
    EXPECT_EQ(s.top_item(), 12u);
    EXPECT_FLOAT_EQ(s.top_offset(), 0);
    EXPECT_EQ(s.count(), 97u);
    s.scroll_to_item(90);
    EXPECT_FLOAT_EQ(s.scroll_offset() + 100, s.item_top(91));
    s.scroll_to_offset(1e9);
    EXPECT_FLOAT_EQ(s.scroll_offset(), s.total_height() - 100);
}

class Lists : public testing::KitTest {
protected:
    ListState state{10000, 20};
    int rendered = 0;
    void open_list(float height_of_odd = 30) {
        open([this, height_of_odd](ui::Window&, ui::Context<FnView>&) {
            return ui::AnyElement(ui::div().flex().p(ui::px(10)).child(VirtualList(state, [this, height_of_odd](std::size_t i, ui::Window&, ui::App&) {
                                                                           ++rendered;
                                                                           return ui::AnyElement(ui::div().h(ui::px(i % 2 ? height_of_odd : 20)).child(ui::text("row " + std::to_string(i))));
                                                                       }).w(ui::px(200))
                                                                           .h(ui::px(200))));
        });
    }
};

TEST_F(Lists, LaysOutOnlyTheItemsInViewAndMeasuresThem) {
    open_list();
    EXPECT_TRUE(has("\"row 0\""));
    EXPECT_FALSE(has("\"row 20\""));
    EXPECT_LE(state.laid_out(), 12u);
    EXPECT_TRUE(state.measured(1));
    EXPECT_FLOAT_EQ(state.height(1), 30);
    EXPECT_FALSE(state.measured(500));
    // The wheel scrolls by lines.
    test_window().simulate(ui::ScrollWheelEvent{{100, 100}, {ui::ScrollDelta::Unit::Pixels, {0, -250}}, {}});
    platform.run_until_parked();
    EXPECT_FLOAT_EQ(state.scroll_offset(), 250);
    EXPECT_FALSE(has("\"row 0\""));
    EXPECT_TRUE(has("\"row 10\""));
}

TEST_F(Lists, SplicingARangeKeepsTheScrollOffsetAndMeasuredHeights) {
    open_list();
    state.scroll_to_offset(5000);
    redraw();
    std::size_t top = state.top_item();
    float offset = state.top_offset();
    std::string first_row = "\"row " + std::to_string(top) + "\"";
    ASSERT_TRUE(has(first_row));
    float measured = state.height(top + 1);
    state.splice({10, 20}, 3);
    EXPECT_FLOAT_EQ(state.height(top - 6), measured);
    redraw();
    EXPECT_EQ(state.top_item(), top - 7);
    EXPECT_FLOAT_EQ(state.top_offset(), offset);
}

TEST_F(Lists, AUniformListNeedsNoMeasuring) {
    open([this](ui::Window&, ui::Context<FnView>&) {
        return ui::AnyElement(ui::div().flex().child(uniform_list(state, 25, [this](std::size_t i, ui::Window&, ui::App&) {
                                                         ++rendered;
                                                         return ui::AnyElement(ui::text("item " + std::to_string(i)));
                                                     }).w(ui::px(200))
                                                         .h(ui::px(100))));
    });
    EXPECT_FLOAT_EQ(state.height(3), 25);
    state.scroll_to_item(400);
    redraw();
    EXPECT_TRUE(has("\"item 400\""));
    EXPECT_FALSE(has("\"item 390\""));  // the overdraw reaches two items up
    EXPECT_FLOAT_EQ(state.scroll_offset(), 401 * 25 - 100);
}

}  // namespace
}  // namespace lorv::kit
