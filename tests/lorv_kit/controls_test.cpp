// Buttons, toggles, the segmented control, links, the title bar, the
// spinner and the progress bar, driven through real pointer and key events.

#include "kit_fixture.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/indicators.hpp"
#include "lorv_kit/key_badge.hpp"
#include "lorv_kit/segmented.hpp"
#include "lorv_kit/title_bar.hpp"
#include "lorv_kit/toggles.hpp"
#include "lorv_kit/tooltip.hpp"

#include <chrono>

namespace lorv::kit {
namespace {

using namespace std::chrono_literals;

// Adds nothing to the fixture; it gives these tests their suite name. Each test passes open a
// closure that builds the interface, then finds a probed widget by name through center or bounds
// and checks the painted scene or what the handlers stored.
class Controls : public testing::KitTest {};

TEST_F(Controls, ButtonsClickWithThePointerAndWithEnterOrSpaceWhenFocused) {
    // Declared outside the closure below because the handlers keep a reference to it.
    std::vector<std::string> log;
    open([&](ui::Window&, ui::Context<FnView>&) {
        auto record = [&log](std::string name) {
            // The name is captured by value, since the parameter is gone once record returns. The
            // suffix tells a keyboard press from a pointer press in the log.
            return [&log, name](const ui::ClickEvent& e, ui::Window&, ui::App&) { log.push_back(name + (e.is_keyboard() ? ":key" : ":mouse")); };
        };
        return ui::AnyElement(ui::div().flex().gap(ui::px(8)).p(ui::px(8)).child(probe("save", Button("save").label("Save").primary().on_click(record("save")))).child(probe("off", Button("off").label("Off").disabled().on_click(record("off")))).child(probe("more", Button("more").icon(IconName::Ellipsis).ghost().on_click(record("more")))));
    });
    click(center("save"));
    click(center("off"));
    // The press on the disabled button adds no entry, although a handler is set on it.
    EXPECT_EQ(log, (std::vector<std::string>{"save:mouse"}));
    // The click left the keyboard where it was: Enter does not press "save"
    // again, but Tab starts from it, goes on to the next enabled button and
    // wraps around.
    key("enter");
    key("tab");
    key("space");
    key("tab");
    key("enter");
    // Space pressed "more", so Tab skipped the disabled "off"; the second Tab wrapped to "save".
    // The Enter before the first Tab left no entry.
    EXPECT_EQ(log, (std::vector<std::string>{"save:mouse", "more:key", "save:key"}));
}

// An application that takes Tab back everywhere (a terminal gives it to
// the program in its panes) still lets it step from a focused control.
TEST_F(Controls, TabStepsFromAFocusedControlWhereTheApplicationUnbindsIt) {
    std::vector<std::string> log;
    open([&](ui::Window&, ui::Context<FnView>&) {
        auto record = [&log](std::string name) {
            return [&log, name](const ui::ClickEvent&, ui::Window&, ui::App&) { log.push_back(name); };
        };
        return ui::AnyElement(ui::div().flex().gap(ui::px(8)).p(ui::px(8)).child(probe("a", Button("a").label("A").on_click(record("a")))).child(probe("b", Button("b").label("B").on_click(record("b")))));
    });
    // The first Tab, from nowhere, is the kit's own; the application then
    // takes Tab back.
    key("tab");
    app.bind_keys({*ui::KeyBinding::make("tab", ""), *ui::KeyBinding::make("shift-tab", "")});
    key("enter");
    key("tab");
    key("enter");
    key("shift-tab");
    key("enter");
    // One entry for each Enter: on "a", on "b" after Tab, and on "a" again after Shift+Tab. A step
    // that failed to move the focus would repeat a letter.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a"}));
}

TEST_F(Controls, AnIconOnlyButtonIsSquareAndDrawsItsIconAtThreeQuartersOfItsSize) {
    open([&](ui::Window&, ui::Context<FnView>&) {
        return ui::AnyElement(ui::div().flex().p(ui::px(10)).child(probe("tile", Button("tile").icon("icons/panel-right.svg").ghost().custom_size(64.f / 3).width(32).height(32).rounded(ui::rems(0.5f)))));
    });
    // The explicit width and height decide the size, not the custom size of 21.33.
    EXPECT_EQ(bounds.at("tile").size, (ui::Size{32, 32}));
    // Three quarters of 64/3 is 16. Centred in the 32 px tile, which starts at the padding of 10,
    // the icon begins at 10 + (32 - 16) / 2 = 18 on both axes.
    EXPECT_TRUE(has("icon 18,18 16x16 icons/panel-right.svg")) << scene_text();
}

TEST_F(Controls, CustomColourSetsPaintRestHoverAndTheSelectedState) {
    // The order matters, as the colours are passed by position: fill at rest, text, fill under the
    // pointer, fill when selected, border.
    ButtonColors colors{ui::rgb(0x112233), ui::rgb(0xeeeeee), ui::rgb(0x223344), ui::rgb(0x334455), ui::rgb(0x445566), false};
    bool selected = false;
    open([&](ui::Window&, ui::Context<FnView>&) {
        return ui::AnyElement(ui::div().flex().p(ui::px(10)).child(probe("b", Button("b").label("Go").colors(colors).selected(selected))));
    });
    EXPECT_TRUE(has("bg=#112233ff")) << scene_text();
    EXPECT_TRUE(has("#445566ff"));  // the border
    move_to(center("b"));
    EXPECT_TRUE(has("bg=#223344ff"));
    selected = true;
    // The pointer leaves the button first, so that the fill checked next comes from the selection
    // and not from hovering.
    move_to({300, 250});
    // Changing the captured variable paints nothing by itself; the closure has to run again to
    // read it.
    redraw();
    EXPECT_TRUE(has("bg=#334455ff"));
}

TEST_F(Controls, TooltipsShowTextLinesOrALabelWithAKeyBadge) {
    open([&](ui::Window&, ui::Context<FnView>&) {
        return ui::AnyElement(ui::div().flex().gap(ui::px(40)).p(ui::px(10)).child(probe("plain", Button("plain").label("A").tooltip("First line\nSecond line"))).child(probe("keys", Button("keys").label("B").tooltip(tooltip_with_keys("New Tab", format_binding("ctrl-shift-t"))))));
    });
    move_to(center("plain"));
    // The tooltip waits for the pointer to rest. The test clock is moved by hand, so no real time
    // passes.
    platform.advance_clock(600ms);
    EXPECT_TRUE(has("\"First line\""));
    EXPECT_TRUE(has("\"Second line\""));
    move_to(center("keys"));
    platform.advance_clock(600ms);
    EXPECT_TRUE(has("\"New Tab\"")) << scene_text();
    EXPECT_TRUE(has("\"Ctrl+Shift+T\""));
    // Moving on to the second button has taken the first tooltip away.
    EXPECT_FALSE(has("\"First line\""));
}

// Text without any stroke gives no value, so a caller can leave the badge out, while a binding
// that can't be parsed comes back as written. The strokes of a sequence stay separated by a space.
TEST(KeyBadge, FormatsStrokesAndSequences) {
    struct Case {
        const char* binding;
        std::optional<std::string> shown;
    };
    const Case cases[] = {
        {"ctrl-shift-t", "Ctrl+Shift+T"},
        {"alt-enter", "Alt+Enter"},
        {"ctrl-k ctrl-w", "Ctrl+K Ctrl+W"},
        {"secondary-k", "Ctrl+Shift+K"},
        {"ctrl-shift-[", "Ctrl+Shift+["},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"hyper-x", "hyper-x"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_binding(c.binding), c.shown) << c.binding;
    EXPECT_EQ(format_keystroke(*ui::Keystroke::parse("ctrl-shift-t")), "Ctrl+Shift+T");
}

TEST_F(Controls, TogglesAskForTheOtherStateAndRadiosMoveWithTheArrows) {
    bool wrap = false, agree = false;
    std::size_t choice = 0;
    open([&](ui::Window&, ui::Context<FnView>&) {
        // The toggle doesn't store its state: it passes the wanted one to the handler, which must
        // keep it and refresh, or the next frame would show the old state again.
        auto set = [](bool& v) { return [&v](bool now, ui::Window& w, ui::App&) { v = now; w.refresh(); }; };
        return ui::AnyElement(ui::div().flex_col().gap(ui::px(8)).p(ui::px(8)).child(probe("switch", Toggle::switch_("wrap").label("Wrap").checked(wrap).on_change(set(wrap)))).child(probe("check", Toggle::checkbox("agree").label("Agree").checked(agree).on_change(set(agree)))).child(probe("radios", RadioGroup("mode", {"One", "Two", "Three"}).selected(choice).on_change([&](std::size_t i, ui::Window& w, ui::App&) { choice = i; w.refresh(); }))));
    });
    click(center("switch"));
    EXPECT_TRUE(wrap);
    click(center("switch"));
    EXPECT_FALSE(wrap);
    key("tab");  // from the clicked switch to the checkbox
    key("space");
    EXPECT_TRUE(agree);
    EXPECT_TRUE(has("stock/check.svg"));
    key("tab");  // the first radio
    key("down");
    key("down");
    // Tab landed on the chosen radio, index 0, and two presses of Down went to 1 and then 2.
    EXPECT_EQ(choice, 2u);
    key("down");
    // Down wraps from the last option to the first, and Up below wraps back to the last.
    EXPECT_EQ(choice, 0u);
    key("up");
    EXPECT_EQ(choice, 2u);
}

// An off switch's track has a rim in a wash of the text colour, so that it
// shows on a tinted row as on the page; an on track is its fill alone.
TEST_F(Controls, AnOffSwitchsTrackHasARim) {
    open([&](ui::Window&, ui::Context<FnView>&) {
        return ui::AnyElement(ui::div().flex_col().gap(ui::px(8)).p(ui::px(8)).child(Toggle::switch_("off").label("Off").checked(false)).child(Toggle::switch_("on").label("On").checked(true)));
    });
    // Tracks are picked out by their painted size of 34x20. The off switch is the first child, so
    // its track comes first.
    std::vector<std::string> tracks;
    for (const auto& l : scene())
        if (l.starts_with("quad ") && l.find(" 34x20 ") != std::string::npos) tracks.push_back(l);
    ASSERT_EQ(tracks.size(), 2u) << scene_text();
    // Returns the two alpha digits of a one-pixel border, or an empty string if there is none. The
    // searched text is 16 characters long and 6 colour digits follow it: "border=1,1,1,1
    // #11223380" gives "80".
    const auto rim_alpha = [](const std::string& l) {
        const auto at = l.find("border=1,1,1,1 #");
        return at == std::string::npos ? std::string() : l.substr(at + 16 + 6, 2);
    };
    // Both checks are needed: a track with no border gives an empty string, which differs from
    // "00" and would pass this one alone.
    EXPECT_NE(rim_alpha(tracks[0]), "00") << tracks[0];
    EXPECT_NE(rim_alpha(tracks[0]), "") << tracks[0];
    EXPECT_TRUE(rim_alpha(tracks[1]).empty() || rim_alpha(tracks[1]) == "00") << tracks[1];
}

TEST_F(Controls, SegmentedChoosesByClickAndArrows) {
    std::size_t sel = 0;
    open([&](ui::Window&, ui::Context<FnView>&) {
        return ui::AnyElement(ui::div().flex().p(ui::px(8)).child(probe(
            "seg", Segmented("view", {{"Unified", {}}, {"Split", {}}, {"Raw", {}}}).selected(sel).on_change([&](std::size_t i, ui::Window& w, ui::App&) { sel = i; w.refresh(); }))));
    });
    ui::Bounds b = bounds.at("seg");
    // Ten pixels in from the right edge falls inside the last segment, whatever the widths of the
    // others.
    click({b.right() - 10, b.center().y});
    EXPECT_EQ(sel, 2u);
    key("left");
    EXPECT_EQ(sel, 1u);
    key("home");
    EXPECT_EQ(sel, 0u);
    key("left");
    // Unlike the radio group, the arrows stop at the end: Left on the first segment changes
    // nothing.
    EXPECT_EQ(sel, 0u);
}

TEST_F(Controls, LinksOpenTheirAddressAndTheTitleBarMovesAndZoomsTheWindow) {
    open([&](ui::Window&, ui::Context<FnView>&) {
        return ui::AnyElement(ui::div().flex_col().size_full().child(probe("bar", TitleBar().child(ui::text("Title")))).child(probe("link", Link("docs", "Documentation").href("https://example.invalid/docs"))));
    });
    EXPECT_EQ(bounds.at("bar").size.height, kTitleBarHeight);
    click(center("link"));
    // An assertion that ends the test, since the next line reads element 0.
    ASSERT_EQ(platform.opened_urls_.size(), 1u);
    EXPECT_EQ(platform.opened_urls_[0], "https://example.invalid/docs");
    ui::Point p = center("bar");
    press(p);
    drag_to({p.x + 5, p.y});
    // Pressing and dragging by 5 px hands the move to the window system once.
    EXPECT_EQ(test_window().system_moves(), 1);
    release({p.x + 5, p.y});
    click(p, 2);
    EXPECT_EQ(test_window().double_clicks(), 1);
}

TEST_F(Controls, TheSpinnerTurnsWithTheClockAndTheProgressBarFillsItsShare) {
    open([&](ui::Window&, ui::Context<FnView>&) {
        return ui::AnyElement(ui::div().flex_col().w(ui::px(200)).p(ui::px(0)).child(Spinner("spin").size(18)).child(ui::div().w(ui::px(200)).child(ProgressBar(25))));
    });
    platform.advance_clock(450ms);
    // Half a turn in radians after 450 ms, so at a steady rate a full turn takes 900 ms.
    EXPECT_TRUE(has("rot=3.14")) << scene_text();
    EXPECT_TRUE(has(ui::to_string(theme().fill(Slot::ProgressBarBackground))));
    // 25 percent of the 200 px width is 50. The bar starts at y 18, right below the 18 px spinner,
    // as the column has no gap or padding.
    EXPECT_TRUE(has("quad 0,18 50x6")) << scene_text();
}

}  // namespace
}  // namespace lorv::kit
