#include "lorv_app/scm/path.hpp"

#include <array>
#include <vector>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

namespace lorv_app::scm {

namespace {

namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;


struct AgeStep {
    std::int64_t below;  // ages under this many seconds use the step
    std::int64_t unit;
    i18n::L10nKey message;
};
constexpr std::array<AgeStep, 5> kSteps{{
    {3600, 60, msg::AgeMinutes},
    {86400, 3600, msg::AgeHours},
    {2592000, 86400, msg::AgeDays},
    {31536000, 2592000, msg::AgeMonths},   // months of 30 days
    {INT64_MAX, 31536000, msg::AgeYears},  // years of 365 days
}};

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string relative_time(std::int64_t now, std::int64_t then) {
    // The difference of two far-apart times would overflow: such an age is years anyway.
    std::int64_t d = 0;
    if (__builtin_sub_overflow(now, then, &d)) d = then > now ? -1 : INT64_MAX;
    if (d < 60) return std::string(i18n::t(msg::AgeNow));
    for (const auto& s : kSteps)
        if (d < s.below || &s == &kSteps.back()) return i18n::t_fmt(s.message, {{"n", std::to_string(d / s.unit)}});
    return std::string(i18n::t(msg::AgeNow));
}

std::variant<std::string_view, std::string> elide_middle(std::string_view text) {
    std::vector<std::size_t> starts;  // byte offset of each character
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!continuation(static_cast<unsigned char>(text[i]))) starts.push_back(i);
    if (starts.size() <= 14) return text;
    const std::size_t head_end = starts[7], tail_start = starts[starts.size() - 6];
    std::string out(text.substr(0, head_end));
    out += "\u2026";
    out += text.substr(tail_start);
    return out;
}

}  // namespace lorv_app::scm
