// Popovers, drop-down and context menus, the modal overlay and
// notifications, driven through real pointer and key events.

#include "kit_fixture.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/modal.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_kit/popover.hpp"

#include <chrono>

namespace lorv_kit_test_actions {
// Drives popovers, menus, the modal and notifications with simulated clicks and keys, then reads
// the result back from the scene, a text dump with lines such as "text x,y" and "quad x,y wxh".
// Click targets come from bounds that probe() stores while painting, so a view must be opened
// before its bounds are read. The menu tests share one builder and one log, and the order of the
// builder's rows decides how many key presses a test needs. The action declared here ties the two
// ways of naming it together: menu and key binding use the string "test::NewThing", the handler
// uses the type.
LORV_UI_ACTION(test, NewThing)
}

namespace lorv::kit {
namespace {

using namespace std::chrono_literals;
using lorv_kit_test_actions::NewThing;

class Overlays : public testing::KitTest {};

// The three rounds close the popover in three ways: a click outside, Escape, and dismiss_popover
// from code. The reports are compared as one growing list, so a doubled or lost callback in an
// earlier round also fails the later checks.
TEST_F(Overlays, PopoverOpensOnClickRebuildsItsContentAndDismissesOutsideOrOnEscape) {
    std::vector<bool> reported;
    int builds = 0;
    PopoverHandle kept;
    open([&](ui::Window&, ui::Context<FnView>&) {
        return ui::AnyElement(ui::div().flex().p(ui::px(20)).child(probe("trigger", Popover("pop").trigger(Button("open").label("Open")).on_open_change([&](bool open, ui::Window&, ui::App&) { reported.push_back(open); }).content([&](PopoverHandle h, ui::Window&, ui::App&) {
            ++builds;
            // Overwritten at each build, so the test holds the handle given to the latest content
            // when it asks is_open and dismisses.
            kept = h;
            return ui::AnyElement(ui::div().w(ui::px(120)).h(ui::px(40)).child(ui::text("Popover body")));
        }))));
    });
    EXPECT_FALSE(has("Popover body"));
    click(center("trigger"));
    EXPECT_TRUE(has("\"Popover body\""));
    EXPECT_EQ(reported, (std::vector<bool>{true}));
    int before = builds;
    redraw();
    // Redrawing with the popover open must run the content builder again. Only growth is checked,
    // not an exact number of builds per frame.
    EXPECT_GT(builds, before);
    // Below the trigger, left edges aligned.
    EXPECT_TRUE(has("text " + std::to_string(static_cast<int>(bounds.at("trigger").left() + 9)))) << scene_text();
    click({380, 280});
    EXPECT_FALSE(has("Popover body"));
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
    click(center("trigger"));
    key("escape");
    EXPECT_FALSE(has("Popover body"));
    click(center("trigger"));
    EXPECT_TRUE(kept.is_open(app));
    dismiss_popover(kept, window(), app);
    platform.run_until_parked();
    EXPECT_FALSE(has("Popover body"));
    EXPECT_EQ(reported, (std::vector<bool>{true, false, true, false, true, false}));
    dismiss_popover(kept, window(), app);  // closed already: nothing
    // Three openings and three closings make six reports; a seventh would mean that dismissing a
    // closed popover still calls on_open_change.
    EXPECT_EQ(reported.size(), 6u);
}

// Works on the entry list alone, without a window. The lambda turns the entries into one letter
// apiece: '-' for a separator, 'h' for a heading, 'i' for the rest.
TEST(PopupMenu, SeparatorsAreNeverDoubledNorFirstNorLast) {
    auto kinds = [](const PopupMenu& m) {
        std::string s;
        for (const auto& e : m.entries()) s += e.kind == MenuEntry::Kind::Separator ? '-' : e.kind == MenuEntry::Kind::Heading ? 'h'
                                                                                                                               : 'i';
        return s;
    };
    // Of five separators and items in a row, only the separator between a and b survives: the
    // leading one, the second of the pair and the trailing one are gone, which leaves "i-i".
    EXPECT_EQ(kinds(PopupMenu().separator().entry("a", {}).separator().separator().entry("b", {}).separator()), "i-i");
    EXPECT_EQ(kinds(PopupMenu().separator().heading("H").separator().separator()), "h");
    // No action is registered under this name, so the row is left out. The separator then has
    // nothing to follow and goes too, and the menu is empty.
    EXPECT_EQ(kinds(PopupMenu().action("Unknown", "nowhere::Nothing").separator()), "");
}

// Holds what the menu tests share. The builder reads checked, max_height and extra through this
// when it runs, so a test sets them before the opening they are meant for.
class Menus : public testing::KitTest {
protected:
    std::vector<std::string> log;
    bool checked = true;
    float max_height = 420;
    std::size_t extra = 0;
    ui::FocusHandle page_focus = ui::FocusHandle::make();

    // The rows the keys can land on are, in order, Rename, Wrap, Move to, New Thing, Close and
    // then the extras. Inserting or moving a row changes the key counts in the tests below: Move
    // to is three presses of Down from a fresh menu.
    MenuBuilder builder() {
        return [this](PopupMenu m, ui::Window&, ui::App&) {
            // The inner lambda copies s because it runs when a row is chosen, long after this call
            // has returned.
            auto note = [this](std::string s) { return [this, s](ui::Window&, ui::App&) { log.push_back(s); }; };
            m.min_width(200).max_height(max_height);
            m.heading("Tab").entry("Rename", note("rename"));
            m.item(MenuItem("Disabled").set_disabled().on_select(note("disabled")));
            m.separator().separator();
            m.item(MenuItem("Wrap").set_checked(checked).on_select(note("wrap")));
            // note is captured by value: it is a local of this builder call, while the submenu's
            // builder runs later, when the submenu opens.
            m.submenu("Move to", [note](PopupMenu sub, ui::Window&, ui::App&) {
                return std::move(sub).entry("Left", note("left")).entry("Right", note("right"));
            });
            m.action("New Thing", "test::NewThing");
            m.item(MenuItem("Close").set_danger().on_select(note("close")));
            for (std::size_t i = 0; i < extra; ++i) m.entry("Extra " + std::to_string(i), note("extra"));
            // The trailing separator is there on purpose, like the doubled one above: neither may
            // show up as an extra line in the drawn menu.
            return std::move(m).separator();
        };
    }
    void open_view() {
        // An inline registration nothing else uses may be left to first use.
        ASSERT_TRUE(lorv_kit_test_actions::lorv_ui_registered_NewThing);
        // The menu row is given no key text of its own; the "Ctrl+Shift+N" badge the tests look
        // for comes from this binding, matched by the action's name.
        app.bind_keys({*ui::KeyBinding::make("ctrl-shift-n", "test::NewThing")});
        open([this](ui::Window&, ui::Context<FnView>&) {
            auto root = ui::div().flex().flex_col().size_full().p(ui::px(10)).gap(ui::px(10)).track_focus(page_focus);
            // Choosing New Thing does not go through note(). It is dispatched as an action and
            // reaches this handler on the element that tracks page_focus, so the log gets
            // "action".
            root.on_action<NewThing>([this](const NewThing&, ui::Window&, ui::App&) { log.push_back("action"); });
            root.child(probe("target", ContextMenu("ctx").child(ui::div().w(ui::px(200)).h(ui::px(60)).child(ui::text("Right-click me"))).menu(builder())));
            // The trigger is pushed to the right side, where a menu at least 200 px wide finds its
            // room to the left. The probe gives the bounds that the alignment test compares with.
            root.child(ui::div().flex().justify_end().child(
                probe("dropdown", DropdownMenu("drop").trigger(Button("drop-btn").label("Menu")).menu(builder()))));
            return ui::AnyElement(std::move(root));
        },
             {500, 500});
    }
    void right_click(ui::Point p) {
        press(p, ui::MouseButton::Right);
        release(p, ui::MouseButton::Right);
    }
};

TEST_F(Menus, ContextMenuOpensAtThePointerWithItsEntriesAndKeyBadges) {
    open_view();
    ui::Point at = center("target");
    right_click(at);
    std::string s = scene_text();
    for (const char* label : {"\"Tab\"", "\"Rename\"", "\"Disabled\"", "\"Wrap\"", "\"Move to\"", "\"New Thing\"", "\"Close\""})
        EXPECT_NE(s.find(label), std::string::npos) << label;
    EXPECT_NE(s.find("\"Ctrl+Shift+N\""), std::string::npos);
    EXPECT_NE(s.find("stock/check.svg"), std::string::npos);
    EXPECT_NE(s.find("stock/chevron-right.svg"), std::string::npos);
    EXPECT_NE(s.find(ui::to_string(theme().color(Slot::DangerBackground))), std::string::npos);  // the danger item
    // One separator line (1 px high) for the doubled one and none at the end.
    std::size_t lines = 0;
    // Matches quads exactly 1 px high: "200x1 bg=" counts, while "200x10 bg=" and "200x21 bg=" do
    // not, because the space must follow the 1 and the x must precede it.
    for (const auto& l : scene())
        if (l.find("x1 bg=") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1u) << s;
    // The panel starts at the pointer.
    EXPECT_NE(s.find(std::to_string(static_cast<int>(at.x)) + "," + std::to_string(static_cast<int>(at.y))), std::string::npos);
    click({490, 490});
    EXPECT_FALSE(has("\"Rename\""));
}

TEST_F(Menus, KeyboardSkipsHeadingsDisabledItemsAndSeparatorsAndRunsTheChoice) {
    open_view();
    // The focus is placed on the page first, so that the test can tell both where the action is
    // dispatched from and where the focus returns after the menu closes.
    window().focus(page_focus);
    platform.run_until_parked();
    right_click(center("target"));
    key("down");  // Rename
    key("down");  // (Disabled and the separator skipped) Wrap
    key("enter");
    EXPECT_EQ(log, (std::vector<std::string>{"wrap"}));
    EXPECT_FALSE(has("\"Rename\""));
    right_click(center("target"));
    // Also shows that a new opening starts without a highlighted row. Had Wrap stayed lit, two
    // presses of Up would go to Rename and then round to Close, and Enter would log "close"
    // instead of "action".
    key("up");  // wraps to the last: Close
    key("up");  // New Thing
    key("enter");
    EXPECT_EQ(log.back(), "action");               // dispatched where the keyboard was
    EXPECT_TRUE(page_focus.is_focused(window()));  // and the focus went back
    right_click(center("target"));
    key("end");
    key("enter");
    EXPECT_EQ(log.back(), "close");
}

TEST_F(Menus, SubmenusOpenWithRightAndCloseWithLeftOrEscape) {
    open_view();
    right_click(center("target"));
    for (int i = 0; i < 3; ++i) key("down");  // Move to
    key("right");
    EXPECT_TRUE(has("\"Left\""));
    // Left closes the submenu only. The highlight is back on Move to, which is why Enter can open
    // it again without another arrow key.
    key("left");
    EXPECT_FALSE(has("\"Left\""));
    EXPECT_TRUE(has("\"Rename\""));
    key("enter");  // on a submenu item Enter opens it
    EXPECT_TRUE(has("\"Right\""));
    // An opened submenu starts on its first row, so a single Down reaches Right. Choosing there
    // closes both levels, as the check for Rename shows.
    key("down");
    key("enter");
    EXPECT_EQ(log, (std::vector<std::string>{"right"}));
    EXPECT_FALSE(has("\"Rename\""));
    right_click(center("target"));
    for (int i = 0; i < 3; ++i) key("down");
    key("right");
    // Escape closes one level at a time: the first press takes the submenu, the second the menu
    // itself.
    key("escape");
    EXPECT_FALSE(has("\"Left\""));
    EXPECT_TRUE(has("\"Rename\""));
    key("escape");
    EXPECT_FALSE(has("\"Rename\""));
}

// A screen reader hears the row the keys are on, in a submenu too: its lit
// row has the client's focus and the item it hangs from is expanded; a
// heading is a label, not the menu's name.
TEST_F(Menus, TheKeysRowOfTheInnermostLevelHasTheClientsFocus) {
    app.set_accessibility_active(true);
    open_view();
    right_click(center("target"));
    auto focused = [this]() -> std::string {
        const auto& tree = window().access_tree();
        // focused is an index into nodes and negative when no node has the focus. An empty name
        // then makes the comparison fail instead of indexing out of range.
        return tree.focused < 0 ? std::string() : tree.nodes[static_cast<std::size_t>(tree.focused)].info.name;
    };
    // Finds a node by its exact name, or gives null. The pointer leads into the window's tree, so
    // it is looked up anew after the keys have changed the menu rather than kept.
    auto node = [this](const std::string& name) -> const ui::AccessNode* {
        const auto& tree = window().access_tree();
        const int i = tree.find_if([&](const ui::AccessNode& n) { return n.info.name == name; });
        return i < 0 ? nullptr : &tree.nodes[static_cast<std::size_t>(i)];
    };
    for (int i = 0; i < 3; ++i) key("down");
    EXPECT_EQ(focused(), "Move to");
    key("right");
    EXPECT_EQ(focused(), "Left");
    ASSERT_TRUE(node("Move to"));
    EXPECT_TRUE(node("Move to")->info.has(ui::access_state::Expanded));
    key("down");
    EXPECT_EQ(focused(), "Right");
    key("left");
    EXPECT_EQ(focused(), "Move to");
    EXPECT_FALSE(node("Move to")->info.has(ui::access_state::Expanded));
    ASSERT_TRUE(node("Tab"));
    EXPECT_EQ(node("Tab")->info.role, ui::AccessRole::Label);
    const int menu = window().access_tree().find_if([](const ui::AccessNode& n) { return n.info.role == ui::AccessRole::Menu; });
    ASSERT_GE(menu, 0);
    // The heading "Tab" must not be taken over as the menu's name, so the node with the Menu role
    // stays unnamed.
    EXPECT_EQ(window().access_tree().nodes[static_cast<std::size_t>(menu)].info.name, "");
}

TEST_F(Menus, TheCheckedStateAndDisabledItemsFollowTheBuilderAtEachOpening) {
    open_view();
    right_click(center("target"));
    EXPECT_TRUE(has("stock/check.svg"));
    key("escape");
    // Changed while the menu is closed; the check mark can only vanish if the next opening runs
    // the builder again.
    checked = false;
    right_click(center("target"));
    EXPECT_FALSE(has("stock/check.svg"));
    // A click on a disabled item does nothing and keeps the menu.
    std::string s = scene_text();
    auto pos = s.find("\"Disabled\"");
    ASSERT_NE(pos, std::string::npos);
    auto line_start = s.rfind("text ", pos);
    // The label's scene line starts with "text x,y". stof stops at the comma, so "text 130,80"
    // gives x = 130 and, read from after the comma, y = 80; the click then goes to (135, 76).
    float x = std::stof(s.substr(line_start + 5)), y = std::stof(s.substr(s.find(',', line_start) + 1));
    click({x + 5, y - 4});
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(has("\"Rename\""));
}

TEST_F(Menus, DropdownOpensBelowItsTriggerWithRightEdgesAlignedAndTogglesOnClick) {
    open_view();
    ui::Bounds trigger = bounds.at("dropdown");
    click(trigger.center());
    ASSERT_TRUE(has("\"Rename\""));
    bool found = false;
    for (const auto& l : scene()) {
        if (!l.starts_with("quad ") || l.find("x") == std::string::npos) continue;
        float x = 0, y = 0, w = 0, h = 0;
        // Looks for the panel by its geometry: at least the minimum width, right edges equal, top
        // 4 px below the trigger. With the trigger's right edge at 490, a 200 px panel would start
        // at x = 290. Half a pixel is allowed for rounding.
        if (std::sscanf(l.c_str(), "quad %f,%f %fx%f", &x, &y, &w, &h) == 4 && w >= 200 && std::abs(x + w - trigger.right()) < 0.5f &&
            std::abs(y - (trigger.bottom() + 4)) < 0.5f)
            found = true;
    }
    EXPECT_TRUE(found) << scene_text();
    // The second click lands on the trigger, outside the menu. Were the menu dismissed by the
    // press and then toggled open by the same click, this check would fail.
    click(trigger.center());
    EXPECT_FALSE(has("\"Rename\""));
}

// Opened at the window's bottom right, the menu moves up and left to fit
// whole, and its submenu opens beside it on the left instead of over it.
TEST_F(Menus, NearTheWindowsEdgesTheMenuFitsAndItsSubmenuOpensOnTheOtherSide) {
    // The target fills the whole window here, unlike in open_view, so that a right click close to
    // the bottom right corner still hits it.
    open([this](ui::Window&, ui::Context<FnView>&) {
        return ui::AnyElement(ui::div().size_full().child(
            ContextMenu("ctx").child(ui::div().w(ui::px(500)).h(ui::px(500))).menu(builder())));
    },
         {500, 500});
    right_click({480, 490});
    auto at = [this](const std::string& label) {
        std::string s = scene_text();
        auto found = s.find("\"" + label + "\"");
        EXPECT_NE(found, std::string::npos) << label << "\n"
                                            << s;
        float x = 0, y = 0;
        if (found != std::string::npos) std::sscanf(s.c_str() + s.rfind("text ", found), "text %f,%f", &x, &y);
        return ui::Point{x, y};
    };
    // The last row is inside the window, and so is the panel's right side.
    EXPECT_LT(at("Close").y, 500.f);
    // A menu left at the pointer would have Rename at x = 480 or beyond, and 480 + 180 = 660 is
    // past the window's 500.
    EXPECT_LE(at("Rename").x + 180, 500.f);
    for (int i = 0; i < 3; ++i) key("down");  // Move to
    key("right");
    const ui::Point left = at("Left"), parent = at("Move to");
    // Beside the parent row, level with it, wholly left of its panel.
    EXPECT_LT(left.x + 60, parent.x - 8);
    EXPECT_NEAR(left.y, parent.y, 8);
}

TEST_F(Menus, ATallMenuScrollsToKeepTheHighlightedItemInView) {
    max_height = 120;
    extra = 20;
    open_view();
    right_click(center("target"));
    EXPECT_TRUE(has("\"Rename\""));
    key("end");
    key("enter");
    // The extra rows log the same word, so this proves that End reached the extras, not which one;
    // the positions below settle that.
    EXPECT_EQ(log.back(), "extra");
    right_click(center("target"));
    // Rows below the limit are scrolled out of the clipped panel until the
    // keyboard reaches them.
    auto y_of = [this](const std::string& label) {
        std::string s = scene_text();
        auto at = s.find("\"" + label + "\"");
        auto line = s.rfind("text ", at);
        float x = 0, y = 0;
        std::sscanf(s.c_str() + line, "text %f,%f", &x, &y);
        return y;
    };
    float top = center("target").y;
    EXPECT_GT(y_of("Extra 19"), top + 120);
    key("end");
    EXPECT_LT(y_of("Extra 19"), top + 120);
    // Rows scrolled out of the panel are still in the scene, so has() would find Rename here. Only
    // its place above the panel's top shows that the menu has scrolled.
    EXPECT_LT(y_of("Rename"), top);
}

// A limit taller than the window (a menu bar's long submenu in a small
// window) gives way to the window: the menu scrolls inside it, and the
// keyboard brings its last row into sight.
TEST_F(Menus, AMenuTallerThanTheWindowScrollsInsideIt) {
    max_height = 640;
    extra = 20;
    open([this](ui::Window&, ui::Context<FnView>&) {
        return ui::AnyElement(ui::div().size_full().child(
            ContextMenu("ctx").child(ui::div().w(ui::px(300)).h(ui::px(300))).menu(builder())));
    },
         {300, 300});
    right_click({20, 20});
    ASSERT_TRUE(has("\"Rename\""));
    auto y_of = [this](const std::string& label) {
        std::string s = scene_text();
        auto line = s.rfind("text ", s.find("\"" + label + "\""));
        float x = 0, y = 0;
        std::sscanf(s.c_str() + line, "text %f,%f", &x, &y);
        return y;
    };
    EXPECT_GT(y_of("Extra 19"), 300.f);  // below the window, scrolled out
    key("end");
    EXPECT_LT(y_of("Extra 19"), 300.f);
    EXPECT_GT(y_of("Extra 19"), 0.f);
}

TEST_F(Overlays, ModalClosesOnAPressOutsideItsCardAndOnEscape) {
    bool shown = true;
    int closes = 0, behind = 0;
    open([&](ui::Window&, ui::Context<FnView>&) {
        // Counts left presses that get through to the page, which the modal must keep at zero.
        auto root = ui::div().id("root").size_full().on_mouse_down(ui::MouseButton::Left, [&](const ui::MouseDownEvent&, ui::Window&, ui::App&) { ++behind; });
        if (shown)
            root.child(Modal("dialog").width(200).on_close([&](ui::Window& w, ui::App&) {
                                                     ++closes;
                                                     // The view adds the modal only while shown is true,
                                                     // so closing means clearing the flag. It is a plain
                                                     // local that the window does not watch, hence the
                                                     // refresh to draw a frame without the modal.
                                                     shown = false;
                                                     w.refresh();
                                                 })
                           .child(probe("card", ui::div().h(ui::px(60)).child(ui::text("Are you sure?")))));
        return ui::AnyElement(std::move(root));
    });
    ASSERT_TRUE(has("\"Are you sure?\""));
    click(center("card"));
    EXPECT_EQ(closes, 0);
    click({5, 290});
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(behind, 0);  // the backdrop blocks the window beneath
    EXPECT_FALSE(has("Are you sure"));
    shown = true;
    redraw();
    platform.run_until_parked();
    key("escape");
    EXPECT_EQ(closes, 2);
}

class Toasts : public testing::KitTest {
protected:
    void SetUp() override {
        // The base SetUp runs kit::init and has to come before the window is opened. The page is
        // then wrapped in Root, without which push_notification has nowhere to show anything, as
        // the last test checks.
        KitTest::SetUp();
        auto inner = app.new_entity<FnView>([](ui::Context<FnView>&) {
            return FnView{[](ui::Window&, ui::Context<FnView>&) { return ui::AnyElement(ui::div().size_full().child(ui::text("page"))); }};
        });
        ui::WindowOptions o;
        o.size = {600, 400};
        window_id = app.open_window(o, [inner](ui::Window&, ui::App& a) { return ui::AnyView(Root::make(a, ui::AnyView(inner))); });
        platform.run_until_parked();
    }
};

TEST_F(Toasts, NotificationsShowAndDismissThemselvesWithTheClock) {
    EXPECT_TRUE(has("\"page\""));
    EXPECT_TRUE(push_notification(window(), app, "Copied to the clipboard"));
    platform.advance_clock(1s);
    EXPECT_TRUE(push_notification(window(), app, Notification::error("Could not reach the server")));
    platform.run_until_parked();
    EXPECT_TRUE(has("\"Copied to the clipboard\""));
    EXPECT_TRUE(has("stock/circle-x.svg"));
    // The clock is now at 5.5 s: the first notification is 5.5 s old and gone, the second 4.5 s
    // old and still there. One more second brings the second to 5.5 s as well.
    platform.advance_clock(4500ms);
    EXPECT_FALSE(has("Copied to the clipboard"));
    EXPECT_TRUE(has("\"Could not reach the server\""));
    platform.advance_clock(1s);
    EXPECT_FALSE(has("Could not reach"));
}

TEST_F(Toasts, TheCloseButtonDismissesAndAStickyNotificationStays) {
    Notification sticky = Notification::warning("Update ready");
    // A duration of zero means no time limit, so a minute on the clock leaves the notification in
    // place and only its close button removes it.
    sticky.duration = ui::Duration::zero();
    push_notification(window(), app, sticky);
    platform.advance_clock(60s);
    ASSERT_TRUE(has("\"Update ready\""));
    std::string s = scene_text();
    auto at = s.find("stock/close.svg");
    ASSERT_NE(at, std::string::npos);
    auto line = s.rfind("icon ", at);
    float x = 0, y = 0;
    std::sscanf(s.c_str() + line, "icon %f,%f", &x, &y);
    click({x + 4, y + 4});
    EXPECT_FALSE(has("Update ready"));
}

// The window's root is a bare FnView instead of the kit's Root. The push must report this by
// returning false, so a caller can tell that the message was not shown.
TEST(Notifications, AWindowWithoutTheKitsRootDropsThem) {
    ui::TestPlatform platform;
    ui::App app(platform);
    auto v = app.new_entity<FnView>([](ui::Context<FnView>&) { return FnView{[](ui::Window&, ui::Context<FnView>&) { return ui::AnyElement(ui::div()); }}; });
    auto id = app.open_window({}, [v](ui::Window&, ui::App&) { return ui::AnyView(v); });
    platform.run_until_parked();
    EXPECT_FALSE(push_notification(*app.window(id), app, "lost"));
}

}  // namespace
}  // namespace lorv::kit
