/*
 * Checks the commit log at three levels: placing commits in graph lanes, parsing git's text
 * output, and loading pages and commits from real repositories. The lane and parser tests use
 * hand-made input, built by Graph and record, so that edges, dates and limits can be compared
 * exactly. The load tests look at the result and also at the git commands the host recorded; once
 * a repository has been set up, the recorded calls are reset before the load whose commands are
 * examined.
 */
#include "lorv_core/git/commit_log.hpp"

#include <gtest/gtest.h>

#include "lorv_core/git/read.hpp"
#include "testing/git_fixture.hpp"

using namespace lorv_core::git::log;
using lorv_testing::GitRepo;

namespace {

// Runs one batch of commits, newest first, through the allocator. The allocator is kept afterwards
// so that a test can ask which lanes are still open and whether they overflowed.
struct Graph {
    std::vector<std::pair<std::string, std::vector<std::string>>> commits;
    std::vector<GraphRow> rows;
    LaneAlloc alloc;

    void run() {
        std::vector<LaneInput> in;
        // LaneInput keeps a pointer to the parent list, so the loop must bind by reference; with a
        // copy the pointer would dangle after each turn.
        for (const auto& [h, ps] : commits) in.push_back(LaneInput{h, &ps});
        alloc.push(in, rows);
    }
};

// The first number is the kind of edge: 0 runs past the commit, 1 is a lane that was waiting for
// it, 2 goes on to a parent. Both lane numbers are the same even when a merge in lane 0 has
// parent(1).
Edge pass(std::uint16_t l) { return Edge{0, l, l}; }
Edge into(std::uint16_t l) { return Edge{1, l, l}; }
Edge parent(std::uint16_t l) { return Edge{2, l, l}; }

// Builds one log record: \x1e opens it, each of the ten header fields ends in \x1f, and the body
// follows without an end mark. Author and committer share the date.
std::string record(std::string_view hash, std::string_view parents, std::string_view deco, std::string_view subject,
                   std::string_view body = "", std::string_view date = "2024-02-29T10:00:00+00:00") {
    std::string r = "\x1e";
    for (auto f : {hash, parents, std::string_view("A U"), std::string_view("a@x"), date, std::string_view("C U"),
                   std::string_view("c@x"), date, deco, subject})
        (r += f) += '\x1f';
    r += body;
    return r;
}

}  // namespace

TEST(Lanes, LinearHistory) {
    Graph g;
    g.commits = {{"A", {"B"}}, {"B", {"C"}}, {"C", {}}};
    g.run();
    EXPECT_EQ(g.rows[0].edges, (std::vector<Edge>{parent(0)}));
    EXPECT_EQ(g.rows[1].edges, (std::vector<Edge>{into(0), parent(0)}));
    EXPECT_EQ(g.rows[2].edges, (std::vector<Edge>{into(0)}));
    for (const auto& r : g.rows) EXPECT_EQ(r.lane, 0);
    EXPECT_EQ(g.rows[2].parent_count, 0);
    EXPECT_TRUE(g.alloc.open_lanes().empty());
}

TEST(Lanes, MergeAndJoin) {
    Graph g;
    // M takes lane 0 and opens lane 1 for P2. P1 and P2 then leave both lanes waiting for R, which
    // sits in the lower one and gets an incoming edge from each.
    g.commits = {{"M", {"P1", "P2"}}, {"P1", {"R"}}, {"P2", {"R"}}, {"R", {}}, {"S", {}}};
    g.run();
    EXPECT_EQ(g.rows[0].lane, 0);
    EXPECT_EQ(g.rows[0].edges, (std::vector<Edge>{parent(0), parent(1)}));
    EXPECT_EQ(g.rows[0].parent_count, 2);
    EXPECT_EQ(g.rows[1].lane, 0);
    EXPECT_EQ(g.rows[1].edges, (std::vector<Edge>{pass(1), into(0), parent(0)}));
    EXPECT_EQ(g.rows[2].lane, 1);
    EXPECT_EQ(g.rows[2].edges, (std::vector<Edge>{pass(0), into(1), parent(1)}));
    EXPECT_EQ(g.rows[3].lane, 0);
    EXPECT_EQ(g.rows[3].edges, (std::vector<Edge>{into(0), into(1)}));
    // Lane 1 is free again, and lane 0 too: a new root takes lane 0.
    EXPECT_EQ(g.rows[4].lane, 0);
    EXPECT_TRUE(g.alloc.open_lanes().empty());
}

TEST(Lanes, TwoTipsShareParentAndSecondParentJoinsLowestWaitingLane) {
    Graph g;
    g.commits = {{"T1", {"X"}}, {"T2", {"X"}}, {"X", {}}};
    g.run();
    EXPECT_EQ(g.rows[1].lane, 1);
    EXPECT_EQ(g.rows[2].lane, 0);
    EXPECT_EQ(g.rows[2].edges, (std::vector<Edge>{into(0), into(1)}));

    Graph j;
    // When m arrives, lanes 3 and 5 both wait for P. Its second parent joins lane 3, the lower of
    // the two, instead of opening another lane.
    j.commits = {{"a", {"x"}}, {"b", {"y"}}, {"c", {"z"}}, {"d", {"P"}}, {"e", {"w"}}, {"f", {"P"}}, {"m", {"q", "P"}}};
    j.run();
    EXPECT_EQ(j.rows[3].lane, 3);
    EXPECT_EQ(j.rows[5].lane, 5);
    EXPECT_EQ(j.rows[6].edges.back(), parent(3));
}

TEST(Lanes, DuplicateParentsAndParentCountCap) {
    Graph g;
    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i) many.push_back("p" + std::to_string(i));
    // The repeated parent B draws one edge but still counts as two. The 300 parents of W are
    // counted as 255 and need more lanes than there are.
    g.commits = {{"A", {"B", "B"}}, {"W", many}};
    g.run();
    EXPECT_EQ(g.rows[0].edges, (std::vector<Edge>{parent(0)}));
    EXPECT_EQ(g.rows[0].parent_count, 2);
    EXPECT_EQ(g.rows[1].parent_count, 255);
    EXPECT_TRUE(g.alloc.overflow());
}

TEST(Lanes, OverflowReusesLastLane) {
    Graph g;
    // Each tip leaves a lane waiting for its own parent, so t0 to t31 fill lanes 0 to 31. Nothing
    // is free for t32, which shares lane 31, and the number of open lanes stays at 32.
    for (int i = 0; i < 33; ++i) g.commits.push_back({"t" + std::to_string(i), {"p" + std::to_string(i)}});
    g.run();
    EXPECT_FALSE(g.rows[31].lane != 31);
    EXPECT_EQ(g.rows[32].lane, 31);
    EXPECT_TRUE(g.alloc.overflow());
    EXPECT_EQ(g.alloc.open_lanes().size(), 32u);
}

TEST(Lanes, RootOnFreshLaneLeavesSlotEmpty) {
    Graph g;
    // R has no parent, so lane 1 is free again as soon as R is placed and S gets it too. Lane 0
    // stays open, waiting for B.
    g.commits = {{"A", {"B"}}, {"R", {}}, {"S", {}}};
    g.run();
    EXPECT_EQ(g.rows[1].lane, 1);
    EXPECT_EQ(g.rows[2].lane, 1);
    EXPECT_EQ(g.alloc.open_lanes(), (std::vector<std::uint16_t>{0}));
}

TEST(LogParse, RecordsDecorationsAndLimits) {
    std::string hash(40, 'a');
    // Of these four records, the one with the hash xyz and the last one, which has too few fields,
    // are dropped. Neither sets skipped, which reports size limits.
    std::string out = record(hash, "b1 b2", "HEAD -> refs/heads/main, tag: refs/tags/v1, refs/remotes/origin/main",
                             "subj", "body\nline\n\n") +
                      "\n" + record("xyz", "", "", "bad hash") + record("abcd", "", "HEAD", "detached") +
                      "\x1e"
                      "abcd\x1fshort";
    auto p = parse_log(out);
    EXPECT_FALSE(p.skipped);
    ASSERT_EQ(p.commits.size(), 2u);
    const auto& c = p.commits[0];
    EXPECT_EQ(c.parents, (std::vector<std::string>{"b1", "b2"}));
    EXPECT_EQ(c.subject, "subj");
    EXPECT_EQ(c.body, "body\nline");
    EXPECT_EQ(c.author.name, "A U");
    ASSERT_EQ(c.decorations.size(), 3u);
    EXPECT_EQ(c.decorations[0], (RefDeco{"refs/heads/main", "main", std::nullopt, true, RefKind::LocalBranch}));
    EXPECT_EQ(c.decorations[1].kind, RefKind::Tag);
    EXPECT_EQ(c.decorations[1].short_name, "v1");
    EXPECT_EQ(c.decorations[2].kind, RefKind::RemoteBranch);
    EXPECT_EQ(p.commits[1].decorations,
              (std::vector<RefDeco>{{"HEAD", "HEAD", std::nullopt, true, RefKind::DetachedHead}}));

    // The é takes two bytes, at offsets 511 and 512, so a cut after 512 bytes would split it. The
    // subject has to end before it.
    std::string subject = std::string(511, 's') + "\u00e9" + std::string(100, 't');
    auto cut = parse_log(record("abcd", "", "", subject));
    EXPECT_EQ(cut.commits[0].subject, std::string(511, 's'));

    // The body alone is 24 bytes over 1 MiB (1,048,576).
    std::string huge = record("abcd", "", "", "x", std::string(1'048'600, 'b'));
    EXPECT_TRUE(parse_log(huge + record("abce", "", "", "y")).skipped);
}

TEST(LogParse, PiecesCutAnywhereReadAsTheWhole) {
    using namespace std::string_literals;
    // Valid records, one with a body of several lines, one mended from
    // invalid UTF-8, one past the record limit, and an unterminated last one.
    const std::string out = record(std::string(40, 'a'), "b1", "HEAD -> refs/heads/main", "first", "two\nlines\n") + "\n" +
                            record("abcd", "", "tag: refs/tags/v1", "caf\xc3 bad") + "\n" +
                            record("abce", "", "", "x", std::string(1'048'600, 'b')) + "\n" +
                            record("abcf", "abcd", "", "last");
    const auto whole = parse_log(out);
    // The record past the limit is dropped, but reading goes on behind it, and the last record
    // counts although nothing ends it.
    ASSERT_EQ(whole.commits.size(), 3u);
    EXPECT_TRUE(whole.skipped);
    EXPECT_EQ(whole.commits[1].subject, "caf\uFFFD bad");
    // Pieces of one byte put a cut at every possible place, within the invalid UTF-8 too. The
    // reader has to carry an unfinished record from one push to the next, and finish has to close
    // the last one.
    for (std::size_t piece : {1u, 2u, 7u, 64u, 4096u, 65536u}) {
        LogReader reader;
        for (std::size_t at = 0; at < out.size(); at += piece) reader.push(std::string_view(out).substr(at, piece));
        const auto read = reader.finish();
        EXPECT_EQ(read.commits, whole.commits) << "pieces of " << piece;
        EXPECT_EQ(read.skipped, whole.skipped) << "pieces of " << piece;
    }
    // A log past its byte limit keeps the records before it.
    std::string many;
    // Each record stays below the limit for a single record, so it is the sum of about 20 MB that
    // reaches the limit for the whole log.
    for (int i = 0; i < 20; ++i) many += record("abc" + std::to_string(i % 10) + "0", "", "", "s", std::string(1'000'000, 'b'));
    LogReader reader;
    for (std::size_t at = 0; at < many.size(); at += 65536) reader.push(std::string_view(many).substr(at, 65536));
    const auto capped = reader.finish();
    EXPECT_TRUE(capped.skipped);
    EXPECT_EQ(capped.commits.size(), parse_log(many).commits.size());
    EXPECT_LT(capped.commits.size(), 20u);
}

TEST(LogParse, SignatureDates) {
    // Time is in UTC seconds, offset in minutes. 10:00 at -05:30 is 15:30 UTC, so 330 * 60 seconds
    // are added; at +0200 it is 08:00 UTC, so 7200 are taken off. Dates that are refused give 0
    // and 0, the same as the epoch itself: 1900 was no leap year, and hour 24 and offset +2400 are
    // out of range.
    struct Case {
        std::string date;
        std::int64_t time;
        std::int32_t offset;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0, 0},
        {"2024-02-29T10:00:00+00:00", 1709200800, 0},
        {"2024-02-29T10:00:00-05:30", 1709200800 + 330 * 60, -330},
        {"2024-02-29 10:00:00+0200", 1709200800 - 7200, 120},
        {"2024-02-29 10:00:00 +0200", 0, 0},
        {"1900-02-29T00:00:00Z", 0, 0},
        {"2000-02-29T00:00:00Z", 951782400, 0},
        {"2024-13-01T00:00:00Z", 0, 0},
        {"2024-01-01T24:00:00Z", 0, 0},
        {"2024-01-01T00:00:00+2400", 0, 0},
        {"2024-01-01T00:00:00+5", 0, 0},
        {"garbage", 0, 0},
        {"1969-12-31T23:59:59Z", -1, 0},
    };
    for (const auto& c : cases) {
        auto s = signature("n", "e", c.date);
        EXPECT_EQ(s.time, c.time) << c.date;
        EXPECT_EQ(s.offset, c.offset) << c.date;
    }
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    // 370 years of 365 days plus 89 leap days, less the 59 days from 1 January to 1 March, make
    // 135,080.
    EXPECT_EQ(days_from_civil(1600, 3, 1), -135080);
}

TEST(LogParse, RefNames) {
    EXPECT_EQ(ref_deco("refs/stash", false)->short_name, "stash");
    EXPECT_EQ(ref_deco("refs/stash", false)->kind, RefKind::Other);
    EXPECT_EQ(ref_deco("weird", false)->short_name, "weird");
    // A known prefix with no name behind it gives no decoration at all.
    EXPECT_FALSE(ref_deco("refs/heads/", false));
}

TEST(CommitFiles, JoinNumstatAndNameStatus) {
    using namespace std::string_literals;
    // In a rename the path after the counts is empty, and the old and new paths follow as fields
    // of their own. The s suffix is needed because a plain literal would end at its first NUL.
    std::string numstat = "3\t1\tkeep.txt\0"s + "-\t-\tbin.dat\0"s + "0\t0\t\0old.txt\0new.txt\0"s + "2\t2\torphan\0"s;
    std::string names = "M\0keep.txt\0"s + "A\0bin.dat\0"s + "R100\0old.txt\0new.txt\0"s + "X\0skipped\0"s +
                        "D\0gone.txt\0"s;
    auto files = join_commit_files(numstat, names);
    // The order is that of the name-status list, without the unknown status X. The orphan, which
    // only numstat lists, comes last and counts as modified; gone.txt has no counts, so its added
    // stays unset.
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[0], (CommitFile{"keep.txt", std::nullopt, lorv_core::git::diff::FileStatus::Modified, 3, 1, false}));
    EXPECT_EQ(files[1], (CommitFile{"bin.dat", std::nullopt, lorv_core::git::diff::FileStatus::Added,
                                    std::nullopt, std::nullopt, true}));
    EXPECT_EQ(files[2], (CommitFile{"new.txt", "old.txt", lorv_core::git::diff::FileStatus::Renamed, 0, 0, false}));
    EXPECT_EQ(files[3].path, "gone.txt");
    EXPECT_FALSE(files[3].added);
    EXPECT_EQ(files[4].path, "orphan");
    EXPECT_EQ(files[4].status, lorv_core::git::diff::FileStatus::Modified);
}

namespace {

// Starting points the last log command of the host was given.
std::vector<std::string> log_starts(const lorv_testing::GitHost& host) {
    for (const auto& call : host.calls())
        if (std::find(call.begin(), call.end(), "log") != call.end()) {
            // The starting points begin behind -n and its count, hence n + 2, so a log command
            // must carry that option.
            auto n = std::find(call.begin(), call.end(), "-n");
            return std::vector<std::string>(n + 2, call.end());
        }
    return {};
}

}  // namespace

TEST(LoadPage, ScopesDecorationsAndGraph) {
    GitRepo repo;
    auto empty = load_page(repo.host(), repo.path(), GraphScope{GraphScope::Kind::Current, {}}, 10);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->complete);
    EXPECT_TRUE(empty->commits.empty());
    EXPECT_EQ(empty->width, 0);
    EXPECT_TRUE(log_starts(repo.host()).empty());

    // Builds four commits: c1, one on side, one on main and their merge, which needs two lanes.
    // After the push origin/main stands at the merge as well.
    repo.write("f", "1\n");
    repo.commit_all("c1");
    repo.run({"checkout", "-q", "-b", "side"});
    repo.write("g", "1\n");
    repo.commit_all("side work");
    repo.run({"checkout", "-q", "main"});
    repo.write("f", "2\n");
    repo.commit_all("main work");
    repo.run({"merge", "-q", "--no-edit", "side"});
    repo.run({"tag", "release"});
    auto remote = repo.tmp() / "remote.git";
    repo.run({"init", "-q", "-b", "main", "--bare", remote.string()});
    repo.run({"remote", "add", "origin", remote.string()});
    repo.run({"push", "-q", "-u", "origin", "main"});

    repo.host().reset_calls();
    // The requested size is kept within bounds: 0 becomes 1 here, and 6000 becomes 5000 below.
    auto page = load_page(repo.host(), repo.path(), GraphScope{GraphScope::Kind::Current, {}}, 0);
    // The upstream equals HEAD: one starting point.
    EXPECT_EQ(log_starts(repo.host()), std::vector<std::string>{repo.head()});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->page_size, 1u);
    EXPECT_EQ(page->commits.size(), 1u);
    EXPECT_FALSE(page->complete);

    auto full = load_page(repo.host(), repo.path(), GraphScope{GraphScope::Kind::Current, {}}, 6000);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->page_size, 5000u);
    ASSERT_EQ(full->commits.size(), 4u);
    EXPECT_TRUE(full->complete);
    EXPECT_EQ(full->width, 2);
    EXPECT_TRUE(full->open_lanes.empty());
    const auto& top = full->commits[0];
    EXPECT_EQ(top.subject, "Merge branch 'side'");
    EXPECT_EQ(top.parents.size(), 2u);
    ASSERT_EQ(top.decorations.size(), 3u);
    EXPECT_EQ(top.decorations[0].short_name, "main");
    EXPECT_TRUE(top.decorations[0].is_head);
    EXPECT_EQ(top.decorations[1].short_name, "release");
    EXPECT_EQ(top.decorations[2].short_name, "origin/main");
    EXPECT_EQ(full->rows[0].edges, (std::vector<Edge>{parent(0), parent(1)}));
    // The side branch's tip, merged below HEAD, carries its branch.
    bool side_found = false;
    for (const auto& c : full->commits)
        for (const auto& d : c.decorations)
            if (d.short_name == "side") side_found = true;
    EXPECT_TRUE(side_found);

    // Despite its name, ahead points one commit behind HEAD. As an upstream that differs from HEAD
    // it adds a second starting point.
    repo.run({"branch", "-q", "-f", "--no-track", "ahead", "HEAD~1"});
    repo.run({"branch", "-q", "--set-upstream-to=ahead"});
    repo.host().reset_calls();
    ASSERT_TRUE(load_page(repo.host(), repo.path(), GraphScope{GraphScope::Kind::Current, {}}, 10));
    EXPECT_EQ(log_starts(repo.host()).size(), 2u);

    // Four commits exactly fill a page of four, and a full page is not reported as complete even
    // though nothing follows.
    auto exact = load_page(repo.host(), repo.path(), GraphScope{GraphScope::Kind::Head, {}}, 4);
    ASSERT_TRUE(exact);
    EXPECT_FALSE(exact->complete);

    repo.host().reset_calls();
    // Only side gives commits, its tip and c1. The missing name does not fail the load, and --all
    // must not be looked up as if it were a revision.
    auto refs = load_page(repo.host(), repo.path(), GraphScope{GraphScope::Kind::Refs, {"side", "--all", "", "nope"}}, 10);
    ASSERT_TRUE(refs);
    EXPECT_EQ(refs->commits.size(), 2u);
    for (const auto& call : repo.host().calls())
        for (const auto& a : call) EXPECT_NE(a, "--all^{commit}");

    auto all = load_page(repo.host(), repo.path(), GraphScope{GraphScope::Kind::All, {}}, 10);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->commits.size(), 4u);
}

TEST(LoadPage, RefsComeFromTheLogItself) {
    GitRepo repo;
    repo.write("f", "1\n");
    repo.commit_all("c1");
    repo.run({"tag", "-a", "-m", "first release", "v1"});
    repo.run({"branch", "old"});
    repo.write("f", "2\n");
    repo.commit_all("c2");
    auto remote = repo.tmp() / "remote.git";
    repo.run({"init", "-q", "-b", "main", "--bare", remote.string()});
    repo.run({"remote", "add", "origin", remote.string()});
    repo.run({"push", "-q", "origin", "main"});
    // Writes the remote-tracking ref directly, so that c1 carries a local branch, a tag and a
    // remote branch at once.
    repo.run({"update-ref", "refs/remotes/origin/old", "HEAD~1"});
    repo.host().reset_calls();
    auto page = load_page(repo.host(), repo.path(), GraphScope{GraphScope::Kind::Current, {}}, 10);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->commits.size(), 2u);
    auto names = [](const Commit& c) {
        std::vector<std::string> out;
        for (const auto& d : c.decorations) out.push_back(d.short_name);
        return out;
    };
    EXPECT_EQ(names(page->commits[0]), (std::vector<std::string>{"main", "origin/main"}));
    EXPECT_TRUE(page->commits[0].decorations[0].is_head);
    // The annotated tag is shown at its commit: local branches, then tags, then remote branches.
    EXPECT_EQ(names(page->commits[1]), (std::vector<std::string>{"old", "v1", "origin/old"}));
    EXPECT_EQ(page->commits[1].decorations[1].kind, RefKind::Tag);
    // One log, no listing of the refs beside it.
    for (const auto& call : repo.host().calls()) EXPECT_EQ(std::find(call.begin(), call.end(), "for-each-ref"), call.end());
}

TEST(LoadPage, DetachedHeadSortsFirst) {
    GitRepo repo;
    repo.write("f", "1\n");
    repo.commit_all("c1");
    repo.run({"tag", "t1"});
    // Detaching leaves main on the same commit, so HEAD, main and t1 all decorate it and their
    // order shows.
    repo.run({"checkout", "-q", "--detach"});
    auto page = load_page(repo.host(), repo.path(), GraphScope{GraphScope::Kind::Head, {}}, 10);
    ASSERT_TRUE(page);
    ASSERT_GE(page->commits[0].decorations.size(), 3u);
    EXPECT_EQ(page->commits[0].decorations[0].kind, RefKind::DetachedHead);
    EXPECT_EQ(page->commits[0].decorations[1].kind, RefKind::LocalBranch);
    EXPECT_EQ(page->commits[0].decorations[2].kind, RefKind::Tag);
}

TEST(LoadCommit, DetailFilesAndRefusals) {
    GitRepo repo;
    repo.write("a.txt", "a long enough line to be detected as a rename\n1\n2\n");
    // The NUL byte makes git treat the file as binary. The length must be given, or the string
    // would end at that NUL and be empty.
    repo.write("b.bin", std::string("\0\1", 2));
    repo.commit_all("c1");
    repo.run({"mv", "a.txt", "moved.txt"});
    repo.write("b.bin", std::string("\0\2", 2));
    repo.write("c.txt", "x\ny\n");
    repo.run({"add", "-A"});
    repo.run({"commit", "-q", "-m", "subject line", "-m", "body text"});

    auto c = load_commit(repo.host(), repo.path(), "HEAD");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->hash, repo.head());
    EXPECT_EQ(c->subject, "subject line");
    EXPECT_EQ(c->body, "body text");
    EXPECT_EQ(c->author.email, "test@example.com");
    EXPECT_GT(c->author.time, 1'600'000'000);

    auto files = commit_files(repo.host(), repo.path(), "HEAD");
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 3u);
    std::map<std::string, CommitFile> by_path;
    for (const auto& f : *files) by_path[f.path] = f;
    EXPECT_EQ(by_path["moved.txt"].status, lorv_core::git::diff::FileStatus::Renamed);
    EXPECT_EQ(by_path["moved.txt"].old_path, "a.txt");
    // The move changed no content, so the rename adds no lines.
    EXPECT_EQ(by_path["moved.txt"].added, 0u);
    EXPECT_TRUE(by_path["b.bin"].binary);
    EXPECT_EQ(by_path["c.txt"].added, 2u);
    EXPECT_EQ(by_path["c.txt"].status, lorv_core::git::diff::FileStatus::Added);

    EXPECT_EQ(rev(lorv_core::git::Reader(repo.host(), repo.path()), "HEAD"), repo.head());
    EXPECT_FALSE(rev(lorv_core::git::Reader(repo.host(), repo.path()), "nope"));

    repo.host().reset_calls();
    // A revision with a leading dash would reach git as an option. These three are refused before
    // any command runs, which the empty call list proves.
    EXPECT_FALSE(load_commit(repo.host(), repo.path(), "--output=/tmp/x"));
    EXPECT_FALSE(commit_files(repo.host(), repo.path(), "-p"));
    EXPECT_FALSE(commit_diff(repo.host(), repo.path(), "HEAD\n", "--numstat"));
    EXPECT_TRUE(repo.host().calls().empty());
    EXPECT_FALSE(load_commit(repo.host(), repo.path(), "no-such-rev"));
}
