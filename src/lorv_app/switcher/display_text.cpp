/*
 * Turns a time and a path into short row texts, keeping no state between calls. relative_time
 * tests its limits from the smallest up and returns at the first that fits, so each count it
 * divides out is at least 1. display_path goes through code_points and tail_start to measure and
 * cut in code points rather than bytes, so a cut cannot land inside a multi-byte UTF-8 character.
 */
#include "lorv_app/switcher/display_text.hpp"

#include "lorv_app/hosts/path_display.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/switcher/msg_ids.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::switcher {

namespace {

namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace btext = lorv_core::base::text;

constexpr std::size_t kPathChars = 34;
// In seconds. kMonth is kYear / 12, so the months branch counts from 1 to 11, and the weeks branch
// ends at 4 (2627999 / 604800).
constexpr std::uint64_t kMinute = 60, kHour = 3600, kDay = 86400, kWeek = 604800, kMonth = 2628000, kYear = 31536000;

std::string counted(i18n::L10nKey id, std::uint64_t count) {
    const std::string n = std::to_string(count);
    return i18n::t_fmt(id, {{"count", std::string_view(n)}});
}

// The number of code points of a text.
std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The byte offset where the last `n` code points of a text begin.
std::size_t tail_start(std::string_view s, std::size_t n) {
    std::size_t i = s.size();
    while (i > 0 && n > 0) {
        --i;
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) --n;
    }
    return i;
}

}  // namespace

std::string relative_time(std::uint64_t now, std::uint64_t then) {
    // This test must come before the subtraction: with `then` later than `now` the unsigned
    // difference would wrap to a huge age.
    if (then == 0 || then >= now) return std::string(i18n::t(msg::SwitcherJustNow));
    const std::uint64_t n = now - then;
    if (n < kMinute) return std::string(i18n::t(msg::SwitcherJustNow));
    if (n < 2 * kMinute) return i18n::t_plural(msg::SwitcherMinutesAgo, 1);
    if (n < kHour) return i18n::t_plural(msg::SwitcherMinutesAgo, n / kMinute);
    if (n < 2 * kHour) return std::string(i18n::t(msg::SwitcherOneHourAgo));
    // Always the "other" form: the count is at least 2.
    if (n < kDay) return counted(msg::SwitcherHoursAgo, n / kHour);
    if (n < 2 * kDay) return std::string(i18n::t(msg::SwitcherYesterday));
    if (n < kWeek) return i18n::t_plural(msg::SwitcherDaysAgo, n / kDay);
    if (n < kMonth) return i18n::t_plural(msg::SwitcherWeeksAgo, n / kWeek);
    if (n < kYear) return i18n::t_plural(msg::SwitcherMonthsAgo, n / kMonth);
    return std::string(i18n::t(msg::SwitcherOverAYear));
}

std::string display_path(std::string_view path, std::optional<std::string_view> home) {
    const std::string text = lorv_app::hosts::abbreviate_home(btext::lossy(path), home);
    if (code_points(text) <= kPathChars) return text;
    std::string_view tail = std::string_view(text).substr(tail_start(text, kPathChars));
    const auto slash = tail.find('/');
    // With a 34-character tail, a "/" after 10 characters leaves 24 and the first 10 are dropped;
    // after 20 it would leave only 14, so the tail stays whole.
    if (slash != std::string::npos && slash != 0 && code_points(tail.substr(0, slash)) <= code_points(tail.substr(slash)))
        tail.remove_prefix(slash);
    return "…" + std::string(tail);
}

}  // namespace lorv_app::switcher
