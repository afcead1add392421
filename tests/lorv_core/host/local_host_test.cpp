// This computer's host on a scratch directory.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "lorv_core/host/local_host.hpp"
#include "testing/git_fixture.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace fs = std::filesystem;
using namespace lorv_core::host;
using lorv_core::base::ErrorKind;
using lorv_core::host::local::LocalHost;
using lorv_testing::TempDir;
using lorv_testing::write_file;

// googletest builds a new fixture object for each test, so every test starts with its own scratch
// directory and its own host.
class Local : public ::testing::Test {
protected:
    std::string p(const std::string& rel) const { return (dir_.path() / rel).string(); }
    // Marks directories with a trailing '/', so that one comparison checks both the order and the
    // kind of the entries.
    std::vector<std::string> names(const std::vector<Entry>& es) const {
        std::vector<std::string> out;
        for (const auto& e : es) out.push_back(e.name + (e.is_dir ? "/" : ""));
        return out;
    }

    TempDir dir_;
    LocalHost host_;
};

TEST_F(Local, SharedIsOneInstanceAcrossThreads) {
    std::vector<std::shared_ptr<LocalHost>> got(8);
    std::vector<std::thread> ts;
    // Each thread writes only its own slot, and the vector has its full size beforehand, so no
    // lock is needed. The slots are read only after every thread has been joined.
    for (auto& g : got) ts.emplace_back([&g] { g = LocalHost::shared(); });
    for (auto& t : ts) t.join();
    for (const auto& g : got) EXPECT_EQ(g.get(), got[0].get());
    // The shared instance is still held by the vector, so a new object can't happen to reuse its
    // address.
    EXPECT_NE(LocalHost::make().get(), got[0].get());
    EXPECT_EQ(got[0]->id(), HostId::local());
}

TEST_F(Local, JoinAndAbsolute) {
    EXPECT_EQ(host_.join("/a", "b"), "/a/b");
    EXPECT_EQ(host_.join("/a/", "b"), "/a/b");
    EXPECT_EQ(host_.join("", "b"), "b");
    // An absolute name replaces the base here, whereas default_join would append it.
    EXPECT_EQ(host_.join("/a", "/etc"), "/etc");
    EXPECT_TRUE(host_.is_absolute("/x"));
    EXPECT_FALSE(host_.is_absolute("x"));
    EXPECT_FALSE(host_.is_absolute(""));
}

TEST_F(Local, ListingSortsDirectoriesFirstCaseInsensitively) {
    write_file(p("b"), "");
    write_file(p("A"), "");
    fs::create_directory(p("c"));
    fs::create_directory(p("a"));
    fs::create_directory_symlink(p("c"), p("link"));
    fs::create_symlink(p("gone"), p("dangling"));
    auto es = host_.read_dir(dir_.path().string(), std::nullopt).value();
    // The link to c sorts among the directories because is_dir follows the link. The dangling one
    // has no target to follow, so it counts as a file, but it is still listed and still marked as
    // a link.
    EXPECT_EQ(names(es), (std::vector<std::string>{"a/", "c/", "link/", "A", "b", "dangling"}));
    EXPECT_TRUE(es[2].is_symlink);
    EXPECT_TRUE(es[5].is_symlink);
    EXPECT_FALSE(es[5].is_dir);
    EXPECT_EQ(host_.read_dir(p("b"), std::nullopt).error().kind(), ErrorKind::NotADirectory);
    EXPECT_EQ(host_.read_dir(p("none"), std::nullopt).error().kind(), ErrorKind::NotFound);
}

TEST_F(Local, IgnoredByRootRulesAndDotGitAlways) {
    fs::create_directory(p(".git"));
    write_file(p(".gitignore"), "*.log\n");
    write_file(p("x.log"), "");
    write_file(p("x.txt"), "");
    auto with_root = host_.read_dir(dir_.path().string(), dir_.path().string()).value();
    // Two reasons to ignore meet here. The name .git is marked with or without a root, while
    // "*.log" counts only when a root is passed, because rules are read relative to it.
    for (const auto& e : with_root) EXPECT_EQ(e.ignored, e.name == ".git" || e.name == "x.log") << e.name;
    auto without = host_.read_dir(dir_.path().string(), std::nullopt).value();
    for (const auto& e : without) EXPECT_EQ(e.ignored, e.name == ".git") << e.name;
}

TEST_F(Local, StatAndDanglingLinks) {
    write_file(p("f"), "hello");
    ::chmod(p("f").c_str(), 0444);
    auto m = host_.stat(p("f")).value();
    EXPECT_EQ(m.len, 5u);
    EXPECT_TRUE(m.readonly);
    EXPECT_FALSE(m.is_dir);
    ASSERT_TRUE(m.mtime);
    // The nanoseconds are the part below one second; whole seconds belong in secs.
    EXPECT_LT(m.mtime->nanos, 1'000'000'000u);
    fs::create_directory_symlink(dir_.path(), p("dirlink"));
    auto l = host_.stat(p("dirlink")).value();
    // Both flags are set at once: is_dir describes the target, is_symlink the path itself.
    EXPECT_TRUE(l.is_dir && l.is_symlink);

    fs::create_symlink(p("gone"), p("dangling"));
    // stat follows the link and finds nothing, so exists() is false too. The name is taken all the
    // same, and create_file_new must refuse it instead of creating the file the link points to.
    EXPECT_FALSE(host_.stat(p("dangling")));
    EXPECT_FALSE(host_.exists(p("dangling")));
    EXPECT_EQ(host_.create_file_new(p("dangling")).error().kind(), ErrorKind::AlreadyExists);
    write_file(p("src"), "s");
    // A plain POSIX rename would replace the link without a word. Since exists() is false for a
    // dangling link, it can't serve as the check for a free name; the link itself has to be looked
    // at. After the refusal the source must still be there.
    auto r = host_.rename(p("src"), p("dangling"));
    EXPECT_EQ(r.error().kind(), ErrorKind::AlreadyExists);
    EXPECT_EQ(r.error().message(), p("dangling") + " already exists");
    EXPECT_TRUE(fs::exists(p("src")));
    EXPECT_TRUE(host_.rename(p("src"), p("dst")));
    EXPECT_EQ(lorv_testing::read_file(p("dst")), "s");
}

TEST_F(Local, ReadFileLimits) {
    write_file(p("ten"), "0123456789");
    EXPECT_EQ(host_.read_file(p("ten"), 10).value(), "0123456789");
    // The limit is inclusive: ten bytes pass a limit of 10 and fail a limit of 9. The message
    // gives both numbers, and no shortened content is returned.
    auto big = host_.read_file(p("ten"), 9);
    EXPECT_EQ(big.error().kind(), ErrorKind::FileTooLarge);
    EXPECT_EQ(big.error().message(), p("ten") + " is 10 bytes, over the 9 limit");
    auto dir = host_.read_file(dir_.path().string(), 100);
    EXPECT_EQ(dir.error().kind(), ErrorKind::IsADirectory);
    EXPECT_EQ(dir.error().message(), dir_.path().string() + " is a directory");
    EXPECT_EQ(host_.read_file(p("nope"), 1).error().kind(), ErrorKind::NotFound);
}

TEST_F(Local, WriteCreateRemove) {
    // The result describes the file after the write. Its length falls from 3 to 1 on the second
    // write, which shows that old content is cut off and not just overwritten at the front.
    auto m = host_.write_file(p("w"), "abc").value();
    EXPECT_EQ(m.len, 3u);
    EXPECT_EQ(host_.write_file(p("w"), "x").value().len, 1u);
    EXPECT_TRUE(host_.create_file_new(p("new")));
    EXPECT_EQ(host_.create_file_new(p("new")).error().kind(), ErrorKind::AlreadyExists);
    EXPECT_TRUE(host_.create_dir(p("d/e/f"), true));
    // With the flag set, missing parents are created and an existing directory is fine, so the
    // call can be repeated. Without it, an existing directory and a missing parent are both
    // errors.
    EXPECT_TRUE(host_.create_dir(p("d/e/f"), true));
    EXPECT_EQ(host_.create_dir(p("d"), false).error().kind(), ErrorKind::AlreadyExists);
    EXPECT_EQ(host_.create_dir(p("x/y"), false).error().kind(), ErrorKind::NotFound);

    // Without the flag a directory that still has entries is refused as a whole, and nothing below
    // it is touched.
    auto r = host_.remove(p("d"), false);
    EXPECT_EQ(r.error().kind(), ErrorKind::DirectoryNotEmpty);
    EXPECT_TRUE(fs::exists(p("d/e/f")));
    fs::create_directory_symlink(p("d"), p("dl"));
    // Even a recursive removal takes away only the link and does not go into its target. This has
    // to run while d still exists, or it would prove nothing.
    EXPECT_TRUE(host_.remove(p("dl"), true));
    EXPECT_TRUE(fs::exists(p("d/e/f")));
    EXPECT_TRUE(host_.remove(p("d"), true));
    EXPECT_FALSE(fs::exists(p("d")));
    // Unlike std::filesystem::remove_all, which just counts zero, removing a missing path is an
    // error.
    EXPECT_EQ(host_.remove(p("d"), true).error().kind(), ErrorKind::NotFound);
    // The expected value is resolved too, because the scratch directory may itself lie behind a
    // link.
    EXPECT_EQ(host_.canonicalize(dir_.path().string() + "/./w").value(),
              fs::canonical(dir_.path()).string() + "/w");
    EXPECT_EQ(host_.canonicalize(p("nope")).error().kind(), ErrorKind::NotFound);
}

TEST_F(Local, RepoRootFindsGitFileOrDirectory) {
    fs::create_directories(p("main/.git"));
    fs::create_directories(p("main/src/deep"));
    fs::create_directories(p("linked/sub"));
    // Linked worktrees have a .git file where a normal checkout has a directory. Either one marks
    // the root, and its content isn't checked: this target does not exist.
    write_file(p("linked/.git"), "gitdir: elsewhere\n");
    EXPECT_EQ(host_.repo_root(p("main/src/deep")).value(), p("main"));
    EXPECT_EQ(host_.repo_root(p("linked/sub")).value(), p("linked"));
    // Finding no repository is a normal answer, an empty optional and not an error.
    EXPECT_EQ(host_.repo_root("relative/none").value(), std::nullopt);
}

TEST_F(Local, SearchIsBreadthFirstAndBounded) {
    for (auto d : {"r1/sub", "r1/.hidden", "r2"}) fs::create_directories(p(d));
    write_file(p("r1/Match.txt"), "");
    write_file(p("r1/sub/match2"), "");
    write_file(p("r1/.hidden/match3"), "");
    write_file(p("r2/match4"), "");
    // Case is ignored, and the last argument keeps .hidden out of the walk, so match3 is missing.
    // The roots are taken one after the other: match2, a level down in r1, still comes before
    // match4 at the top of r2.
    auto hits = host_.search({p("r1"), p("r2")}, "MATCH", 10, 100, false).value();
    std::vector<std::string> got;
    for (const auto& h : hits) got.push_back(h.path);
    EXPECT_EQ(got, (std::vector<std::string>{p("r1/Match.txt"), p("r1/sub/match2"), p("r2/match4")}));

    // The third argument caps the hits, so the walk gives just the first one in that same order.
    auto one = host_.search({p("r1"), p("r2")}, "match", 1, 100, false).value();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, "Match.txt");
    // The fourth argument bounds the walk itself: with 1 there, a single hit comes back although
    // ten would be allowed.
    auto first_only = host_.search({p("r1"), p("r2")}, "match", 10, 1, false).value();
    ASSERT_EQ(first_only.size(), 1u);
    auto hidden = host_.search({p("r1")}, "match3", 10, 100, true).value();
    ASSERT_EQ(hidden.size(), 1u);
    // An empty query matches every name, which lays the order bare. Both entries of r1 come before
    // match2 inside sub; a depth-first walk would give sub, match2, Match.txt.
    auto all = host_.search({p("r1")}, "", 3, 100, false).value();
    std::vector<std::string> order;
    for (const auto& h : all) order.push_back(h.name);
    EXPECT_EQ(order, (std::vector<std::string>{"sub", "Match.txt", "match2"}));
}

TEST_F(Local, GitEnvironmentLeavesAUsersSshSetting) {
    {
        // The inner block limits these two settings, so that they end before GIT_SSH is set below.
        lorv_testing::ScopedEnv a("GIT_SSH", nullptr), b("GIT_SSH_COMMAND", nullptr);
        auto env = LocalHost::git_env();
        // BatchMode makes ssh fail instead of asking for a password, a question nobody could
        // answer when git runs in the background.
        EXPECT_EQ(env.back(), (std::pair<std::string, std::optional<std::string>>{"GIT_SSH_COMMAND", "ssh -o BatchMode=yes"}));
        EXPECT_EQ(env.size(), 5u);
    }
    lorv_testing::ScopedEnv a("GIT_SSH", "/usr/bin/my-ssh");
    // git prefers GIT_SSH_COMMAND to GIT_SSH, so adding the default here would silently override
    // the user's program. It must be absent altogether.
    for (const auto& [k, v] : LocalHost::git_env()) EXPECT_NE(k, "GIT_SSH_COMMAND");
}

TEST(LocalGit, ChunksArriveInPiecesThatMakeTheWholeOutput) {
    lorv_testing::GitRepo repo;
    std::string big;
    // The 20000 lines come to 208890 bytes, over three times the 65536 that a Linux pipe holds by
    // default, so the output can't arrive in one go.
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
    repo.write("big.txt", big);
    repo.commit_all("big");
    auto& host = repo.host();
    // Clears the record so that the count below covers this one command.
    host.reset_calls();
    std::vector<std::string> pieces;
    auto code = host.git_chunks(repo.path(), {"cat-file", "-p", "HEAD:big.txt"},
                                [&](std::string_view c) { pieces.emplace_back(c); });
    EXPECT_EQ(code.value(), 0);
    // How the stream is split depends on timing, so the test asks only for more than one piece and
    // for an exact whole once they are joined.
    EXPECT_GT(pieces.size(), 1u) << "more than a pipe's worth comes in several pieces";
    std::string joined;
    for (const auto& p : pieces) joined += p;
    EXPECT_EQ(joined, big);
    EXPECT_EQ(host.calls().size(), 1u);
    // The lines are cut from the same stream; a wrapping host sees one call.
    host.reset_calls();
    std::size_t lines = 0;
    EXPECT_EQ(host.git_lines(repo.path(), {"cat-file", "-p", "HEAD:big.txt"}, [&](std::string_view) { ++lines; }).value(), 0);
    EXPECT_EQ(lines, 20000u);
    EXPECT_EQ(host.calls().size(), 1u);
    // An object that git can't find gives a non-zero status as the value, not an error of the
    // call.
    EXPECT_NE(host.git_chunks(repo.path(), {"cat-file", "-p", "HEAD:none"}, [](std::string_view) {}).value(), 0);
}

TEST(LocalGit, LinesStreamWithoutTrailingNewlineAndErrors) {
    lorv_testing::GitRepo repo;
    LocalHost host;
    std::vector<std::string> lines;
    // An alias that starts with '!' is run by the shell, which lets git print any text. There is
    // no newline after "two", yet it must arrive as a line.
    auto code = host.git_lines(repo.path(), {"-c", "alias.say=!printf 'one\\ntwo'", "say"},
                               [&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(code.value(), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
    auto bad = host.git_lines(repo.path(), {"no-such-command"}, [](std::string_view) {});
    EXPECT_NE(bad.value(), 0);
    // Here git can't run at all, so the call itself fails. An unknown command is different: git
    // starts, and its status comes back as a value.
    auto missing = host.git_lines(repo.path() + "/missing", {"status"}, [](std::string_view) {});
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(missing.error().message(), "git cwd does not exist: " + repo.path() + "/missing");
    auto out = host.git(repo.path(), {"rev-parse", "--is-inside-work-tree"}).value();
    EXPECT_EQ(out.stdout_trimmed(), "true");
}
