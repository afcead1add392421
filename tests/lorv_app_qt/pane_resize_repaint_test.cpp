// Panes whose width changes while the window keeps its size (a divider
// dragged, the tab sidebar shown or hidden) repaint only what changed. What
// the window then shows must be what a whole repaint of the same frame
// shows: a cell the new layout no longer draws into may not keep the text
// it had (a prompt's "root@v" left standing right of the new line end).

#include "lorv_app/pane_tree/pane_area.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/raster_painter.hpp"
#include "lorv_app_qt/terminal_screens.hpp"
#include "lorv_qt/window.hpp"

#include <QWindow>
#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
using namespace pane_testing;
namespace ptree = lorv_app::pane_tree;

// The pane area beside a column that stands for the tab sidebar.
struct Host {
    ui::Entity<ptree::PaneArea> area;
    std::shared_ptr<bool> sidebar;
    ui::AnyElement render(ui::Window&, ui::Context<Host>& cx) {
        const auto& theme = kit::Theme::of(cx.app());
        auto row = ui::div().size_full().flex().flex_row().bg(theme.color(kit::Slot::Background));
        if (*sidebar) row.child(ui::div().w(ui::px(220)).h_full().flex_shrink_0().bg(theme.color(kit::Slot::SidebarBackground)));
        row.child(ui::div().flex_1().min_w(ui::px(0)).h_full().child(ui::AnyView(area)));
        return ui::AnyElement(std::move(row));
    }
};

constexpr std::string_view kPrompt = "\x1b[1;32mroot@vmhost\x1b[0m:\x1b[1;34m/srv/app/services/frontend\x1b[0m$ ";

class PaneResizeRepaint : public testing::TerminalScreens {
protected:
    PaneResizeRepaint() : TerminalScreens("pane_resize_") {}
    void TearDown() override {
        area = {};
        host = {};
        TerminalScreens::TearDown();
    }
    // Three terminals side by side, each at its prompt after some output.
    void show_three() {
        std::vector<ptree::PaneSlot> slots;
        for (int i = 0; i < 3; ++i) {
            std::string out = "ls\r\nbuild  src  tests  README.md\r\n";
            out += kPrompt;
            slots.push_back(terminal(out));
        }
        auto tree = ptree::Pane::split_node(
            ptree::Axis::Horizontal, ptree::Pane(slots[0]),
            ptree::Pane::split_node(ptree::Axis::Horizontal, ptree::Pane(slots[1]), ptree::Pane(slots[2]), 0.5f), 0.34f);
        ratio = tree.as_split()->ratio;
        area = app->new_entity<ptree::PaneArea>([&](ui::Context<ptree::PaneArea>&) { return ptree::PaneArea(std::move(tree)); });
        ui::WindowOptions wo;
        wo.size = {1300, 360};
        auto a = area;
        auto s = sidebar;
        id = app->open_window(wo, [a, s, this](ui::Window&, ui::App& app) {
            host = app.new_entity<Host>([&](ui::Context<Host>&) { return Host{a, s}; });
            return ui::AnyView(host);
        });
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
        wait_for_text();
    }
    // Each shell answers the new width as a shell does: the prompt line
    // redrawn from its start.
    void redraw_prompts() {
        std::string again = "\r\x1b[K";
        again += kPrompt;
        for (auto& p : peers) p->send({DaemonMsg::Output{bytes(again)}});
        testing::pump_for(100ms);
        settle();
    }
    void relayout() {
        host.update(*app, [](Host&, ui::Context<Host>& cx) { cx.notify(); });
        settle();
        redraw_prompts();
    }
    // The window's pixels against a whole repaint of the frame it shows.
    void expect_whole(const std::string& step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(testing::present_frame(window()));
        testing::pump_for(50ms);
        RasterCache cache;
        const QImage whole = render_scene(window().last_scene(), cache).convertToFormat(QImage::Format_RGB32);
        const QImage shown = qt_window().snapshot().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(whole.size(), shown.size());
        int differ = 0;
        QRect where;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (whole.pixel(x, y) != shown.pixel(x, y)) {
                    ++differ;
                    where |= QRect(x, y, 1, 1);
                }
        if (differ) {
            testing::keep_screenshot(shown, "pane_resize_shown_" + step + "_" + preset);
            testing::keep_screenshot(whole, "pane_resize_whole_" + step + "_" + preset);
        }
        EXPECT_EQ(differ, 0) << "stale pixels in " << where.x() << "," << where.y() << " " << where.width() << "x"
                             << where.height();
    }

    ui::Entity<ptree::PaneArea> area;
    ui::Entity<Host> host;
    std::shared_ptr<bool> sidebar = std::make_shared<bool>(false);
    std::shared_ptr<float> ratio;
};

TEST_F(PaneResizeRepaint, AWidthChangeLeavesNothingOfTheOldLayoutDrawn) {
    in_both_themes([&] {
        *sidebar = false;
        show_three();
        ASSERT_EQ(qt_window().qwindow()->devicePixelRatio(), 1) << "windows at other scales repaint whole";
        expect_whole("shown");
        // The steps of the report: a divider dragged, then the sidebar
        // toggled either way, then the divider dragged back.
        const std::pair<const char*, std::function<void()>> steps[] = {
            {"divider", [&] { *ratio = 0.22f; }},
            {"sidebar_on", [&] { *sidebar = true; }},
            {"narrow", [&] { *ratio = 0.12f; }},
            {"sidebar_off", [&] { *sidebar = false; }},
            {"divider_back", [&] { *ratio = 0.5f; }},
            {"sidebar_again", [&] { *sidebar = true; }},
            {"narrow_again", [&] { *ratio = 0.1f; }},
            {"wide", [&] { *sidebar = false; *ratio = 0.6f; }},
        };
        for (const auto& [name, change] : steps) {
            change();
            relayout();
            expect_whole(name);
        }
        frame("after_steps");
    });
}

}  // namespace
}  // namespace lorv::qt
