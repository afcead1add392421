// Web addresses in a line: span and address by where the pointer is.

#include "lorv_app/terminal/text/url.hpp"

#include <gtest/gtest.h>

#include "lorv_app/terminal/text/text_testing.hpp"

namespace {

using namespace lorv_app::terminal::text;
using lorv_app_testing::char_pos;

// Checks which web address url_span_at() finds for a pointer position, then the two rules beneath
// it: which characters an address may hold and which ones are trimmed from its end. Each case
// names the pointer and the expected span by sample text, and char_pos() turns both into character
// indexes. The address and the covered text are separate fields because a bare www name gains a
// scheme that the line does not contain.
struct UrlCase {
    const char* name;
    std::string line;
    std::string pointer_on;  // the pointer is on the first character of this text
    std::optional<std::string> url;
    std::string span;  // the text the span covers
};

class UrlTable : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlTable, SpanAndAddress) {
    const auto& c = GetParam();
    const auto line = to_chars(c.line);
    // Indexes count characters, not bytes: in the fullwidth_punctuation case "a.b" starts at byte
    // 14 but at character 10.
    const auto at = char_pos(c.line, c.pointer_on);
    // Catches sample text that is missing from the line, which could otherwise pass in a case that
    // expects no address.
    ASSERT_NE(at, std::string::npos);
    auto got = url_span_at(line, at);
    if (!c.url) {
        EXPECT_FALSE(got) << got->url;
        return;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->url, *c.url);
    EXPECT_EQ(got->span.start, char_pos(c.line, c.span));
    // The end is inclusive: in the first case the span starts at 5 and has 17 characters, so it
    // ends at 5 + 17 - 1 = 21.
    EXPECT_EQ(got->span.end, char_pos(c.line, c.span) + to_chars(c.span).size() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlTable,
    ::testing::Values(
        UrlCase{"balanced_parentheses", "see (https://a.b/x_(y)) now", "a.b", "https://a.b/x_(y)", "https://a.b/x_(y)"},
        UrlCase{"balanced_parentheses_pointer_on_last", "see (https://a.b/x_(y)) now", "y)", "https://a.b/x_(y)",
                "https://a.b/x_(y)"},
        UrlCase{"sentence_full_stop", "go to https://a.b.", "a.b", "https://a.b", "https://a.b"},
        UrlCase{"angle_brackets", "<https://a.b/y>", "a.b", "https://a.b/y", "https://a.b/y"},
        UrlCase{"unmatched_closer", "https://a.b/?q=1)", "q=", "https://a.b/?q=1", "https://a.b/?q=1"},
        UrlCase{"question_mark_kept", "https://a.b/x?", "x?", "https://a.b/x?", "https://a.b/x?"},
        UrlCase{"ends_before_double_quote", "http://a.b/\"q\"", "a.b", "http://a.b/", "http://a.b/"},
        UrlCase{"text_before_scheme", "url=https://a.b", "https", "https://a.b", "https://a.b"},
        UrlCase{"pointer_before_scheme", "url=https://a.b", "url", std::nullopt, ""},
        UrlCase{"bare_www", "(www.a.b),", "www", "https://www.a.b", "www.a.b"},
        UrlCase{"bare_not_www", "wwwx.b", "wwwx", std::nullopt, ""},
        UrlCase{"bare_www_alone", "www", "www", std::nullopt, ""},
        UrlCase{"white_space_under_pointer", "a https://a.b", " ", std::nullopt, ""},
        UrlCase{"file_scheme", "open file:///tmp/x.txt", "tmp", "file:///tmp/x.txt", "file:///tmp/x.txt"},
        UrlCase{"ftp_scheme", "ftp://h/f,", "h/f", "ftp://h/f", "ftp://h/f"},
        UrlCase{"square_brackets", "[https://a.b/[1]]", "a.b", "https://a.b/[1]", "https://a.b/[1]"},
        UrlCase{"fullwidth_punctuation", "見てhttps://a.b/x。", "a.b", "https://a.b/x", "https://a.b/x"},
        UrlCase{"non_ascii_ends_address", "https://a.b/ü", "a.b", "https://a.b/", "https://a.b/"},
        UrlCase{"earliest_scheme", "x:http://a.b/https://c", "a.b", "http://a.b/https://c", "http://a.b/https://c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Url, TrailingPunctuation) {
    struct Case {
        std::u32string in, out;
    };
    // A closing bracket goes only when it has no partner: "f(x))" loses one and keeps the balanced
    // pair. Trimming repeats until a character may stay, so the last case ends up empty.
    for (const auto& c : std::vector<Case>{{U"a.b.,;:", U"a.b"},
                                           {U"f(x))", U"f(x)"},
                                           {U"f(x)", U"f(x)"},
                                           {U"a]", U"a"},
                                           {U"a!?", U"a!?"},
                                           {U"a\u3011\uFF0C", U"a"},
                                           {U"'\"", U""}}) {
        // trim_trailing_punct() changes its argument in place, and the loop variable is const.
        std::u32string s = c.in;
        trim_trailing_punct(s);
        EXPECT_EQ(s, c.out) << to_utf8(c.in);
    }
}

TEST(Url, UrlCharacters) {
    // Brackets, commas and full stops count as address characters, so dropping them at the end of
    // a sentence is left to the trimming above.
    for (char32_t c : std::u32string(U"aZ09!#$%&'()*+,-./:;=?@[]_~")) EXPECT_TRUE(is_url_char(c)) << char(c);
    // Printed as a number, since the blank is invisible and the last character does not fit in
    // ASCII.
    for (char32_t c : std::u32string(U"\"`<>\\^{|} \u00e9")) EXPECT_FALSE(is_url_char(c)) << std::uint32_t(c);
}

}  // namespace
