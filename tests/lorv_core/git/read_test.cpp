#include "lorv_core/git/read.hpp"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "lorv_core/git/commit_log.hpp"
#include "lorv_core/git/diff.hpp"
#include "lorv_core/git/git.hpp"
#include "lorv_core/git/ops.hpp"
#include "lorv_core/git/status.hpp"
#include "testing/git_fixture.hpp"

namespace fs = std::filesystem;
namespace git = lorv_core::git;
using lorv_core::host::Host;
using lorv_testing::GitRepo;
using Strings = std::vector<std::string>;

namespace {

// The options every guard starts with.
Strings fixed() {
    return {"--no-pager", "--no-optional-locks", "-c", "core.hooksPath=/dev/null", "-c", "diff.autoRefreshIndex=false",
            "-c", "core.fsmonitor=false", "-c", "log.showSignature=false", "-c", "protocol.allow=never"};
}

Strings plus(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Strings filter_off(const std::string& name) {
    return {"-c", "filter." + name + ".clean=", "-c", "filter." + name + ".smudge=",
            "-c", "filter." + name + ".process=", "-c", "filter." + name + ".required=false"};
}

// `git config -z` output: each record ends in a NUL.
std::string records(std::initializer_list<std::string_view> rs) {
    std::string out;
    for (auto r : rs) (out += r) += '\0';
    return out;
}

// The names of the files in `dir`, space-separated.
std::string listed(const fs::path& dir) {
    std::string out;
    for (const auto& e : fs::directory_iterator(dir)) out += (out.empty() ? "" : " ") + e.path().filename().string();
    return out;
}

void executable(const fs::path& p, const std::string& script) {
    fs::create_directories(p.parent_path());
    lorv_testing::write_file(p, script);
    fs::permissions(p, fs::perms::owner_all);
}

}  // namespace

TEST(GitReadGuard, SwitchesOffEveryFilterAndTransportTheConfigurationNames) {
    struct Case {
        std::string what;
        std::string listing;
        Strings options;
    } cases[] = {
        {"nothing named", "", fixed()},
        {"one filter, all its keys", records({"filter.x.clean\ncat", "filter.x.smudge\ncat", "filter.x.required\ntrue"}),
         plus(fixed(), filter_off("x"))},
        {"a name with dots and capitals, a key without a value",
         records({"filter.Lfs.v2.process", "filter.b.clean\nsh -c 'touch m'"}),
         plus(plus(fixed(), filter_off("Lfs.v2")), filter_off("b"))},
        {"transports the repository allows", records({"protocol.ext.allow\nalways", "protocol.allow\nalways"}),
         plus(fixed(), {"-c", "protocol.ext.allow=never"})},
    };
    for (const auto& c : cases) {
        auto got = git::guard_options(c.listing);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(*got, c.options) << c.what;
    }
    // `-c` would read the key only up to the '=': such a filter cannot be
    // switched off, so nothing runs.
    auto refused = git::guard_options(records({"filter.a=b.clean\ntouch m"}));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("\"a=b\""), std::string::npos) << refused.error().message();
}

TEST(GitReadGuard, EachSubcommandGetsItsOwnSwitchesOnce) {
    const Strings guard{"--no-pager"};
    struct Case {
        Strings args, expected;
    } cases[] = {
        {{"diff", "--numstat", "HEAD"},
         {"--no-pager", "diff", "--no-ext-diff", "--no-textconv", "--ignore-submodules=dirty", "--submodule=short",
          "--numstat", "HEAD"}},
        {{"-c", "core.quotePath=false", "log", "-1", "--no-ext-diff", "--no-textconv"},
         {"--no-pager", "-c", "core.quotePath=false", "log", "--submodule=short", "-1", "--no-ext-diff", "--no-textconv"}},
        {{"-c", "core.quotePath=false", "status", "-z"},
         {"--no-pager", "-c", "core.quotePath=false", "status", "--ignore-submodules=dirty", "-z"}},
        {{"show", "HEAD"}, {"--no-pager", "show", "--no-ext-diff", "--no-textconv", "--submodule=short", "HEAD"}},
        {{"rev-parse", "--show-toplevel"}, {"--no-pager", "rev-parse", "--show-toplevel"}},
        {{}, {"--no-pager"}},
    };
    for (const auto& c : cases) EXPECT_EQ(git::guarded_args(guard, c.args), c.expected);
}

// A repository set up as an attacker would: each setting below makes git
// start a program that leaves a file of its own name in `markers`. Every
// read of the interface works on it and none of them appears; a commit the
// user makes still runs the repository's pre-commit hook.
TEST(GitReadGuard, AHostileRepositoryIsReadWithoutRunningAnythingItNames) {
    GitRepo repo;
    const fs::path markers = repo.tmp() / "markers";
    fs::create_directories(markers);
    const auto mark = [&](const std::string& name) { return "touch '" + (markers / name).string() + "'"; };

    for (const char* f : {"clean.txt", "smudge.txt", "process.txt", "textconv.txt", "command.txt", "plain.txt"})
        repo.write(f, "one\n");
    repo.write(".gitattributes",
               "clean.txt filter=cl\nsmudge.txt filter=sm\nprocess.txt filter=pr\ntextconv.txt diff=tc\n"
               "command.txt diff=dc\n");
    repo.commit_all("c1");
    const std::string first = repo.head();

    // A signed commit on top, so that showing a signature would start the
    // signature checker.
    repo.write("clean.txt", "two\n");
    repo.write("textconv.txt", "two\n");
    repo.write("command.txt", "two\n");
    repo.commit_all("c2");
    const std::string tree = std::string(lorv_core::base::text::trim_ascii(repo.run({"rev-parse", "HEAD^{tree}"})));
    lorv_testing::write_file(repo.tmp() / "signed",
                             "tree " + tree + "\nparent " + first +
                                 "\nauthor T <t@e> 1700000000 +0000\ncommitter T <t@e> 1700000000 +0000\n"
                                 "gpgsig -----BEGIN PGP SIGNATURE-----\n \n iQEzBAABCAAdFiEE\n -----END PGP SIGNATURE-----\n"
                                 "\nsigned\n");
    const std::string signed_commit = std::string(lorv_core::base::text::trim_ascii(
        repo.run({"hash-object", "-w", "-t", "commit", (repo.tmp() / "signed").string()})));
    repo.run({"update-ref", "refs/heads/main", signed_commit});

    const fs::path gpg = repo.tmp() / "fake-gpg";
    executable(gpg, "#!/bin/sh\n" + mark("gpg") + "\nexit 1\n");
    struct Setting {
        std::string key, value;
    } settings[] = {
        {"core.fsmonitor", mark("fsmonitor") + " #"},
        {"filter.cl.clean", mark("clean") + "; cat"},
        {"filter.cl.required", "true"},
        {"filter.sm.smudge", mark("smudge") + "; cat"},
        {"filter.pr.process", mark("process")},
        {"diff.tc.textconv", mark("textconv") + "; cat"},
        {"diff.dc.command", mark("diff-command")},
        {"diff.external", mark("external-diff")},
        {"core.pager", mark("pager") + "; cat"},
        {"pager.log", mark("pager-log") + "; cat"},
        {"log.showSignature", "true"},
        {"gpg.program", gpg.string()},
    };
    for (const auto& s : settings) repo.run({"config", s.key, s.value});
    // An alias never shadows a command of git's own: none of these runs.
    for (const char* command : {"status", "diff", "log", "show", "rev-parse", "symbolic-ref", "rev-list", "ls-files",
                                "for-each-ref", "config"})
        repo.run({"config", std::string("alias.") + command, "!" + mark(std::string("alias-") + command)});


    // Changed as far as the size tells, and only touched: git has to read
    // each file through its filter to compare it.
    for (const char* f : {"clean.txt", "textconv.txt", "command.txt"}) repo.write(f, "six\n");
    for (const char* f : {"smudge.txt", "process.txt"})
        fs::last_write_time(repo.dir() / f, fs::file_time_type::clock::now() + std::chrono::hours(1));
    repo.write("plain.txt", "one\ntwo\n");
    ASSERT_EQ(listed(markers), "");

    using Check = std::function<bool(const Host&, const std::string&)>;
    namespace gd = git::diff;
    namespace gl = git::log;
    const auto overlay = [](gd::DiffSource source) -> Check {
        return [source](const Host& h, const std::string& d) {
            gd::DiffRequest r;
            r.source = source;
            auto snap = gd::probe_diff(h, d, r);
            return snap && !snap->failed && !snap->files.empty();
        };
    };
    struct Read {
        std::string what;
        Check works;
    } reads[] = {
        {"the sidebar's change counts and Info",
         [](const Host& h, const std::string& d) {
             auto snap = git::probe(h, d);
             return snap && snap->branch == "main" && snap->diffstat && snap->diffstat->first > 0;
         }},
        {"the Source Control panel",
         [](const Host& h, const std::string& d) {
             auto st = git::status::probe_status(h, d);
             if (!st) return false;
             return std::any_of(st->entries.begin(), st->entries.end(), [](const auto& e) {
                 return e.path.text == "clean.txt" && e.y == git::status::ChangeCode::Modified;
             });
         }},
        {"the diff overlay of the working tree", overlay(gd::DiffSource{gd::DiffSource::Worktree{}})},
        {"the diff overlay against HEAD", overlay(gd::DiffSource{gd::DiffSource::Head{}})},
        {"the diff overlay of a commit", overlay(gd::DiffSource{gd::DiffSource::Commit{"HEAD", std::nullopt}})},
        {"the diff overlay of a range", overlay(gd::DiffSource{gd::DiffSource::Range{"HEAD~1", "HEAD"}})},
        {"History",
         [](const Host& h, const std::string& d) {
             auto page = gl::load_page(h, d, gl::GraphScope{gl::GraphScope::Kind::Current, {}}, 50);
             return page && page->commits.size() == 2;
         }},
        {"History of every branch",
         [](const Host& h, const std::string& d) {
             auto page = gl::load_page(h, d, gl::GraphScope{gl::GraphScope::Kind::All, {}}, 50);
             return page && page->commits.size() == 2;
         }},
        {"a commit's detail",
         [](const Host& h, const std::string& d) {
             auto c = gl::load_commit(h, d, "HEAD");
             auto files = gl::commit_files(h, d, "HEAD");
             return c && c->subject == "signed" && files && files->size() == 3;
         }},
        {"the branch list",
         [](const Host& h, const std::string& d) {
             return git::git(h, d, {"for-each-ref", "--format=%(refname:short)", "refs/heads"}) == "main\n";
         }},
    };
    for (const auto& r : reads) {
        EXPECT_TRUE(r.works(repo.host(), repo.path())) << r.what;
        EXPECT_EQ(listed(markers), "") << r.what << " ran what the repository names";
        for (const auto& e : fs::directory_iterator(markers)) fs::remove(e.path());
    }

    // What the user asks for runs as git runs it. (The stand-in process
    // filter speaks no protocol: a commit would fail on it.)
    repo.run({"config", "--unset", "filter.pr.process"});
    executable(repo.dir() / ".git" / "hooks" / "pre-commit", "#!/bin/sh\n" + mark("pre-commit") + "\n");
    namespace ops = git::ops;
    const git::status::HeadState head{git::status::HeadBranch{"main", signed_commit}};
    ASSERT_TRUE(ops::run_op(repo.host(), repo.path(), ops::GitOp{ops::Stage{std::vector<git::status::RepoPath>{{"clean.txt", false}}}}, head));
    auto commit = ops::run_op(repo.host(), repo.path(), ops::GitOp{ops::CommitOp{"mine", false, false, false, false}}, head);
    ASSERT_TRUE(commit) << commit.error().message;
    EXPECT_TRUE(fs::exists(markers / "pre-commit"));
    EXPECT_TRUE(fs::exists(markers / "clean")) << "staging runs the clean filter";
}

// A partial clone fetches a missing object on demand, through whatever
// transport the repository's remote names; a read leaves it missing.
TEST(GitReadGuard, APartialCloneNeverFetchesForARead) {
    GitRepo repo;
    const fs::path marker = repo.tmp() / "fetched";
    repo.write("f.txt", "one\n");
    repo.commit_all("c1");
    const std::string blob = std::string(lorv_core::base::text::trim_ascii(repo.run({"rev-parse", "HEAD:f.txt"})));
    fs::remove(repo.dir() / ".git" / "objects" / blob.substr(0, 2) / blob.substr(2));
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"core.repositoryformatversion", "1"},
             {"extensions.partialClone", "origin"},
             {"remote.origin.url", "ext::sh -c touch% " + marker.string()},
             {"remote.origin.promisor", "true"},
             {"protocol.ext.allow", "always"}})
        repo.run({"config", k, v});
    repo.write("f.txt", "two\n");

    git::diff::DiffRequest r;
    r.source = git::diff::DiffSource{git::diff::DiffSource::Head{}};
    auto snap = git::diff::probe_diff(repo.host(), repo.path(), r);
    ASSERT_TRUE(snap);
    EXPECT_TRUE(snap->failed) << "the old side of the file is not there";
    EXPECT_TRUE(git::probe(repo.host(), repo.path())) << "the probe still names the branch";
    EXPECT_FALSE(fs::exists(marker));
}

// A submodule has a configuration of its own, whose filters the guard of
// the superproject does not know: its working tree is not looked into, its
// commit still is.
TEST(GitReadGuard, ASubmodulesWorkingTreeIsNotLookedInto) {
    GitRepo sub("sub");
    sub.write("s.txt", "s\n");
    sub.commit_all("s1");
    GitRepo super("super");
    super.run({"-c", "protocol.file.allow=always", "submodule", "add", "-q", sub.path(), "sm"});
    super.commit_all("with sm");
    const fs::path inner = super.dir() / "sm";
    const fs::path marker = super.tmp() / "sub-clean";
    lorv_testing::write_file(inner / ".gitattributes", "* filter=y\n");
    super.run({"config", "filter.y.clean", "touch '" + marker.string() + "'; cat"}, inner);
    fs::last_write_time(inner / "s.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));

    auto st = git::status::probe_status(super.host(), super.path());
    ASSERT_TRUE(st);
    EXPECT_TRUE(git::probe(super.host(), super.path()));
    EXPECT_FALSE(fs::exists(marker));

    super.run({"-c", "user.name=T", "-c", "user.email=t@e", "commit", "-q", "--allow-empty", "-m", "x"}, inner);
    auto moved = git::status::probe_status(super.host(), super.path());
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->entries.size(), 1u);
    ASSERT_TRUE(moved->entries[0].submodule);
    EXPECT_TRUE(moved->entries[0].submodule->commit_changed) << "a new commit in the submodule still shows";
}

// git refuses a repository another user owns; a read keeps the refusal
// and hands on git's own words.
TEST(GitReadGuard, ARepositoryOwnedBySomeoneElseStaysRefused) {
    GitRepo repo;
    repo.write("a", "1\n");
    repo.commit_all("c1");
    ::setenv("GIT_TEST_ASSUME_DIFFERENT_OWNER", "1", 1);
    const git::Reader reader(repo.host(), repo.path());
    auto out = reader.run({"status", "--porcelain=v2"});
    auto st = git::status::probe_status(repo.host(), repo.path());
    ::unsetenv("GIT_TEST_ASSUME_DIFFERENT_OWNER");
    ASSERT_TRUE(out);
    EXPECT_NE(out->status, 0);
    EXPECT_NE(out->stderr_bytes.find("dubious ownership"), std::string::npos) << out->stderr_bytes;
    EXPECT_FALSE(st);
}

// The hooks git starts after it writes the index or a ref, checks out or
// merges, in each place a repository can name them: none of them runs for
// a read, and no read writes the index (a diff of touched files would
// refresh it); a checkout, a pull and a commit the user asks for run them.
TEST(GitReadGuard, NoHookRunsAndNoIndexIsWrittenForAReadWhereverTheHooksAre) {
    namespace gd = git::diff;
    namespace ops = git::ops;
    const char* hooks[] = {"post-index-change", "reference-transaction", "post-checkout", "post-merge"};
    struct Place {
        std::string what;
        // The configuration that names `dir` as the repository's hooks
        // folder, as a file it includes holds it; none: its own folder.
        std::function<Strings(const std::string& dir, const std::string& included)> config;
    } places[] = {
        {"the repository's own hooks folder", {}},
        {"core.hooksPath", [](const std::string& d, const std::string&) { return Strings{"core.hooksPath", d}; }},
        {"include.path", [](const std::string&, const std::string& inc) { return Strings{"include.path", inc}; }},
        {"includeIf gitdir:",
         [](const std::string&, const std::string& inc) { return Strings{"includeIf.gitdir:**/repo/.path", inc}; }},
    };
    for (const auto& place : places) {
        GitRepo repo;
        for (const char* f : {"a.txt", "touched.txt", "changed.txt"}) repo.write(f, "one\n");
        repo.commit_all("c1");
        repo.run({"branch", "side"});
        // Upstream moves on by a commit a pull brings in.
        const fs::path up = repo.tmp() / "up";
        repo.run({"clone", "-q", repo.path(), up.string()}, repo.tmp());
        lorv_testing::write_file(up / "a.txt", "one\ntwo\n");
        repo.run({"-c", "user.name=U", "-c", "user.email=u@e", "commit", "-qam", "c2"}, up);
        repo.run({"remote", "add", "origin", up.string()});
        repo.run({"fetch", "-q", "origin"});
        repo.run({"branch", "-q", "-u", "origin/main"});

        const fs::path markers = repo.tmp() / "markers";
        fs::create_directories(markers);
        const fs::path dir = place.config ? repo.tmp() / "hooks" : repo.dir() / ".git" / "hooks";
        for (const char* h : hooks) executable(dir / h, std::string("#!/bin/sh\ntouch '") + (markers / h).string() + "'\n");
        if (place.config) {
            const fs::path included = repo.tmp() / "included";
            lorv_testing::write_file(included, "[core]\n\thooksPath = " + dir.string() + "\n");
            repo.run(plus({"config"}, place.config(dir.string(), included.string())));
        }
        ASSERT_EQ(repo.run({"rev-parse", "--git-path", "hooks"}), (place.config ? dir.string() : ".git/hooks") + "\n")
            << place.what;
        repo.write("changed.txt", "one\nmore\n");
        fs::last_write_time(repo.dir() / "touched.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));
        const std::string index = lorv_testing::read_file(repo.dir() / ".git" / "index");

        gd::DiffRequest worktree, head;
        worktree.source = gd::DiffSource{gd::DiffSource::Worktree{}};
        head.source = gd::DiffSource{gd::DiffSource::Head{}};
        auto snap = git::probe(repo.host(), repo.path());
        ASSERT_TRUE(snap && snap->diffstat) << place.what;
        EXPECT_EQ(*snap->diffstat, (std::pair<std::uint32_t, std::uint32_t>{1, 0})) << place.what;
        auto status = git::status::probe_status(repo.host(), repo.path());
        ASSERT_TRUE(status) << place.what;
        EXPECT_EQ(status->entries.size(), 1u) << "a touched file is no change: " << place.what;
        for (const auto* r : {&worktree, &head}) {
            auto diff = gd::probe_diff(repo.host(), repo.path(), *r);
            ASSERT_TRUE(diff && !diff->failed) << place.what;
            EXPECT_EQ(diff->files.size(), 1u) << place.what;
        }
        EXPECT_TRUE(git::log::load_page(repo.host(), repo.path(), git::log::GraphScope{git::log::GraphScope::Kind::All, {}}, 50));
        EXPECT_EQ(listed(markers), "") << "a read ran a hook named in " << place.what;
        EXPECT_EQ(lorv_testing::read_file(repo.dir() / ".git" / "index"), index) << "a read wrote the index: " << place.what;

        const git::status::HeadState on_main{git::status::HeadBranch{"main", repo.head()}};
        for (const ops::GitOp& op : {ops::GitOp{ops::CheckoutBranch{"side"}}, ops::GitOp{ops::CheckoutBranch{"main"}},
                                     ops::GitOp{ops::Pull{ops::PullMode::FfOnly}},
                                     ops::GitOp{ops::Stage{std::vector<git::status::RepoPath>{{"changed.txt", false}}}},
                                     ops::GitOp{ops::CommitOp{"mine", false, false, false, false}}}) {
            auto done = ops::run_op(repo.host(), repo.path(), op, on_main);
            ASSERT_TRUE(done) << op.name() << ": " << done.error().message << " " << done.error().detail;
        }
        for (const char* h : hooks)
            EXPECT_TRUE(fs::exists(markers / h)) << "what the user asks for runs " << h << " of " << place.what;
    }
}

namespace {

// A repository whose next read waits for ever, each in its own way; `stuck`
// is what the processes it leaves waiting have in their command lines.
struct Hang {
    std::string what;
    std::function<void(GitRepo&, const git::Reader&)> arrange;
};

const std::string kSleeper = "sleep 3171";

std::vector<Hang> hangs() {
    const auto fifo = [](GitRepo& r) {
        const fs::path p = r.tmp() / "fifo";
        EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
        return p.string();
    };
    return {
        {"a FIFO as the attributes file",
         [fifo](GitRepo& r, const git::Reader&) { r.run({"config", "core.attributesFile", fifo(r)}); }},
        {"a FIFO as an included configuration",
         [fifo](GitRepo& r, const git::Reader&) { r.run({"config", "include.path", fifo(r)}); }},
        // The guard lists the filters at its first read; one named after
        // it is not switched off.
        {"a filter the guard did not name",
         [](GitRepo& r, const git::Reader& reader) {
             ASSERT_TRUE(reader.text({"rev-parse", "HEAD"}));
             r.write(".gitattributes", "*.txt filter=slow\n");
             r.run({"config", "filter.slow.clean", kSleeper + "; cat"});
         }},
    };
}

}  // namespace

// Each read ends at its deadline with everything it started, whatever
// keeps git waiting, and says it timed out.
TEST(GitReadDeadline, AReadThatWouldWaitForEverEndsAtItsDeadlineWithAllItStarted) {
    for (const auto& hang : hangs()) {
        GitRepo repo;
        repo.write("a.txt", "one\n");
        repo.commit_all("c1");
        const git::Reader reader(repo.host(), repo.path(), {std::chrono::seconds(1), nullptr});
        hang.arrange(repo, reader);
        fs::last_write_time(repo.dir() / "a.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));

        const auto start = std::chrono::steady_clock::now();
        auto out = reader.run({"status", "--porcelain=v2"});
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(out) << hang.what << " answered: " << (out ? out->stderr_bytes : "");
        EXPECT_EQ(out.error().kind(), lorv_core::base::ErrorKind::TimedOut) << hang.what << ": " << out.error().to_string();
        EXPECT_LT(took, std::chrono::seconds(6)) << hang.what;
        EXPECT_TRUE(lorv_testing::eventually([&] { return !lorv_testing::any_process_naming(repo.path()) && !lorv_testing::any_process_naming(kSleeper); },
                                             std::chrono::seconds(5)))
            << hang.what << " left a process behind";
    }
}

// A read whose asker has gone ends then, long before its deadline.
TEST(GitReadDeadline, AReadEndsOnceItsStopIsSet) {
    GitRepo repo;
    repo.write("a.txt", "one\n");
    repo.commit_all("c1");
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const git::Reader reader(repo.host(), repo.path(), {std::chrono::minutes(5), stop});
    hangs()[0].arrange(repo, reader);
    fs::last_write_time(repo.dir() / "a.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));
    std::thread asker([&] {
        EXPECT_TRUE(lorv_testing::eventually([&] { return lorv_testing::any_process_naming(repo.path()); }));
        stop->store(true);
    });
    auto out = reader.run({"status", "--porcelain=v2"});
    asker.join();
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), lorv_core::base::ErrorKind::Interrupted) << out.error().to_string();
    EXPECT_TRUE(lorv_testing::eventually([&] { return !lorv_testing::any_process_naming(repo.path()); }, std::chrono::seconds(5)));
}

// A program that ends leaves none of the reads it waited for behind, even
// one with no deadline near.
TEST(GitReadDeadline, NoReadOutlivesTheProgram) {
    GitRepo repo;
    repo.write("a.txt", "one\n");
    repo.commit_all("c1");
    const git::Reader reader(repo.host(), repo.path(), {std::chrono::minutes(5), nullptr});
    hangs()[2].arrange(repo, reader);
    fs::last_write_time(repo.dir() / "a.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));
    // A fresh process, so that no thread of another test is copied into it.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::thread([&] {
#if defined(__SANITIZE_ADDRESS__)
                // The program ends while this thread still waits: what it
                // holds then is no leak.
                __lsan_disable();
#endif
                (void)reader.run({"status", "--porcelain=v2"});
            }).detach();
            if (!lorv_testing::eventually([] { return lorv_testing::any_process_naming(kSleeper); })) std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_TRUE(lorv_testing::eventually([] { return !lorv_testing::any_process_naming(kSleeper); }, std::chrono::seconds(5)));
}
