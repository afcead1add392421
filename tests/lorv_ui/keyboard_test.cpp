// Keystrokes, the keymap, focus and actions through real event paths.

#include "ui_fixture.hpp"

namespace lorv_test_actions {
LORV_UI_ACTION(lorv, NewTab)
LORV_UI_ACTION(lorv, CloseOtherTabs)
LORV_UI_ACTION(lorv, EditorSave)
LORV_UI_ACTION(terminal, CopyText)
}  // namespace lorv_test_actions

namespace lorv::ui {
namespace {

using namespace lorv_test_actions;
using testing::FnView;
using testing::UiTest;

TEST(Keystroke, ParsesAndDisplaysTheLinuxWay) {
    struct Row {
        const char* text;
        const char* display;
    };
    for (auto [text, display] : {Row{"ctrl-shift-t", "Ctrl+Shift+T"}, Row{"secondary-t", "Ctrl+Shift+T"},
                                 Row{"secondary-shift-t", "Ctrl+Alt+Shift+T"}, Row{"alt-enter", "Alt+Enter"},
                                 Row{"ctrl-shift-[", "Ctrl+Shift+["}, Row{"escape", "Esc"}, Row{"f11", "F11"},
                                 Row{"ctrl--", "Ctrl+\u2212"}, Row{"super-pageup", "Super+PageUp"},
                                 // Other desktops' words for the shortcut key read as it.
                                 Row{"cmd-t", "Ctrl+Shift+T"}, Row{"Win-Shift-t", "Ctrl+Alt+Shift+T"},
                                 Row{"CMD-alt-left", "Ctrl+Alt+Shift+Left"}, Row{"super-t", "Super+T"}}) {
        auto ks = Keystroke::parse(text);
        ASSERT_TRUE(ks) << text;
        EXPECT_EQ(ks->display(), display) << text;
    }
    EXPECT_FALSE(Keystroke::parse(""));
    EXPECT_FALSE(Keystroke::parse("hyper-x"));
    EXPECT_EQ(display_sequence("secondary-k secondary-w"), "Ctrl+Shift+K Ctrl+Shift+W");
}

TEST(ContextPredicate, EvaluatesAgainstTheInnermostContextAndAncestors) {
    std::vector<KeyContext> stack{KeyContext::parse("Workspace"), KeyContext::parse("Terminal alt_screen mode=vi")};
    auto eval = [&](const char* p) {
        auto pred = ContextPredicate::parse(p);
        EXPECT_TRUE(pred) << p;
        return pred && pred->eval(stack);
    };
    EXPECT_TRUE(eval("Terminal"));
    EXPECT_FALSE(eval("Terminal && !alt_screen"));
    EXPECT_TRUE(eval("Terminal && (alt_screen || Switcher)"));
    EXPECT_TRUE(eval("mode == vi"));
    EXPECT_TRUE(eval("mode != emacs"));
    EXPECT_TRUE(eval("Workspace > Terminal"));
    EXPECT_FALSE(eval("Switcher > Terminal"));
    EXPECT_FALSE(eval("Workspace"));  // not the innermost context
    EXPECT_FALSE(ContextPredicate::parse("Terminal &&"));
    EXPECT_FALSE(ContextPredicate::parse("(Terminal"));
}

class Keys : public UiTest {
protected:
    FocusHandle terminal = FocusHandle::make();
    FocusHandle other = FocusHandle::make();
    std::vector<std::string> log;
    bool alt_screen = false;
    bool terminal_propagates_new_tab = false;

    void SetUp() override {
        app.bind_keys({*KeyBinding::make("ctrl-shift-t", "lorv::NewTab"),
                       *KeyBinding::make("ctrl-shift-t", "terminal::CopyText", "Terminal && !alt_screen"),
                       *KeyBinding::make("ctrl-k ctrl-w", "lorv::CloseOtherTabs", "Terminal"),
                       *KeyBinding::make("ctrl-s", "lorv::EditorSave")});
        app.on_action<NewTab>([this](const NewTab&, App&) { log.push_back("app:NewTab"); });
        open([this](Window&, Context<FnView>&) {
            auto term = div().id("terminal").key_context(alt_screen ? "Terminal alt_screen" : "Terminal").track_focus(terminal).size(px(100));
            term.on_action<CopyText>([this](const CopyText&, Window&, App&) { log.push_back("terminal:CopyText"); });
            term.on_action<NewTab>([this](const NewTab&, Window&, App& a) {
                log.push_back("terminal:NewTab");
                if (terminal_propagates_new_tab) a.propagate();
            });
            term.on_key_down([this](const KeyDownEvent& e, Window&, App&) { log.push_back("key:" + e.keystroke.unparse()); });
            auto root = div().id("root").size_full().child(std::move(term)).child(div().id("other").track_focus(other).size(px(10)));
            root.on_action<NewTab>([this](const NewTab&, Window&, App&) { log.push_back("root:NewTab"); });
            root.on_action<CloseOtherTabs>([this](const CloseOtherTabs&, Window&, App&) { log.push_back("root:CloseOtherTabs"); });
            root.on_action<EditorSave>([this](const EditorSave&, Window&, App& a) {
                log.push_back("root:EditorSave");
                a.propagate();
            });
            return AnyElement(std::move(root));
        });
        window().focus(terminal);
        platform.run_until_parked();
    }
};

TEST_F(Keys, ContextDecidesWhichBindingAStrokeFinds) {
    key("ctrl-shift-t");
    EXPECT_EQ(log, (std::vector<std::string>{"terminal:CopyText"}));
    log.clear();
    alt_screen = true;  // "Terminal && !alt_screen" no longer holds
    redraw();
    key("ctrl-shift-t");
    EXPECT_EQ(log, (std::vector<std::string>{"terminal:NewTab"}));
}

TEST_F(Keys, ActionsTravelFromTheFocusedElementToTheRootThenTheApplication) {
    alt_screen = true;
    redraw();
    terminal_propagates_new_tab = true;
    redraw();
    key("ctrl-shift-t");
    EXPECT_EQ(log, (std::vector<std::string>{"terminal:NewTab", "root:NewTab"}));
    log.clear();
    window().focus(other);  // outside the terminal: the root answers
    platform.run_until_parked();
    window().dispatch_action(NewTab{});
    EXPECT_EQ(log, (std::vector<std::string>{"root:NewTab"}));
    log.clear();
    // A listener that lets the action go on: it reaches the application.
    key("ctrl-s");
    EXPECT_EQ(log, (std::vector<std::string>{"root:EditorSave"}));
    log.clear();
    // Dispatch to a given focus target.
    window().dispatch_action(CopyText{}, &terminal);
    EXPECT_EQ(log, (std::vector<std::string>{"terminal:CopyText"}));
}

// One listener for a whole table of actions (the window's root): it hears
// every action that reaches its element, after the elements inside it, and
// what it passes on goes to the application.
TEST_F(UiTest, AListenerForEveryActionHearsEachAfterTheElementsInsideIt) {
    std::vector<std::string> log;
    FocusHandle inner = FocusHandle::make();
    app.on_action<EditorSave>([&](const EditorSave&, App&) { log.push_back("app:EditorSave"); });
    open([&](Window&, Context<FnView>&) {
        auto in = div().id("inner").track_focus(inner).size(px(10));
        in.on_action<CopyText>([&](const CopyText&, Window&, App& a) {
            log.push_back("inner:CopyText");
            a.propagate();
        });
        auto root = div().id("root").size_full().child(std::move(in));
        root.on_every_action([&](const Action& action, Window&, App& a) {
            if (action.type() == typeid(EditorSave)) {
                log.push_back("root:passed on");
                a.propagate();
                return;
            }
            log.push_back(std::string("root:") + std::string(action.name()));
        });
        return AnyElement(std::move(root));
    });
    window().focus(inner);
    platform.run_until_parked();
    window().dispatch_action(CopyText{});
    window().dispatch_action(NewTab{});
    window().dispatch_action(EditorSave{});
    EXPECT_EQ(log, (std::vector<std::string>{"inner:CopyText", "root:terminal::CopyText", "root:lorv::NewTab",
                                             "root:passed on", "app:EditorSave"}));
}

TEST_F(Keys, TwoStrokeSequenceWaitsThenFires) {
    EXPECT_TRUE(key("ctrl-k"));
    EXPECT_TRUE(window().has_pending_keystrokes());
    EXPECT_TRUE(log.empty());
    key("ctrl-w");
    EXPECT_FALSE(window().has_pending_keystrokes());
    EXPECT_EQ(log, (std::vector<std::string>{"root:CloseOtherTabs"}));
}

TEST_F(Keys, ABrokenSequenceReplaysItsStrokesAsKeys) {
    key("ctrl-k");
    key("x", "x");
    EXPECT_FALSE(window().has_pending_keystrokes());
    EXPECT_EQ(log, (std::vector<std::string>{"key:ctrl-k", "key:x"}));
}

TEST_F(Keys, APendingSequenceTimesOutIntoAPlainKey) {
    key("ctrl-k");
    platform.advance_clock(std::chrono::milliseconds(999));
    EXPECT_TRUE(window().has_pending_keystrokes());
    platform.advance_clock(std::chrono::milliseconds(2));
    EXPECT_FALSE(window().has_pending_keystrokes());
    EXPECT_EQ(log, (std::vector<std::string>{"key:ctrl-k"}));
}

TEST_F(Keys, BindingLookupFollowsTheFocusTarget) {
    EXPECT_EQ(window().keystroke_text_for("terminal::CopyText", &terminal), "Ctrl+Shift+T");
    // Outside the terminal the stroke belongs to NewTab.
    EXPECT_EQ(window().keystroke_text_for("lorv::NewTab", &other), "Ctrl+Shift+T");
    EXPECT_EQ(window().keystroke_text_for("lorv::NewTab", &terminal), std::nullopt);
    EXPECT_EQ(window().keystroke_text_for("lorv::CloseOtherTabs", &terminal), "Ctrl+K Ctrl+W");
    EXPECT_EQ(window().keystroke_text_for("lorv::CloseOtherTabs", &other), std::nullopt);
}

TEST_F(Keys, InterceptorSeesTheMatchedActionAndCanConsume) {
    std::vector<std::string> seen;
    bool consume = true;
    auto sub = app.intercept_keystrokes([&](const KeystrokeEvent& e, Window&, App& a) {
        seen.push_back(e.action ? std::string(e.action->name()) : "-");
        if (consume) a.stop_propagation();
    });
    key("ctrl-shift-t");
    EXPECT_EQ(seen, (std::vector<std::string>{"terminal::CopyText"}));
    EXPECT_TRUE(log.empty());
    consume = false;
    key("q", "q");
    EXPECT_EQ(log, (std::vector<std::string>{"key:q"}));
    sub.reset();
    key("q", "q");
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Keys, AnInterceptorSeesTheFirstKeyOfASequenceBeforeTheKeymapHoldsIt) {
    std::vector<std::string> seen;
    auto sub = app.intercept_keystrokes([&](const KeystrokeEvent& e, Window&, App& a) {
        seen.push_back(e.keystroke.unparse());
        a.stop_propagation();
    });
    key("ctrl-k");
    key("ctrl-w");
    EXPECT_EQ(seen, (std::vector<std::string>{"ctrl-k", "ctrl-w"}));
    EXPECT_TRUE(log.empty());
    // Without it the sequence works as before, each key seen once.
    sub.reset();
    key("ctrl-k");
    key("ctrl-w");
    EXPECT_EQ(log, (std::vector<std::string>{"root:CloseOtherTabs"}));
}

TEST_F(Keys, TypingHidesThePointerUntilItMovesWhileTheModeSaysSo) {
    window().hide_pointer_while_typing();
    EXPECT_TRUE(window().pointer_hidden());
    EXPECT_EQ(test_window().cursor(), CursorStyle::None);
    move_to({20, 20});
    EXPECT_FALSE(window().pointer_hidden());
    EXPECT_NE(test_window().cursor(), CursorStyle::None);
    // Turning the mode off shows a hidden pointer at once and hides no more.
    window().hide_pointer_while_typing();
    app.set_pointer_hiding(PointerHiding::Never);
    EXPECT_FALSE(window().pointer_hidden());
    EXPECT_NE(test_window().cursor(), CursorStyle::None);
    window().hide_pointer_while_typing();
    EXPECT_FALSE(window().pointer_hidden());
}

TEST_F(Keys, FocusListenersSeeGainAndLoss) {
    std::vector<std::string> events;
    auto a = window().on_blur(terminal, [&](Window&, App&) { events.push_back("blur"); });
    auto b = window().on_focus(other, [&](Window&, App&) { events.push_back("focus-other"); });
    EXPECT_TRUE(terminal.is_focused(window()));
    click({5, 150});  // nothing focusable there: focus stays
    EXPECT_TRUE(terminal.is_focused(window()));
    window().focus(other);
    platform.run_until_parked();
    EXPECT_EQ(events, (std::vector<std::string>{"blur", "focus-other"}));
    click({50, 50});  // a press on the terminal focuses it
    EXPECT_TRUE(terminal.is_focused(window()));
}

// The input-method protocol on an element that keeps marked text.
struct Composer : InputHandler {
    std::string marked, committed;
    std::optional<Bounds> cursor{Bounds{{10, 20}, {8, 16}}};
    std::optional<Utf16Range> selected_text_range() override { return Utf16Range{0, 0}; }
    std::optional<Utf16Range> marked_text_range() override {
        if (marked.empty()) return std::nullopt;
        std::size_t units = 0;
        for (std::size_t i = 0; i < marked.size();) {
            unsigned char c = static_cast<unsigned char>(marked[i]);
            std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2
                                         : c < 0xF0   ? 3
                                                      : 4;
            units += len == 4 ? 2 : 1;
            i += len;
        }
        return Utf16Range{0, units};
    }
    std::optional<std::string> text_for_range(Utf16Range) override { return std::nullopt; }
    void replace_text_in_range(std::optional<Utf16Range>, const std::string& text) override {
        marked.clear();
        committed += text;
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range>, const std::string& text, std::optional<Utf16Range>) override {
        marked = text;
    }
    void unmark_text() override { marked.clear(); }
    std::optional<Bounds> bounds_for_range(Utf16Range r) override {
        if (!cursor) return std::nullopt;
        return cursor->translated({8.f * static_cast<float>(r.start), 0});
    }
};

class Ime : public UiTest {};

TEST_F(Ime, MarkedTextThenCommitReachTheFocusedElementOnly) {
    auto composer = std::make_shared<Composer>();
    FocusHandle pane = FocusHandle::make();
    open([&](Window&, Context<FnView>&) {
        return AnyElement(div().id("pane").track_focus(pane).size_full().on_paint_bounds([&](Bounds, Window& w, App&) {
            w.handle_input(pane, composer);
        }));
    });
    EXPECT_EQ(test_window().input_handler(), nullptr);  // not focused yet
    window().focus(pane);
    platform.run_until_parked();
    InputHandler* h = test_window().input_handler();
    ASSERT_NE(h, nullptr);
    h->replace_and_mark_text_in_range(std::nullopt, "日本", Utf16Range{2, 2});
    EXPECT_EQ(h->marked_text_range(), (Utf16Range{0, 2}));
    h->replace_and_mark_text_in_range(std::nullopt, "😀", std::nullopt);
    EXPECT_EQ(h->marked_text_range(), (Utf16Range{0, 2}));  // one emoji, two UTF-16 units
    EXPECT_EQ(h->bounds_for_range({1, 1}), (Bounds{{18, 20}, {8, 16}}));
    h->replace_text_in_range(std::nullopt, "日本語");
    EXPECT_EQ(composer->committed, "日本語");
    EXPECT_EQ(h->marked_text_range(), std::nullopt);
    // A typed key with text and no binding goes to the handler.
    key("a", "a");
    EXPECT_EQ(composer->committed, "日本語a");
}

// A pane, a chrome button beside it, and an overlay with its own focus
// root holding a search field and a button; each can be taken away.
class LostFocus : public UiTest {
protected:
    FocusHandle pane = FocusHandle::make(), chrome = FocusHandle::make();
    FocusHandle overlay = FocusHandle::make(), field = FocusHandle::make(), reset = FocusHandle::make();
    bool chrome_shown = true, overlay_shown = false, reset_shown = true;
    std::vector<std::string> keys;

    void SetUp() override {
        open([this](Window&, Context<FnView>&) {
            auto logged = [this](std::string who) {
                return [this, who](const KeyDownEvent& e, Window&, App&) { keys.push_back(who + ":" + e.keystroke.unparse()); };
            };
            auto root = div().id("root").size_full();
            root.child(div().id("pane").track_focus(pane).size(px(100)).on_key_down(logged("pane")));
            if (chrome_shown)
                root.child(div().id("chrome").track_focus(chrome).focus_on_press(false).tab_stop().size(px(20)).on_key_down(logged("chrome")));
            if (overlay_shown) {
                auto o = div().id("overlay").track_focus(overlay).focus_on_press(false).trap_tab().size(px(200)).on_key_down(logged("overlay"));
                o.child(div().id("field").track_focus(field).tab_stop().size(px(20)));
                if (reset_shown) o.child(div().id("reset").track_focus(reset).tab_stop().size(px(20)));
                root.child(std::move(o));
            }
            return AnyElement(std::move(root));
        });
        window().focus(pane);
        platform.run_until_parked();
    }
};

TEST_F(LostFocus, APressOnAControlThatTakesNoTextLeavesTheFocusWhereItWas) {
    click({110, 10});  // the chrome button
    EXPECT_TRUE(pane.is_focused(window()));
    key("x", "x");
    EXPECT_EQ(keys, (std::vector<std::string>{"pane:x"}));
}

TEST_F(LostFocus, AFocusedControlThatVanishesGivesTheKeyboardBackToWhatHeldIt) {
    window().focus(chrome);  // reached with Tab
    platform.run_until_parked();
    chrome_shown = false;
    redraw();
    EXPECT_TRUE(pane.is_focused(window()));
    key("x", "x");
    EXPECT_EQ(keys, (std::vector<std::string>{"pane:x"}));
}

TEST_F(LostFocus, InsideAnOverlayTheFocusStaysInItAndNeverFallsToThePaneBehind) {
    overlay_shown = true;
    redraw();
    window().focus(field);
    platform.run_until_parked();
    window().focus(reset);
    platform.run_until_parked();
    reset_shown = false;
    redraw();
    EXPECT_TRUE(field.is_focused(window()));
    // With no earlier focus inside it, the overlay's own root takes it, and
    // its keys (Escape) still reach the overlay.
    reset_shown = true;
    redraw();
    window().focus(reset);
    platform.run_until_parked();
    field = FocusHandle::make();  // the field is drawn anew, the old one is gone
    reset_shown = false;
    redraw();
    EXPECT_TRUE(overlay.is_focused(window()));
    key("escape");
    EXPECT_EQ(keys, (std::vector<std::string>{"overlay:escape"}));
    // The overlay closed: back to the pane.
    overlay_shown = false;
    redraw();
    EXPECT_TRUE(pane.is_focused(window()));
}

TEST_F(LostFocus, TabCyclesInsideAnOverlayNeverReachingTheWindowBehind) {
    overlay_shown = true;
    redraw();
    window().focus(field);
    platform.run_until_parked();
    for (const FocusHandle* want : {&reset, &field, &reset}) {
        window().focus_next();
        platform.run_until_parked();
        EXPECT_TRUE(want->is_focused(window()));
    }
    window().focus_prev();
    platform.run_until_parked();
    EXPECT_TRUE(field.is_focused(window()));
    window().focus_prev();
    platform.run_until_parked();
    EXPECT_TRUE(reset.is_focused(window()));  // never the chrome behind
}

TEST_F(LostFocus, AFocusNotDrawnYetIsLeftForTheFrameThatDrawsIt) {
    FocusHandle later = FocusHandle::make();
    window().focus(later);
    redraw();
    EXPECT_TRUE(later.is_focused(window()));
}

// Two fields that take text and a region whose controls come later (a
// panel still loading); keys are sent without a frame between them, as a
// quick typist's reach the window.
class FocusMoves : public UiTest {
protected:
    FocusHandle box = FocusHandle::make(), pane = FocusHandle::make();
    FocusHandle region = FocusHandle::make(), first = FocusHandle::make(), second = FocusHandle::make();
    std::shared_ptr<Composer> box_text = std::make_shared<Composer>(), pane_text = std::make_shared<Composer>();
    bool controls_shown = false;

    void SetUp() override {
        open([this](Window&, Context<FnView>&) {
            auto field = [](const char* id, FocusHandle& h, std::shared_ptr<Composer> c) {
                return div().id(id).track_focus(h).size(px(20)).on_paint_bounds([&h, c](Bounds, Window& w, App&) { w.handle_input(h, c); });
            };
            auto r = div().id("region").track_focus(region).focus_on_press(false).size(px(100));
            if (controls_shown) {
                r.child(div().id("first").track_focus(first).tab_stop().size(px(10)));
                r.child(div().id("second").track_focus(second).tab_stop().size(px(10)));
            }
            return AnyElement(div().id("root").size_full().child(field("box", box, box_text)).child(field("pane", pane, pane_text)).child(std::move(r)));
        });
    }
    void type(const std::string& text) {
        for (char c : text) {
            auto ks = Keystroke::parse(std::string(1, c));
            ks->key_char = std::string(1, c);
            test_window().simulate(KeyDownEvent{*ks, false});
        }
    }
};

TEST_F(FocusMoves, KeysTypedRightAfterTheFocusMovedAllReachTheNewFocus) {
    window().focus(box);
    platform.run_until_parked();
    type("msg");
    window().focus(pane);  // no frame drawn since
    type("ls");
    platform.run_until_parked();
    EXPECT_EQ(box_text->committed, "msg");
    EXPECT_EQ(pane_text->committed, "ls");
    // The platform's own text path (an input method) asks for the handler
    // straight away: it is never the old focus's.
    window().focus(box);
    EXPECT_EQ(test_window().input_handler(), nullptr);
}

TEST_F(FocusMoves, ARegionTakesTheFocusAndHandsItToItsFirstControlOnceItHasOne) {
    window().focus_first_inside(region);
    platform.run_until_parked();
    EXPECT_TRUE(region.is_focused(window()));  // nothing to give it to yet
    controls_shown = true;
    redraw();
    EXPECT_TRUE(first.is_focused(window()));
    // Moved on by the user before the controls came: the region stays put.
    controls_shown = false;
    redraw();
    window().focus_first_inside(region);
    platform.run_until_parked();
    window().focus(pane);
    platform.run_until_parked();
    controls_shown = true;
    redraw();
    EXPECT_TRUE(pane.is_focused(window()));
}

// Stops drawn inside a box that skips them are never reached by Tab.
// A menu opened by a shortcut takes the keyboard before a frame has drawn
// it; the shortcut's modifiers are let go straight after. The window's
// listeners of held modifiers (its tab-number hints) see the release.
class HeldModifiers : public UiTest {
protected:
    FocusHandle pane = FocusHandle::make(), menu = FocusHandle::make();
    bool menu_shown = false;
    std::vector<Modifiers> seen;
    std::vector<std::string> ups;

    void SetUp() override {
        open([this](Window&, Context<FnView>&) {
            auto root = div().id("root").size_full();
            root.on_modifiers_changed([this](const ModifiersChangedEvent& e, Window&, App&) { seen.push_back(e.modifiers); });
            root.on_key_up([this](const KeyUpEvent& e, Window&, App&) { ups.push_back(e.keystroke.unparse()); });
            root.child(div().id("pane").track_focus(pane).size(px(100)));
            if (menu_shown) root.child(div().id("menu").track_focus(menu).size(px(50)));
            return AnyElement(std::move(root));
        });
        window().focus(pane);
        platform.run_until_parked();
    }
};

TEST_F(HeldModifiers, ALetGoRightAfterTheFocusMovedToWhatIsNotDrawnYetReachesTheWindow) {
    menu_shown = true;
    window().focus(menu);  // no frame drawn since
    test_window().simulate(KeyUpEvent{*Keystroke::parse("ctrl-shift-.")});
    test_window().simulate(ModifiersChangedEvent{Modifiers{}});
    platform.run_until_parked();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].any());
    EXPECT_EQ(ups.size(), 1u);
    EXPECT_TRUE(menu.is_focused(window()));
}

class TabSkip : public UiTest {};

TEST_F(TabSkip, TabPassesOverTheStopsOfABoxThatSkipsThem) {
    FocusHandle chrome = FocusHandle::make(), skipped = FocusHandle::make(), reset = FocusHandle::make();
    open([&](Window&, Context<FnView>&) {
        auto root = div().id("root").size_full();
        root.child(div().id("chrome").track_focus(chrome).tab_stop().size(px(20)));
        root.child(div().id("faded").skip_tab_stops().child(div().id("inner").track_focus(skipped).tab_stop().size(px(20))));
        root.child(div().id("reset").track_focus(reset).tab_stop().size(px(20)));
        return AnyElement(std::move(root));
    });
    window().focus(chrome);
    platform.run_until_parked();
    for (const FocusHandle* want : {&reset, &chrome, &reset}) {
        window().focus_next();
        platform.run_until_parked();
        EXPECT_TRUE(want->is_focused(window()));
    }
}

// A scrolling list taller than its box, its rows tab stops, inside a page
// that scrolls too: Tab and Shift+Tab bring the focused row into view.
class TabScroll : public UiTest {
protected:
    std::vector<FocusHandle> rows = std::vector<FocusHandle>(12);
    ScrollHandle list;

    void SetUp() override {
        for (auto& r : rows) r = FocusHandle::make();
        open([this](Window&, Context<FnView>&) {
            auto box = div().id("list").flex().flex_col().w(px(200)).h(px(100)).overflow_y_scroll().track_scroll(list);
            for (std::size_t i = 0; i < rows.size(); ++i)
                box.child(div().id(ElementId("row", i)).track_focus(rows[i]).tab_stop().h(px(30)).flex_none());
            return AnyElement(div().id("root").size_full().child(std::move(box)));
        });
    }
    // Where row `i` was last drawn, in the list's coordinates.
    float row_top(std::size_t i) { return list.child_bounds().at(i).top() - list.bounds().top(); }
    bool row_shown(std::size_t i) { return row_top(i) >= 0 && row_top(i) + 30 <= 100; }
    // The frame that finds the focus out of view, then the one that shows it moved.
    void settle() {
        platform.run_until_parked();
        platform.run_until_parked();
    }
};

TEST_F(TabScroll, TheFocusedControlIsScrolledIntoView) {
    window().focus(rows[0]);
    platform.run_until_parked();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        window().focus_next();
        settle();
        ASSERT_TRUE(rows[i].is_focused(window()));
        EXPECT_TRUE(row_shown(i)) << "row " << i << " at " << row_top(i);
    }
    // Wrapping round to the first row scrolls back to the top.
    window().focus_next();
    settle();
    EXPECT_TRUE(rows[0].is_focused(window()));
    EXPECT_FLOAT_EQ(row_top(0), 0);
    window().focus_prev();
    settle();
    EXPECT_TRUE(row_shown(rows.size() - 1));
    // A focus that was already on screen leaves the list where it is.
    const Point before = list.offset();
    window().focus_prev();
    settle();
    EXPECT_EQ(list.offset(), before);
}

// A row scrolled into view keeps room around it for what labels it: it is
// never left flush against the box's edge it came in by, except at the
// ends of the list.
TEST_F(TabScroll, AScrolledToControlKeepsAMarginFromTheEdge) {
    window().focus(rows[0]);
    platform.run_until_parked();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const Point before = list.offset();
        window().focus_next();
        settle();
        if (list.offset() == before || i + 1 == rows.size()) continue;
        EXPECT_GE(100 - (row_top(i) + 30), 20) << "row " << i << " at " << row_top(i);
    }
    for (std::size_t i = rows.size() - 1; i-- > 1;) {
        const Point before = list.offset();
        window().focus_prev();
        settle();
        if (list.offset() == before) continue;
        EXPECT_GE(row_top(i), 20) << "row " << i << " at " << row_top(i);
    }
    window().focus_prev();
    settle();
    EXPECT_FLOAT_EQ(row_top(0), 0);
}

}  // namespace
}  // namespace lorv::ui
