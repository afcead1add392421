// Recording shortcuts on the Keybindings page, on the fake clock: a
// sequence saved 650 ms after its last key, conflicts taken away with the
// notice, refused keys, Escape and Backspace, the window losing focus or
// another page ending a recording unsaved, and "Restore all defaults"
// behind its question.

#include "pages_fixture.hpp"
#include "lorv_app/settings/pages/recording.hpp"
#include "lorv_app/settings/search.hpp"

namespace {

using namespace pages_testing;
namespace pg = lorv_app::settings::pages;
namespace cfg = lorv_core::config;
namespace act = lorv_app::actions;
using Chords = std::vector<std::string>;
using namespace std::chrono_literals;

// Covers shortcut recording in two layers: table tests of the functions that work out a new
// override map or refuse a key, then fixture tests that press keys on the open page and read the
// recording state, the notice, the prompts and the configuration. An override holds an action's
// whole list of chords, so an entry with an empty list means no shortcut, while a missing entry
// means the defaults. Many checks turn on that difference. A recorded key is stored only once the
// recording pause has passed, so tests wait that long even to prove that nothing was saved.
cfg::KeybindingOverride list(Chords c) { return cfg::KeybindingOverride{std::move(c)}; }

// The new chord replaces the action's defaults instead of joining them, and whoever held it loses
// just that chord. Giving NewTab "secondary-n" with no overrides yields NewTab with that one chord
// and NewWindow with an empty list. The empty list has to be written, because without an entry
// NewWindow would get its default back and both actions would hold the chord.
TEST(ChordCommit, TakesTheChordFromTheFirstHolderOnly) {
    struct Case {
        std::string name;
        act::Overrides before;
        std::string action, chord;
        // Bindings that exist besides the action table. The commit has to search them too:
        // alt-enter is found on InsertNewline only through this list.
        std::vector<act::EffectiveBinding> extra;
        act::Overrides after;
        // The action that lost the chord, or nothing when the chord was free or already the
        // action's own.
        std::optional<std::string> previous;
    };
    // Chords are compared by the key they mean and not by their spelling: "ctrl-!" and
    // "ctrl-shift-1" are the same key, so the second takes the first away.
    const Case cases[] = {
        {"a free chord", {}, "NewTab", "ctrl-b x", {}, {{"NewTab", list({"ctrl-b x"})}}, std::nullopt},
        {"another action's default", {}, "NewTab", "secondary-n", {}, {{"NewTab", list({"secondary-n"})}, {"NewWindow", list({})}}, "NewWindow"},
        {"the holder keeps its other chords", {{"NewWindow", list({"secondary-n", "ctrl-alt-n"})}}, "NewTab", "secondary-n", {}, {{"NewTab", list({"secondary-n"})}, {"NewWindow", list({"ctrl-alt-n"})}}, "NewWindow"},
        {"the action's own chord takes nothing", {}, "NewTab", "secondary-t", {}, {{"NewTab", list({"secondary-t"})}}, std::nullopt},
        {"a shifted digit written the other way", {{"NewWindow", list({"ctrl-!"})}}, "NewTab", "ctrl-shift-1", {}, {{"NewTab", list({"ctrl-shift-1"})}, {"NewWindow", list({})}}, "NewWindow"},
        {"a key bound besides the table", {}, "NewTab", "alt-enter", {{"InsertNewline", "alt-enter"}}, {{"NewTab", list({"alt-enter"})}, {"InsertNewline", list({})}}, "InsertNewline"},
    };
    for (const auto& c : cases) {
        const auto got = pg::commit_chord(c.before, c.action, c.chord, c.extra);
        // The whole map is compared, so a stray entry for an action that should stay untouched
        // fails the case.
        EXPECT_EQ(got.overrides, c.after) << c.name;
        EXPECT_EQ(got.previous, c.previous) << c.name;
    }
}

// A reset erases the action's entry instead of writing its defaults out, then removes those
// defaults from other holders. With NewTab on "secondary-n" and "ctrl-b", resetting NewWindow
// leaves NewTab with "ctrl-b" and reports "secondary-n" as taken from it.
TEST(ResetPlan, GivesTheDefaultsBackAndTakesThemFromWhoeverHoldsThem) {
    struct Case {
        std::string name;
        act::Overrides before;
        std::string action;
        act::Overrides after;
        // Each holder with the chord it loses; empty when the defaults are free.
        std::vector<act::EffectiveBinding> taken;
    };
    // The NextTab case needs every default looked up, not just the first, and the Quit case shows
    // that an unrelated override survives.
    const Case cases[] = {
        {"nothing overridden", {}, "NewTab", {}, {}},
        {"its own override goes", {{"NewTab", list({"ctrl-b"})}}, "NewTab", {}, {}},
        {"its default held elsewhere", {{"NewTab", list({"secondary-n"})}, {"NewWindow", list({})}}, "NewWindow", {{"NewTab", list({})}}, {{"NewTab", "secondary-n"}}},
        {"the holder keeps its other chords", {{"NewTab", list({"secondary-n", "ctrl-b"})}, {"NewWindow", list({})}}, "NewWindow", {{"NewTab", list({"ctrl-b"})}}, {{"NewTab", "secondary-n"}}},
        {"a second default", {{"FocusNextPane", list({"ctrl-pagedown"})}, {"NextTab", list({})}}, "NextTab", {{"FocusNextPane", list({})}}, {{"FocusNextPane", "ctrl-pagedown"}}},
        {"others untouched", {{"NewTab", list({"ctrl-b"})}, {"Quit", list({})}}, "Quit", {{"NewTab", list({"ctrl-b"})}}, {}},
    };
    for (const auto& c : cases) {
        const auto got = pg::reset_plan(c.before, c.action);
        EXPECT_EQ(got.overrides, c.after) << c.name;
        EXPECT_EQ(got.taken, c.taken) << c.name;
    }
}

// Shift does not turn a typing key into a shortcut, but Ctrl, Alt or the secondary modifier does.
// Enter, Tab and Space count as typing, while a function key or an arrow is accepted bare.
TEST(RefusedShortcut, IsAKeyThatTypesInAPane) {
    const std::pair<const char*, bool> cases[] = {
        {"x", true},
        {"shift-x", true},
        {"1", true},
        {"enter", true},
        {"tab", true},
        {"space", true},
        {"shift-enter", true},
        {"ctrl-x", false},
        {"alt-x", false},
        {"f5", false},
        {"left", false},
        {"ctrl-enter", false},
        {"secondary-t", false},
    };
    // The parse result is dereferenced at once, so a stroke added to the table must be one that
    // parses.
    for (const auto& [stroke, refused] : cases) EXPECT_EQ(pg::refused_as_shortcut(*Keystroke::parse(stroke)), refused) << stroke;
}

class RecordingTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        // The window has to be active from the start, so that making it inactive later is a real
        // loss of focus.
        tw().simulate_active(true);
        open_at(S::Keybindings);
    }
    // Starts a recording directly, without a click on the row's box. Called during a recording, it
    // replaces the one under way.
    void start(const std::string& action) {
        pg::start_recording_key(root.downgrade(), window(), app, action);
        frame();
    }
    void wait(std::chrono::milliseconds d) {
        platform.advance_clock(d);
        frame();
    }
    // Looks up with find, because operator[] would insert an empty entry and so turn "defaults"
    // into "no shortcut" in the very map being checked.
    std::optional<cfg::KeybindingOverride> entry(const std::string& action) {
        auto it = config().keybindings.find(action);
        if (it == config().keybindings.end()) return std::nullopt;
        return it->second;
    }
    const std::optional<std::string>& notice() { return settings()->keybinding_notice; }
};

TEST_F(RecordingTest, ASequenceIsSavedAPauseAfterItsLastKey) {
    start("NewTab");
    EXPECT_TRUE(shows("Press keys…"));
    key("ctrl-b");
    // Shorter than the 650 ms pause, so the first key is still pending and the next one joins its
    // sequence.
    wait(600ms);
    // Pressed at 600 ms, this moves the save to 600 + 650 = 1250 ms. Counted from the first key,
    // it would have come at 650 ms.
    key("x", "x");
    // The second key restarted the countdown.
    wait(649ms);
    EXPECT_FALSE(entry("NewTab"));
    EXPECT_TRUE(shows("pause to save · Esc"));
    wait(1ms);
    EXPECT_EQ(entry("NewTab"), list({"ctrl-b x"}));
    EXPECT_FALSE(settings()->recording);
    // A sequence of two keys is one commit: the keymap and the menus are each renewed once.
    EXPECT_EQ(*keymap_rebuilds, 1);
    EXPECT_EQ(*menu_sets, 1);
    // Its caps: Ctrl B, then X; and a Reset beside them.
    EXPECT_TRUE(shows("Reset"));
    // The change is in memory already; the stored copy is compared only after the pending save has
    // been let through.
    settle_save();
    EXPECT_EQ(saved().keybindings.at("NewTab"), list({"ctrl-b x"}));
}

// Reset stands beside a row only while its keys differ from its defaults.
TEST_F(RecordingTest, ResetShowsOnlyBesideARowThatDiffersFromItsDefault) {
    struct Case {
        const char* name;
        act::Overrides overrides;
        std::size_t resets;
    };
    // What counts is the chords, not whether an entry exists: NewTab with "secondary-t" written
    // out equals its default and gets no Reset. In the last case only NewWindow has an entry, so
    // one Reset is expected although the chord is NewTab's default.
    const Case cases[] = {
        {"nothing overridden", {}, 0},
        {"its default keys written out", {{"NewTab", list({"secondary-t"})}}, 0},
        {"other keys", {{"NewTab", list({"ctrl-b x"})}}, 1},
        {"no keys at all", {{"NewTab", list({})}}, 1},
        {"another row given its keys", {{"NewWindow", list({"secondary-t"})}}, 1},
    };
    for (const auto& c : cases) {
        config().keybindings = c.overrides;
        const auto drawn = texts();
        // Counts whole texts, so "Restore all defaults" or a longer text holding the word does not
        // add to the number.
        EXPECT_EQ(std::size_t(std::ranges::count(drawn, std::string("Reset"))), c.resets) << c.name;
    }
}

TEST_F(RecordingTest, AResetThatWouldTakeAShortcutAsksFirst) {
    // These two entries are what recording "secondary-n" for NewTab leaves behind.
    config().keybindings["NewTab"] = list({"secondary-n"});
    config().keybindings["NewWindow"] = list({});
    pg::reset_keybinding(root.downgrade(), window_id, app, "NewWindow");
    frame();
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Ctrl+Shift+N is the shortcut of New Tab now");
    EXPECT_EQ(platform.prompts()[0].detail, "Resetting New Window gives it back its default Ctrl+Shift+N, which New Tab then loses.");
    EXPECT_EQ(platform.prompts()[0].buttons, (Chords{"Cancel", "Reset"}));
    // Button 0 is Cancel, after which both entries must be as they were.
    platform.answer_prompt(0);
    frame();
    EXPECT_EQ(entry("NewTab"), list({"secondary-n"}));
    EXPECT_EQ(entry("NewWindow"), list({}));
    pg::reset_keybinding(root.downgrade(), window_id, app, "NewWindow");
    frame();
    platform.answer_prompt(1);
    frame();
    // The two actions end differently: the holder keeps an entry with no chords, the reset action
    // has no entry at all.
    EXPECT_EQ(entry("NewTab"), list({}));
    EXPECT_FALSE(entry("NewWindow"));
    // A reset that takes nothing from anyone asks nothing.
    pg::reset_keybinding(root.downgrade(), window_id, app, "NewTab");
    frame();
    // The count includes the two questions already answered, so the third reset added none.
    EXPECT_EQ(platform.prompts().size(), 2u);
    EXPECT_FALSE(entry("NewTab"));
}

// The listing shows what the keys do: the pane's own Ctrl+Shift+A/C/V are
// bindings like any other; the other desktop's window commands are left
// out.
TEST_F(RecordingTest, TheKeyHelpListsThePanesKeysAndOnlyWhatWorksHere) {
    const std::pair<const char*, const char*> cases[] = {
        {"select all", "Select All"}, {"switch workspace", "Switch Workspace…"}, {"hide", "Hide lorv"}};
    for (const auto& [query, label] : cases) {
        set_text(settings()->search_input, query);
        frame();
        const auto drawn = texts();
        EXPECT_TRUE(shows(label)) << query;
        EXPECT_NE(std::ranges::find(drawn, "Ctrl"), drawn.end()) << query;
        EXPECT_EQ(std::ranges::find(drawn, "—"), drawn.end()) << query << " lists an unbound row";
        // Each of these is compared with whole texts; "Hide Others" would match the query "hide"
        // if it were listed.
        for (const char* gone : {"Hide Others", "Show All", "Zoom"}) EXPECT_EQ(std::ranges::find(drawn, gone), drawn.end()) << query;
    }
    // Label and key caps are sought run together, which ties the caps to that row and not to
    // another one on the page.
    for (const auto& [query, shown] : {std::pair{"copy", "CopyCtrlShiftC"}, std::pair{"paste", "PasteCtrlShiftV"}}) {
        set_text(settings()->search_input, query);
        frame();
        EXPECT_TRUE(shows(shown)) << query;
    }
}

TEST_F(RecordingTest, TheKeyboardReachesAShortcutBoxAndStartsRecordingThere) {
    // From the search field: the page list's one stop, Restore all
    // defaults, then the first row's box.
    key("tab");
    key("tab");
    key("tab");
    key("enter");
    // Stops the test here if nothing records, since the next line reads through the optional.
    ASSERT_TRUE(settings()->recording);
    EXPECT_EQ(settings()->recording->action, "NewTab");
    key("ctrl-b");
    wait(pg::kRecordingPause);
    EXPECT_EQ(entry("NewTab"), list({"ctrl-b"}));
}

TEST_F(RecordingTest, WhileRecordingNoKeyReachesTheWindow) {
    const std::string before = settings()->search_input.read(app)->value();
    start("NewTab");
    key("ctrl-b");
    // The search field has the keyboard when the page opens, so this letter would show up there if
    // the recording let it through.
    key("a", "a");
    EXPECT_EQ(settings()->search_input.read(app)->value(), before);
    EXPECT_EQ(settings()->recording->keys, (Chords{"ctrl-b", "a"}));
}

TEST_F(RecordingTest, TakingAnotherActionsShortcutSaysSoAndBothShowReset) {
    start("NewTab");
    key("ctrl-shift-n");
    wait(pg::kRecordingPause);
    // Pressed as Ctrl+Shift+N but stored as "secondary-n": the chord is written in the form the
    // defaults use.
    EXPECT_EQ(entry("NewTab"), list({"secondary-n"}));
    EXPECT_EQ(entry("NewWindow"), list({}));
    EXPECT_EQ(notice(), "New Tab took the shortcut from New Window, which is now unset.");
    EXPECT_TRUE(shows("New Tab took the shortcut from New Window"));
    // Recording a free chord next clears the notice (the click already did).
    start("NewWindow");
    EXPECT_FALSE(notice());
    key("ctrl-alt-n");
    wait(pg::kRecordingPause);
    EXPECT_FALSE(notice());
    EXPECT_EQ(entry("NewWindow"), list({"ctrl-alt-n"}));
}

TEST_F(RecordingTest, AKeyThatTypesInPanesIsRefusedAndRecordingGoesOn) {
    start("NewTab");
    for (const char* stroke : {"x", "shift-x", "enter", "space"}) {
        key(stroke);
        EXPECT_TRUE(settings()->recording->keys.empty()) << stroke;
        ASSERT_TRUE(notice()) << stroke;
        EXPECT_NE(notice()->find("cannot start a shortcut"), std::string::npos);
    }
    // No key was accepted, so the pause saves nothing, and it does not end the recording either:
    // the next keys are recorded without a new start.
    wait(pg::kRecordingPause);
    EXPECT_FALSE(entry("NewTab"));
    // After a modified first key, a plain one is a fine second.
    key("ctrl-k");
    key("x", "x");
    wait(pg::kRecordingPause);
    EXPECT_EQ(entry("NewTab"), list({"ctrl-k x"}));
}

TEST_F(RecordingTest, EscapeBackspaceAndModifiersAlone) {
    start("NewTab");
    key("shift");
    EXPECT_TRUE(settings()->recording->keys.empty());
    key("ctrl-b");
    // Escape cancels with Shift held too.
    key("shift-escape");
    EXPECT_FALSE(settings()->recording);
    // Outlasts the countdown that the first key began, to show that it saves nothing after the
    // cancel.
    wait(pg::kRecordingPause);
    EXPECT_FALSE(entry("NewTab"));
    // Backspace after one key: "Press keys…" again, nothing saved.
    start("NewTab");
    key("ctrl-b");
    key("backspace");
    ASSERT_TRUE(settings()->recording);
    EXPECT_TRUE(shows("Press keys…"));
    wait(pg::kRecordingPause);
    EXPECT_FALSE(entry("NewTab"));
    // Backspace first resets the action to its default.
    config().keybindings["NewTab"] = list({"ctrl-q"});
    start("NewTab");
    // With no key recorded yet, Backspace acts at once and needs no pause. It works with Ctrl held
    // as well, and erases the entry instead of emptying it.
    key("ctrl-backspace");
    EXPECT_FALSE(settings()->recording);
    EXPECT_FALSE(entry("NewTab"));
}

// Each part records one key, ends the recording another way, then waits out the pause, because a
// countdown left running would save the key only then.
TEST_F(RecordingTest, AnotherPageTheWindowLosingFocusOrAnotherRowEndsItUnsaved) {
    start("NewTab");
    key("ctrl-b");
    on_root([](rv::RootView& r, auto& cx) { st::select_settings_section(r, S::About, cx); });
    EXPECT_FALSE(settings()->recording);
    wait(pg::kRecordingPause);
    EXPECT_FALSE(entry("NewTab"));

    open_at(S::Keybindings);
    start("NewTab");
    key("ctrl-b");
    tw().simulate_active(false);
    frame();
    EXPECT_FALSE(settings()->recording);
    wait(pg::kRecordingPause);
    EXPECT_FALSE(entry("NewTab"));

    tw().simulate_active(true);
    start("NewTab");
    key("ctrl-b");
    // The new recording must not inherit the pending key: neither the old row nor the new one may
    // receive "ctrl-b".
    start("NewWindow");
    EXPECT_EQ(settings()->recording->action, "NewWindow");
    EXPECT_TRUE(settings()->recording->keys.empty());
    wait(pg::kRecordingPause);
    EXPECT_FALSE(entry("NewTab"));
    EXPECT_FALSE(entry("NewWindow"));
}

TEST_F(RecordingTest, RestoringAllDefaultsAsksFirstAndEmptiesTheMap) {
    // With no overrides there is nothing to restore, so no question appears.
    pg::restore_default_keybindings(root.downgrade(), window(), app);
    frame();
    EXPECT_TRUE(platform.prompts().empty());
    config().keybindings["NewTab"] = list({"ctrl-q"});
    // A name that belongs to no action must go as well: the restore empties the map and does not
    // walk the known actions.
    config().keybindings["NotAnAction"] = list({"ctrl-j"});
    pg::restore_default_keybindings(root.downgrade(), window(), app);
    frame();
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Restore all defaults");
    EXPECT_EQ(platform.prompts()[0].buttons, (Chords{"Cancel", "Restore all defaults"}));
    platform.answer_prompt(0);
    frame();
    EXPECT_EQ(config().keybindings.size(), 2u);
    pg::restore_default_keybindings(root.downgrade(), window(), app);
    platform.answer_prompt(1);
    frame();
    EXPECT_TRUE(config().keybindings.empty());
    settle_save();
    EXPECT_TRUE(saved().keybindings.empty());
}

TEST_F(RecordingTest, ASearchListsOnlyMatchingBindingsAndHidesRestoreAll) {
    EXPECT_TRUE(shows("Restore all defaults"));
    // Typed key by key, as a user would. A blank needs the key name "space" but still enters " "
    // as its text.
    for (char ch : std::string("new tab")) key(ch == ' ' ? "space" : std::string(1, ch).c_str(), std::string(1, ch));
    EXPECT_EQ(settings()->section, S::Keybindings);
    const auto drawn = texts();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "Restore all defaults"), 0);
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), "New Tab"), drawn.end());
    EXPECT_EQ(std::find(drawn.begin(), drawn.end(), "New Window"), drawn.end());
    // The action's name matches whatever the case and without the blank of its label, while an
    // empty query matches no binding.
    EXPECT_TRUE(st::keybinding_matches_query("NewTab", "newtab"));
    EXPECT_FALSE(st::keybinding_matches_query("NewTab", ""));
}

}  // namespace
