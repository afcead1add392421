#pragma once
// Write operations on a repository: arguments checked before git runs,
// paths passed literally and in bounded batches, failures classified.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lorv_core/git/status.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_core::git::ops {

using status::RepoPath;

enum class ResetMode : std::uint8_t { Soft,
                                      Mixed,
                                      Hard };
enum class PullMode : std::uint8_t { FfOnly,
                                     Rebase,
                                     NoRebase };

struct Stage {
    std::vector<RepoPath> paths;
};
struct StageAll {};
struct Unstage {
    std::vector<RepoPath> paths;
};
struct UnstageAll {};
struct Discard {
    std::vector<RepoPath> paths;
};
struct CleanUntracked {
    std::vector<RepoPath> paths;
    bool directories = false;
};
// `strip_comments`: the message was prepared by git (a merge's, with its
// "# Conflicts:" lines), whose comment lines its editor would have dropped.
struct CommitOp {
    std::string message;
    bool amend = false, all = false, signoff = false, no_verify = false, strip_comments = false;
};
struct CheckoutBranch {
    std::string name;
};
struct CheckoutDetached {
    std::string rev;
};
struct CreateBranch {
    std::string name;
    std::optional<std::string> start;
    bool checkout = false;
};
struct DeleteBranch {
    std::string name;
    bool force = false;
};
struct CherryPickCommit {
    std::string rev;
    bool mainline = false, no_commit = false;
};
struct RevertCommit {
    std::string rev;
    bool mainline = false;
};
struct ResetTo {
    std::string rev;
    ResetMode mode = ResetMode::Mixed;
};
struct StashPush {
    std::optional<std::string> message;
    bool include_untracked = false;
};
struct Fetch {
    std::optional<std::string> remote;
    bool prune = false;
};
struct Pull {
    PullMode mode = PullMode::FfOnly;
};
struct Push {
    std::string remote;
    std::string branch;
    bool set_upstream = false, force_with_lease = false;
};

enum class GitErrorClass : std::uint8_t {
    NotARepository,
    PathNotSendable,
    InvalidArgument,
    LocalChanges,
    Conflicts,
    NothingToCommit,
    HookRejected,
    IndexLocked,
    AuthRequired,
    RemoteUnreachable,
    RemoteAhead,
    TimedOut,
    GitNotRunnable,
    GitFailed
};

std::string_view default_message(GitErrorClass c);

struct GitOpError {
    std::string message;
    std::string detail;
    std::vector<std::string> command;
    std::string dir;
    std::string op;
    GitErrorClass klass = GitErrorClass::GitFailed;
};

struct GitOpOutcome {
    std::string stdout_text;
    std::string stderr_text;
    std::string op;
};

using CommandLine = std::vector<std::string>;

struct GitOp {
    std::variant<Stage, StageAll, Unstage, UnstageAll, Discard, CleanUntracked, CommitOp, CheckoutBranch,
                 CheckoutDetached, CreateBranch, DeleteBranch, CherryPickCommit, RevertCommit, ResetTo, StashPush,
                 Fetch, Pull, Push>
        value;

    std::string_view name() const;
    std::optional<GitOpError> validate() const;
    std::vector<CommandLine> commands(const status::HeadState& head) const;

    static std::optional<std::string> check_branch(std::string_view name);
    static std::optional<std::string> check_rev(std::string_view word, std::string_view value);
};

inline constexpr std::size_t kBatchCount = 200;
inline constexpr std::size_t kBatchBytes = 24'576;

std::vector<std::string> pathspecs(const std::vector<RepoPath>& paths);
std::vector<CommandLine> batched(const CommandLine& prefix, const std::vector<std::string>& specs);
// "git" and the arguments, as shown to the user.
std::vector<std::string> argv(const CommandLine& args);
std::optional<std::string> first_line(std::string_view text);
// What a failed command's notice says, from its standard error (else its
// standard output): the lines git marks "error:", "fatal:" or "hint:",
// each with the indented lines under it (the paths a refusal names), those
// of errors first, up to `kNoticeLines` in git's order; without any, the
// last non-empty lines, since git prints its progress (a fetch's "From
// ...") before the reason it stopped. None when both are blank.
inline constexpr std::size_t kNoticeLines = 5;
std::optional<std::string> notice_lines(std::string_view stderr_text, std::string_view stdout_text);
GitErrorClass classify(std::string_view text, bool exited);

std::expected<GitOpOutcome, GitOpError> run_op(const host::Host& host, const std::string& dir, const GitOp& op,
                                               const status::HeadState& head);

}  // namespace lorv_core::git::ops
