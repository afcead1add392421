/*
 * Checks the parser that turns a key name or chord into a canonical label and the bytes a terminal
 * would send, and the exact wording of its refusals.
 */
#include "lorv_cli/keys.hpp"

#include <gtest/gtest.h>

namespace {

using lorv_cli::keys::parse;

// Names ignore case and outer blanks. Ctrl keeps the low five bits, so 'c' (0x63) gives 0x03 and
// '[' (0x5b) gives 0x1b, while '?' is the exception at 0x7f. Ctrl folds case; Alt keeps it, and
// puts ESC before the character's UTF-8 bytes.
TEST(Keys, NamesAliasesAndChords) {
    struct Case {
        std::string arg, label, bytes;
    };
    // The byte for c-@ is NUL, so it needs a counted string: one built from a literal would stop
    // at it and be empty.
    const std::vector<Case> cases = {
        {"  Enter  ", "enter", "\r"},
        {"RETURN", "enter", "\r"},
        {"cr", "enter", "\r"},
        {"shift-tab", "backtab", "\x1b[Z"},
        {"pgdown", "pagedown", "\x1b[6~"},
        {"PgDn", "pagedown", "\x1b[6~"},
        {"ESC", "escape", "\x1b"},
        {"C-c", "c-c", "\x03"},
        {"C-A", "c-a", "\x01"},
        {"ctrl-[", "c-[", "\x1b"},
        {"control-?", "c-?", "\x7f"},
        {"c-@", "c-@", std::string(1, '\0')},
        {"M-x", "m-x", "\x1bx"},
        {"M-X", "m-X", "\x1bX"},
        {"alt-é", "m-é", "\x1b\xc3\xa9"},
    };
    for (const auto& c : cases) {
        auto k = parse(c.arg);
        ASSERT_TRUE(k) << c.arg << ": " << k.error();
        EXPECT_EQ(k->label, c.label) << c.arg;
        EXPECT_EQ(k->bytes, c.bytes) << c.arg;
    }
}

// A prefix with nothing after it, as in "c-", gets the general unknown-key message, not the chord
// one.
TEST(Keys, Refusals) {
    const std::string vocabulary =
        "enter, escape, tab, backtab, space, backspace, delete, up, down, right, left, home, end, pageup, pagedown, "
        "C-<char> (Ctrl), M-<char> (Alt)";
    EXPECT_EQ(lorv_cli::keys::vocabulary(), vocabulary);
    EXPECT_EQ(parse("c-1").error(), "Ctrl-1 is not a control character — Ctrl takes a-z or one of @ [ \\ ] ^ _ ?");
    EXPECT_EQ(parse("c-ab").error(), "'ab' is not a Ctrl chord — it takes a single character, as in C-c");
    EXPECT_EQ(parse("alt-xy").error(), "'alt-xy' is not a key — Alt takes a single character, as in M-x");
    EXPECT_EQ(parse("c-").error(), "'c-' is not a key. Known keys: " + vocabulary + ". Anything else can be sent as text.");
    EXPECT_EQ(parse("hello").error(),
              "'hello' is not a key. Known keys: " + vocabulary + ". Anything else can be sent as text.");
}

}  // namespace
