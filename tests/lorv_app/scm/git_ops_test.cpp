// The plans behind the Source Control commands: what a commit may do, what
// "discard all" removes, where a push goes, the branch list git prints,
// and the command line logged for a credential prompt.

#include "lorv_app/scm/git_ops.hpp"

#include <gtest/gtest.h>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

namespace lorv_app::scm {
namespace {

namespace gs = lorv_core::git::status;
namespace msg = lorv_app::i18n::msg;

gs::StatusEntry entry(std::string path, gs::EntryKind kind, gs::ChangeCode x, gs::ChangeCode y, bool conflict = false) {
    gs::StatusEntry e;
    e.path = gs::RepoPath{std::move(path), false};
    e.kind = kind;
    e.x = x;
    e.y = y;
    if (conflict) e.conflict = gs::ConflictKind::BothModified;
    return e;
}
const auto M = gs::ChangeCode::Modified, U = gs::ChangeCode::Unmodified;
const auto Changed = gs::EntryKind::Changed, Untracked = gs::EntryKind::Untracked, Unmerged = gs::EntryKind::Unmerged;

WorkingTreeStatus with(std::vector<gs::StatusEntry> entries) {
    WorkingTreeStatus s;
    s.entries = std::move(entries);
    s.head.value = gs::HeadBranch{"main", "abc"};
    return s;
}

TEST(CommitPlan, StagedChangedUntrackedAmendAndMerge) {
    struct Case {
        const char* what;
        std::vector<gs::StatusEntry> entries;
        bool amend;
        std::string message;
        std::optional<gs::RepoOperation> op;
        std::uint16_t label, reason;
        bool may_run, all;
    };
    const std::vector<Case> cases = {
        {"nothing at all", {}, false, "m", {}, msg::ScmCommitAll, msg::ScmNothingToCommit, false, false},
        {"only untracked", {entry("n", Untracked, U, U)}, false, "m", {}, msg::ScmCommitAll, msg::ScmNothingToCommit, false, false},
        {"staged", {entry("a", Changed, M, U)}, false, "m", {}, msg::ScmCommit, msg::ScmNoCommitMessage, true, false},
        {"changed, nothing staged", {entry("a", Changed, U, M)}, false, "m", {}, msg::ScmCommitAll, msg::ScmNoCommitMessage, true, true},
        {"blank message", {entry("a", Changed, M, U)}, false, "  \n", {}, msg::ScmCommit, msg::ScmNoCommitMessage, false, false},
        {"blank message while merging", {entry("a", Changed, M, U)}, false, "", gs::RepoOperation::Merge, msg::ScmCommit, msg::ScmNoCommitMessage, true, false},
        {"blank message while rebasing", {entry("a", Changed, M, U)}, false, "", gs::RepoOperation::Rebase, msg::ScmCommit, msg::ScmNoCommitMessage, false, false},
        {"a conflict is neither staged nor changed", {entry("c", Unmerged, M, M, true)}, false, "m", {}, msg::ScmCommitAll, msg::ScmNothingToCommit, false, false},
        {"amend runs with anything", {}, true, "", {}, msg::ScmCommitAmend, msg::ScmNoCommitMessage, true, false},
    };
    for (const auto& c : cases) {
        auto s = with(c.entries);
        s.operation = c.op;
        const CommitPlan p = commit_plan(s, c.amend, c.message);
        EXPECT_EQ(p.label, c.label) << c.what;
        EXPECT_EQ(p.reason, c.reason) << c.what;
        EXPECT_EQ(p.may_run, c.may_run) << c.what;
        EXPECT_EQ(p.all, c.all) << c.what;
    }
}

TEST(DiscardPlan, TrackedThenUntrackedNeverStagedOrConflictedOrUnnameable) {
    auto lossy = entry("bad\xff", Changed, U, M);
    lossy.path.lossy = true;
    const auto plan = discard_plan(with({entry("staged-only", Changed, M, U), entry("edited", Changed, M, M),
                                         entry("conflict", Unmerged, M, M, true), entry("new.txt", Untracked, U, U),
                                         entry("newdir/", Untracked, U, U), lossy}));
    ASSERT_TRUE(plan.tracked);
    ASSERT_EQ(plan.tracked->paths.size(), 1u);
    EXPECT_EQ(plan.tracked->paths[0].text, "edited");
    ASSERT_TRUE(plan.untracked);
    EXPECT_EQ(plan.untracked->paths.size(), 2u);
    EXPECT_TRUE(plan.untracked->directories);

    const auto staged_only = discard_plan(with({entry("s", Changed, M, U)}));
    EXPECT_FALSE(staged_only.tracked);
    EXPECT_FALSE(staged_only.untracked);
}

TEST(PushFor, UpstreamOrOriginAndNeverForced) {
    auto s = with({});
    s.upstream = "fork/feature/x";
    auto p = push_for(s);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->remote, "fork");
    EXPECT_EQ(p->branch, "feature/x");
    EXPECT_FALSE(p->set_upstream);
    EXPECT_FALSE(p->force_with_lease);
    s.upstream = "origin";  // no branch part: the local name, no upstream recorded
    p = push_for(s);
    EXPECT_EQ(p->remote, "origin");
    EXPECT_EQ(p->branch, "main");
    EXPECT_FALSE(p->set_upstream);
    s.upstream.reset();
    EXPECT_TRUE(push_for(s)->set_upstream);
    s.head.value = gs::HeadDetached{"abc"};
    EXPECT_FALSE(push_for(s));
}

TEST(BranchList, OneNamePerNonBlankLine) {
    EXPECT_EQ(branch_list("main\r\n  feature/x  \n\n"), (std::vector<std::string>{"main", "feature/x"}));
    EXPECT_TRUE(branch_list("").empty());
}

TEST(LoggableCommand, QuotesLikeAShellAndHidesCredentials) {
    EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
    EXPECT_EQ(shell_quote("a b"), "'a b'");
    EXPECT_EQ(shell_quote("origin"), "origin");
    EXPECT_EQ(shell_quote(""), "''");
    EXPECT_EQ(shell_quote("refs/heads/x=y:z@w,v+u"), "refs/heads/x=y:z@w,v+u");
    EXPECT_EQ(loggable_command({"git", "push", "https://me:hunter2@example.com/r.git", "main"}),
              "git push 'https://***@example.com/r.git' main");
}

}  // namespace
}  // namespace lorv_app::scm
