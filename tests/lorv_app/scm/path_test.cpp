// A commit's compact age and the middle elision of ref names.

#include "lorv_app/scm/path.hpp"

#include <gtest/gtest.h>

namespace lorv_app::scm {
namespace {

TEST(RelativeTime, StepsAtEachUnit) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {-500, "now"}, {0, "now"}, {59, "now"}, {60, "1m"}, {3599, "59m"}, {3600, "1h"}, {86399, "23h"}, {86400, "1d"}, {2591999, "29d"}, {2592000, "1mo"}, {31535999, "12mo"}, {31536000, "1y"}, {315360000, "10y"}};
    const std::int64_t now = 1'700'000'000;
    for (const auto& [d, text] : cases) EXPECT_EQ(relative_time(now, now - d), text) << d;
    EXPECT_EQ(relative_time(INT64_MAX, INT64_MIN), "292471208677y");
    EXPECT_EQ(relative_time(INT64_MIN, INT64_MAX), "now");
}

std::string shown(std::string_view s) {
    auto r = elide_middle(s);
    if (auto* v = std::get_if<std::string_view>(&r)) return std::string(*v);
    return std::get<std::string>(r);
}

TEST(ElideMiddle, CountsCharactersNotBytes) {
    EXPECT_TRUE(std::holds_alternative<std::string_view>(elide_middle("fourteen-chars")));
    EXPECT_EQ(shown("fifteen-chars-x"), "fifteen\u2026hars-x");
    // Ten characters of three bytes each stay whole.
    const std::string wide = "\u6f22\u5b57\u6f22\u5b57\u6f22\u5b57\u6f22\u5b57\u6f22\u5b57";
    EXPECT_EQ(shown(wide), wide);
    const std::string longer = wide + "\u00e9\u00e9\u00e9\u00e9\u00e9";
    EXPECT_EQ(shown(longer), "\u6f22\u5b57\u6f22\u5b57\u6f22\u5b57\u6f22\u2026\u5b57\u00e9\u00e9\u00e9\u00e9\u00e9");
}

}  // namespace
}  // namespace lorv_app::scm
