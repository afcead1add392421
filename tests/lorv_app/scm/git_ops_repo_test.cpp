// The Source Control commands on real repositories in a window: at most
// two network operations of a repository at once, sync as a fast-forward
// pull and then a push to a bare repository on disk, discarding every
// unstaged change after the question (tracked paths, then untracked
// ones), a refused commit that pushes nothing, and refresh.

#include "lorv_app/scm/actions.hpp"
#include "lorv_app/scm/git_ops.hpp"
#include "lorv_app/scm/scm_runtime.hpp"

#include "../window/view/root_fixture.hpp"
#include "lorv_kit/notifications.hpp"
#include "testing/git_fixture.hpp"

namespace {

using namespace root_testing;
namespace scm = lorv_app::scm;
namespace ops = lorv_core::git::ops;
using lorv_app::window::view::ScmAction;

class ScmRepoTest : public RootServerTest {
protected:
    lorv_testing::GitRepo repo;
    std::filesystem::path remote;
    scm::RepoKey key;

    void SetUp() override {
        RootServerTest::SetUp();
        scm::install(app);
        remote = repo.tmp() / "remote.git";
        repo.run({"init", "-q", "--bare", "-b", "main", remote.string()}, repo.tmp());
        repo.write("a.txt", "one\n");
        repo.write("b.txt", "two\n");
        repo.commit_all("first");
        repo.run({"remote", "add", "origin", remote.string()});
        repo.run({"push", "-q", "-u", "origin", "main"});
        key = scm::repo_key(scm::HostId{0}, repo.dir());
        on_state([this](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(repo.path(), sh("sleep 600"), cx); });
        ASSERT_TRUE(all_landed());
    }
    // The repository's status stored, as the commands need it.
    void load_status() {
        on_state([this](w::LorvApp&, auto& cx) { scm::with_status(cx.app(), scm::host_of(cx.app(), key.host), key.root, [](auto&) {}); });
        ASSERT_TRUE(until([&] { return scm::status_of(app, key.host, key.root) != nullptr; }));
    }
    void reload_status() {
        const auto before = scm::status_of(app, key.host, key.root);
        on_state([this](w::LorvApp&, auto& cx) { scm::scm_invalidate(cx.app(), key.host, key.root); });
        on_state([this](w::LorvApp&, auto& cx) { scm::scm_refresh(cx.app(), scm::host_of(cx.app(), key.host), key.root); });
        ASSERT_TRUE(until([&] { return scm::data(app).in_flight.empty() && scm::status_of(app, key.host, key.root) != before; }));
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        if (auto r = lorv::kit::Root::of(window()))
            for (const auto& n : r->read(app)->notifications()) out.push_back(n.n.text);
        return out;
    }
    bool noticed(const std::string& text) {
        const auto all = notices();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    void action(ScmAction a) {
        on_state([a](w::LorvApp& s, auto& cx) { scm::run_scm_action(a, s, cx); });
    }
    std::string remote_head() {
        return std::string(lorv_core::base::text::trim_ascii(repo.run({"--git-dir", remote.string(), "rev-parse", "main"})));
    }
    bool network_idle() {
        return until([&] { return scm::data(app).network_counter(key)->load() == 0; });
    }
};

TEST_F(ScmRepoTest, AThirdNetworkOperationWaitsForOneOfTwo) {
    load_status();
    on_state([this](w::LorvApp& s, auto& cx) {
        auto host = scm::host_of(cx.app(), key.host);
        for (int i = 0; i < 3; ++i) scm::run_git_op(host, key, ops::GitOp{ops::Fetch{}}, scm::ThenNone{}, s, cx);
    });
    EXPECT_TRUE(noticed("Another network operation is still running for this repository"));
    ASSERT_TRUE(network_idle());
    // Both ran; once they are done the count is free again.
    on_state([this](w::LorvApp& s, auto& cx) {
        scm::run_git_op(scm::host_of(cx.app(), key.host), key, ops::GitOp{ops::Fetch{}}, scm::ThenNone{}, s, cx);
    });
    EXPECT_EQ(scm::data(app).network_counter(key)->load(), 1u);
    ASSERT_TRUE(network_idle());
}

TEST_F(ScmRepoTest, SyncPullsFastForwardThenPushes) {
    // Someone else pushed a commit; this clone has one of its own to send.
    const auto other = repo.tmp() / "other";
    repo.run({"clone", "-q", remote.string(), other.string()}, repo.tmp());
    repo.run({"-c", "user.name=O", "-c", "user.email=o@x", "commit", "-q", "--allow-empty", "-m", "theirs"}, other);
    repo.run({"push", "-q", "origin", "main"}, other);
    ASSERT_TRUE(until([&] { return scm::active_repository(st(), app).has_value(); }));
    action(ScmAction::Sync);
    ASSERT_TRUE(until([&] { return remote_head() == repo.head(); })) << testing::PrintToString(notices());
    EXPECT_NE(repo.run({"log", "--format=%s"}).find("theirs"), std::string::npos);
    EXPECT_TRUE(notices().empty());
    // Then a commit of our own goes up with the next sync.
    repo.commit_all("ours");
    reload_status();
    action(ScmAction::Sync);
    ASSERT_TRUE(until([&] { return remote_head() == repo.head(); })) << testing::PrintToString(notices());
}

// Both sides committed: the fast-forward pull refuses. The notice says
// why (git's "fatal:" line and its advice, not the fetch's "From ..."
// banner), and its button shows everything git printed.
TEST_F(ScmRepoTest, ASyncOfADivergedBranchSaysWhyAndShowsTheWholeOutput) {
    const auto other = repo.tmp() / "other";
    repo.run({"clone", "-q", remote.string(), other.string()}, repo.tmp());
    repo.run({"-c", "user.name=O", "-c", "user.email=o@x", "commit", "-q", "--allow-empty", "-m", "theirs"}, other);
    repo.run({"push", "-q", "origin", "main"}, other);
    repo.commit_all("ours");
    ASSERT_TRUE(until([&] { return scm::active_repository(st(), app).has_value(); }));
    load_status();
    action(ScmAction::Sync);
    const auto refused = [&]() -> std::optional<std::string> {
        for (const auto& n : notices())
            if (n.find("fatal: Not possible to fast-forward, aborting.") != std::string::npos) return n;
        return std::nullopt;
    };
    ASSERT_TRUE(until([&] { return refused().has_value(); })) << testing::PrintToString(notices());
    EXPECT_TRUE(refused()->starts_with("pull: ")) << *refused();
    EXPECT_EQ(refused()->find("From "), std::string::npos) << *refused();

    ASSERT_TRUE(until([&] { return drawn("Show Output").has_value(); }));
    click(*drawn("Show Output") + Point{2, -4});
    ASSERT_TRUE(until([&] { return !platform.prompts().empty(); }));
    const auto& shown = platform.prompts().back();
    EXPECT_EQ(shown.message, "git pull --ff-only");
    EXPECT_NE(shown.detail.find("From "), std::string::npos) << shown.detail;
    EXPECT_NE(shown.detail.find("fatal: Not possible to fast-forward"), std::string::npos) << shown.detail;
    EXPECT_EQ(shown.buttons, std::vector<std::string>{"Close"});
    EXPECT_TRUE(notices().empty()) << "the click closed the notice";
}

// git's refusal lists the files it would overwrite after a TAB each: the
// notice carries the error mark, and its whole output, drawn rather than
// run in a terminal, has them at the next tab stop of eight.
TEST_F(ScmRepoTest, GitsRefusalIsAnErrorWithItsTabsAtTerminalStops) {
    repo.run({"checkout", "-q", "-b", "other"});
    repo.write("a.txt", "theirs\n");
    repo.commit_all("theirs");
    repo.run({"checkout", "-q", "main"});
    repo.write("a.txt", "edited here\n");
    load_status();
    on_state([this](w::LorvApp& s, auto& cx) {
        scm::run_git_op(scm::host_of(cx.app(), key.host), key, ops::GitOp{ops::CheckoutBranch{"other"}}, scm::ThenNone{}, s,
                        cx);
    });
    std::optional<lorv::kit::Notification> refused;
    ASSERT_TRUE(until([&] {
        if (auto r = lorv::kit::Root::of(window()))
            for (const auto& n : r->read(app)->notifications())
                if (n.n.text.find("a.txt") != std::string::npos) refused = n.n;
        return refused.has_value();
    })) << testing::PrintToString(notices());
    EXPECT_EQ(refused->kind, lorv::kit::Notification::Kind::Error);
    EXPECT_EQ(refused->text.find('\t'), std::string::npos) << refused->text;
    ASSERT_TRUE(refused->action);
    refused->action->run(window(), app);
    ASSERT_TRUE(until([&] { return !platform.prompts().empty(); }));
    const std::string& all = platform.prompts().back().detail;
    EXPECT_EQ(all.find('\t'), std::string::npos) << all;
    EXPECT_NE(all.find("\n        a.txt\n"), std::string::npos) << all;
}

TEST_F(ScmRepoTest, DiscardAllAsksThenDiscardsAndThenCleansKeepingStagedChanges) {
    repo.write("staged.txt", "keep me\n");
    repo.run({"add", "staged.txt"});
    repo.write("a.txt", "edited\n");
    repo.write("new.txt", "untracked\n");
    repo.write("newdir/inner.txt", "untracked too\n");
    ASSERT_TRUE(until([&] {
        on_state([](w::LorvApp&, auto&) {});
        return scm::active_repository(st(), app).has_value();
    })) << "the pane's own git probe finds the repository";
    action(ScmAction::DiscardAll);
    ASSERT_TRUE(until([&] { return !platform.prompts().empty(); }));
    EXPECT_EQ(platform.prompts().back().message,
              "Discard all unstaged and untracked changes? Staged changes are kept. This cannot be undone.");
    EXPECT_EQ(platform.prompts().back().buttons, (std::vector<std::string>{"Cancel", "Discard Changes"}));
    ASSERT_TRUE(platform.answer_prompt(1));
    ASSERT_TRUE(until([&] {
        return !std::filesystem::exists(repo.dir() / "new.txt") && !std::filesystem::exists(repo.dir() / "newdir/inner.txt");
    })) << testing::PrintToString(notices());
    EXPECT_EQ(lorv_testing::read_file(repo.dir() / "a.txt"), "one\n");
    EXPECT_TRUE(std::filesystem::exists(repo.dir() / "staged.txt"));
    EXPECT_NE(repo.run({"diff", "--cached", "--name-only"}).find("staged.txt"), std::string::npos);
}

TEST_F(ScmRepoTest, DiscardAllWithOnlyStagedChangesAsksNothing) {
    repo.write("a.txt", "staged\n");
    repo.run({"add", "a.txt"});
    ASSERT_TRUE(until([&] { return scm::active_repository(st(), app).has_value(); }));
    action(ScmAction::DiscardAll);
    ASSERT_TRUE(until([&] { return scm::status_of(app, key.host, key.root) != nullptr; }));
    frame();
    EXPECT_TRUE(platform.prompts().empty());
}

TEST_F(ScmRepoTest, ARefusedCommitShowsWhyAndPushesNothing) {
    const auto before = remote_head();
    ASSERT_TRUE(until([&] { return scm::active_repository(st(), app).has_value(); }));
    action(ScmAction::CommitAndPush);
    ASSERT_TRUE(until([&] { return noticed("Nothing to commit"); }));
    ASSERT_TRUE(network_idle());
    EXPECT_EQ(remote_head(), before);
}

// A git command from a key or the palette in a pane outside any repository
// says so instead of doing nothing.
TEST_F(ScmRepoTest, FetchOutsideARepositorySaysSo) {
    const auto plain = repo.tmp() / "plain";
    std::filesystem::create_directories(plain);
    on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(plain.string(), sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_FALSE(scm::active_repository(st(), app));
    action(ScmAction::Fetch);
    EXPECT_TRUE(until([&] { return noticed("Not a git repository."); })) << testing::PrintToString(notices());
}

TEST_F(ScmRepoTest, RefreshRaisesTheRepositorysCounter) {
    ASSERT_TRUE(until([&] { return scm::active_repository(st(), app).has_value(); }));
    const auto before = scm::scm_epoch(app, key.host, key.root.string());
    action(ScmAction::Refresh);
    EXPECT_GT(scm::scm_epoch(app, key.host, key.root.string()), before);
}

}  // namespace
