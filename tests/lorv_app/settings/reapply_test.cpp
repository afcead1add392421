// A change of the configuration reaches the open panes of every window:
// the emulator's options (history limit, word separators, cursor shape),
// the fonts and the mouse reporting, each only when it changed. Real panes
// of a real server, two windows.

#include "../window/view/root_fixture.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/settings/choices.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/settings/reapply.hpp"
#include "lorv_app/window/model/registry.hpp"

namespace {

using namespace root_testing;
namespace st = lorv_app::settings;
namespace tv = lorv_app::terminal::view;
namespace cfg = lorv_core::config;

class ReapplyTest : public RootServerTest {
protected:
    Entity<w::LorvApp> state2;
    Entity<rv::RootView> root2;
    WindowId window2 = 0;

    void SetUp() override {
        RootServerTest::SetUp();
        st::install(app);
        WindowOptions o;
        o.size = {800, 500};
        o.client_side_title = true;
        window2 = app.open_window(o, [this](Window& win, App& a) {
            const auto ws = lorv_app::workspaces::WorkspaceStore::claim(a, std::nullopt);
            state2 = a.new_entity<w::LorvApp>(
                [&](Context<w::LorvApp>& cx) { return w::LorvApp(cx, win.id(), ws, std::nullopt, 14); });
            root2 = a.new_entity<rv::RootView>([&](Context<rv::RootView>& cx) { return rv::RootView(cx, win.id(), state2); });
            return AnyView(lorv::kit::Root::make(a, AnyView(root2)));
        });
        frame();
        if (lorv_app::window::model::WindowRegistry::count(app) == 0) {
            lorv_app::window::model::WindowRegistry::add(app, {window_id, state.downgrade(), st().workspace_id});
            lorv_app::window::model::WindowRegistry::add(app, {window2, state2.downgrade(), state2.read(app)->workspace_id});
        }
        open_tabs(2);
        state2.update(app, [](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 600"), cx); });
        ASSERT_TRUE(until([&] {
            for (const auto& t : state2.read(app)->tabs)
                for (const auto& l : t.pane.leaves())
                    if (!l.is_terminal()) return false;
            return !state2.read(app)->tabs.empty();
        }));
    }
    // Every pane view of both windows, hidden tabs included.
    std::vector<const tv::TerminalView*> views() {
        std::vector<const tv::TerminalView*> out;
        for (const auto* s : {state.read(app), state2.read(app)})
            for (const auto& t : s->tabs)
                for (const auto& v : t.pane.terminals()) out.push_back(v.read(app));
        return out;
    }
    template <class F>
    void change(F&& f) {
        lorv_app::config::change(app, std::forward<F>(f));
        frame();
    }
    lorv_vt::Config emulator(const tv::TerminalView* v) { return v->terminal.term->lock()->config(); }
};

TEST_F(ReapplyTest, EachGuardedValueReachesEveryPaneOfBothWindows) {
    ASSERT_EQ(views().size(), 3u);
    change([](cfg::Config& c) {
        c.font_size = 21;
        c.line_height = 1.6f;
        c.font_family = "Hack";
        c.font_family_bold = "DejaVu Sans Mono";
        c.cursor_style = cfg::CursorStyle::Bar;
        c.scrollback_limit = 2500;
        c.word_separators = " ,;";
        c.mouse_reporting = false;
    });
    for (const auto* v : views()) {
        EXPECT_FLOAT_EQ(v->paint_state.font_size, 21);
        EXPECT_FLOAT_EQ(v->paint_state.line_height_factor, 1.6f);
        EXPECT_EQ(v->paint_state.fonts.regular.family, "Hack");
        ASSERT_TRUE(v->paint_state.fonts.bold);
        EXPECT_EQ(v->paint_state.fonts.bold->family, "DejaVu Sans Mono");
        EXPECT_FALSE(v->mouse_reporting_allowed);
        const auto e = emulator(v);
        EXPECT_EQ(e.scrollback, 2500u);
        EXPECT_EQ(e.word_separators, " ,;");
        EXPECT_EQ(e.default_cursor.shape, lorv_vt::CursorShape::Beam);
        EXPECT_FALSE(e.default_cursor.blinking);
    }
    // Unsetting the bold family removes every bold face.
    change([](cfg::Config& c) { c.font_family_bold.reset(); });
    for (const auto* v : views()) EXPECT_FALSE(v->paint_state.fonts.bold);
}

TEST_F(ReapplyTest, OnlyTheSeparatorsChangedStillReachOpenPanes) {
    change([](cfg::Config& c) { c.word_separators = "|"; });
    for (const auto* v : views()) EXPECT_EQ(emulator(v).word_separators, "|");
}

TEST_F(ReapplyTest, AChangeThatConcernsNoPaneTouchesNoPane) {
    std::vector<std::size_t> pushes;
    change([](cfg::Config& c) { c.tab_bar_position = cfg::TabBarPosition::Top; });
    // Reapplied by hand: nothing differs from what each window applied.
    for (auto* s : {&state, &state2})
        s->update(app, [&](w::LorvApp& l, auto&) {
            const auto n = st::reload_from_config(l, app);
            pushes.push_back(n.emulator_pushes + n.font_pushes + n.mouse_changes);
        });
    EXPECT_EQ(pushes, (std::vector<std::size_t>{0, 0}));
    // The same font size written again changes nothing either.
    change([](cfg::Config& c) { c.font_size = c.font_size; });
    state.update(app, [&](w::LorvApp& l, auto&) { EXPECT_EQ(st::reload_from_config(l, app).font_pushes, 0u); });
}

TEST_F(ReapplyTest, FeaturesInAnotherOrderAreAChange) {
    change([](cfg::Config& c) { c.font_features = cfg::FontFeatures({{"liga", 0}, {"calt", 1}}); });
    change([](cfg::Config& c) { c.font_features = cfg::FontFeatures({{"calt", 1}, {"liga", 0}}); });
    for (const auto* v : views()) {
        ASSERT_EQ(v->paint_state.fonts.regular.features.size(), 2u);
        EXPECT_EQ(v->paint_state.fonts.regular.features[0].tag_view(), "calt");
    }
    // The same pairs in the same order, freshly built: nothing to push.
    change([](cfg::Config& c) { c.font_features = cfg::FontFeatures({{"calt", 1}, {"liga", 0}}); });
    state.update(app, [&](w::LorvApp& l, auto&) { EXPECT_EQ(st::reload_from_config(l, app).font_pushes, 0u); });
}

TEST_F(ReapplyTest, TheScrollbackChoiceGivesThisWindowsPanesTheLimitAtOnceAndOthersThroughTheirReapply) {
    st::choose(*st::find_choice("term-scrollback"), 0, root.downgrade(), window(), app);
    frame();
    for (const auto* v : views()) EXPECT_EQ(emulator(v).scrollback, 1000u);
    // This window recorded it as applied: its own reapply pushes nothing more.
    state.update(app, [&](w::LorvApp& l, auto&) { EXPECT_EQ(st::reload_from_config(l, app).emulator_pushes, 0u); });
}

// Opened and closed again, the settings give the keyboard back to the pane
// that had it, not to the tab's first one.
TEST_F(ReapplyTest, ClosingGivesTheKeyboardBackToThePaneThatHadIt) {
    on_state([](w::LorvApp& s, auto& cx) { s.split_into(lorv_app::pane_tree::Axis::Horizontal, sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    const auto panes = st().tabs[st().active].pane.terminals();
    ASSERT_EQ(panes.size(), 2u);
    window().focus(panes[1].read(app)->focus_handle);
    frame();
    for (int round = 0; round < 2; ++round) {
        on_root([](rv::RootView& r, auto& cx) { st::toggle_settings(r, *cx.app().window(r.window_id()), cx); });
        ASSERT_TRUE(st::settings_of(app, window_id));
        EXPECT_FALSE(panes[1].read(app)->focus_handle.is_focused(window()));
        on_root([](rv::RootView& r, auto& cx) { st::toggle_settings(r, *cx.app().window(r.window_id()), cx); });
        EXPECT_FALSE(st::settings_of(app, window_id));
        EXPECT_TRUE(panes[1].read(app)->focus_handle.is_focused(window())) << "round " << round;
    }
}

// A pane that comes or goes behind the open settings does not take the
// keyboard from them: typing stays in the search field.
TEST_F(ReapplyTest, APaneLandingBehindTheSettingsLeavesThemTheKeyboard) {
    on_root([](rv::RootView& r, auto& cx) { st::toggle_settings(r, *cx.app().window(r.window_id()), cx); });
    const auto* s = st::settings_of(app, window_id);
    ASSERT_TRUE(s);
    on_state([](w::LorvApp& l, auto& cx) { l.new_tab_with_cwd(std::nullopt, sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    on_state([](w::LorvApp& l, auto& cx) { l.focus_active(cx); });
    EXPECT_TRUE(s->search_input.read(app)->focus_handle().is_focused(window()));
    key("z", "z");
    EXPECT_EQ(s->search_input.read(app)->value(), "z");
}

}  // namespace
