// Strict JSON reading: never crashes, and whatever it accepts writes back to
// text that reads as the same document.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lorv_core/base/json.hpp"

namespace json = lorv_core::base::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto v = json::parse(text, {.skip_bom = true});
    if (!v) return 0;
    auto again = json::parse(json::dump(*v));
    if (!again || *again != *v) std::abort();
    return 0;
}
