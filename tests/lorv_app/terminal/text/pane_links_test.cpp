// Links of a pane on a real terminal grid: hyperlinks, addresses, files
// answered by this computer or another machine, roots, hover and the probe
// cache.

#include "lorv_app/terminal/text/pane_links.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "lorv_app/terminal/text/pane_testing.hpp"
#include "lorv_core/host/local_host.hpp"
#include "lorv_vt/vt_fixture.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_app::terminal::text;
using lorv_app_testing::FakeHost;
using lorv_app_testing::Tasks;
using lorv_vt::Point;

constexpr HostId kRemote{77};

// The grid is a real terminal of 10 rows and 40 columns; the rest are plain answers that a test
// sets before it asks for a link.
struct View : LinkView {
    lorv_vt_testing::Vt vt{10, 40};
    std::shared_ptr<Tasks> tasks = std::make_shared<Tasks>();
    HostId field{0};
    bool on_host = true;
    std::optional<std::string> git, dir;
    bool alt = false, links_on = true, loop = false;
    // A missing key means the root has not been looked up, while an empty value means there is no
    // repository. Tests preset the empty value so that no root lookup joins the probes in the task
    // queue.
    std::map<std::string, std::optional<std::string>> repo_cache;
    std::map<HostId, std::shared_ptr<lorv_core::host::Host>> hosts;
    int repaints = 0;

    void with_terminal(const std::function<void(const lorv_vt::Terminal&)>& f) override { f(vt.term); }
    HostId host_field() const override { return field; }
    HostId host_id() const override { return field; }
    bool cwd_is_on_host() const override { return on_host; }
    bool paths_are_local() const override { return field.is_local(); }
    std::optional<std::string> git_cwd() const override { return git; }
    std::optional<std::string> cwd() const override { return dir; }
    bool on_alt_screen() const override { return alt; }
    bool link_url() const override { return links_on; }
    bool loopback_plan() const override { return loop; }
    std::optional<std::string> parse_loopback(std::string_view word) const override {
        if (word.starts_with("localhost:")) return "http://" + std::string(word);
        return std::nullopt;
    }
    // The outer optional tells whether an answer is cached, the inner one whether there is a
    // repository. The host is ignored, so an entry counts for whichever machine the pane is on.
    std::optional<std::optional<std::string>> cached_repo_root(HostId, const std::string& d) const override {
        auto it = repo_cache.find(d);
        if (it == repo_cache.end()) return std::nullopt;
        return it->second;
    }
    std::shared_ptr<lorv_core::host::Host> lookup_host(HostId h) const override {
        auto it = hosts.find(h);
        return it == hosts.end() ? nullptr : it->second;
    }
    lorv_app::hosts::Post poster() override {
        return [t = tasks](std::function<void()> f) { t->post()(std::move(f)); };
    }
    void repaint() override { ++repaints; }
};

class PaneLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Host 0 is the real local host, so tests on this computer look at actual files below tmp;
        // only the remote machine answers from tables.
        view.hosts[HostId{0}] = lorv_core::host::local::LocalHost::shared();
        remote = std::make_shared<FakeHost>(kRemote);
        view.hosts[kRemote] = remote;
        links = PaneLinks::create(view);
    }
    // Prints `text` on the top row and resolves at the first character of `on`.
    LinkResolution at(const std::string& text, const std::string& on) {
        // Moving home and clearing the screen first puts the text at column 0 of row 0.
        view.vt.feed("\x1b[H\x1b[2J" + text);
        // The byte offset serves as the column, so the text must be ASCII and fit in 40 columns.
        // Points passed in are column then row, while the ends of a match are line then column.
        return links->resolve_link_at({int(text.find(on)), 0}, view.loop);
    }
    // The parent directory has to exist already, since opening the stream does not create it.
    void touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }
    // Lets every probe on its way land.
    void land() {
        while (links->probes().in_flight() > 0) ASSERT_TRUE(view.tasks->run_one());
    }

    // The view is declared before the links that use it, so it is destroyed after them.
    View view;
    std::shared_ptr<FakeHost> remote;
    std::shared_ptr<PaneLinks> links;
    lorv_testing::TempDir tmp;
};

TEST_F(PaneLinksTest, HyperlinkWhateverTheCellsShow) {
    // The first three cells are "go ", so "the hosts" covers columns 3 to 11. Both ends of a match
    // are inclusive, and the range follows the attached address, not the words in the cells.
    view.vt.feed("go \x1b]8;;file:///etc/hosts\x1b\\the hosts\x1b]8;;\x1b\\ file");
    auto r = links->resolve_link_at({5, 0}, false);
    EXPECT_EQ(r, LinkResolution(LinkMatch{UrlLink{"file:///etc/hosts", true}, {0, 3}, {0, 11}}));
}

TEST_F(PaneLinksTest, HoveringAHyperlinkKeepsItsAddressForTheTooltip) {
    view.vt.feed("\x1b]8;;javascript:alert(1)\x1b\\click me\x1b]8;;\x1b\\ https://a.b/x");
    // The text "click me" takes columns 0 to 7 and the visible address starts at 9, so column 2
    // hits the hyperlink and column 12 the plain address.
    links->hover_link_at({2, 0}, false);
    ASSERT_TRUE(links->hover_link());
    EXPECT_EQ(links->hover_link()->attached_address, std::optional<std::string>("javascript:alert(1)"));
    // An address the text shows needs no tooltip.
    links->hover_link_at({12, 0}, false);
    ASSERT_TRUE(links->hover_link());
    EXPECT_EQ(links->hover_link()->attached_address, std::nullopt);
}

TEST_F(PaneLinksTest, AddressWithoutAWorkingDirectory) {
    auto r = at("see https://a.b/x", "a.b");
    // The address is 13 characters long and starts at column 4, hence the last column 16. It needs
    // no directory and no probe, so the first call already resolves it.
    EXPECT_EQ(r, LinkResolution(LinkMatch{UrlLink{"https://a.b/x"}, {0, 4}, {0, 16}}));
}

TEST_F(PaneLinksTest, ScrolledBackRowsAreGridLines) {
    view.vt.feed("https://a.b/x\r\n");
    // With the one above this makes 21 line feeds on ten rows: nine take the cursor to the last
    // row and twelve push rows into the history, which puts the address on grid line -12.
    for (int i = 0; i < 20; ++i) view.vt.feed("\r\n");
    const int line = -view.vt.term.history_size();
    view.vt.term.scroll_to(view.vt.term.history_size());
    // The point is given in screen rows, but the match comes back in grid lines, where history
    // rows are negative. Row 0 of the scrolled view is therefore the oldest history line.
    auto r = links->resolve_link_at({2, 0}, false);
    EXPECT_EQ(r, LinkResolution(LinkMatch{UrlLink{"https://a.b/x"}, {line, 0}, {line, 12}}));
    EXPECT_EQ(links->resolve_link_at({2, 10}, false), LinkResolution{});  // below the last screen row
}

TEST_F(PaneLinksTest, LocalFileOnceTheAnswerLands) {
    std::filesystem::create_directories(tmp / "src");
    touch(tmp / "src/a.rs");
    view.dir = tmp.path().string();
    view.repo_cache[view.dir.value()] = std::nullopt;
    auto first = at("at src/a.rs:3 here", "a.rs");
    // The last field says that an answer is still on its way. Resolving never waits for the disk;
    // it queues a probe and reports what is known so far.
    EXPECT_EQ(first, LinkResolution(UnresolvedLink{"src/a.rs", 3, std::nullopt, true}));
    land();
    auto r = links->resolve_link_at({5, 0}, false);
    // The path starts at column 3 and ends at 10. The ":3" belongs to the link as well, so the
    // match runs to column 12.
    EXPECT_EQ(r, LinkResolution(LinkMatch{FileLink{(tmp / "src/a.rs").string(), 3, std::nullopt}, {0, 3}, {0, 12}}));
}

TEST_F(PaneLinksTest, DirectoriesOnlyWithoutALine) {
    std::filesystem::create_directories(tmp / "src");
    view.dir = tmp.path().string();
    view.repo_cache[view.dir.value()] = std::nullopt;
    // This call only starts the probe; its result is of no interest until the answer has landed.
    at("src:3", "src");
    land();
    auto with_line = links->resolve_link_at({0, 0}, false);
    EXPECT_EQ(with_line, LinkResolution{});  // no separator in it: not even unresolved
    // The directory is already known from the first probe, so this resolves without landing
    // anything. Only the missing line number makes the difference.
    auto plain = at("src", "src");
    EXPECT_EQ(plain, LinkResolution(LinkMatch{FileLink{(tmp / "src").string(), std::nullopt, std::nullopt}, {0, 0}, {0, 2}}));
}

TEST_F(PaneLinksTest, TracebackLineClause) {
    touch(tmp / "app.py");
    view.dir = tmp.path().string();
    view.repo_cache[view.dir.value()] = std::nullopt;
    for (std::string q : {"'", "\""}) {
        const std::string text = "  File " + q + "app.py" + q + ", line 7, in main";
        // The first pass asks about the file and the second reads the answer. On the second quote
        // the file is known already and land may find nothing to run.
        at(text, "app");
        land();
        auto r = at(text, "app");
        EXPECT_EQ(r, LinkResolution(LinkMatch{FileLink{(tmp / "app.py").string(), 7, std::nullopt}, {0, 8}, {0, 13}})) << q;
    }
}

TEST_F(PaneLinksTest, RemoteHoverShowsWhenTheProbeLands) {
    view.field = kRemote;
    view.dir = "/w";
    view.repo_cache["/w"] = std::nullopt;
    remote->files.insert("/w/notes.md");
    view.vt.feed("read notes.md now");
    // Nothing is shown for an unanswered path, yet the hovered cell is remembered, so the landing
    // answer can show the link without the mouse moving.
    links->hover_link_at({6, 0}, false);
    EXPECT_FALSE(links->hover_link());
    land();  // the answer lands and the hover runs again
    ASSERT_TRUE(links->hover_link());
    EXPECT_EQ(*links->hover_link(), (HoverLink{{0, 5}, {0, 12}, false}));
    // Asked once: the answer is reused.
    links->resolve_link_at({6, 0}, false);
    EXPECT_EQ(remote->statted(), (std::vector<std::string>{"/w/notes.md"}));
}

TEST_F(PaneLinksTest, AKnownCandidateWinsOverOneStillProbed) {
    view.field = kRemote;
    view.dir = "/w";
    view.repo_cache["/w"] = std::nullopt;
    remote->files.insert("/w/b.txt");
    // Asking for the bare name first makes /w/b.txt a known file before the longer path is tried.
    at("b.txt", "b");
    land();
    // The path as printed, /w/a/b.txt, has no answer yet, while the one without its first
    // component is known. The known one is taken, and the range starts after "a/", at column 2.
    auto r = at("a/b.txt", "b");
    EXPECT_EQ(r, LinkResolution(LinkMatch{FileLink{"/w/b.txt", std::nullopt, std::nullopt}, {0, 2}, {0, 6}}));
}

TEST_F(PaneLinksTest, MissingPathIsUnresolvedOnceAnswered) {
    view.field = kRemote;
    view.dir = "/w";
    view.repo_cache["/w"] = std::nullopt;
    EXPECT_EQ(at("/nope/x", "nope"), LinkResolution(UnresolvedLink{"/nope/x", std::nullopt, std::nullopt, true}));
    land();
    // Only the last field changes: the path was asked about and is not there. It stays unresolved
    // and does not vanish, so a caller can still tell it from text that is no path.
    EXPECT_EQ(at("/nope/x", "nope"), LinkResolution(UnresolvedLink{"/nope/x", std::nullopt, std::nullopt, false}));
}

TEST_F(PaneLinksTest, RelativePathWithoutAWorkingDirectory) {
    // With no directory to join the path to there is nothing to ask, so it is reported as settled
    // at once and no task is queued.
    EXPECT_EQ(at("docs/x.md", "x.md"), LinkResolution(UnresolvedLink{"docs/x.md", std::nullopt, std::nullopt, false}));
    EXPECT_TRUE(links->link_roots().roots.empty());
    EXPECT_EQ(view.tasks->waiting(), 0u);
}

TEST_F(PaneLinksTest, TildeOnAMacWorkingDirectory) {
    view.field = kRemote;
    view.dir = "/Users/me/x";
    view.repo_cache["/Users/me/x"] = std::nullopt;
    at("~/notes.md", "notes");
    land();
    // The home directory is read off the working directory: /Users/me/x gives /Users/me, which
    // replaces the tilde.
    EXPECT_EQ(remote->statted(), (std::vector<std::string>{"/Users/me/notes.md"}));
}

TEST_F(PaneLinksTest, RootsWithTheRepositoryRoot) {
    view.field = kRemote;
    view.dir = "/w/sub";
    remote->repos["/w/sub"] = "/w";
    // The root is not in the cache here, so the first call returns the directory alone and starts
    // a lookup. The root /w joins the list, after the directory, once that lookup lands.
    EXPECT_EQ(links->link_roots().roots, (std::vector<std::string>{"/w/sub"}));
    ASSERT_TRUE(view.tasks->run_one());
    EXPECT_EQ(links->link_roots().roots, (std::vector<std::string>{"/w/sub", "/w"}));
    // A root equal to the directory adds nothing; git_cwd comes first.
    view.git = "/r";
    view.repo_cache["/r"] = "/r";
    EXPECT_EQ(links->link_roots(), (LinkRoots{{"/r"}, false, PathStyle::Unix}));
    // Outside this computer a drive-letter directory reads the Windows way.
    view.git = "C:\\w";
    view.repo_cache["C:\\w"] = std::nullopt;
    EXPECT_EQ(links->link_roots().style, PathStyle::Windows);
}

TEST_F(PaneLinksTest, AnotherHostEmptiesTheCache) {
    view.field = kRemote;
    view.dir = "/w";
    view.repo_cache["/w"] = std::nullopt;
    remote->files.insert("/w/a.txt");
    at("a.txt", "a");
    land();
    EXPECT_EQ(links->probes().known("/w/a.txt"), Existence::File);
    auto other = std::make_shared<FakeHost>(HostId{78});
    view.hosts[HostId{78}] = other;
    view.field = HostId{78};
    // Resolving notices the new host and empties the cache before it asks again. The same path on
    // another machine is a different file, so an old answer must not be reused.
    at("a.txt", "a");
    EXPECT_FALSE(links->probes().known("/w/a.txt"));
}

TEST_F(PaneLinksTest, AlternateScreenHoverNeedsTheModifier) {
    view.alt = true;
    view.vt.feed("https://a.b");
    links->hover_link_at({2, 0}, false);
    EXPECT_FALSE(links->hover_link());
    // The cell from the earlier hover was kept, so pressing the modifier is enough to show the
    // link there.
    links->modifier_changed(true);
    ASSERT_TRUE(links->hover_link());
    EXPECT_TRUE(links->hover_link()->modifier);
    // With links switched off even a held modifier shows nothing, and the link shown before is
    // cleared.
    view.links_on = false;
    links->hover_link_at({3, 0}, true);
    EXPECT_FALSE(links->hover_link());
}

TEST_F(PaneLinksTest, HoverOnBlankCellsClears) {
    view.vt.feed("https://a.b   x");
    links->hover_link_at({2, 0}, false);
    ASSERT_TRUE(links->hover_link());
    const int before = view.repaints;
    links->hover_link_at({2, 0}, false);  // same cell: nothing
    EXPECT_EQ(view.repaints, before);
    // The address ends at column 10 and the x stands at 14, so column 12 is blank. Clearing the
    // link costs exactly one repaint.
    links->hover_link_at({12, 0}, false);
    EXPECT_FALSE(links->hover_link());
    EXPECT_EQ(view.repaints, before + 1);
}

TEST_F(PaneLinksTest, LoopbackAddress) {
    view.loop = true;
    view.on_host = false;
    // The brackets are not part of the word: it starts at column 6 and its 14 characters end at
    // column 19.
    EXPECT_EQ(at("open (localhost:3000) now", "localhost"),
              LinkResolution(LinkMatch{UrlLink{"http://localhost:3000"}, {0, 6}, {0, 19}}));
    view.loop = false;
    EXPECT_EQ(at("open (localhost:3000) now", "localhost"), LinkResolution{});
}

TEST(LinkProbeCache, ForgetsEverythingPastFiveHundredTwelve) {
    LinkProbeCache c;
    c.bind(kRemote);
    const auto now = Clock::now();
    for (int i = 0; i < 513; ++i) c.check("/p" + std::to_string(i), false, now);
    auto batch = c.take_queued();
    ASSERT_EQ(batch.paths.size(), 513u);
    std::vector<std::pair<std::string, Existence>> answers;
    // These answers stop one short of the batch and fill the cache exactly to its limit, which
    // forgets nothing yet.
    for (int i = 0; i < 512; ++i) answers.emplace_back(batch.paths[size_t(i)], Existence::File);
    EXPECT_TRUE(c.land(batch.generation, answers, now));
    EXPECT_EQ(c.known_size(), 512u);
    EXPECT_TRUE(c.land(batch.generation, {{batch.paths[512], Existence::Missing}}, now));
    // The 513th answer empties the whole cache, itself included. A later check would simply ask
    // again.
    EXPECT_EQ(c.known_size(), 0u);
}

TEST(LinkProbeCache, QueuedOnceWhileOnItsWay) {
    LinkProbeCache c;
    c.bind(kRemote);
    const auto now = Clock::now();
    EXPECT_FALSE(c.check("/a", false, now).answered);
    auto batch = c.take_queued();
    // A path on its way must not be queued a second time, or every mouse move before the answer
    // would send another probe.
    c.check("/a", false, now);
    EXPECT_FALSE(c.is_queued("/a"));
    EXPECT_TRUE(c.is_in_flight("/a"));
    EXPECT_TRUE(c.land(batch.generation, {{"/a", Existence::Directory}}, now));
    // False tells the caller that nothing new was learned, so nothing has to be resolved again.
    EXPECT_FALSE(c.land(batch.generation, {{"/a", Existence::Directory}}, now));  // nothing changed
    EXPECT_TRUE(c.check("/a", false, now).accepted);
    // The second argument says that a line number was given. A directory has no lines, so the same
    // cached answer is refused.
    EXPECT_FALSE(c.check("/a", true, now).accepted);
}

TEST(LinkProbeCache, AnswersForAnEarlierHostAreDropped) {
    LinkProbeCache c;
    c.bind(kRemote);
    const auto now = Clock::now();
    c.check("/a", false, now);
    auto batch = c.take_queued();
    // Binding another host makes the batch's generation outdated, so its answer is neither stored
    // nor reported as a change.
    c.bind(HostId{5});
    EXPECT_FALSE(c.land(batch.generation, {{"/a", Existence::File}}, now));
    EXPECT_FALSE(c.known("/a"));
}

TEST(LinkProbeCache, ThisComputerIsAskedAgainAfterASecond) {
    LinkProbeCache c;
    c.bind(HostId{0});
    const auto t0 = Clock::now();
    c.check("/a", false, t0);
    auto batch = c.take_queued();
    c.land(batch.generation, {{"/a", Existence::Missing}}, t0);
    // The time is passed in, so the test needs no waiting. After half a second the answer still
    // counts as fresh and queues nothing.
    EXPECT_TRUE(c.check("/a", false, t0 + std::chrono::milliseconds(500)).answered);
    EXPECT_FALSE(c.is_queued("/a"));
    // After two seconds the old Missing still serves as the answer, while a new probe is queued
    // beside it. A file created in the meantime is thus found without the link flickering.
    EXPECT_FALSE(c.check("/a", false, t0 + std::chrono::seconds(2)).accepted);  // the old answer, used meanwhile
    EXPECT_TRUE(c.is_queued("/a"));
}

}  // namespace
