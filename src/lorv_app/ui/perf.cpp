/*
 * Turns an environment variable into a process-wide flag: the first call of enabled() evaluates
 * it, thread-safely, and later calls return the stored result.
 */
#include "lorv_app/ui/perf.hpp"

#include <cstdlib>
#include <string_view>

#include "lorv_core/base/text.hpp"

namespace lorv_app::ui::perf {

namespace {

bool read_switch() {
    const char* v = std::getenv("LORV_PROFILE");
    if (!v) return false;
    std::string_view s(v);
    return lorv_core::base::text::is_valid_utf8(s) && !s.empty() && s != "0";
}

}  // namespace

bool enabled() {
    static const bool on = read_switch();
    return on;
}

}  // namespace lorv_app::ui::perf
