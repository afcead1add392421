// The window's keyboard regions: the right panel's tab keys land on the
// tab's first control, Escape from any control of the panel gives the keys
// back to the pane, and the region key steps pane → sidebar → panel and
// around, either way. Through the window's real key paths.

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_kit/button.hpp"

#include "root_fixture.hpp"

namespace {

using namespace root_testing;
namespace a = lorv_app::actions;
using lorv_core::config::TabBarPosition;

// A panel whose tab holds two buttons, the first one counting its presses
// (a commit button, say).
class Regions : public RootServerTest {
protected:
    int commits = 0;

    void SetUp() override {
        RootServerTest::SetUp();
        rv::Slots::of(app).right_panel_body = [this](rv::RootView&, Window&, Context<rv::RootView>&) -> std::optional<AnyElement> {
            auto body = div().flex().flex_col();
            body.child(AnyElement(lorv::kit::Button("panel-commit").label("Commit All").on_click([this](const ClickEvent&, Window&, App&) { ++commits; })));
            body.child(AnyElement(lorv::kit::Button("panel-other").label("Other")));
            return AnyElement(std::move(body));
        };
        config().tab_bar_position = TabBarPosition::Left;
        open_tabs(1);
    }
    bool pane_focused() {
        const auto terminals = st().tabs[0].pane.terminals();
        return !terminals.empty() && terminals[0].read(app)->focus_handle.is_focused(window());
    }
    bool in_panel() { return view().panel_body.contains_focused(window()) && !view().panel_body.is_focused(window()); }
    bool in_sidebar() { return view().sidebar_region.contains_focused(window()); }
};

TEST_F(Regions, APanelTabKeyLandsOnItsFirstControlAndEscapeGivesTheKeysBack) {
    ASSERT_TRUE(pane_focused());
    auto shown_then_left = [&](const Action& show) {
        dispatch(show);
        frame();
        EXPECT_TRUE(view().right_panel_visible);
        EXPECT_TRUE(in_panel()) << show.name();
        key("escape");
        frame();
        EXPECT_TRUE(pane_focused()) << show.name();
    };
    shown_then_left(a::ShowRightPanelChanges{});
    shown_then_left(a::ShowRightPanelFiles{});
    shown_then_left(a::ShowRightPanelInfo{});
}

TEST_F(Regions, AfterEscapeTheNextEnterIsThePanesNotTheFocusedButtons) {
    dispatch(a::ShowRightPanelChanges{});
    frame();
    ASSERT_TRUE(in_panel());
    key("tab");  // the ring on the second control, then back
    key("shift-tab");
    frame();
    key("enter");
    frame();
    EXPECT_EQ(commits, 1);  // Enter on a focused control is the control's
    key("escape");
    key("enter");  // no frame between: the pane has it already
    frame();
    EXPECT_EQ(commits, 1);
    EXPECT_TRUE(pane_focused());
}

// Tab and Shift+Tab walk the panel's controls and come round inside it:
// never out to the title bar's controls, where a hidden one (a chip's close
// button) would take the next Space typed.
TEST_F(Regions, TabGoesRoundThePanelsControlsWithoutLeavingIt) {
    dispatch(a::ShowRightPanelChanges{});
    frame();
    ASSERT_TRUE(in_panel());
    for (const char* k : {"tab", "tab", "tab", "tab", "tab", "tab", "tab", "shift-tab", "shift-tab", "shift-tab", "shift-tab"}) {
        key(k);
        frame();
        EXPECT_TRUE(view().panel_region.contains_focused(window())) << k;
    }
    key("space");
    frame();
    EXPECT_EQ(st().tabs.size(), 1u);
}

TEST_F(Regions, TheRegionKeyStepsThroughTheRegionsShownEitherWay) {
    view().right_panel_visible = true;
    window().refresh();
    frame();
    enum class At { Pane,
                    Sidebar,
                    Panel };
    struct Step {
        bool forward;
        At lands;
    };
    auto walk = [&](std::initializer_list<Step> steps) {
        for (const Step& s : steps) {
            if (s.forward)
                dispatch(a::FocusNextRegion{});
            else
                dispatch(a::FocusPrevRegion{});
            frame();
            EXPECT_EQ(pane_focused(), s.lands == At::Pane);
            EXPECT_EQ(in_sidebar(), s.lands == At::Sidebar);
            EXPECT_EQ(in_panel(), s.lands == At::Panel);
        }
    };
    walk({{true, At::Sidebar}, {true, At::Panel}, {true, At::Pane}, {false, At::Panel}});
    // A region not shown is stepped over: without the sidebar, the panel
    // and the pane take turns.
    config().tab_bar_position = TabBarPosition::Top;
    window().refresh();
    frame();
    walk({{true, At::Pane}, {true, At::Panel}, {false, At::Pane}});
}

}  // namespace
