#pragma once
// Writes to a repository: one git operation run off the interface thread
// (at most two network operations of a repository at once), the report of
// its outcome, the follow-up that runs after a success, and the sequences
// and plans built on it: push, sync (pull fast-forward only, then push),
// the commit button's plan and discarding every unstaged change.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lorv_app/scm/scm_data.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_core/git/ops.hpp"

namespace lorv_app::scm {

namespace ops = lorv_core::git::ops;
using lorv::ui::Context;
using lorv_app::window::model::LorvApp;

struct ThenNone {};
struct ThenPush {};
struct ThenSync {};
using FollowUp = std::variant<ThenNone, ThenPush, ThenSync, ops::GitOp>;

// A commit in flight: its repository, HEAD when it started, its message.
struct PendingCommit {
    RepoKey repo;
    lorv_core::git::status::HeadState head;
    std::string message;
};

// What one window keeps of its Source Control commands.
struct ScmWindowState {
    bool amend = false;
    std::optional<PendingCommit> pending_commit;
};

bool is_network(const ops::GitOp& op);

// The question an operation asks before it runs: discarding work, amending
// the last commit, a hard reset. None for every other operation.
struct Confirmation {
    std::string message;
    std::string confirm;
};
std::optional<Confirmation> confirmation_for(const ops::GitOp& op);
// The one road by which a window changes a repository: asks first where the
// operation destroys work or rewrites history, then runs it; nothing when
// the repository's machine is gone.
void scm_op_then(const RepoKey& repo, ops::GitOp op, FollowUp then, LorvApp& s, Context<LorvApp>& cx);

// Runs the operation when a status of the repository is stored; its end
// invalidates the repository, reports a failure in the window and runs the
// follow-up after a success.
void run_git_op(std::shared_ptr<lorv_core::host::Host> host, const RepoKey& repo, ops::GitOp op, FollowUp then,
                LorvApp& s, Context<LorvApp>& cx);
void on_git_op_done(const std::expected<ops::GitOpOutcome, ops::GitOpError>& result, LorvApp& s, Context<LorvApp>& cx);

// The push of the current branch: to its upstream when it names a remote
// and a branch, else to "origin" under the branch's name, recording the
// upstream then; never forced. Refused without a commit or on a detached HEAD.
std::optional<ops::Push> push_for(const WorkingTreeStatus& status);
void scm_push(const RepoKey& repo, LorvApp& s, Context<LorvApp>& cx);
void scm_sync(const RepoKey& repo, LorvApp& s, Context<LorvApp>& cx);

struct CommitPlan {
    std::uint16_t label = 0;   // message id of the button
    std::uint16_t reason = 0;  // message id shown when refused
    bool may_run = false;
    bool all = false;  // commit every change: nothing is staged
};
CommitPlan commit_plan(const WorkingTreeStatus& status, bool amend, std::string_view message);
void scm_commit(const RepoKey& repo, bool amend, std::string message, FollowUp then, LorvApp& s, Context<LorvApp>& cx);

// Discarding every unstaged change: the tracked paths, then (as its
// follow-up) removing the untracked ones; none when there is nothing.
struct DiscardPlan {
    std::optional<ops::Discard> tracked;
    std::optional<ops::CleanUntracked> untracked;
};
DiscardPlan discard_plan(const WorkingTreeStatus& status);

// The local branch names git printed for for-each-ref.
std::vector<std::string> branch_list(std::string_view output);

// An argument as a shell reads it back: plain when made of safe
// characters, else single-quoted.
std::string shell_quote(std::string_view arg);
// The failed command as a user can paste it, credentials in URLs hidden.
std::string loggable_command(const std::vector<std::string>& args);

ScmWindowState& window_state(LorvApp& s, lorv::ui::App& app);

}  // namespace lorv_app::scm
