// The tab-number hints: the shortcut modifier held alone for 200 ms marks
// the tabs; released sooner, joined by another modifier, or with the
// window left, it marks nothing.

#include "lorv_app/actions/actions.hpp"
#include "root_fixture.hpp"

namespace {

using namespace root_testing;

class KeyHints : public RootWindowTest {
protected:
    void mods(bool ctrl, bool shift, bool alt = false, bool fn = false) {
        Modifiers m;
        m.control = ctrl;
        m.shift = shift;
        m.alt = alt;
        m.function = fn;
        input(ModifiersChangedEvent{m});
    }
    void wait(int ms) {
        platform.advance_clock(std::chrono::milliseconds(ms));
        frame();
    }
    bool shown() { return view().tab_hints_shown; }
};

TEST_F(KeyHints, HeldAloneFor200MsTheyShowAndGoWithTheRelease) {
    mods(true, false);
    mods(true, true);
    wait(150);
    EXPECT_FALSE(shown());
    wait(100);
    EXPECT_TRUE(shown());
    // Function does not count: they stay.
    mods(true, true, false, true);
    wait(250);
    EXPECT_TRUE(shown());
    mods(true, false);
    EXPECT_FALSE(shown());
}

TEST_F(KeyHints, ReleasedSoonerOrJoinedByAltNothingShows) {
    mods(true, true);
    wait(100);
    mods(false, false);
    wait(300);
    EXPECT_FALSE(shown());
    mods(true, true);
    wait(300);
    ASSERT_TRUE(shown());
    mods(true, true, true);
    EXPECT_FALSE(shown());
    wait(300);
    EXPECT_FALSE(shown());
}

// The "…" menu its shortcut opened has the keyboard, above the window:
// the release is still the window's.
TEST_F(KeyHints, TheyGoWithTheReleaseWhileAMenuHasTheKeyboard) {
    mods(true, true);
    wait(250);
    ASSERT_TRUE(shown());
    ASSERT_TRUE(dispatch(lorv_app::actions::ShowMoreMenu{}));
    wait(50);
    ASSERT_TRUE(window().focused_handle() != st().focus_handle);
    mods(false, false);
    EXPECT_FALSE(shown());
}

TEST_F(KeyHints, LeavingTheWindowClearsThem) {
    mods(true, true);
    wait(250);
    ASSERT_TRUE(shown());
    on_root([](rv::RootView& r, Context<rv::RootView>& cx) {
        r.note_activation(true, cx);
        r.note_activation(false, cx);
    });
    EXPECT_FALSE(shown());
}

}  // namespace
