#include "lorv_vt/search.hpp"

#include <gtest/gtest.h>

#include "lorv_vt/vt_fixture.hpp"

namespace {

using namespace lorv_vt;
using lorv_vt_testing::Vt;

struct SearchCase {
    const char* name;
    int cols;
    std::string input;
    std::string pattern;
    Point origin;
    std::optional<Match> expected;
};

class SearchTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchTable, NextRight) {
    const auto& c = GetParam();
    Vt vt(4, c.cols);
    vt.feed(c.input);
    auto re = RegexSearch::compile(c.pattern);
    ASSERT_TRUE(re.has_value()) << re.error();
    EXPECT_EQ(re->next_right(vt.term, c.origin), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTable,
    ::testing::Values(
        SearchCase{"first", 20, "foo bar foo", "foo", {0, 0}, Match{{0, 0}, {0, 2}}},
        SearchCase{"after_origin", 20, "foo bar foo", "foo", {0, 1}, Match{{0, 8}, {0, 10}}},
        SearchCase{"wraps_to_top", 20, "foo bar foo", "foo", {0, 9}, Match{{0, 0}, {0, 2}}},
        SearchCase{"next_line", 20, "foo\r\nbar foo", "foo", {0, 1}, Match{{1, 4}, {1, 6}}},
        SearchCase{"none", 20, "abc", "xyz", {0, 0}, std::nullopt},
        SearchCase{"smart_case_lower_matches_upper", 20, "FOO foo", "foo", {0, 0}, Match{{0, 0}, {0, 2}}},
        SearchCase{"smart_case_upper_is_exact", 20, "foo Foo", "Foo", {0, 0}, Match{{0, 4}, {0, 6}}},
        SearchCase{"inline_case_flag", 20, "FOO foo", "(?-i)foo", {0, 0}, Match{{0, 4}, {0, 6}}},
        SearchCase{"across_soft_wrap", 5, "abcdefgh", "def", {0, 0}, Match{{0, 3}, {1, 0}}},
        SearchCase{"not_across_hard_line", 10, "abc\r\ndef", "cd", {0, 0}, std::nullopt},
        SearchCase{"regex", 20, "a1 b22 c333", "[a-z]\\d{2,}", {0, 0}, Match{{0, 3}, {0, 5}}},
        SearchCase{"wide_end_covers_spacer", 20, "x\xe4\xb8\xad", "\xe4\xb8\xad", {0, 0}, Match{{0, 1}, {0, 2}}},
        SearchCase{"origin_on_wide_skips_it", 20, "\xe4\xb8\xad \xe4\xb8\xad", "\xe4\xb8\xad", {0, 0},
                   Match{{0, 3}, {0, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Search, FindsInHistory) {
    Vt vt(2, 10);
    vt.feed("needle\r\n1\r\n2\r\n3");
    ASSERT_EQ(vt.term.history_size(), 2);
    auto re = RegexSearch::compile("needle");
    ASSERT_TRUE(re);
    EXPECT_EQ(re->next_right(vt.term, {-2, 0}), (Match{{-2, 0}, {-2, 5}}));
    EXPECT_EQ(re->next_right(vt.term, {0, 0}), (Match{{-2, 0}, {-2, 5}}));  // wrapped
}

TEST(Search, InvalidPatternIsAnError) {
    auto re = RegexSearch::compile("(abc");
    ASSERT_FALSE(re.has_value());
    EXPECT_FALSE(re.error().empty());
}

}  // namespace
