// The user's bindings over the defaults, the folding of shifted symbols,
// when two texts are one chord, how a pressed key is written and what the
// key badges show.

#include "lorv_app/actions/overrides.hpp"

#include <gtest/gtest.h>

namespace {

namespace act = lorv_app::actions;
using lorv_core::config::KeybindingOverride;
using Strings = std::vector<std::string>;

// A single text is added to the action's defaults; an empty one takes the defaults away and leaves
// the action unbound.
KeybindingOverride one(std::string s) { return KeybindingOverride{std::move(s)}; }
// A list replaces the defaults whole, so an empty list also unbinds.
KeybindingOverride list(Strings s) { return KeybindingOverride{std::move(s)}; }

// Picks one action's row out of the full resolved table. A name without a row gives empty defaults
// and additions, the same value as an unbound action.
act::ActionChords chords_of(const act::Overrides& o, std::string_view name) {
    for (auto& c : act::resolve_chords(o))
        if (c.action == name) return c;
    return {};
}

// Sits at namespace scope because record is handed over as a plain function with no captures. It
// outlives a test, so a test that reads it clears it first.
std::vector<std::string> warnings;
void record(const std::string& m) { warnings.push_back(m); }

TEST(Overrides, TextAddsListReplacesEmptyUnbinds) {
    struct Case {
        const char* what;
        act::Overrides overrides;
        Strings defaults;
        Strings added;
    };
    // A text equal to a default adds nothing. A list's texts land in added, with defaults left
    // empty. Repeats are judged by chord and not by spelling: secondary-shift-= folds to the
    // secondary-+ listed before it, so only the first is kept.
    const Case cases[] = {
        {"none", {}, {"secondary-q"}, {}},
        {"empty text", {{"Quit", one("")}}, {}, {}},
        {"empty list", {{"Quit", list({})}}, {}, {}},
        {"its own default", {{"Quit", one("secondary-q")}}, {"secondary-q"}, {}},
        {"another text", {{"Quit", one("ctrl-alt-q")}}, {"secondary-q"}, {"ctrl-alt-q"}},
        {"a list of one", {{"Quit", list({"ctrl-alt-q"})}}, {}, {"ctrl-alt-q"}},
        {"a list skips empties and repeats", {{"Quit", list({"", "alt-q", "alt-q", "alt-w"})}}, {}, {"alt-q", "alt-w"}},
        {"a stroke and its fold", {{"Quit", list({"secondary-+", "secondary-shift-="})}}, {}, {"secondary-+"}},
    };
    for (const auto& c : cases) {
        auto got = chords_of(c.overrides, "Quit");
        EXPECT_EQ(got.defaults, c.defaults) << c.what;
        EXPECT_EQ(got.added, c.added) << c.what;
    }
}

TEST(Overrides, AnUnknownActionIsIgnoredWithItsWarning) {
    warnings.clear();
    // SendTab is given first, yet its warning comes second: the warnings follow the order of the
    // names. A quote inside a name is escaped in the message.
    auto chords = act::resolve_chords({{"SendTab", one("ctrl-alt-t")}, {"New\"Tab", one("alt-t")}}, record);
    // Unknown names add no row, and known ones keep theirs without an override.
    EXPECT_EQ(chords.size(), 129u);
    EXPECT_EQ(warnings, (Strings{"keybinding for unknown action \"New\\\"Tab\" ignored",
                                 "keybinding for unknown action \"SendTab\" ignored"}));
}

TEST(Overrides, EffectiveBindingsListDefaultsBeforeAdditions) {
    auto effective = act::effective_bindings({{"NewTab", one("alt-t")}, {"Quit", list({"alt-q"})}});
    EXPECT_EQ(effective.front(), (act::EffectiveBinding{"NewTab", "secondary-t"}));
    // NewTab's addition stands behind the defaults of the other actions, not next to its own
    // default. Quit's list has replaced secondary-q, so alt-q is an addition too and comes last.
    EXPECT_EQ(effective[effective.size() - 2], (act::EffectiveBinding{"NewTab", "alt-t"}));
    EXPECT_EQ(effective.back(), (act::EffectiveBinding{"Quit", "alt-q"}));
    // The effective key is the first chord left: the default while a text only adds, the list's
    // text once it replaces, and none when unbound.
    EXPECT_EQ(act::effective_key("NewTab", {{"NewTab", one("alt-t")}}), "secondary-t");
    EXPECT_EQ(act::effective_key("NewTab", {{"NewTab", list({"alt-t"})}}), "alt-t");
    EXPECT_EQ(act::effective_key("NewTab", {{"NewTab", one("")}}), std::nullopt);
    EXPECT_EQ(act::effective_key("NextTab", {}), "ctrl-tab");
    EXPECT_EQ(act::effective_key("ClearScrollback", {}), std::nullopt);
    // Every row is listed, an unbound one with nothing.
    auto listing = act::effective_chords({{"Quit", one("")}, {"NewTab", one("alt-t")}});
    ASSERT_EQ(listing.size(), 129u);
    EXPECT_EQ(listing.front(), (std::pair<std::string, Strings>{"NewTab", {"secondary-t", "alt-t"}}));
    EXPECT_EQ(listing.back(), (std::pair<std::string, Strings>{"Quit", {}}));
}

TEST(Folding, ShiftedSymbolsFoldAndLettersStay) {
    struct Case {
        const char* text;
        std::optional<std::string> folded;
    };
    // A fold drops shift and writes the symbol shift gives on that key; a symbol that is already
    // shifted just loses the word. cmd comes out as secondary. Letters, named keys, texts without
    // shift and unknown modifiers have no fold. In a sequence, a stroke that cannot fold stays as
    // it is beside one that does.
    const Case cases[] = {
        {"secondary-shift-=", "secondary-+"},
        {"ctrl-shift-2", "ctrl-@"},
        {"shift-/", "?"},
        {"alt-shift-`", "alt-~"},
        {"shift-+", "+"},
        {"cmd-shift-[", "secondary-{"},
        {"secondary-shift-t", std::nullopt},
        {"secondary-=", std::nullopt},
        {"shift-enter", std::nullopt},
        {"bogus-shift-=", std::nullopt},
        {"ctrl-k shift-1", "ctrl-k !"},
    };
    for (const auto& c : cases) EXPECT_EQ(act::folded_spec(c.text), c.folded) << c.text;
}

TEST(Folding, SameChordComparesTextsAndFolds) {
    EXPECT_TRUE(act::same_chord("secondary-t", "secondary-t"));
    EXPECT_TRUE(act::same_chord("secondary-shift-=", "secondary-+"));
    EXPECT_TRUE(act::same_chord("secondary-+", "secondary-shift-="));
    // Both texts fold to alt-+, so the order of their modifiers does not matter. Letters have no
    // fold, which leaves only the spelling to compare: alt-shift-t and shift-alt-t differ.
    EXPECT_TRUE(act::same_chord("shift-alt-=", "alt-shift-="));
    EXPECT_FALSE(act::same_chord("cmd-t", "secondary-t"));
    EXPECT_FALSE(act::same_chord("alt-shift-t", "shift-alt-t"));
}

TEST(PressedKeys, AreWrittenInTheSystemsOrder) {
    using lorv::ui::Keystroke;
    struct Case {
        const char* pressed;
        std::optional<std::string> text;
    };
    // Ctrl and Shift held together are written as secondary, so ctrl-alt-shift-left becomes
    // secondary-alt-left. Either one without the other keeps its own name. A press of nothing but
    // modifiers has no text.
    const Case cases[] = {
        {"ctrl-shift-t", "secondary-t"},
        {"ctrl-alt-shift-left", "secondary-alt-left"},
        {"ctrl-k", "ctrl-k"},
        {"alt-shift-x", "alt-shift-x"},
        {"super-fn-f1", "super-fn-f1"},
        {"shift", std::nullopt},
        {"ctrl-control", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(act::spec_from_keystroke(*Keystroke::parse(c.pressed)), c.text) << c.pressed;
}

TEST(PressedKeys, ControlCodesThatBelongToTheShell) {
    for (const char* t : {"ctrl-a", "ctrl-Z", "ctrl-space", "ctrl-[", "ctrl-2", "ctrl-8", "ctrl-@", "ctrl-\\", "ctrl-`"})
        EXPECT_TRUE(act::takes_control_code(t)) << t;
    // No code is taken by a digit outside the terminal's control range, a second modifier, a
    // sequence or a named key such as enter. secondary-a fails because secondary already includes
    // Shift here.
    for (const char* t : {"ctrl-1", "ctrl-9", "ctrl-shift-a", "ctrl-alt-a", "secondary-a", "ctrl-a ctrl-b", "ctrl-enter", "a"})
        EXPECT_FALSE(act::takes_control_code(t)) << t;
}

TEST(KeyTokens, ShowWordsAsThisDesktopWritesThem) {
    struct Case {
        const char* text;
        Strings tokens;
    };
    // Since secondary shows as Ctrl and Shift, a further shift shows as Alt, which keeps
    // secondary-shift-t apart from secondary-t. The final dash of secondary-- is the key itself,
    // but secondary- has no key and is shown whole in capitals.
    const Case cases[] = {
        {"secondary-t", {"Ctrl", "Shift", "T"}},
        {"secondary-shift-t", {"Ctrl", "Alt", "Shift", "T"}},
        {"cmd-shift-t", {"Ctrl", "Alt", "Shift", "T"}},
        {"ctrl-shift-tab", {"Ctrl", "Shift", "Tab"}},
        {"secondary-alt-left", {"Ctrl", "Alt", "Shift", "Left"}},
        {"secondary--", {"Ctrl", "Shift", "−"}},
        {"secondary-=", {"Ctrl", "Shift", "="}},
        {"secondary-enter", {"Ctrl", "Shift", "Enter"}},
        {"super-k", {"Super", "K"}},
        {"secondary-", {"SECONDARY-"}},
        {"shift", {"Shift"}},
    };
    for (const auto& c : cases) EXPECT_EQ(act::key_tokens(c.text), c.tokens) << c.text;
}

TEST(KeyText, JoinsTokensByPlusAndStrokesBySpace) {
    const std::pair<const char*, const char*> cases[] = {
        {"secondary-t", "Ctrl+Shift+T"},
        {"ctrl-k ctrl-c", "Ctrl+K Ctrl+C"},
        {"shift", "Shift"},
        {"", ""},
    };
    for (const auto& [text, said] : cases) EXPECT_EQ(act::key_text(text), said) << text;
}

}  // namespace
