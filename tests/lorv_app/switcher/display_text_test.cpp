// How long ago a workspace was used, and a path shortened for a row.

#include <gtest/gtest.h>

#include "lorv_app/switcher/display_text.hpp"

namespace {

using lorv_app::switcher::display_path;
using lorv_app::switcher::relative_time;

TEST(RelativeTime, TableOfAges) {
    constexpr std::uint64_t now = 100'000'000;
    struct Case {
        std::uint64_t then;
        const char* text;
    } cases[] = {
        {0, "just now"},
        {now - 59, "just now"},
        {now + 10, "just now"},
        {now - 60, "1 min ago"},
        {now - 119, "1 min ago"},
        {now - 120, "2 min ago"},
        {now - 3599, "59 min ago"},
        {now - 3600, "1 hour ago"},
        {now - 7199, "1 hour ago"},
        {now - 7200, "2 hours ago"},
        {now - 86399, "23 hours ago"},
        {now - 86400, "yesterday"},
        {now - 172799, "yesterday"},
        {now - 172800, "2 days ago"},
        {now - 604799, "6 days ago"},
        {now - 604800, "1 week ago"},
        {now - 2 * 604800, "2 weeks ago"},
        {now - 2628000, "1 month ago"},
        {now - 3 * 2628000, "3 months ago"},
        {now - 31536000, "over a year ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(relative_time(now, c.then), c.text) << now - c.then;
}

TEST(DisplayPath, ShortensFromTheStartToASlash) {
    struct Case {
        std::string path;
        std::optional<std::string> home;
        std::string shown;
    } cases[] = {
        // 34 characters stay whole.
        {"/srv/projects/lorv/src/lorv_app/ab", std::nullopt, "/srv/projects/lorv/src/lorv_app/ab"},
        {"/home/me/src/lorv", "/home/me", "~/src/lorv"},
        {"/home/me", "/home/me", "~"},
        // 40 characters: the tail "ata/projects/…" is cut back to its first slash.
        {"/srv/data/projects/lorv/src/lorv_app/abc", std::nullopt, "…/projects/lorv/src/lorv_app/abc"},
        // A tail whose part before the first slash is the longer one keeps it.
        {"/a/" + std::string(30, 'x') + "/tail", std::nullopt, "…" + std::string(29, 'x') + "/tail"},
        // Invalid UTF-8 is replaced rather than dropped.
        {"/tmp/\xff", std::nullopt, "/tmp/\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(display_path(c.path, c.home), c.shown) << c.path;
}

}  // namespace
