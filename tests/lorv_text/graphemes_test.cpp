/*
 * Checks grapheme_boundaries against a table of texts, one named test a row, from plain ASCII to
 * joined emoji and a byte that is not valid UTF-8.
 */
#include "lorv_text/graphemes.hpp"

#include <gtest/gtest.h>

namespace {

using lorv::text::grapheme_boundaries;

struct ClusterCase {
    const char* name;
    std::string text;
    std::vector<std::size_t> boundaries;
};

class GraphemeTable : public ::testing::TestWithParam<ClusterCase> {};

TEST_P(GraphemeTable, Boundaries) {
    EXPECT_EQ(grapheme_boundaries(GetParam().text), GetParam().boundaries);
}

INSTANTIATE_TEST_SUITE_P(
    Text, GraphemeTable,
    ::testing::Values(
        ClusterCase{"empty", "", {0}},
        ClusterCase{"ascii", "ab", {0, 1, 2}},
        ClusterCase{"combining_mark", "e\u0301x", {0, 3, 4}},
        ClusterCase{"cjk", "\u4e2d\u6587", {0, 3, 6}},
        ClusterCase{"flag", "\U0001F1E9\U0001F1EA!", {0, 8, 9}},
        ClusterCase{"zwj_family", "\U0001F468\u200D\U0001F469\u200D\U0001F467", {0, 18}},
        ClusterCase{"skin_tone", "\U0001F44D\U0001F3FD", {0, 8}},
        ClusterCase{"crlf", "a\r\nb", {0, 1, 3, 4}},
        ClusterCase{"invalid_byte", "a\xff"
                                    "b",
                    {0, 1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
