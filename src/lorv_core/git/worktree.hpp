#pragma once
// Linked working trees for a second line of work, kept under
// "<main working tree>/.lorv/worktrees", which git is told to ignore.

#include <expected>
#include <string>
#include <vector>

#include "lorv_core/host/host.hpp"

namespace lorv_core::git::worktree {

struct WorktreeRequest {
    std::string name;
    std::string branch;
    std::string base;
};

struct NewWorktree {
    std::string path;
    std::string branch;
    bool operator==(const NewWorktree&) const = default;
};

// Failures are one line of text for the user.
std::expected<NewWorktree, std::string> create(const host::Host& host, const std::string& dir,
                                               const WorktreeRequest& request);

}  // namespace lorv_core::git::worktree
