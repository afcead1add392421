#pragma once
// `lorv completion SHELL [-- WORDS...]`.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "lorv_cli/backend.hpp"
#include "lorv_cli/completion.hpp"
#include "lorv_cli/report.hpp"

namespace lorv_cli::commands {

// The script of the shell, or with `words` the candidates of the last one.
Outcome completion(completion::Shell shell, const std::optional<std::vector<std::string>>& words,
                   backend::Backend& backend);

// The server's words of one kind, or none when it does not answer within
// `deadline`.
std::vector<completion::Candidate> live_candidates(completion::Live kind, backend::Backend& backend,
                                                   std::chrono::milliseconds deadline);

}  // namespace lorv_cli::commands
