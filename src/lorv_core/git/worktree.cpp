#include "lorv_core/base/text.hpp"
#include "lorv_core/git/worktree.hpp"

#include <fmt/format.h>

#include "lorv_core/git/git.hpp"
#include "lorv_core/git/ops.hpp"
#include "lorv_core/git/read.hpp"

namespace lorv_core::git::worktree {

namespace {

// Standard output of a command, or what the user is told of its failure.
std::expected<std::string, std::string> answer(base::Result<host::Output> out) {
    if (!out) return std::unexpected(fmt::format("failed to run git: {}", out.error().to_string()));
    if (out->status != 0) return std::unexpected(out->stderr_trimmed());
    return out->stdout_trimmed();
}

}  // namespace

std::expected<NewWorktree, std::string> create(const host::Host& host, const std::string& dir,
                                               const WorktreeRequest& req) {
    const auto& name = req.name;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos)
        return std::unexpected(fmt::format("invalid worktree name \"{}\"", name));
    // The branch and base reach git's command line as words of their own; a
    // leading '-' would make git read them as options.
    if (auto e = git::ops::GitOp::check_rev("branch", req.branch)) return std::unexpected(*e);
    if (auto e = git::ops::GitOp::check_rev("base", req.base)) return std::unexpected(*e);

    const Reader reader(host, dir);
    auto top = answer(reader.run({"rev-parse", "--show-toplevel"}));
    if (!top) return std::unexpected(std::string("not inside a git repository"));
    std::string base_dir = *top;
    if (auto common = answer(reader.run({"rev-parse", "--path-format=absolute", "--git-common-dir"}))) {
        std::string_view c = *common;
        while (c.size() > 1 && c.back() == '/') c.remove_suffix(1);
        auto slash = c.rfind('/');
        if (slash != std::string_view::npos) base_dir = std::string(slash == 0 ? std::string_view("/") : c.substr(0, slash));
    }
    std::string lorv_dir = host.join(base_dir, ".lorv");
    std::string trees = host.join(lorv_dir, "worktrees");
    if (auto made = host.create_dir(trees, true); !made)
        return std::unexpected(fmt::format("cannot create {}: {}", trees, made.error().to_string()));
    std::string ignore = host.join(lorv_dir, ".gitignore");
    if (!host.exists(ignore)) (void)host.write_file(ignore, "*\n");
    std::string target = host.join(trees, name);
    if (host.exists(target)) return std::unexpected(fmt::format("{} already exists", target));
    if (!base::text::is_valid_utf8(target)) return std::unexpected(std::string("worktree path is not valid UTF-8"));
    // Asked for by the user: git runs it as it runs it, checkout filters included.
    auto added = answer(host.git(*top, {"worktree", "add", "-b", req.branch, "--", target, req.base}));
    if (!added) return std::unexpected(added.error());
    return NewWorktree{target, req.branch};
}

}  // namespace lorv_core::git::worktree
