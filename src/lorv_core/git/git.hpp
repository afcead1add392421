#pragma once
// Running the `git` executable and the quick repository probe of a pane's
// directory, plus the small text helpers the git layer shares.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/host/git_runner.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_core::git {

class Reader;

// Running git and cutting its output into lines is the hosts' part.
using host::emit;
using host::EnvList;
using host::git_output_with_env;
using host::kLineCap;
using host::LineSplitter;

// Standard output of a successful read-only git run (through a `Reader`)
// that printed valid UTF-8; nothing otherwise.
std::optional<std::string> git(const host::Host& host, const std::string& dir, const std::vector<std::string>& args);

// Current branch, or the abbreviated commit id when HEAD is detached.
std::optional<std::string> branch_name(const host::Host& host, const std::string& dir);
std::optional<std::string> branch_name(const Reader& reader);

// The main working tree for a linked working tree, else the top level.
std::string repo_home(const std::string& toplevel, const std::optional<std::string>& git_dir,
                      const std::optional<std::string>& common_dir);

struct RepoSnapshot {
    std::string toplevel;
    std::string home;
    std::string branch;
    // Lines added and deleted against HEAD; nullopt when no diff could be made.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> diffstat;
    bool operator==(const RepoSnapshot&) const = default;
};

std::optional<RepoSnapshot> probe(const host::Host& host, const std::string& dir);

// What the interface keeps per repository and shows on tabs.
struct GitStatus {
    std::string branch;
    std::uint32_t added = 0;
    std::uint32_t deleted = 0;
    bool operator==(const GitStatus&) const = default;

    // From a snapshot; when it has no diffstat the counts of `previous`
    // (the record already held, if any) are kept.
    static GitStatus from_snapshot(const RepoSnapshot& snap, const GitStatus* previous);
};

// ---- text helpers shared by the git layer ----

// Lines split at '\n' with one '\r' before it removed; no empty last line
// for a final newline.
std::vector<std::string_view> split_lines(std::string_view text);
std::optional<std::uint32_t> parse_u32(std::string_view s);
// A revision a caller may pass on: non-empty, not starting with '-', no
// control character (below U+0020, U+007F..U+009F).
bool revision_ok(std::string_view rev);

}  // namespace lorv_core::git
