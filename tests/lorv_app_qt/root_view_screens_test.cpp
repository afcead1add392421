// A whole window painted through Qt: the title area with its tabs and
// window buttons over one tab's panes, several tabs, and the home page of
// an empty window, in the light and dark themes. The pictures are kept for
// a person to look at; a few pixels are checked.

#include "lorv_app/terminal/link/peer.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_app_qt/terminal_screens.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_text/embedded_fonts.hpp"

#include <QTest>
#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
using namespace pane_testing;
namespace ptree = lorv_app::pane_tree;
namespace tv = lorv_app::terminal::view;
namespace rv = lorv_app::window::view;
namespace w = lorv_app::window::model;

// Paints complete windows in both themes with different tabs, tab bar positions and side content.
// each_theme takes a callback that fills the model and an optional check. The callback runs inside
// show(), while the window is still being built, so it can use the model and app but not root or
// id. The check runs after the first frame is stored and while the window is still open, which
// lets it send mouse input, read the root view and take further frames.
constexpr std::string_view kPrompt = "\x1b[1;32mdev@box\x1b[0m:\x1b[1;34m~/src/lorv\x1b[0m$ ls\r\n"
                                     "\x1b[1;34mbuild\x1b[0m  \x1b[1;34msrc\x1b[0m  \x1b[1;34mtests\x1b[0m  CMakeLists.txt  README.md\r\n"
                                     "\x1b[1;32mdev@box\x1b[0m:\x1b[1;34m~/src/lorv\x1b[0m$ ";
constexpr std::string_view kRootViewScreensTestLog = "\x1b[33m12:00:01\x1b[0m server up\r\n\x1b[33m12:00:02\x1b[0m \x1b[32mGET /\x1b[0m 200\r\n$ ";

// Holds the model and root view of the window under test. show() replaces both for each theme, so
// a check reads the current window through them.
class RootScreens : public testing::TerminalScreens {
protected:
    RootScreens() : TerminalScreens("root_view_") {}
    void TearDown() override {
        // Released ahead of the base teardown, since member destruction would come only after it.
        root = {};
        state = {};
        TerminalScreens::TearDown();
    }
    // Once per theme: a window of the given tabs (none: the home page).
    void each_theme(lorv_core::config::TabBarPosition position, const std::string& name,
                    const std::function<void(w::LorvApp&)>& tabs, const std::function<void(const QImage&)>& check = {}) {
        in_both_themes(
            [&] {
                // Bound before the window opens, so the shortcuts are already known when the first
                // frame is painted.
                app->bind_keys({*ui::KeyBinding::make("ctrl-shift-t", "lorv::NewTab"),
                                *ui::KeyBinding::make("ctrl-shift-p", "lorv::TogglePalette")});
                show(tabs);
                // The picture is taken before the check runs, so the image passed on shows the
                // window before any input the check sends.
                QImage image = frame(name);
                if (check) check(image);
            },
            [position](ui::App&, lorv_app::config::Config& c) { c.tab_bar_position = position; });
    }
    void show(const std::function<void(w::LorvApp&)>& tabs) {
        ui::WindowOptions wo;
        // The fixed coordinates in the checks are measured against this size, for example the drop
        // at x 1075, which is 25 px from the right edge.
        wo.size = {1100, 620};
        wo.client_side_title = true;
        id = app->open_window(wo, [&](ui::Window& win, ui::App& a) {
            state = a.new_entity<w::LorvApp>([&](ui::Context<w::LorvApp>& cx) {
                return w::LorvApp(cx, win.id(), w::WorkspaceId::new_v4(), std::nullopt, 13);
            });
            // Tabs are filled in before the root view is created, so the view finds them, and any
            // slot the callback sets, from its first paint.
            state.update(a, [&](w::LorvApp& s, ui::Context<w::LorvApp>&) { tabs(s); });
            root = a.new_entity<rv::RootView>([&](ui::Context<rv::RootView>& cx) { return rv::RootView(cx, win.id(), state); });
            // With no tabs there is nothing to index, so the model's own handle gets the focus.
            // Otherwise active must be a valid index, and the focus goes to that tab's target if
            // it has one.
            if (const auto* s = state.read(a); s->tabs.empty())
                win.focus(s->focus_handle);
            else if (auto f = s->tabs[s->active].focus_target())
                f->focus(a)->focus(win);
            return ui::AnyView(kit::Root::make(a, ui::AnyView(root)));
        });
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
        wait_for_text();
        // Gives work still queued after the text appears time to reach the screen before the frame
        // is grabbed.
        testing::pump_for(200ms);
    }

    ui::Entity<w::LorvApp> state;
    ui::Entity<rv::RootView> root;
};

using lorv_core::config::TabBarPosition;

TEST_F(RootScreens, OneTab) {
    each_theme(
        TabBarPosition::Top, "one_tab", [&](w::LorvApp& s) { s.tabs.emplace_back(ptree::Pane(terminal(kPrompt))); },
        [](const QImage& image) {
            // The title area stands apart from the panes below it.
            EXPECT_FALSE(testing::near(testing::pixel(image, 600, 20), testing::pixel(image, 600, 400), 2));
        });
}

TEST_F(RootScreens, SeveralTabs) {
    each_theme(TabBarPosition::Top, "several_tabs", [&](w::LorvApp& s) {
        s.tabs.emplace_back(ptree::Pane(terminal(kPrompt)));
        s.tabs.back().name = "editor";
        // A ratio of 0.5 gives both panes an equal share of the tab.
        s.tabs.emplace_back(ptree::Pane::split_node(ptree::Axis::Horizontal, ptree::Pane(terminal(kRootViewScreensTestLog)),
                                                    ptree::Pane(terminal(kPrompt)), 0.5f));
        s.tabs.back().name = "server";
        s.tabs.emplace_back(ptree::Pane(terminal(kRootViewScreensTestLog)));
        s.tabs.back().name = "logs";
        // Index 1 is the second tab, "server", so the split is what gets painted below the strip
        // and what receives the focus.
        s.active = 1;
    });
}

TEST_F(RootScreens, SeveralTabsInTheSidebar) {
    // The position reaches the window through the config edit in each_theme; the tabs themselves
    // are built just as for the top strip.
    each_theme(TabBarPosition::Left, "sidebar", [&](w::LorvApp& s) {
        s.tabs.emplace_back(ptree::Pane(terminal(kPrompt)));
        s.tabs.back().name = "editor";
        s.tabs.emplace_back(ptree::Pane(terminal(kRootViewScreensTestLog)));
        s.tabs.back().name = "logs";
    });
}

// The "logs" tab dragged by its chip over the right edge of the active
// tab's panes: the place it would take is outlined there.
TEST_F(RootScreens, TabDraggedOverThePanes) {
    each_theme(
        TabBarPosition::Top, "tab_over_panes",
        [&](w::LorvApp& s) {
            s.tabs.emplace_back(ptree::Pane::split_node(ptree::Axis::Horizontal, ptree::Pane(terminal(kRootViewScreensTestLog)),
                                                        ptree::Pane(terminal(kPrompt)), 0.5f));
            s.tabs.back().name = "server";
            s.tabs.emplace_back(ptree::Pane(terminal(kRootViewScreensTestLog)));
            s.tabs.back().name = "logs";
        },
        [&](const QImage&) {
            // Pressed on the chip and dragged down to the panes' right edge.
            const auto chips = *root.read(*app)->drops.tab_bounds;
            // Stops here unless both chips are known, because the second one is indexed next.
            ASSERT_EQ(chips.size(), 2u);
            const ui::Bounds chip = chips[1].bounds;
            // The press lands on the middle of the chip, cut to whole pixels: a chip at x 200 and
            // 120 wide is pressed at x 260.
            QPoint at(int(chip.origin.x + chip.size.width / 2), int(chip.origin.y + chip.size.height / 2));
            QTest::mousePress(qt_window().qwindow(), Qt::LeftButton, {}, at);
            // The pointer travels in steps, as a hand would move it: 30 px sideways along the
            // strip, then down into the panes, then to the right edge. A single jump would leave
            // out the positions in between.
            for (const QPoint to : {QPoint(at.x() + 30, at.y()), QPoint(at.x() + 200, 200), QPoint(1075, 330)}) {
                QTest::mouseMove(qt_window().qwindow(), to);
                // Lets each move be handled before the next is sent.
                testing::pump_for(60ms);
            }
            window().refresh();
            testing::pump_for(200ms);
            // Taken with the button still down, because the outline belongs to a drag in progress.
            // Its own name keeps it apart from the frame each_theme already took.
            QImage image = frame("tab_over_panes_landing");
            EXPECT_TRUE(root.read(*app)->tab_landing.has_value());
            // The outline's accent stands out of the pane it covers.
            EXPECT_FALSE(testing::near(testing::pixel(image, 1090, 330), testing::pixel(image, 300, 330), 2));
            // Ends the drag, so the button is not left pressed when the next theme's window opens.
            QTest::mouseRelease(qt_window().qwindow(), Qt::LeftButton, {}, QPoint(1075, 330));
            testing::pump_for(60ms);
        });
}

// A small diff as the tab's document, its header carrying the layout menu.
rv::DocumentFn sample_document(ui::WeakEntity<rv::RootView> root) {
    // The closure holds the root view weakly, so keeping this function does not keep the view
    // alive. The theme is looked up on each call, so the colours follow the theme in use.
    return [root](ui::Window&, ui::App& app, rv::DocumentPlace) {
        const auto& t = kit::Theme::of(app);
        auto header = kit::ContextMenu("document-header")
                          .menu([root](kit::PopupMenu m, ui::Window&, ui::App& a) {
                              // The entries come from the window's own header menu code, so the
                              // picture shows the real menu above made-up text.
                              return rv::document_header_menu(std::move(m), root, a);
                          })
                          .child(ui::AnyElement(ui::div()
                                                    .flex()
                                                    .items_center()
                                                    .h(ui::px(32))
                                                    .p_x(ui::px(12))
                                                    .border_b(1)
                                                    .border_color(t.color(kit::Slot::Border))
                                                    .text_sm()
                                                    .child(ui::AnyElement(ui::text("src/lorv_app/terminal/view/view.cpp")))));
        auto body = ui::div().flex().flex_col().p(ui::px(12)).gap(ui::px(2)).text_xs();
        // Each line names a theme slot instead of a fixed colour, so the same table serves light
        // and dark.
        const std::pair<const char*, kit::Slot> lines[] = {
            {"@@ -12,6 +12,7 @@ void TerminalView::dim()", kit::Slot::MutedForeground},
            {"   const float base = 1;", kit::Slot::Foreground},
            {"-  float dim = 1;", kit::Slot::DangerBackground},
            {"+  float dim = 0.55f;", kit::Slot::SuccessBackground},
            {"   int rows = 0;", kit::Slot::Foreground},
        };
        // The result of child() is not used: each call adds to body in place, and body is moved
        // into the returned column afterwards.
        for (const auto& [line, slot] : lines)
            body.child(ui::AnyElement(ui::div().text_color(t.color(slot)).child(ui::AnyElement(ui::text(line)))));
        return ui::AnyElement(ui::div()
                                  .size_full()
                                  .flex()
                                  .flex_col()
                                  .bg(t.color(kit::Slot::Background))
                                  .child(ui::AnyElement(std::move(header)))
                                  .child(ui::AnyElement(std::move(body))));
    };
}

// The tab's document docked beside its terminal, then its header's menu.
TEST_F(RootScreens, DocumentColumnAndItsHeaderMenu) {
    each_theme(
        TabBarPosition::Top, "document_column",
        [&](w::LorvApp& s) {
            // Set while the model is being filled, before show() creates the root view. The slot
            // belongs to the app, so it is set again for each theme's run.
            rv::Slots::of(*app).document = [](rv::RootView&, ui::Window&, ui::Context<rv::RootView>& cx) {
                return sample_document(cx.weak_entity());
            };
            s.tabs.emplace_back(ptree::Pane(terminal(kPrompt)));
        },
        [&](const QImage& image) {
            // 1100 wide at half: the column starts 550 from the right.
            EXPECT_FLOAT_EQ(*root.read(*app)->document_dock_px(1100, *app), 550);
            // The handle's line stands between the panes and the column.
            bool line = false;
            // Looks at the seven columns from 544 to 550 and compares each with x 520 inside the
            // pane at the same height. One differing column is enough, so the check does not
            // depend on the exact place or width of the line.
            for (int x = 544; x <= 550; ++x)
                line = line || !testing::near(testing::pixel(image, x, 300), testing::pixel(image, 520, 300), 6);
            EXPECT_TRUE(line);
            // x 700 is inside the column, which spans 550 to 1100, and y 61 has to fall within the
            // header's 32 px. A change to the title area's height can move the header away from
            // this point.
            QTest::mouseClick(qt_window().qwindow(), Qt::RightButton, {}, QPoint(700, 61));
            // The click is handled first, then the window is repainted with the menu open.
            testing::pump_for(200ms);
            window().refresh();
            testing::pump_for(100ms);
            frame("document_menu");
        });
}

// A workspace of another machine whose link dropped: the status strip in
// its own row above the pane, the pane's paused notice and first row whole
// below it.
TEST_F(RootScreens, RemoteStripAboveAPausedPane) {
    each_theme(TabBarPosition::Top, "remote_strip", [&](w::LorvApp& s) {
        namespace session = lorv_core::config::session;
        // Installed only when the app has no store yet, so an existing one is not replaced.
        // try_store below relies on this, as its result is used directly.
        if (!lorv_app::workspaces::WorkspaceStore::read(*app)) lorv_app::workspaces::WorkspaceStore::install(*app, std::nullopt);
        auto* views = lorv_app::workspaces::WorkspaceStore::try_store(*app);
        auto record = session::WindowView::on_remote(session::RemoteRef{
            session::RemoteTarget{session::RemoteTarget::Direct{"dev", "build-box", 22}}, w::WorkspaceId::new_v4(), std::nullopt});
        // The record takes the id of this window's model, which ties the remote workspace to the
        // window being painted.
        record.id = s.workspace_id;
        record.open = true;
        views->views.push_back(std::move(record));
        auto slot = terminal(kPrompt);
        // The flag is set by hand, so no real connection has to be made and dropped. It must
        // happen before the slot is moved into the pane, after which this variable is no longer
        // usable.
        slot.as_terminal()->update(*app, [](tv::TerminalView& t, ui::Context<tv::TerminalView>&) { t.remote_link_down = true; });
        s.tabs.emplace_back(ptree::Pane(std::move(slot)));
    });
}

// The empty callback leaves the model without tabs, which also takes the branch of show() that
// focuses the model's own handle.
TEST_F(RootScreens, HomePage) {
    each_theme(TabBarPosition::Top, "home", [](w::LorvApp&) {});
}

}  // namespace
}  // namespace lorv::qt
