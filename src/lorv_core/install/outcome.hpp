#pragma once
// The record the update installer leaves after an install attempt
// ("update-outcome.json"), read by the interface at its next start.

#include <filesystem>
#include <optional>
#include <string>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json_describe.hpp"

namespace lorv_core::install::outcome {

struct UpdateOutcome {
    std::string version;
    // The new build was put in place and relaunched.
    bool ok = false;
    // Why a failed attempt failed; absent on success.
    std::optional<std::string> detail;
    bool operator==(const UpdateOutcome&) const = default;
};

// One compact JSON object: "version", "ok", then "detail" only when present.
std::string serialize(const UpdateOutcome& outcome);

// Written atomically beside the target; the directory must exist.
base::Result<void> write_outcome(const std::filesystem::path& path, const UpdateOutcome& outcome);

// None when the file does not exist; a read or parse error otherwise.
base::Result<std::optional<UpdateOutcome>> read_outcome(const std::filesystem::path& path);

}  // namespace lorv_core::install::outcome

namespace lorv_core::base::json {

template <>
struct Describe<lorv_core::install::outcome::UpdateOutcome> {
    using T = lorv_core::install::outcome::UpdateOutcome;
    static constexpr std::string_view name = "UpdateOutcome";
    static constexpr auto fields = std::make_tuple(field("version", &T::version).required(),
                                                   field("ok", &T::ok).required(), field("detail", &T::detail));
};

}  // namespace lorv_core::base::json
