// The window's docked document column: its width from the window, the
// sidebar and the right panel; the width actions, the fill toggle, the
// handle's drag and double-click and the header menu, with the
// configuration each of them writes.

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"
#include "root_fixture.hpp"

namespace {

using namespace root_testing;
namespace a = lorv_app::actions;
using lorv_core::config::DocumentLayout;
using lorv_core::config::TabBarPosition;

class DocumentTest : public RootServerTest {
protected:
    void SetUp() override {
        RootServerTest::SetUp();
        config().tab_bar_position = TabBarPosition::Top;
        tw().simulate_resize({1200, 600});
        // Every tab shows a document; its header carries the layout menu.
        rv::Slots::of(app).document = [](rv::RootView&, Window&, Context<rv::RootView>& cx) -> rv::DocumentFn {
            auto weak = cx.weak_entity();
            return [weak](Window&, App&, rv::DocumentPlace place) {
                auto header = lorv::kit::ContextMenu("doc-header")
                                  .menu([weak](lorv::kit::PopupMenu m, Window&, App& app) {
                                      return rv::document_header_menu(std::move(m), weak, app);
                                  })
                                  .child(AnyElement(div().h(px(30)).child(AnyElement(text("HEADER")))));
                return AnyElement(div().size_full().flex().flex_col().child(AnyElement(std::move(header))).child(AnyElement(text(place.docked ? "DOCKED" : "FULL"))));
            };
        };
        open_tabs(1);
    }
    // The configuration as saved on disk.
    lorv_core::config::Config saved() { return lorv_core::config::Config::load_with_outcome().first; }
    const rv::RootView& rview() { return *root.read(app); }
    const lorv_app::pane_tree::DocumentDock& dock() { return root.read(app)->area.read(app)->dock; }
    std::optional<float> dock_px() { return rview().document_dock_px(1200, app); }
    // Where the first text holding `needle` is drawn.
    std::optional<Point> text_at(std::string_view needle) {
        window().refresh();
        frame();
        for (const auto& line : record(window().last_scene())) {
            if (line.rfind("text ", 0) != 0 || line.find(std::string("\"") + std::string(needle)) == std::string::npos)
                continue;
            Point p;
            std::sscanf(line.c_str(), "text %f,%f", &p.x, &p.y);
            return p;
        }
        return std::nullopt;
    }
    void click_menu(Point p) {
        press(p, MouseButton::Right);
        release(p, MouseButton::Right);
    }
    // The middle of the column's handle.
    Point handle() {
        const Bounds b = **dock().bounds;
        return {b.origin.x + b.size.width - *dock_px() + 3, b.origin.y + 100};
    }
};

TEST_F(DocumentTest, TheColumnLeavesRoomForTheSidebarAndTheRightPanel) {
    struct Case {
        TabBarPosition bar;
        bool panel;
        float px;
    };
    // 1200 wide at half: the sidebar takes 220, the right panel 320; with
    // both, half of the 660 left would leave the panes under 360.
    const Case cases[] = {{TabBarPosition::Top, false, 600}, {TabBarPosition::Left, false, 490}, {TabBarPosition::Left, true, 300}, {TabBarPosition::Top, true, 440}};
    for (const auto& c : cases) {
        config().tab_bar_position = c.bar;
        view().right_panel_visible = c.panel;
        window().refresh();
        frame();
        ASSERT_TRUE(dock_px()) << static_cast<int>(c.bar) << c.panel;
        EXPECT_FLOAT_EQ(*dock_px(), c.px) << static_cast<int>(c.bar) << c.panel;
        EXPECT_TRUE(text_at("DOCKED"));
    }
    // Too narrow to dock (580 left beside the right panel): the document
    // fills the pane area instead.
    config().tab_bar_position = TabBarPosition::Top;
    view().right_panel_visible = true;
    tw().simulate_resize({900, 600});
    frame();
    EXPECT_FALSE(rview().document_dock_px(900, app));
    EXPECT_TRUE(text_at("FULL"));
    EXPECT_FALSE(text_at("DOCKED"));
}

TEST_F(DocumentTest, TheSidebarWidensOnlyAsFarAsADockedColumnLeaves) {
    config().tab_bar_position = TabBarPosition::Left;
    window().refresh();
    frame();
    ASSERT_TRUE(dock_px());
    EXPECT_FLOAT_EQ(*dock_px(), 490);
    // The sidebar's handle on its right edge, dragged far to the right,
    // stops at 1200 − 360 − 280 = 560, so 640 stay for panes and column:
    // the column keeps its 280 px (a wider sidebar would undock it).
    press({218, 300});
    move({1000, 300}, MouseButton::Left);
    release({1000, 300});
    window().refresh();
    frame();
    ASSERT_TRUE(dock_px());
    EXPECT_FLOAT_EQ(*dock_px(), 280);
    // The panes start right of the sidebar and the pane inset.
    EXPECT_FLOAT_EQ((*view().area.read(app)->pane_bounds)->origin.x, 560 + 6);
}

TEST_F(DocumentTest, WidthActionsSetTheRatioSaveItAndDockTheTab) {
    on_state([](w::LorvApp& s, auto& cx) {
        s.tabs[s.active].document_fill = true;
        cx.notify();
    });
    EXPECT_FALSE(dock_px());
    const std::pair<std::unique_ptr<Action>, float> cases[] = {
        {std::make_unique<a::DocumentWidthThird>(), 400},
        {std::make_unique<a::DocumentWidthTwoThirds>(), 800},
        {std::make_unique<a::DocumentWidthHalf>(), 600},
    };
    for (const auto& [action, px] : cases) {
        EXPECT_TRUE(dispatch(*action));
        EXPECT_EQ(st().tabs[st().active].document_fill, std::optional<bool>(false));
        ASSERT_TRUE(dock_px());
        EXPECT_NEAR(*dock_px(), px, 0.01);
        EXPECT_FLOAT_EQ(saved().document_ratio, *dock().ratio);
    }
    EXPECT_FLOAT_EQ(saved().document_ratio, 0.5f);
    // Outside the panes' column the docked document starts at the handle.
    auto at = text_at("DOCKED");
    ASSERT_TRUE(at);
    EXPECT_NEAR(at->x, handle().x - 3 + 6, 1);
}

TEST_F(DocumentTest, TheToggleFlipsTheTabsOwnLayoutFromTheConfiguredOne) {
    EXPECT_TRUE(dock_px());
    dispatch(a::ToggleDocumentFill{});
    EXPECT_EQ(st().tabs[st().active].document_fill, std::optional<bool>(true));
    EXPECT_FALSE(dock_px());
    EXPECT_TRUE(text_at("FULL"));
    dispatch(a::ToggleDocumentFill{});
    EXPECT_EQ(st().tabs[st().active].document_fill, std::optional<bool>(false));
    EXPECT_TRUE(dock_px());
    // A tab of its own follows the configured layout, and leaves it once.
    config().document_layout = DocumentLayout::Fill;
    open_tabs(1);
    EXPECT_FALSE(dock_px());
    dispatch(a::ToggleDocumentFill{});
    EXPECT_EQ(st().tabs[st().active].document_fill, std::optional<bool>(false));
    EXPECT_TRUE(dock_px());
    // The toggle is the tab's, never the configuration's.
    EXPECT_EQ(saved().document_layout, DocumentLayout::Dock);
}

TEST_F(DocumentTest, WithoutATabTheActionsOnlyRedraw) {
    on_state([](w::LorvApp& s, auto& cx) { s.close_tab_inner(0, true, cx); });
    ASSERT_TRUE(st().tabs.empty());
    EXPECT_TRUE(dispatch(a::ToggleDocumentFill{}));
    EXPECT_FALSE(dock_px());
    EXPECT_TRUE(dispatch(a::DocumentWidthThird{}));
    EXPECT_FLOAT_EQ(saved().document_ratio, 1.f / 3);
}

TEST_F(DocumentTest, DraggingTheHandleSavesTheRatioOnceOnRelease) {
    const Point from = handle();
    const float right = (*dock().bounds)->origin.x + (*dock().bounds)->size.width;
    press(from);
    move({right - 450, 200}, MouseButton::Left);
    EXPECT_NEAR(*dock().ratio, 450.f / 1200, 1e-4);
    EXPECT_FLOAT_EQ(saved().document_ratio, 0.5f);
    // Past the window's right edge the column keeps 280 px (wider than 0.2).
    move({1199, 200}, MouseButton::Left);
    EXPECT_NEAR(*dock().ratio, 280.f / 1200, 1e-4);
    move({right - 450, 200}, MouseButton::Left);
    release({right - 450, 200});
    EXPECT_NEAR(saved().document_ratio, 450.f / 1200, 1e-4);
    EXPECT_NEAR(*dock_px(), 450, 0.1);
    // Released where it started: nothing new to save (a save would write
    // the unsaved font size too).
    config().font_size = 31;
    press(handle());
    release(handle());
    EXPECT_NE(saved().font_size, 31);
}

TEST_F(DocumentTest, DoubleClickingTheHandleStepsToTheNextPresetAndDocks) {
    const std::pair<float, float> cases[] = {{0.45f, 2.f / 3}, {0.7f, 1.f / 3}, {0.3f, 0.5f}};
    for (auto [from, to] : cases) {
        on_root([from](rv::RootView& r, auto& cx) { r.set_document_ratio(from, cx); });
        const Point at = handle();
        press(at, MouseButton::Left, 1);
        release(at, MouseButton::Left, 1);
        press(at, MouseButton::Left, 2);
        release(at, MouseButton::Left, 2);
        EXPECT_FLOAT_EQ(*dock().ratio, to) << from;
        EXPECT_FLOAT_EQ(saved().document_ratio, to) << from;
        EXPECT_EQ(st().tabs[st().active].document_fill, std::optional<bool>(false));
    }
}

TEST_F(DocumentTest, TheHeaderMenuSwitchesThisTabOnly) {
    open_tabs(1);
    auto header = text_at("HEADER");
    ASSERT_TRUE(header);
    click_menu(*header);
    auto fill = text_at("Fill window");
    ASSERT_TRUE(fill);
    EXPECT_TRUE(text_at("Dock beside terminal"));
    click({fill->x + 4, fill->y - 4});
    EXPECT_EQ(st().tabs[st().active].document_fill, std::optional<bool>(true));
    EXPECT_FALSE(dock_px());
    // The other tab still follows the configured layout.
    on_state([](w::LorvApp& s, auto& cx) { s.activate(0, cx); });
    EXPECT_FALSE(st().tabs[0].document_fill);
    EXPECT_TRUE(dock_px());
}

TEST_F(DocumentTest, TheHeaderMenuChecksTheLayoutInForce) {
    auto checked = [&](const lorv::kit::PopupMenu& m) {
        std::vector<std::pair<std::string, bool>> out;
        for (const auto& e : m.entries()) out.emplace_back(e.item.label, e.item.checked);
        return out;
    };
    auto weak = root.downgrade();
    auto docked = rv::document_header_menu(lorv::kit::PopupMenu{}, weak, app);
    EXPECT_GE(docked.min_width(), 220.f);
    EXPECT_EQ(checked(docked), (std::vector<std::pair<std::string, bool>>{{"Dock beside terminal", true}, {"Fill window", false}}));
    on_state([](w::LorvApp& s, auto& cx) {
        s.tabs[s.active].document_fill = true;
        cx.notify();
    });
    EXPECT_EQ(checked(rv::document_header_menu(lorv::kit::PopupMenu{}, weak, app)),
              (std::vector<std::pair<std::string, bool>>{{"Dock beside terminal", false}, {"Fill window", true}}));
    // A window that has gone shows the default.
    EXPECT_EQ(checked(rv::document_header_menu(lorv::kit::PopupMenu{}, WeakEntity<rv::RootView>{}, app)),
              (std::vector<std::pair<std::string, bool>>{{"Dock beside terminal", true}, {"Fill window", false}}));
}

}  // namespace
