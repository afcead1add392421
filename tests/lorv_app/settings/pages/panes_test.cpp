// The pages' effects on real panes of a real server: typing in a pane hides
// the pointer until it moves, and "Report mouse to apps" turns every pane
// of the window's tabs at once, the hidden tab's included.

#include "pages_fixture.hpp"
#include "lorv_app/settings/pages/switches.hpp"
#include "lorv_app/settings/reapply.hpp"

namespace {

using namespace pages_testing;
namespace pg = lorv_app::settings::pages;

class PanesTest : public RootServerTest {
protected:
    void SetUp() override {
        RootServerTest::SetUp();
        st::install(app);
        open_tabs(2);
    }
};

TEST_F(PanesTest, TypingInAPaneHidesThePointerUntilItMoves) {
    move({400, 300});
    ASSERT_NE(tw().cursor(), CursorStyle::None);
    key("a", "a");
    EXPECT_EQ(tw().cursor(), CursorStyle::None);
    move({410, 300});
    EXPECT_NE(tw().cursor(), CursorStyle::None);
    // Turned off, typing leaves it alone.
    config().mouse_hide_while_typing = false;
    lorv_app::settings::apply_pointer_hiding(app);
    key("b", "b");
    EXPECT_NE(tw().cursor(), CursorStyle::None);
}

TEST_F(PanesTest, ReportMouseToAppsTurnsEveryPaneOfTheWindowAtOnce) {
    pg::flip(*pg::find_switch("term-mouse-report"), false, root.downgrade(), app);
    for (const auto& tab : st().tabs)
        for (const auto& v : tab.pane.terminals()) EXPECT_FALSE(v.read(app)->mouse_reporting_allowed);
    pg::flip(*pg::find_switch("term-mouse-report"), true, root.downgrade(), app);
    for (const auto& tab : st().tabs)
        for (const auto& v : tab.pane.terminals()) EXPECT_TRUE(v.read(app)->mouse_reporting_allowed);
}

}  // namespace
