// The window's terminal text size: every pane of every tab follows it, it
// stays within 4 to 256, and it is saved as the configuration's size; the
// font-size keys reach it.

#include "lorv_app/window/view/services.hpp"
#include "lorv_app/launch/keymap.hpp"

#include "../view/root_fixture.hpp"

namespace {

using namespace root_testing;

// The size is read back from the paint state of a tab's first pane, so the tests see what that
// view draws with and not just the number the window keeps.
class FontSize : public RootServerTest {
protected:
    float view_size(std::size_t tab) { return st().tabs.at(tab).pane.terminals().at(0).read(app)->paint_state.font_size; }
    void set(float size) {
        on_state([size](w::LorvApp& s, auto& cx) { s.set_font_size(size, cx); });
    }
};

TEST_F(FontSize, EveryPaneFollowsWithinItsLimitsAndTheSizeIsSaved) {
    open_tabs(2);
    // Each pair is the size asked for and the size expected: 2 and -1 rise to 4, 300 falls to 256,
    // and 4.5 passes unrounded.
    const std::pair<float, float> cases[] = {{20, 20}, {2, 4}, {300, 256}, {-1, 4}, {4.5f, 4.5f}};
    for (auto [asked, got] : cases) {
        set(asked);
        EXPECT_FLOAT_EQ(st().font_size, got) << asked;
        EXPECT_FLOAT_EQ(view_size(0), got) << asked;
        EXPECT_FLOAT_EQ(view_size(1), got) << asked;
        EXPECT_FLOAT_EQ(config().font_size, got) << asked;
    }
    // The last case left 4.5, so the 18 below can only come from the reset.
    on_state([](w::LorvApp& s, auto& cx) { s.reset_font_size(cx); });
    EXPECT_FLOAT_EQ(view_size(1), 18);
}

TEST_F(FontSize, TheKeysStepAndReset) {
    lorv_app::launch::rebuild_keymap(app);
    // Routes the service's size change into the window's state, whose panes are checked below.
    rv::Services::of(app).set_font_size = [](rv::RootView& r, Window&, Context<rv::RootView>& cx, float size) {
        r.with_state(cx.app(), [size](w::LorvApp& s, Context<w::LorvApp>& scx) { s.set_font_size(size, scx); });
    };
    open_tabs(1);
    set(18);
    key("ctrl-shift-=");
    EXPECT_FLOAT_EQ(view_size(0), 19);
    key("ctrl-shift--");
    key("ctrl-shift--");
    // 19 less two steps is 17, off the default, so the reset that follows has something to change.
    EXPECT_FLOAT_EQ(view_size(0), 17);
    key("ctrl-shift-0");
    EXPECT_FLOAT_EQ(view_size(0), 18);
}

}  // namespace
