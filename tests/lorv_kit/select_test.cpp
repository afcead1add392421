// The drop-down select: opening, searching, the keyboard and choosing.

#include "kit_fixture.hpp"
#include "lorv_kit/select.hpp"

namespace lorv::kit {
namespace {

TEST(Select, FiltersOptionsByCaseInsensitiveSubstring) {
    std::vector<std::string> o{"Dark", "Light", "Solarized dark", "Nord"};
    EXPECT_EQ(filter_options(o, ""), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(filter_options(o, "DARK"), (std::vector<std::size_t>{0, 2}));
    EXPECT_TRUE(filter_options(o, "zz").empty());
}

class SelectTest : public testing::KitTest {
protected:
    std::optional<std::size_t> chosen;
    void open_select(bool searchable) {
        open([this, searchable](ui::Window&, ui::Context<FnView>&) {
            return ui::AnyElement(ui::div().flex().p(ui::px(10)).child(probe("select", Select("theme", {"Dark", "Light", "Solarized dark", "Nord"}).selected(chosen).searchable(searchable).on_change([this](std::size_t i, ui::Window& w, ui::App&) {
                chosen = i;
                w.refresh();
            }))));
        });
    }
};

TEST_F(SelectTest, SearchNarrowsTheOptionsAndEnterChoosesTheHighlightedOne) {
    open_select(true);
    EXPECT_TRUE(has("\"Select…\""));
    click(center("select"));
    EXPECT_TRUE(has("\"Nord\""));
    type("dark");
    EXPECT_FALSE(has("\"Nord\""));
    key("down");
    key("enter");
    EXPECT_EQ(chosen, 2u);
    EXPECT_FALSE(has("\"Dark\""));  // closed; the trigger shows the choice
    EXPECT_TRUE(has("\"Solarized dark\""));
}

TEST_F(SelectTest, TheKeyboardOpensItAndEscapeClosesWithoutAChoice) {
    open_select(false);
    key("tab");
    key("enter");
    EXPECT_TRUE(has("\"Light\""));
    key("down");
    key("escape");
    EXPECT_FALSE(has("\"Light\""));
    EXPECT_FALSE(chosen);
    key("tab");
    key("space");
    key("down");
    key("down");
    key("enter");
    EXPECT_EQ(chosen, 2u);
}

// Keys typed faster than the window draws: each one moves from where the
// last one left the highlight.
TEST_F(SelectTest, KeysBetweenFramesEachMoveTheHighlight) {
    open_select(false);
    click(center("select"));
    ASSERT_TRUE(has("\"Nord\""));
    for (const char* k : {"down", "down"}) test_window().simulate(ui::KeyDownEvent{*ui::Keystroke::parse(k), false});
    test_window().simulate(ui::KeyDownEvent{*ui::Keystroke::parse("enter"), false});
    platform.run_until_parked();
    EXPECT_EQ(chosen, 2u);
}

TEST_F(SelectTest, AClickOnAnOptionChoosesIt) {
    open_select(false);
    click(center("select"));
    std::string s = scene_text();
    auto at = s.find("\"Nord\"");
    ASSERT_NE(at, std::string::npos);
    float x = 0, y = 0;
    std::sscanf(s.c_str() + s.rfind("text ", at), "text %f,%f", &x, &y);
    click({x + 5, y - 4});
    EXPECT_EQ(chosen, 3u);
}

// It opens on the current value: the keys move from it, and in a list
// longer than the popup the value is scrolled into view.
TEST_F(SelectTest, ItOpensHighlightingTheCurrentValue) {
    chosen = 1;
    open_select(false);
    click(center("select"));
    key("down");
    key("enter");
    EXPECT_EQ(chosen, 2u);
}

TEST_F(SelectTest, ALongListOpensScrolledToTheCurrentValue) {
    std::vector<std::string> many;
    for (int i = 0; i < 60; ++i) many.push_back("Item " + std::to_string(i));
    chosen = 48;
    open([&](ui::Window&, ui::Context<FnView>&) {
        return ui::AnyElement(ui::div().flex().p(ui::px(10)).child(probe("select", Select("long", many).selected(chosen).searchable(true).on_change([this](std::size_t i, ui::Window& w, ui::App&) {
            chosen = i;
            w.refresh();
        }))));
    });
    click(center("select"));
    const std::string s = scene_text();
    const auto at = s.rfind("\"Item 48\"");  // the popup draws after the trigger
    ASSERT_NE(at, std::string::npos);
    float x = 0, y = 0;
    std::sscanf(s.c_str() + s.rfind("text ", at), "text %f,%f", &x, &y);
    // Inside the popup, which holds about ten rows under the trigger.
    EXPECT_LT(y, bounds.at("select").bottom() + 300);
    key("down");
    key("enter");
    EXPECT_EQ(chosen, 49u);
}

}  // namespace
}  // namespace lorv::kit
