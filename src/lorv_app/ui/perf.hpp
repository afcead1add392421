#pragma once
// Call-rate profiling of interface work, switched on by LORV_PROFILE (set,
// valid UTF-8, neither empty nor "0"); read once per process. When off,
// measuring places pay one read of this flag.

namespace lorv_app::ui::perf {

bool enabled();

}  // namespace lorv_app::ui::perf
