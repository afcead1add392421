#include "lorv_core/install/outcome.hpp"

#include <system_error>

#include "lorv_core/base/json.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/text_file.hpp"

namespace lorv_core::install::outcome {

std::string serialize(const UpdateOutcome& outcome) {
    nlohmann::ordered_json j;
    j["version"] = outcome.version;
    j["ok"] = outcome.ok;
    if (outcome.detail) j["detail"] = *outcome.detail;
    // A detail carries the system's own texts, which may hold bytes that are
    // not UTF-8: they are replaced rather than failing the record.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

base::Result<void> write_outcome(const std::filesystem::path& path, const UpdateOutcome& outcome) {
    return config::write_atomic_mode(path, serialize(outcome), false);
}

base::Result<std::optional<UpdateOutcome>> read_outcome(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return std::optional<UpdateOutcome>();
    auto text = LORV_TRY(platform::read_utf8_file(path));
    auto record = LORV_TRY(base::json::from_str<UpdateOutcome>(text));
    return std::optional<UpdateOutcome>(std::move(record));
}

}  // namespace lorv_core::install::outcome
