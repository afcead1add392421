#pragma once
// The result of one verb: a text for people and a JSON value for programs
// (null: nothing to print in JSON mode), and the exit status when the verb
// sets its own.

#include <optional>
#include <string>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json.hpp"

namespace lorv_cli::commands {

using lorv_core::base::Error;
using lorv_core::base::Result;
using Json = lorv_core::base::json::Value;

struct Report {
    std::string text{};
    Json json{};
};

struct Verdict {
    Report report{};
    std::optional<int> exit{};
};

using Outcome = Result<Verdict>;

inline Verdict report(std::string text, Json json) {
    Verdict v;
    v.report.text = std::move(text);
    v.report.json = std::move(json);
    return v;
}

}  // namespace lorv_cli::commands
