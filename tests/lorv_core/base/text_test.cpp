#include "lorv_core/base/tabs.hpp"
#include "lorv_core/base/text.hpp"

#include <gtest/gtest.h>

namespace text = lorv_core::base::text;

TEST(Text, LossyReplacesEachMaximalInvalidPart) {
    struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "plain"},
        {"a\xC3\x28z", "a\xEF\xBF\xBD(z"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                                                      // truncated sequence: one replacement
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                          // surrogate: every byte
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},          // beyond U+10FFFF
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                          // overlong
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                                                  // a real U+FFFD stays
        {"ok \xFF mid \xC3\xA9 end\x80", "ok \xEF\xBF\xBD mid \xC3\xA9 end\xEF\xBF\xBD"},  // runs between
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::lossy(c.in), c.out);
        EXPECT_EQ(text::lossy_owned(c.in), c.out);
        EXPECT_EQ(text::is_valid_utf8(c.in), c.in == c.out);
    }
}

TEST(Text, TrimmingUsesUnicodeWhiteSpace) {
    EXPECT_EQ(text::trim("\u3000 x y\u00A0\n"), "x y");
    EXPECT_EQ(text::trim("\u200Bx"), "\u200Bx");  // zero-width space is not white space
    EXPECT_EQ(text::trim_ascii("\u00A0 x \t"), "\u00A0 x");
    EXPECT_TRUE(text::is_blank(" \u2003\n"));
    EXPECT_TRUE(text::contains_white_space("a\u2028b"));
    EXPECT_TRUE(text::contains_control("a\x7f"));
}

TEST(Text, CuttingKeepsCharactersWhole) {
    EXPECT_EQ(text::cut_utf8("ab\u00e9", 3), "ab");
    EXPECT_EQ(text::cut_utf8("ab\u00e9", 4), "ab\u00e9");
    EXPECT_EQ(text::first_chars("\u00e9t\u00e9", 2), "\u00e9t");
    EXPECT_EQ(text::ascii_lower("MyCLAUDE\u00C9"), "myclaude\u00C9");
}

// A TAB reaches the next multiple of four columns, counted in characters
// from the start of its line, as git lays out commit messages.
TEST(Text, TheLastLineIsTheLastThatSaysSomething) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"ssh: connect refused\n", "ssh: connect refused"},
        {"warning\r\n  Permission denied (publickey).  \r\n\n \n", "Permission denied (publickey)."},
        {"one line", "one line"},
        {" \n\r\n", ""},
        {"", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(text::last_line(in), want) << in;
}

TEST(Text, TabsExpandToTheNextFourthColumn) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"\tindented", "    indented"},
        {"ab\tc", "ab  c"},
        {"abcd\te", "abcd    e"},
        {"a\t\tb", "a       b"},
        {"\u00e9t\u00e9\tx", "\u00e9t\u00e9 x"},  // characters, not bytes
        {"Merge branch 'x'\n\n\t* fix\n  a\tb", "Merge branch 'x'\n\n    * fix\n  a b"},
        {"no tabs", "no tabs"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(text::expand_tabs(c.in), c.want) << c.in;
    EXPECT_EQ(text::expand_tabs("a\tb", 8), "a       b");
}

TEST(Text, HexDigitsOfEitherCase) {
    struct Case {
        char c;
        int value;
    } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {'\0', -1}, {'\xff', -1}};
    for (const Case& c : cases) EXPECT_EQ(text::hex_value(c.c), c.value) << int(c.c);
}

TEST(Text, PercentDecodingKeepsWhatIsNotAnEscape) {
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"%41%6a%4", "Aj%4"},  // a cut escape at the end stays as written
        {"a%20b", "a b"},
        {"%4A%4a", "JJ"},
        {"%", "%"},
        {"%%41", "%A"},  // a "%" without two digits is copied, the next one still decodes
        {"%zz%2", "%zz%2"},
        {"%00x", std::string_view("\0x", 2)},
        {"%e2%9c%93", "\u2713"},  // bytes, not characters: UTF-8 comes back whole
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(text::percent_decode(c.in), c.out) << c.in;
}
