// A tab's panes painted through Qt: four terminals in nested splits, the
// landing preview of every kind of drop zone, placeholder panes and the
// docked document column, in the light and dark themes. The pictures are
// kept for a person to look at; a few pixels are checked.

#include "lorv_app/terminal/link/peer.hpp"
#include "lorv_app/pane_tree/pane_area.hpp"
#include "lorv_app/pane_tree/pending_pane.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_core/server/replay_ring.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_app_qt/terminal_screens.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_text/embedded_fonts.hpp"

#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
using namespace pane_testing;
namespace ptree = lorv_app::pane_tree;
namespace tv = lorv_app::terminal::view;

// The pane area on the theme's background, as a window shows it.
struct Host {
    ui::Entity<ptree::PaneArea> area;
    ui::AnyElement render(ui::Window&, ui::Context<Host>& cx) {
        return ui::AnyElement(
            ui::div().size_full().bg(kit::Theme::of(cx.app()).color(kit::Slot::Background)).child(ui::AnyView(area)));
    }
};

class PaneScreens : public testing::TerminalScreens {
protected:
    PaneScreens() : TerminalScreens("pane_tree_") {}
    // The handle is let go before the base class tears down, so the fixture does not still hold
    // the pane area while that runs.
    void TearDown() override {
        area = {};
        TerminalScreens::TearDown();
    }

public:
    using TerminalScreens::terminal;

protected:
    // A slot for a pane with no terminal in it. Without `error` the pane carries only its label;
    // with one it carries the failure text as well. The builder moves both parameters out, so it
    // has to run exactly once and before this call returns.
    ptree::PaneSlot pending(std::string label, std::optional<std::string> error = std::nullopt) {
        auto e = app->new_entity<ptree::PendingPane>([&](ui::Context<ptree::PendingPane>&) {
            ptree::PendingPane p({}, std::move(label));
            p.error = std::move(error);
            return p;
        });
        return ptree::PaneSlot::pending(e);
    }
    // Puts `tree` in a window of `size` and waits for a first frame. `adjust` runs on the pane
    // area before the window opens, so that frame already has its changes. The function returns
    // void because ASSERT_TRUE needs that.
    void show(ptree::Pane tree, ui::Size size, const std::function<void(ptree::PaneArea&)>& adjust = {}) {
        area = app->new_entity<ptree::PaneArea>([&](ui::Context<ptree::PaneArea>&) { return ptree::PaneArea(std::move(tree)); });
        if (adjust) area.update(*app, [&](ptree::PaneArea& a, ui::Context<ptree::PaneArea>&) { adjust(a); });
        ui::WindowOptions wo;
        wo.size = size;
        auto a = area;
        id = app->open_window(wo, [a](ui::Window&, ui::App& app) {
            return ui::AnyView(app.new_entity<Host>([&](ui::Context<Host>&) { return Host{a}; }));
        });
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
    }
    // A pane drag of `pane` with the pointer at `at`.
    void drag_over(ui::EntityId pane, ui::Point at) {
        // The drag is built by hand, with no press to start it, and must be active before the move
        // event so that the move counts as part of it. `type` has to name the type `value` points
        // to. The empty div keeps a drag image out of the picture.
        ui::ActiveDrag d;
        d.type = typeid(ptree::DragPane);
        d.value = std::make_shared<const ptree::DragPane>(ptree::DragPane{pane});
        d.view = [](ui::Window&, ui::App&) { return ui::AnyElement(ui::div()); };
        d.window = id;
        app->set_active_drag(std::move(d));
        window().dispatch_event(ui::MouseMoveEvent{at, ui::MouseButton::Left, {}});
        settle();
    }

    ui::Entity<ptree::PaneArea> area;
};

// In these literals the hex escape ends at the `[`, which is no hex digit; a hex digit straight
// after `\x1b` would be read as part of it. Each text ends in a `$ ` prompt.
constexpr std::string_view kListing =
    "\x1b[1;34msrc\x1b[0m  \x1b[1;34mtests\x1b[0m  \x1b[1;32mbuild.sh\x1b[0m  README.md\r\n$ ";
constexpr std::string_view kPaneTreeScreensTestLog = "\x1b[33m12:00:01\x1b[0m server up\r\n\x1b[33m12:00:02\x1b[0m \x1b[32mGET /\x1b[0m 200\r\n$ ";
constexpr std::string_view kGit = "On branch \x1b[1;32mmain\x1b[0m\r\n\x1b[31mmodified:   view.cpp\x1b[0m\r\n$ ";
// The spaces after CMD sit inside the reverse-video run, so the bar reaches past the word.
constexpr std::string_view kTop = "load 0.42 0.38\r\n\x1b[7m PID  CPU  CMD     \x1b[0m\r\n 812  3.1 lorv-app\r\n$ ";

// alpha | (beta / (gamma | delta))
ptree::Pane four(PaneScreens& t, std::vector<ptree::PaneSlot>& out) {
    // A braced list is evaluated left to right, so the terminals are made in the order alpha,
    // beta, gamma, delta, and tests can index `out` by it: `slots[2]` is gamma.
    out = {t.terminal(kListing), t.terminal(kPaneTreeScreensTestLog), t.terminal(kGit), t.terminal(kTop)};
    // Each ratio is the first child's share. In a 1000x560 window alpha gets about 420 px of
    // width, beta about 252 px of height (0.45 of 560), and gamma and delta meet near x = 710,
    // halfway across the remaining 580.
    return ptree::Pane::split_node(
        ptree::Axis::Horizontal, ptree::Pane(out[0]),
        ptree::Pane::split_node(ptree::Axis::Vertical, ptree::Pane(out[1]),
                                ptree::Pane::split_node(ptree::Axis::Horizontal, ptree::Pane(out[2]), ptree::Pane(out[3]), 0.5f),
                                0.45f),
        0.42f);
}

TEST_F(PaneScreens, FourPanesInNestedSplits) {
    in_both_themes([&] {
        std::vector<ptree::PaneSlot> slots;
        show(four(*this, slots), {1000, 560});
        // Focus needs the window, so it comes after `show`. The slots stay usable although the
        // tree was moved into the pane area.
        slots[0].focus(*app)->focus(window());
        wait_for_text();
        QImage image = frame("four");
        // The dividers are drawn in the theme's border colour: the root's
        // line about 42 % across, the nested column's a row below the middle.
        const QColor bg = testing::pixel(image, 300, 400);
        // True as soon as one pixel in the rectangle, both ends included, is not near the
        // background. The tolerance of 6 lets slight colour differences pass as background.
        auto line_at = [&](int x0, int x1, int y0, int y1) {
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y)
                    if (!testing::near(testing::pixel(image, x, y), bg, 6)) return true;
            return false;
        };
        // 0.42 of 1000 puts the root's divider near x = 420; the range leaves a few pixels either
        // side.
        EXPECT_TRUE(line_at(417, 424, 400, 400));
        // 0.45 of 560 is 252, the middle of this range; x = 800 lies in the right-hand column,
        // clear of the gamma and delta divider.
        EXPECT_TRUE(line_at(800, 800, 248, 256));
        // The counter-check: a stretch inside alpha must show no line, or the two checks above
        // would prove nothing.
        EXPECT_FALSE(line_at(300, 300, 380, 420));
    });
}

TEST_F(PaneScreens, TheLandingPreviewOfEveryDropZone) {
    in_both_themes([&] {
        std::vector<ptree::PaneSlot> slots;
        show(four(*this, slots), {1000, 560});
        slots[0].focus(*app)->focus(window());
        wait_for_text();
        // gamma (bottom middle) dragged over each kind of zone.
        const std::pair<const char*, ui::Point> zones[] = {
            {"outer_left", {10, 300}},
            {"outer_right", {990, 300}},
            {"outer_top", {700, 8}},
            {"outer_bottom", {600, 552}},
            {"beside_left", {440, 120}},
            {"beside_up", {860, 300}},
            {"centre", {860, 420}},
        };
        // The outer points lie 8 or 10 px from a window edge. The others are measured against a
        // pane: {440, 120} is 20 px inside beta's left edge, {860, 300} is in delta's upper part
        // and {860, 420} near its middle. The check only asks that some landing is set; which one
        // is left to the picture.
        for (const auto& [name, at] : zones) {
            drag_over(slots[2].id(), at);
            EXPECT_TRUE(area.read(*app)->landing) << name;
            frame(std::string("drop_") + name);
        }
        // No button release is sent, so nothing is dropped and the tree keeps its shape from zone
        // to zone. The drag is cleared here because it names this theme's window.
        app->set_active_drag(std::nullopt);
    });
}

TEST_F(PaneScreens, PlaceholderPanes) {
    in_both_themes([&] {
        auto t = terminal(kListing);
        auto tree = ptree::Pane::split_node(
            ptree::Axis::Horizontal, ptree::Pane(t),
            ptree::Pane::split_node(ptree::Axis::Vertical, ptree::Pane(pending("build-box")),
                                    ptree::Pane(pending("gpu-01", "ssh: connect to host gpu-01 port 22: Connection refused")),
                                    0.5f),
            0.5f);
        // One placeholder has only a label and the other an error too, so both forms are in one
        // picture beside a live terminal.
        show(std::move(tree), {1000, 560});
        t.focus(*app)->focus(window());
        wait_for_text();
        frame("placeholder");
    });
}

TEST_F(PaneScreens, TheDocumentColumn) {
    in_both_themes([&] {
        auto t = terminal(kGit);
        show(ptree::Pane(t), {1200, 560}, [](ptree::PaneArea& a) {
            // The dock calls this to build its content. The unnamed float is ignored, as the
            // column simply fills the space it is given.
            a.dock.content = [](ui::Window&, ui::App& app, float) {
                const auto& theme = kit::Theme::of(app);
                auto col = ui::div().size_full().p(ui::px(16)).flex().flex_col().gap(ui::px(6)).bg(theme.color(kit::Slot::MutedBackground));
                col.child(ui::AnyElement(ui::div().text_sm().text_color(theme.color(kit::Slot::Foreground)).child(ui::AnyElement(ui::text("src/lorv_app/terminal/view/view.cpp")))));
                for (const char* line : {"@@ -12,6 +12,7 @@", "- float dim = 1;", "+ float dim = 0.55f;", "  int rows = 0;"})
                    col.child(ui::AnyElement(ui::div().text_xs().text_color(theme.color(kit::Slot::MutedForeground)).child(ui::AnyElement(ui::text(line)))));
                return ui::AnyElement(std::move(col));
            };
        });
        t.focus(*app)->focus(window());
        wait_for_text();
        frame("document_column");
    });
}

// A terminal of the screen, as its view holds it.
tv::TerminalView& view_of(ui::App& app, const ui::Entity<tv::TerminalView>& view) {
    // `read` gives a pointer to const, and the cast lets a test use the view as mutable. The
    // reference is borrowed, valid only while the entity lives, and writing through it does not
    // notify anyone.
    return *const_cast<tv::TerminalView*>(view.read(app));
}

TEST_F(PaneScreens, TheRestoredScreensBannerInAHalfWidthPane) {
    in_both_themes([&] {
        std::vector<ptree::PaneSlot> slots = {terminal(kListing), terminal("")};
        show(ptree::Pane::split_node(ptree::Axis::Horizontal, ptree::Pane(slots[0]), ptree::Pane(slots[1]), 0.5f), {900, 360});
        // The banner as the server writes it after a restored screen, at the
        // width of the right half once the pane is laid out.
        auto& right = view_of(*app, views[1]);
        // `views[1]` is the second terminal made, the right half of the split. Half of 900 px is
        // about 450, and the wait holds until the column count fits such a pane, because the
        // banner is built for one fixed width.
        const auto columns_now = [&] { return right.terminal.term->lock()->columns(); };
        ASSERT_TRUE(testing::wait_until([&] { return columns_now() > 20 && columns_now() < 70; })) << columns_now();
        const int columns = columns_now();
        const std::string banner(lorv_app::i18n::t(lorv_app::i18n::msg::RestoredScreenBanner));
        std::string restored = "make: Nothing to be done for 'all'.\r\n$ exit\r\n";
        restored += lorv_core::server::pane::restore_preamble(banner, std::size_t(columns));
        restored += "$ ";
        peers[1]->send({DaemonMsg::Output{bytes(restored)}});
        // Neither the old output nor the prompt contains "running", so finding it means the banner
        // has arrived. The wait therefore depends on the banner's wording.
        ASSERT_TRUE(testing::wait_until([&] { return screen(right.terminal).find("running") != std::string::npos; }));
        settle();
        frame("restored_banner_half_width");
    });
}

TEST_F(PaneScreens, AHyperlinksAddressShowsWhileItIsHovered) {
    in_both_themes([&] {
        // OSC 8 with an address opens the link and the one with an empty address closes it, so
        // only "the manual", columns 0 to 9 of the first row, is linked.
        std::vector<ptree::PaneSlot> slots = {
            terminal("\x1b]8;;https://example.org/docs/getting-started\x1b\\the manual\x1b]8;;\x1b\\ is online\r\n$ ")};
        show(ptree::Pane(slots[0]), {640, 240});
        wait_for_text();
        const auto& v = view_of(*app, views[0]);
        // The middle of column 4 in the first row, the "m" of "manual". Origin and cell size come
        // from the laid-out view, so this has to follow `show`.
        const ui::Point over{v.origin.x + v.cell_width * 4.5f, v.origin.y + v.cell_height * 0.5f};
        window().dispatch_event(ui::MouseMoveEvent{over, std::nullopt, {}});
        settle();
        EXPECT_TRUE(window().tooltip_visible());
        frame("hyperlink_tooltip");
        // Off the link the tooltip goes.
        window().dispatch_event(ui::MouseMoveEvent{{over.x + v.cell_width * 12, over.y}, std::nullopt, {}});
        settle();
        EXPECT_FALSE(window().tooltip_visible());
    });
}

}  // namespace
}  // namespace lorv::qt
