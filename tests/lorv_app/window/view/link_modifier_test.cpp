// The link modifier reaches every pane of the window's tabs, not only the
// focused one, and a change of the window's activation lets go of it.

#include "root_fixture.hpp"

namespace {

using namespace root_testing;
using lorv_app::terminal::view::TerminalView;

class LinkModifierTest : public RootServerTest {
protected:
    std::vector<bool> held() {
        std::vector<bool> out;
        for (const auto& t : st().tabs)
            for (const auto& v : t.pane.terminals()) out.push_back(v.read(app)->link_modifier_active);
        return out;
    }
};

TEST_F(LinkModifierTest, EveryPaneOfEveryTabIsTold) {
    open_tabs(3);
    ASSERT_EQ(held().size(), 3u);
    Modifiers ctrl;
    ctrl.control = true;
    on_root([&](rv::RootView& r, auto& cx) { r.on_modifiers_changed(ctrl, cx); });
    EXPECT_EQ(held(), (std::vector<bool>{true, true, true}));
    on_root([&](rv::RootView& r, auto& cx) { r.on_modifiers_changed(Modifiers{}, cx); });
    EXPECT_EQ(held(), (std::vector<bool>{false, false, false}));
    // Held while the window stops being the active one: let go everywhere.
    std::vector<bool> between;
    on_root([&](rv::RootView& r, auto& cx) {
        r.note_activation(true, cx);
        r.on_modifiers_changed(ctrl, cx);
        between = held();
        r.note_activation(false, cx);
        EXPECT_EQ(held(), (std::vector<bool>{false, false, false}));
    });
    EXPECT_EQ(between, (std::vector<bool>{true, true, true}));
}

}  // namespace
