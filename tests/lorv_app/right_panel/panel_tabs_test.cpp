// The panel's tab buttons in its title strip: labelled where the three
// labels fit beside the window's tiles; at the default width, where the
// last would be cut off (the shown one with it), each is its icon, its
// label its tooltip.

#include "lorv_app/right_panel/panel_view.hpp"
#include "lorv_kit/icons.hpp"

#include "../window/view/root_fixture.hpp"

namespace {

using namespace root_testing;
using lorv_core::config::RightPanelTab;
using lorv_core::config::TabBarPosition;

class PanelTabs : public RootServerTest {
protected:
    void SetUp() override {
        RootServerTest::SetUp();
        lorv_app::right_panel::install(app);
        config().tab_bar_position = TabBarPosition::Top;
        open_tabs(1);
    }
    // Whether the last frame drew `what` (a quoted text, an icon's asset).
    bool drew(const std::string& what) {
        window().refresh();
        frame();
        for (const auto& line : record(window().last_scene()))
            if (line.find(what) != std::string::npos) return true;
        return false;
    }
};

TEST_F(PanelTabs, ANarrowPanelShowsItsTabsAsIconsAndAWideOneByName) {
    view().right_panel_visible = true;
    view().right_panel_tab = RightPanelTab::Changes;  // a body that draws no icon of its own
    config().right_panel_width = 260;
    EXPECT_FALSE(drew("\"Files\""));
    EXPECT_FALSE(drew("\"Source Control\""));
    for (auto icon : {lorv::kit::IconName::Info, lorv::kit::IconName::GitBranch, lorv::kit::IconName::Folder})
        EXPECT_TRUE(drew(lorv::kit::icon_path(icon))) << lorv::kit::icon_path(icon);
    config().right_panel_width = 440;
    EXPECT_TRUE(drew("\"Info\""));
    EXPECT_TRUE(drew("\"Source Control\""));
    EXPECT_TRUE(drew("\"Files\""));
}

}  // namespace
