/*
 * Checks git operations at two levels: as plain data, and as runs of real git in throwaway
 * repositories. The first tests turn a GitOp and a HeadState into argument lists, refuse bad
 * arguments through validate(), and feed canned git output to classify(), first_line() and
 * notice_lines(). The RunOp tests pass the same operations to run_op(), which returns either git's
 * output or an error whose class and message come from those text functions. Each RunOp test
 * builds its own GitRepo, and the steps inside a test depend on the state the earlier ones left.
 */
#include "lorv_core/git/ops.hpp"

#include <gtest/gtest.h>

#include "testing/git_fixture.hpp"

using namespace lorv_core::git::ops;
using lorv_core::git::status::HeadBranch;
using lorv_core::git::status::HeadState;
using lorv_core::git::status::HeadUnborn;
using lorv_testing::GitRepo;

namespace {

// The id "abc" names no real commit. The RunOp tests can still pass this head because the commands
// of the operations they run contain nothing taken from it; what counts is that it is a HeadBranch
// and not a HeadUnborn.
HeadState branch() { return HeadState{HeadBranch{"main", "abc"}}; }

// The false marks a path that can be sent to git. A path flagged true makes validate() refuse the
// whole operation, as the last case of RefusedArguments shows.
std::vector<RepoPath> paths(std::initializer_list<std::string> ps) {
    std::vector<RepoPath> out;
    for (const auto& p : ps) out.push_back({p, false});
    return out;
}

}  // namespace

// Compares whole argument lists, so the order of the options counts too. The head matters for
// unstaging: on a branch the entries are reset to HEAD, while an unborn branch has no commit to
// reset to, so they are removed from the index with rm --cached. The ":(literal)" prefix makes
// "*.c" name one file of that name instead of a pattern, and the "--" after "dev" keeps git from
// taking the branch name for a path.
TEST(GitOpCommands, Table) {
    struct Case {
        // In CommitOp the flags after the message are, in order, amend, -a, --signoff, --no-verify
        // and --cleanup=strip; the last may be left out and is then off. An empty message gives
        // --no-edit when amending, but --allow-empty-message with -m "" otherwise.
        GitOp op;
        HeadState head;
        // One inner list per run of git, without the leading "git". An operation on no paths, such
        // as Stage{{}}, has no lines at all.
        std::vector<CommandLine> lines;
    } cases[] = {
        {{StageAll{}}, branch(), {{"add", "-A", "--", "."}}},
        {{Unstage{paths({"a"})}}, branch(), {{"reset", "-q", "HEAD", "--", ":(literal)a"}}},
        {{Unstage{paths({"a"})}}, HeadState{HeadUnborn{"main"}}, {{"rm", "--cached", "-r", "-q", "-f", "--", ":(literal)a"}}},
        {{UnstageAll{}}, HeadState{HeadUnborn{"main"}}, {{"rm", "--cached", "-r", "-q", "-f", "--", "."}}},
        {{Discard{paths({"*.c"})}}, branch(), {{"checkout", "--", ":(literal)*.c"}}},
        {{CleanUntracked{paths({"d"}), true}}, branch(), {{"clean", "-fd", "-q", "--", ":(literal)d"}}},
        {{CommitOp{"", true, false, false, false}}, branch(), {{"commit", "--amend", "--no-edit"}}},
        {{CommitOp{"", false, true, true, true}}, branch(), {{"commit", "-a", "--signoff", "--no-verify", "--allow-empty-message", "-m", ""}}},
        {{CommitOp{"-m msg", false, false, false, false}}, branch(), {{"commit", "-m", "-m msg"}}},
        {{CommitOp{"Merge", false, false, false, false, true}}, branch(), {{"commit", "--cleanup=strip", "-m", "Merge"}}},
        {{CheckoutBranch{"dev"}}, branch(), {{"checkout", "dev", "--"}}},
        {{CheckoutDetached{"abc"}}, branch(), {{"checkout", "--detach", "abc"}}},
        {{CreateBranch{"f", "HEAD~1", true}}, branch(), {{"checkout", "-b", "f", "HEAD~1"}}},
        {{CreateBranch{"f", std::nullopt, false}}, branch(), {{"branch", "f"}}},
        {{DeleteBranch{"f", true}}, branch(), {{"branch", "-D", "f"}}},
        {{CherryPickCommit{"abc", true, true}}, branch(), {{"cherry-pick", "-m", "1", "-n", "abc"}}},
        {{RevertCommit{"abc", true}}, branch(), {{"revert", "--no-edit", "-m", "1", "abc"}}},
        {{ResetTo{"abc", ResetMode::Hard}}, branch(), {{"reset", "--hard", "abc"}}},
        {{StashPush{"wip", true}}, branch(), {{"stash", "push", "-u", "-m", "wip"}}},
        {{Fetch{"origin", true}}, branch(), {{"fetch", "origin", "--prune"}}},
        {{Pull{PullMode::Rebase}}, branch(), {{"pull", "--rebase"}}},
        {{Push{"origin", "main", true, true}}, branch(), {{"push", "-u", "--force-with-lease", "origin", "HEAD:main"}}},
        {{Stage{{}}}, branch(), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.op.commands(c.head), c.lines) << c.op.name();
}

TEST(GitOpCommands, Batching) {
    std::vector<RepoPath> ps;
    // The names are short, so the limit on the number of paths splits them and not the byte limit:
    // 450 paths make batches of 200, 200 and 50. Adding "add" and "--" to each gives the sizes
    // 202, 202 and 52.
    for (int i = 0; i < 450; ++i) ps.push_back({"p" + std::to_string(i), false});
    auto lines = GitOp{Stage{ps}}.commands(branch());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 202u);
    EXPECT_EQ(lines[1].size(), 202u);
    EXPECT_EQ(lines[2].size(), 52u);
    EXPECT_EQ(lines[2][1], "--");

    // The byte bound: 100 pathspecs of 300 bytes (+3 each) fill 24,576 at 81.
    std::vector<std::string> big(100, std::string(300, 'x'));
    // Each pathspec counts 303 bytes: 81 of them take 24,543, and one more would make 24,846, over
    // the bound. The other 19 go into the second batch. The prefix passed in is just "add";
    // batched() puts in the "--" itself, hence the 2u below.
    auto b = batched({"add"}, big);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].size(), 2u + 81u);
    // No pathspecs means no command, not an "add --" without paths.
    EXPECT_TRUE(batched({"add"}, {}).empty());
}

TEST(GitOpValidate, RefusedArguments) {
    struct Case {
        GitOp op;
        GitErrorClass klass;
        std::string message;
    } cases[] = {
        {{CheckoutBranch{"feature/x.lock"}}, GitErrorClass::InvalidArgument, "a branch name cannot end with .lock, / or ."},
        {{CheckoutBranch{"-x"}}, GitErrorClass::InvalidArgument, "a branch name cannot start with -"},
        {{DeleteBranch{"a..b"}}, GitErrorClass::InvalidArgument, "a branch name cannot contain .. or @{"},
        {{CreateBranch{"has space", std::nullopt, true}}, GitErrorClass::InvalidArgument, "a branch name cannot contain a space, ~, ^, :, ?, *, [ or \\"},
        {{CreateBranch{"ok", "--orphan", true}}, GitErrorClass::InvalidArgument, "a start point cannot start with -"},
        {{CreateBranch{"", std::nullopt, true}}, GitErrorClass::InvalidArgument, "a branch name is required"},
        {{CheckoutBranch{"tab\u0085"}}, GitErrorClass::InvalidArgument, "a branch name cannot contain a space, ~, ^, :, ?, *, [ or \\"},
        {{ResetTo{"--hard", ResetMode::Soft}}, GitErrorClass::InvalidArgument, "a revision cannot start with -"},
        {{CherryPickCommit{"", false, false}}, GitErrorClass::InvalidArgument, "a revision is required"},
        {{Fetch{"--upload-pack=evil", false}}, GitErrorClass::InvalidArgument, "a remote cannot start with -"},
        {{Push{"origin", "-f", false, false}}, GitErrorClass::InvalidArgument, "a branch name cannot start with -"},
        {{Stage{{{"ok", false}, {"bad\xEF\xBF\xBD", true}}}}, GitErrorClass::PathNotSendable, "\"bad\xEF\xBF\xBD\" is not valid UTF-8, so it cannot be sent to git as a pathspec"},
    };
    for (const auto& c : cases) {
        auto e = c.op.validate();
        ASSERT_TRUE(e) << c.message;
        EXPECT_EQ(e->klass, c.klass);
        EXPECT_EQ(e->message, c.message);
        EXPECT_EQ(e->detail, c.message);
        // The command stays empty because the refusal comes before any git process is started; the
        // error still names its operation.
        EXPECT_TRUE(e->command.empty());
        EXPECT_EQ(e->op, std::string(c.op.name()));
    }
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas inside them would split the macro's argument.
    EXPECT_FALSE((GitOp{CreateBranch{"feature/ok", "HEAD", true}}.validate()));
}

// The order of the rules matters when a text fits several: the first case holds both CONFLICT and
// an authentication failure, and the authentication failure wins. A loose fragment is not enough
// either: "local changes" alone stays GitFailed, while git's full sentence gives LocalChanges.
TEST(GitOpClassify, Groups) {
    struct Case {
        std::string text;
        // False means git did not run to an exit of its own. The same unrecognized text "boom" is
        // then GitNotRunnable instead of GitFailed.
        bool exited;
        GitErrorClass klass;
    } cases[] = {
        {"CONFLICT (content)\nfatal: Authentication failed", true, GitErrorClass::AuthRequired},
        {"ssh: Could not resolve host: x", true, GitErrorClass::RemoteUnreachable},
        {"! [rejected] main -> main (fetch first)\nUpdates were rejected", true, GitErrorClass::RemoteAhead},
        {"no changes added to commit", true, GitErrorClass::NothingToCommit},
        {"Your local changes to the following files would be overwritten by checkout", true, GitErrorClass::LocalChanges},
        {"local changes", true, GitErrorClass::GitFailed},
        {"Unmerged paths:", true, GitErrorClass::Conflicts},
        {"Unable to create '/r/.git/index.lock': File exists.", true, GitErrorClass::IndexLocked},
        {"pre-commit hook failed", true, GitErrorClass::HookRejected},
        {"fatal: not a git repository", true, GitErrorClass::NotARepository},
        {"boom", true, GitErrorClass::GitFailed},
        {"boom", false, GitErrorClass::GitNotRunnable},
    };
    for (const auto& c : cases) EXPECT_EQ(classify(c.text, c.exited), c.klass) << c.text;
    // Blank lines are skipped and the line found is trimmed at both ends; with nothing but
    // whitespace, as below, there is no value.
    EXPECT_EQ(first_line("\n  \n  second line  \nthird"), "second line");
    EXPECT_FALSE(first_line(" \n\t\n"));
}

TEST(RunOp, StageCommitAndNothingToCommit) {
    GitRepo repo;
    // Sent to git as it stands, this name would be a pattern matching other.txt as well.
    repo.write(":(glob)*", "literal name\n");
    repo.write("other.txt", "o\n");
    // The repository has no commit yet, so the head has to be unborn; the unstaging below would
    // otherwise run a reset against a HEAD that does not exist.
    auto staged = run_op(repo.host(), repo.path(), GitOp{Stage{paths({":(glob)*"})}}, HeadState{HeadUnborn{"main"}});
    // gtest evaluates what is streamed into an assertion only when it fails, so error() is not
    // read from a successful result.
    ASSERT_TRUE(staged) << staged.error().message;
    EXPECT_EQ(staged->op, "stage");
    // Only the literal path was staged, not every file the glob would match.
    EXPECT_EQ(repo.run({"diff", "--cached", "--name-only"}), ":(glob)*\n");

    auto unstaged = run_op(repo.host(), repo.path(), GitOp{Unstage{paths({":(glob)*"})}}, HeadState{HeadUnborn{"main"}});
    ASSERT_TRUE(unstaged) << unstaged.error().message;
    EXPECT_EQ(repo.run({"diff", "--cached", "--name-only"}), "");

    ASSERT_TRUE(run_op(repo.host(), repo.path(), GitOp{StageAll{}}, branch()));
    auto commit = run_op(repo.host(), repo.path(), GitOp{CommitOp{"first", false, false, false, false}}, branch());
    ASSERT_TRUE(commit) << commit.error().message;
    EXPECT_NE(commit->stdout_text.find("first"), std::string::npos);

    // Nothing changed since the first commit, so git exits with a failure and explains itself on
    // standard output, not standard error. Both the class and the message depend on that stream
    // being read too.
    auto nothing = run_op(repo.host(), repo.path(), GitOp{CommitOp{"again", false, false, false, false}}, branch());
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().klass, GitErrorClass::NothingToCommit);
    // Unlike the lists from commands(), the command in an error starts with "git".
    EXPECT_EQ(nothing.error().command, (std::vector<std::string>{"git", "commit", "-m", "again"}));
    EXPECT_EQ(nothing.error().dir, repo.path());
    EXPECT_EQ(nothing.error().op, "commit");
    EXPECT_FALSE(nothing.error().message.empty());
}

TEST(RunOp, BatchFailureNamesItsBatch) {
    GitRepo repo;
    std::vector<RepoPath> ps;
    for (int i = 0; i < 450; ++i) {
        std::string name = "f" + std::to_string(i);
        // The missing file f300 falls into the second batch, which holds f200 to f399, so git add
        // fails there after the first batch has succeeded.
        if (i != 300) repo.write(name, "x");
        ps.push_back({name, false});
    }
    auto r = run_op(repo.host(), repo.path(), GitOp{Stage{ps}}, HeadState{HeadUnborn{"main"}});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.ends_with(" (batch 2 of 3)")) << r.error().message;
    EXPECT_EQ(r.error().klass, GitErrorClass::GitFailed);
    // The first batch stays applied.
    EXPECT_NE(repo.run({"diff", "--cached", "--name-only"}).find("f0\n"), std::string::npos);
}

TEST(RunOp, CheckoutLocalChangesConflictsAndRefusal) {
    GitRepo repo;
    repo.write("f.txt", "base\n");
    repo.commit_all("base");
    repo.run({"checkout", "-q", "-b", "other"});
    repo.write("f.txt", "theirs\n");
    repo.commit_all("theirs");
    // Taken while "other" is still checked out; after the switch back, head() would give main's
    // commit.
    auto theirs = repo.head();
    repo.run({"checkout", "-q", "main"});
    // Left uncommitted on purpose: f.txt differs between the two branches, so a checkout would
    // have to overwrite this edit.
    repo.write("f.txt", "dirty\n");

    auto co = run_op(repo.host(), repo.path(), GitOp{CheckoutBranch{"other"}}, branch());
    ASSERT_FALSE(co);
    EXPECT_EQ(co.error().klass, GitErrorClass::LocalChanges);
    // The refusal names the file it would overwrite.
    EXPECT_EQ(co.error().message,
              "error: Your local changes to the following files would be overwritten by checkout:\nf.txt");

    // Now main and "other" have each changed the same line of "base", which makes the cherry-pick
    // conflict.
    repo.write("f.txt", "ours\n");
    repo.commit_all("ours");
    auto pick = run_op(repo.host(), repo.path(), GitOp{CherryPickCommit{theirs, false, false}}, branch());
    ASSERT_FALSE(pick);
    EXPECT_EQ(pick.error().klass, GitErrorClass::Conflicts);
    // Without the abort the index would keep its unmerged entries, and the checkout -b at the end
    // would be refused.
    repo.run({"cherry-pick", "--abort"});

    // Clears the calls recorded so far, so that the empty list below proves the refused reset
    // started no process.
    repo.host().reset_calls();
    auto refused = run_op(repo.host(), repo.path(), GitOp{ResetTo{"--hard", ResetMode::Soft}}, branch());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().klass, GitErrorClass::InvalidArgument);
    EXPECT_TRUE(repo.host().calls().empty());

    auto created = run_op(repo.host(), repo.path(), GitOp{CreateBranch{"topic", "other", true}}, branch());
    ASSERT_TRUE(created) << created.error().message;
    EXPECT_EQ(repo.run({"symbolic-ref", "--short", "HEAD"}), "topic\n");
}

TEST(RunOp, IndexLockedAndHookRejected) {
    GitRepo repo;
    repo.write("a", "1\n");
    repo.commit_all("c1");
    // Git takes the index lock by creating this file and gives up if it already exists.
    lorv_testing::write_file(repo.dir() / ".git" / "index.lock", "");
    repo.write("a", "2\n");
    auto locked = run_op(repo.host(), repo.path(), GitOp{StageAll{}}, branch());
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().klass, GitErrorClass::IndexLocked);
    // The commits below need the lock as well and would fail on it before reaching the hook.
    std::filesystem::remove(repo.dir() / ".git" / "index.lock");

    auto hook = repo.dir() / ".git" / "hooks" / "pre-commit";
    std::filesystem::create_directories(hook.parent_path());
    // The hook fails without printing anything. Classification goes by text, so there is nothing
    // to tell a hook from another failure, and HookRejected is not expected.
    lorv_testing::write_file(hook, "#!/bin/sh\nexit 1\n");
    // Git ignores a hook that is not executable, and the commit would then succeed.
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
    auto rejected = run_op(repo.host(), repo.path(), GitOp{CommitOp{"m", false, true, false, false}}, branch());
    ASSERT_FALSE(rejected);
    // git says nothing of its own here, so the class's default wording is used.
    EXPECT_EQ(rejected.error().klass, GitErrorClass::GitFailed);
    EXPECT_EQ(rejected.error().message, "git reported an error");
    // The same commit with --no-verify, the fifth field after the message being true, passes over
    // the hook.
    auto skipped = run_op(repo.host(), repo.path(), GitOp{CommitOp{"m", false, true, false, true}}, branch());
    EXPECT_TRUE(skipped) << skipped.error().message;
}

TEST(RunOp, PushFetchAndRemoteAhead) {
    GitRepo repo;
    repo.write("a", "1\n");
    repo.commit_all("c1");
    auto remote = repo.tmp() / "remote.git";
    // Bare, because git by default refuses a push to the branch that a non-bare repository has
    // checked out.
    repo.run({"init", "-q", "-b", "main", "--bare", remote.string()});
    repo.run({"remote", "add", "origin", remote.string()});
    // The first true adds -u, which records the upstream; the pull below names no remote and
    // relies on it.
    auto push = run_op(repo.host(), repo.path(), GitOp{Push{"origin", "main", true, false}}, branch());
    ASSERT_TRUE(push) << push.error().message;

    // Someone else pushes first.
    auto other = repo.tmp() / "other";
    repo.run({"clone", "-q", remote.string(), other.string()});
    lorv_testing::write_file(other / "b", "b\n");
    repo.run({"add", "b"}, other);
    repo.run({"-c", "user.name=O", "-c", "user.email=o@x", "commit", "-q", "-m", "theirs"}, other);
    repo.run({"push", "-q"}, other);

    // This commit changes "a" while the other one added "b", so the branches diverge but the
    // rebase below has no conflict. It puts "mine" on top of "theirs", after which the push is a
    // fast-forward and is accepted.
    repo.write("a", "2\n");
    repo.commit_all("mine");
    auto rejected = run_op(repo.host(), repo.path(), GitOp{Push{"origin", "main", false, false}}, branch());
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error().klass, GitErrorClass::RemoteAhead);

    auto fetched = run_op(repo.host(), repo.path(), GitOp{Fetch{"origin", true}}, branch());
    ASSERT_TRUE(fetched) << fetched.error().message;
    auto pulled = run_op(repo.host(), repo.path(), GitOp{Pull{PullMode::Rebase}}, branch());
    ASSERT_TRUE(pulled) << pulled.error().message;
    EXPECT_TRUE(run_op(repo.host(), repo.path(), GitOp{Push{"origin", "main", false, false}}, branch()));

    // A missing local path involves no host, so this is a plain GitFailed and not
    // RemoteUnreachable.
    auto unreachable = run_op(repo.host(), repo.path(), GitOp{Fetch{"/nonexistent/remote.git", false}}, branch());
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error().klass, GitErrorClass::GitFailed);
}

TEST(RunOp, NotARepositoryAndStash) {
    lorv_testing::TempDir outside;
    GitRepo repo;
    auto r = run_op(repo.host(), outside.path().string(), GitOp{StageAll{}}, branch());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().klass, GitErrorClass::NotARepository);

    repo.write("a", "1\n");
    repo.commit_all("c1");
    repo.write("a", "2\n");
    // An untracked file, which a stash takes along only with -u; without that the status below
    // would still list it.
    repo.write("u", "u\n");
    ASSERT_TRUE(run_op(repo.host(), repo.path(), GitOp{StashPush{"wip", true}}, branch()));
    EXPECT_EQ(repo.run({"status", "--porcelain"}), "");
    ASSERT_TRUE(run_op(repo.host(), repo.path(), GitOp{ResetTo{"HEAD", ResetMode::Hard}}, branch()));
    // Discarding no paths counts as success, not as an error.
    ASSERT_TRUE(run_op(repo.host(), repo.path(), GitOp{Discard{{}}}, branch()));
}

// Git's words as it prints them: a fetch banner before the reason, advice
// spaced by bare "hint:" lines, a refusal with the paths under it, and a
// failure that marks nothing.
TEST(GitOpNotice, MarkedLinesErrorsFirstElseTheLastLines) {
    struct Case {
        const char* what;
        std::string err, out;
        std::optional<std::string> notice;
    };
    // At most five lines are kept, errors before hints, but shown in git's own order. The diverged
    // pull has five hints with text and one fatal line, so the last hint, "one more", gives way to
    // the fatal line. Bare "hint:" lines are dropped, and indented paths under an error stay with
    // it, without their tab. With nothing marked the last five non-blank lines are taken, and
    // standard output serves when standard error is blank.
    const std::vector<Case> cases = {
        {"a pull of a diverged branch",
         "From /tmp/x/remote\n * branch            main       -> FETCH_HEAD\nhint: Diverging branches can't be fast-forwarded, "
         "you need to either:\nhint:\nhint: \tgit merge --no-ff\nhint:\nhint: \tgit rebase\nhint:\nhint: Disable this message "
         "with \"git config advice.diverging false\"\nhint: one more\nfatal: Not possible to fast-forward, aborting.",
         "",
         "hint: Diverging branches can't be fast-forwarded, you need to either:\nhint: \tgit merge --no-ff\nhint: \tgit rebase\n"
         "hint: Disable this message with \"git config advice.diverging false\"\nfatal: Not possible to fast-forward, aborting."},
        {"a refused checkout",
         "error: Your local changes to the following files would be overwritten by checkout:\n\ta.txt\n\tsub/b.txt\n"
         "Please commit your changes or stash them before you switch branches.\nAborting",
         "", "error: Your local changes to the following files would be overwritten by checkout:\na.txt\nsub/b.txt"},
        {"six errors keep five", "error: 1\nerror: 2\nhint: h\nerror: 3\nerror: 4\nerror: 5\nerror: 6", "",
         "error: 1\nerror: 2\nerror: 3\nerror: 4\nerror: 5"},
        {"nothing marked", "one\ntwo\n\nthree\nfour\nfive\nsix\nseven", "", "three\nfour\nfive\nsix\nseven"},
        {"only standard output", "  \n", "nothing to commit, working tree clean", "nothing to commit, working tree clean"},
        {"nothing at all", "", " \n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(notice_lines(c.err, c.out), c.notice) << c.what;
}

TEST(RunOp, ASyncOfADivergedBranchSaysWhyNotTheFetchBanner) {
    GitRepo repo;
    repo.write("a", "1\n");
    repo.commit_all("c1");
    auto remote = repo.tmp() / "remote.git";
    repo.run({"init", "-q", "-b", "main", "--bare", remote.string()});
    repo.run({"remote", "add", "origin", remote.string()});
    repo.run({"push", "-q", "-u", "origin", "main"});
    auto other = repo.tmp() / "other";
    repo.run({"clone", "-q", remote.string(), other.string()});
    lorv_testing::write_file(other / "b", "b\n");
    repo.run({"add", "b"}, other);
    repo.run({"-c", "user.name=O", "-c", "user.email=o@x", "commit", "-q", "-m", "theirs"}, other);
    repo.run({"push", "-q"}, other);
    // With "theirs" already on the remote, this local commit makes a fast-forward impossible. The
    // pull still fetches first, which prints the "From" banner ahead of the reason.
    repo.write("a", "2\n");
    repo.commit_all("mine");

    auto pulled = run_op(repo.host(), repo.path(), GitOp{Pull{PullMode::FfOnly}}, branch());
    ASSERT_FALSE(pulled);
    const std::string& m = pulled.error().message;
    EXPECT_EQ(m.find("From "), std::string::npos) << m;
    EXPECT_NE(m.find("fatal: Not possible to fast-forward, aborting."), std::string::npos) << m;
    EXPECT_NE(pulled.error().detail.find("From "), std::string::npos) << "the whole output stays for Show Output";
}

// A merge's prepared message lists the conflicts as comments; the commit
// keeps the message and drops them, as git's editor would.
TEST(RunOp, AMergeCommitFromThePreparedMessageDropsItsCommentLines) {
    GitRepo repo;
    repo.conflict("f.txt");
    // Writing and adding the file marks the conflict as resolved; git refuses to commit while
    // unmerged entries remain.
    repo.write("f.txt", "both\n");
    repo.run({"add", "f.txt"});
    // Read before the commit, since git deletes MERGE_MSG once the merge is concluded.
    const std::string prepared = lorv_testing::read_file(repo.dir() / ".git" / "MERGE_MSG");
    // Makes sure there are comment lines to drop; otherwise the check for '#' below would pass
    // without proving anything.
    ASSERT_NE(prepared.find("# Conflicts:"), std::string::npos) << prepared;

    // The final true adds --cleanup=strip. With -m no editor is opened, and git's default cleanup
    // then keeps lines starting with '#'.
    auto made = run_op(repo.host(), repo.path(), GitOp{CommitOp{prepared, false, false, false, false, true}}, branch());
    ASSERT_TRUE(made) << made.error().message;
    const std::string stored = repo.run({"log", "-1", "--format=%B"});
    EXPECT_EQ(stored.find('#'), std::string::npos) << stored;
    EXPECT_NE(stored.find("Merge branch 'other'"), std::string::npos) << stored;
}
