#pragma once
// The overlay's off-thread work: the diff of a repository within the
// overlay's budgets (and, when there is none, why), and the all-added
// diff of one untracked file.

#include <memory>
#include <string>

#include "lorv_app/diff/overlay_state.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_app::diff {

// The overlay's budgets: lines per file, lines in all, files with bodies, context.
inline constexpr std::size_t kProbeLinesPerFile = 2000;
inline constexpr std::size_t kProbeLinesTotal = 20000;
inline constexpr std::size_t kProbeFiles = 500;
inline constexpr std::uint32_t kProbeContext = 3;
// An untracked file's preview reads at most 4 MiB and keeps 50000 lines.
inline constexpr std::uint64_t kPreviewMaxBytes = 4'194'304;
inline constexpr std::size_t kPreviewLines = 50000;

struct ProbeOutcome {
    SharedSnapshot snapshot;  // none: see `failure`
    ProbeFailure failure;
};

// `whole`: the files the user asked to see whole, cut at kPreviewLines.
gd::DiffRequest overlay_request(const gd::DiffSource& source, std::vector<std::string> whole = {});
ProbeOutcome run_diff_probe(const lorv_core::host::Host& host, const std::string& repo, const gd::DiffSource& source,
                            std::vector<std::string> whole = {});
// An untracked file's all-added diff; none when the file cannot be read,
// with its size when it is too large to be shown.
struct PreviewRead {
    SharedFile file;
    std::optional<std::uint64_t> too_large;
};
PreviewRead read_preview(const lorv_core::host::Host& host, const std::string& root, const std::string& path);

}  // namespace lorv_app::diff
