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
constexpr std::uint64_t kMinute = 60, kHour = 3600, kDay = 86400, kWeek = 604800, kMonth = 2628000, kYear = 31536000;

std::string counted(i18n::L10nKey id, std::uint64_t count) {
    const std::string n = std::to_string(count);
    return i18n::t_fmt(id, {{"count", std::string_view(n)}});
}

// The byte offsets of the text's code points.
std::vector<std::size_t> starts(std::string_view s) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
    return out;
}

}  // namespace

std::string relative_time(std::uint64_t now, std::uint64_t then) {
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
    const auto cps = starts(text);
    if (cps.size() <= kPathChars) return text;
    std::string tail = text.substr(cps[cps.size() - kPathChars]);
    const auto slash = tail.find('/');
    if (slash != std::string::npos && slash != 0) {
        const std::size_t before = starts(std::string_view(tail).substr(0, slash)).size();
        const std::size_t after = starts(std::string_view(tail).substr(slash)).size();
        if (before <= after) tail.erase(0, slash);
    }
    return "…" + tail;
}

}  // namespace lorv_app::switcher
