#include "lorv_core/wire/file_records.hpp"

#include "lorv_core/base/base64.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_core::wire::files {

std::string Output::stdout_trimmed() const {
    return std::string(base::text::trim(base::text::lossy(stdout_bytes)));
}

std::string Output::stderr_trimmed() const {
    return std::string(base::text::trim(base::text::lossy(stderr_bytes)));
}

}  // namespace lorv_core::wire::files

namespace lorv_core::base::json {

Result<wire::files::Output> Codec<wire::files::Output>::read(const Value& v) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct Output"));
    wire::files::Output out;
    // A missing status reads as "ended without one".
    if (auto status = v.find("status"); status != v.end())
        out.status = LORV_TRY(Codec<std::optional<std::int32_t>>::read(*status));
    for (auto [key, field] : {std::pair{"stdout", &out.stdout_bytes}, std::pair{"stderr", &out.stderr_bytes}}) {
        auto it = v.find(key);
        if (it == v.end()) return std::unexpected(missing_field(key));
        *field = LORV_TRY(base64::deserialize(*it));
    }
    return out;
}

Value Codec<wire::files::Output>::write(const wire::files::Output& o) {
    Value v = Value::object();
    v["status"] = Codec<std::optional<std::int32_t>>::write(o.status);
    v["stdout"] = base64::serialize(o.stdout_bytes);
    v["stderr"] = base64::serialize(o.stderr_bytes);
    return v;
}

}  // namespace lorv_core::base::json
