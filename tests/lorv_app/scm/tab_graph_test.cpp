// The History section's rules and the lane painter: paging by a growing
// limit, when a load starts and when a failed one is retried, the scope,
// the filter, the window of rows a frame builds, the parts of a row, and
// the quads the painter emits for a merge, a root and the lanes left open.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <random>
#include <limits>

#include "lorv_app/scm/tab/graph.hpp"
#include "lorv_app/scm/tab/lanes.hpp"
#include "lorv_app/theme/colour.hpp"

namespace {

using namespace lorv_app::scm::tab;
using lorv::ui::Bounds;
using lorv::ui::Point;
using lorv::ui::Size;
using lorv_app::scm::Path;
using lorv_app::scm::RepoKey;
namespace gl = lorv_core::git::log;

TEST(ScmHistoryPaging, TwoHundredThenTwoHundredMoreUpToFiveThousand) {
    EXPECT_EQ(effective_limit(0), 200u);
    EXPECT_EQ(effective_limit(9000), 5000u);
    struct Step {
        std::uint32_t from, to;
    };
    for (const Step s : {Step{0, 400}, Step{400, 600}, Step{4800, 5000}, Step{4900, 5000}, Step{5000, 5000},
                         Step{std::numeric_limits<std::uint32_t>::max(), 5000}})
        EXPECT_EQ(next_limit(s.from), s.to) << s.from;
}

struct Keys {
    RepoKey a{lorv_core::host::HostId{0}, "/r/a"}, b{lorv_core::host::HostId{0}, "/r/b"};
    GraphKey at(const RepoKey& r, std::uint64_t gen) const { return {r, gen, {}}; }
};

gl::CommitPage page_of(std::size_t n, bool complete) {
    gl::CommitPage p;
    p.commits.resize(n);
    p.rows.resize(n);
    p.complete = complete;
    return p;
}

TEST(ScmHistoryLoading, OneLoadAtATimeAFailureWaitsForANewKeyAndMoreCommitsReload) {
    Keys k;
    GraphState g;
    const lorv::ui::Instant t0{};
    EXPECT_TRUE(wants_load(g, k.at(k.a, 1), t0)) << "nothing loaded yet";
    begin_load(g, t0);
    EXPECT_FALSE(wants_load(g, k.at(k.a, 1), t0 + std::chrono::seconds(5))) << "one in flight";
    land_page(g, k.at(k.a, 1), 200, std::nullopt);
    EXPECT_FALSE(wants_load(g, k.at(k.a, 1), t0)) << "a failed key is not asked again";
    EXPECT_TRUE(wants_load(g, k.at(k.a, 2), t0)) << "the next generation retries";
    begin_load(g, t0);
    land_page(g, k.at(k.a, 2), 200, page_of(200, false));
    EXPECT_FALSE(wants_load(g, k.at(k.a, 2), t0));
    g.limit = next_limit(g.limit);
    EXPECT_TRUE(wants_load(g, k.at(k.a, 2), t0)) << "Load more asks for the larger page";
    // The old page stays on screen while the larger one loads.
    begin_load(g, t0);
    EXPECT_TRUE(g.page);
    land_page(g, k.at(k.a, 2), 400, page_of(400, false));
    EXPECT_EQ(g.page->commits.size(), 400u);
    // Another repository drops the page at once and starts again at 200.
    follow_repository(g, k.b);
    EXPECT_FALSE(g.page);
    EXPECT_EQ(g.limit, 0u);
    EXPECT_TRUE(wants_load(g, k.at(k.b, 0), t0));
}

TEST(ScmHistoryLoading, ALoadThatNeverLandsIsGivenUpAfterItsDeadline) {
    Keys k;
    GraphState g;
    const lorv::ui::Instant t0{};
    begin_load(g, t0);
    EXPECT_FALSE(wants_load(g, k.at(k.a, 0), t0 + kLoadDeadline - std::chrono::seconds(1)));
    EXPECT_TRUE(wants_load(g, k.at(k.a, 0), t0 + kLoadDeadline));
}

TEST(ScmHistoryScope, TheScopeInForceChangesNothingAnotherResetsToTwoHundred) {
    GraphState g;
    g.limit = 1400;
    g.page = std::make_shared<const gl::CommitPage>(page_of(3, true));
    EXPECT_FALSE(set_scope(g, gl::GraphScope{}));
    EXPECT_TRUE(g.page);
    EXPECT_TRUE(set_scope(g, gl::GraphScope{gl::GraphScope::Kind::All, {}}));
    EXPECT_FALSE(g.page);
    EXPECT_EQ(g.limit, 200u);
    EXPECT_EQ(scope_label(g.scope), "All Branches");
    EXPECT_EQ(scope_label(branch_scope("feature/x")), "x");
    EXPECT_EQ(scope_label(gl::GraphScope{gl::GraphScope::Kind::Head, {}}), "Current Branch");
    EXPECT_EQ(scope_label(gl::GraphScope{gl::GraphScope::Kind::Refs, {}}), "All Branches");
}

TEST(ScmHistoryHeight, DefaultClampedToTheWindowAndNeverWrittenBack) {
    GraphState g;
    EXPECT_EQ(section_height(g, 800), 260);
    *g.height = 900;
    EXPECT_EQ(section_height(g, 1000), 650);
    EXPECT_EQ(section_height(g, 120), 100);
    EXPECT_EQ(*g.height, 900) << "a taller window gives the height back";
    EXPECT_EQ(section_height(g, 2000), 900);
}

TEST(ScmHistoryFilter, SubjectOrAuthorInAnyCaseOrAHashPrefix) {
    gl::CommitPage p;
    auto commit = [](std::string hash, std::string subject, std::string author) {
        gl::Commit c;
        c.hash = std::move(hash);
        c.subject = std::move(subject);
        c.author.name = std::move(author);
        return c;
    };
    p.commits = {commit("3fa0000", "add a thing", "Ann"), commit("0003fa0", "Fix the thing", "Bob"),
                 commit("1230000", "tidy", "Prefix Fiona"), commit("9990000", "about 3fa", "Cy")};
    GraphState g;
    g.page = std::make_shared<const gl::CommitPage>(p);
    EXPECT_FALSE(needle_of("   ").has_value()) << "spaces are no filter";
    EXPECT_EQ(*visible_rows(g, needle_of("  FIX ")), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(*visible_rows(g, needle_of("3fa")), (std::vector<std::size_t>{0, 3}));
    const auto all = visible_rows(g, std::nullopt);
    EXPECT_EQ(all->size(), 4u);
    EXPECT_EQ(visible_rows(g, std::nullopt), all) << "the same page and needle reuse the list";
}

// Hands a page the memory of the last one freed, as malloc's free lists
// often do: a page read after the one before it was dropped then sits at
// that page's address.
class RecyclingPages {
public:
    SharedPage make(gl::CommitPage p) {
        if (taken_) return std::make_shared<const gl::CommitPage>(std::move(p));
        taken_ = true;
        auto* at = new (slot_.data()) gl::CommitPage(std::move(p));
        return SharedPage(at, [this](const gl::CommitPage* q) {
            q->~CommitPage();
            taken_ = false;
        });
    }

private:
    alignas(gl::CommitPage) std::array<std::byte, sizeof(gl::CommitPage)> slot_{};
    bool taken_ = false;
};

// Pages of history replaced, dropped and filtered in any order, as cd-ing
// between repositories of different lengths does while History is drawn:
// the rows handed out always index the page on screen and are the ones its
// filter keeps.
TEST(ScmHistoryFilter, RowsAlwaysBelongToThePageOnScreenWhateverReplacedIt) {
    RecyclingPages pages;
    GraphState g;
    std::mt19937 random(8311);
    const std::optional<std::string> needles[] = {std::nullopt, "fix", "3fa"};
    std::optional<std::string> needle;
    for (int step = 0; step < 4000; ++step) {
        switch (random() % 4) {
            case 0: g.page.reset(); break;
            case 1: needle = needles[random() % 3]; break;
            default: {
                gl::CommitPage p = page_of(random() % 7, true);
                for (std::size_t i = 0; i < p.commits.size(); ++i) {
                    p.commits[i].hash = random() % 2 ? "3fa000" + std::to_string(i) : "000000" + std::to_string(i);
                    p.commits[i].subject = random() % 2 ? "fix it" : "tidy";
                }
                g.page = pages.make(std::move(p));
            }
        }
        // As the section does: without a page it shows "Loading…" and asks
        // for no rows.
        if (!g.page) continue;
        const auto rows = visible_rows(g, needle);
        std::vector<std::size_t> expected;
        if (g.page)
            for (std::size_t i = 0; i < g.page->commits.size(); ++i)
                if (!needle || commit_matches(g.page->commits[i], *needle)) expected.push_back(i);
        ASSERT_EQ(*rows, expected) << "step " << step;
    }
}

TEST(ScmHistoryRows, OnlyTheRowsInViewAndAFewAroundAreBuilt) {
    EXPECT_EQ(row_window(240, 260, 1000).start, 6u);
    EXPECT_EQ(row_window(240, 260, 1000).end, 6u + 10 + 8);
    EXPECT_EQ(row_window(60, 260, 1000).start, 0u);
    EXPECT_EQ(row_window(240, 260, 12).end, 12u);
    EXPECT_EQ(row_window(24000, 260, 12).start, 0u) << "an offset past the end still builds the last rows";
    EXPECT_EQ(row_window(24000, 260, 1000).end, 1000u);
    EXPECT_FALSE(shows_load_more(page_of(5000, false), false)) << "5 000 is the most";
    EXPECT_FALSE(shows_load_more(page_of(300, false), true)) << "not while filtering";
    EXPECT_FALSE(shows_load_more(page_of(37, true), false));
    EXPECT_TRUE(shows_load_more(page_of(200, false), false));
    EXPECT_EQ(lane_columns(260), 5u);
    EXPECT_EQ(lane_columns(100), 3u);
    EXPECT_EQ(lane_columns(2000), 6u);
    EXPECT_EQ(lane_columns(std::numeric_limits<float>::quiet_NaN()), 3u);
    EXPECT_EQ(lane_column_width(5, false), 72);
    EXPECT_EQ(lane_column_width(5, true), 12);
}

TEST(ScmHistoryRows, AConventionalPrefixShowsAsItsType) {
    struct Case {
        const char* subject;
        std::optional<std::string> type;
        bool breaking;
        const char* rest;
    };
    const Case cases[] = {
        {"feat(ui): add x", "feat", false, "add x"},
        {"fix!: y", "fix", true, "y"},
        {"feat(): z", std::nullopt, false, "feat(): z"},
        {"a: b", std::nullopt, false, "a: b"},
        {"refactor:x", std::nullopt, false, "refactor:x"},
        {"Merge branch x", std::nullopt, false, "Merge branch x"},
        {"abcdefghijklm: thirteen", std::nullopt, false, "abcdefghijklm: thirteen"},
        {"docs(readme: open", std::nullopt, false, "docs(readme: open"},
        {"chore:   ", std::nullopt, false, "chore:   "},
    };
    for (const auto& c : cases) {
        const auto p = split_subject(c.subject);
        EXPECT_EQ(p.type, c.type) << c.subject;
        EXPECT_EQ(p.breaking, c.breaking) << c.subject;
        EXPECT_EQ(p.rest, c.rest) << c.subject;
    }
    gl::Commit c;
    c.decorations = {gl::RefDeco{"refs/heads/main", "main"}, gl::RefDeco{"", "origin/main"}, gl::RefDeco{"", "v1"}};
    EXPECT_EQ(deco_label(c), "main +2");
    c.decorations = {gl::RefDeco{"", "feature/abcdefghijkl"}};
    EXPECT_EQ(deco_label(c), "feature\u2026ghijkl") << "7 + … + 6 of 20 characters";
    c.decorations.clear();
    EXPECT_FALSE(deco_label(c).has_value());
}

// --- the lane painter ---

constexpr std::array<Rgb, 6> kLanes = {0x110000, 0x220000, 0x330000, 0x440000, 0x550000, 0x660000};
constexpr Rgb kOverflow = 0x777777;

LaneCanvas canvas_of(gl::CommitPage page, unsigned columns = 6) {
    LaneCanvas c;
    c.page = std::make_shared<const gl::CommitPage>(std::move(page));
    c.columns = columns;
    c.row_fill = lorv_app::theme::to_hsla(0x101010);
    c.selected_fill = lorv_app::theme::to_hsla(0x202020);
    c.lane_colours = kLanes;
    c.overflow_colour = kOverflow;
    return c;
}

gl::GraphRow row(std::uint16_t lane, std::uint8_t parents, std::vector<gl::Edge> edges) {
    gl::GraphRow r;
    r.lane = r.color = lane;
    r.parent_count = parents;
    r.edges = std::move(edges);
    return r;
}

LaneQuad line(float x, float y, float h, Rgb c, float alpha = 1) {
    return {Bounds{{x - 0.75f, y}, Size{1.5f, h}}, lorv_app::theme::to_hsla(c, alpha), 0, 0, {}};
}

TEST(ScmLanePainter, AMergeWithALanePassingByPaintsHalvesAConnectorAndARing) {
    gl::CommitPage p;
    p.rows = {row(0, 2, {{0, 1, 1}, {2, 0, 0}, {2, 2, 2}})};
    const auto quads = lane_quads(canvas_of(p), Point{0, 0}, 0, 24, 1);
    const auto colour = [](int lane) { return lorv_app::theme::to_hsla(kLanes[lane]); };
    const std::vector<LaneQuad> want = {
        line(24, 0, 12, kLanes[1]),
        line(12, 12, 12, kLanes[0]),
        line(24, 12, 12, kLanes[1]),
        line(36, 12, 12, kLanes[2]),
        {Bounds{{11.25f, 11.25f}, Size{25.5f, 1.5f}}, colour(2), 0, 0, {}},
        {Bounds{{8, 8}, Size{8, 8}}, lorv_app::theme::to_hsla(0x101010), 4, 1.5f, colour(0)},
    };
    EXPECT_EQ(quads, want);
}

TEST(ScmLanePainter, OneConnectorPerPairInTheLaterColourAndDotsByParentCount) {
    gl::CommitPage p;
    p.rows = {row(0, 1, {{1, 2, 2}, {2, 2, 3}}), row(1, 0, {{0, 0, 0}}), row(0, 20, {})};
    auto c = canvas_of(p);
    c.selected_row = 1;
    const auto quads = lane_quads(c, Point{0, 0}, 0, 72, 1);
    int connectors = 0;
    for (const auto& q : quads)
        if (q.bounds.size.height == 1.5f && q.bounds.size.width > 1.5f) {
            ++connectors;
            EXPECT_EQ(q.fill, lorv_app::theme::to_hsla(kLanes[3])) << "the later edge's colour";
        }
    EXPECT_EQ(connectors, 1);
    // A disc for one parent, a 6 px ring with the selected fill for the
    // selected root, an 8 px ring for twenty parents.
    const auto dots = [&] {
        std::vector<LaneQuad> d;
        for (const auto& q : quads)
            if (q.radius > 0) d.push_back(q);
        return d;
    }();
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_EQ(dots[0].bounds.size.width, 6);
    EXPECT_EQ(dots[0].border, 0);
    EXPECT_EQ(dots[1].bounds.size.width, 6);
    EXPECT_EQ(dots[1].border, 1.5f);
    EXPECT_EQ(dots[1].fill, c.selected_fill);
    EXPECT_EQ(dots[2].bounds.size.width, 8);
}

TEST(ScmLanePainter, LanesPastTheLastColumnShareItAndTakeTheOverflowColour) {
    gl::CommitPage p;
    p.rows = {row(7, 1, {{0, 7, 9}})};
    auto c = canvas_of(p);
    auto quads = lane_quads(c, Point{0, 0}, 0, 24, 1);
    EXPECT_EQ(quads[0].bounds.origin.x, 72 - 0.75f) << "lane 7 draws in column 5";
    EXPECT_EQ(quads[0].fill, lorv_app::theme::to_hsla(kLanes[5])) << "colour lane 9 takes colour 5";
    c.overflow = true;
    quads = lane_quads(c, Point{0, 0}, 0, 24, 1);
    EXPECT_EQ(quads[0].fill, lorv_app::theme::to_hsla(kOverflow));
}

TEST(ScmLanePainter, OpenLanesFadeOutOrReachThroughLoadMoreAndOnlyBelowTheRows) {
    gl::CommitPage p;
    p.rows = {row(0, 1, {{2, 0, 0}})};
    p.open_lanes = {0};
    auto c = canvas_of(p);
    auto quads = lane_quads(c, Point{0, 0}, 0, 100, 1);
    ASSERT_EQ(quads.size(), 2u + 3u);
    EXPECT_EQ(quads[2], line(12, 24, 3, kLanes[0], 0.5f));
    EXPECT_EQ(quads[3], line(12, 27, 3, kLanes[0], 0.3f));
    EXPECT_EQ(quads[4], line(12, 30, 3, kLanes[0], 0.15f));
    c.continues = true;
    quads = lane_quads(c, Point{0, 0}, 0, 100, 1);
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[2], line(12, 24, 24, kLanes[0], 0.3f));
    EXPECT_EQ(lane_quads(c, Point{0, 0}, 0, 20, 1).size(), 2u) << "the clip ends above the last row: no tails";
    EXPECT_TRUE(lane_quads(canvas_of(gl::CommitPage{}), Point{0, 0}, 0, 500, 1).empty());
}

TEST(ScmLanePainter, RowsOutsideTheClipAreNotTouchedAndOffsetsSnapToDevicePixels) {
    gl::CommitPage p;
    for (int i = 0; i < 5000; ++i) p.rows.push_back(row(0, 1, {{0, 0, 0}}));
    const auto quads = lane_quads(canvas_of(p), Point{0, -24 * 2000}, 0, 48, 1);
    EXPECT_EQ(quads.size(), 2u * 3u) << "two rows of three quads each";
    for (float bad : {0.f, -1.f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(lane_quads(canvas_of(p), Point{0.4f, 0}, 0, 24, bad)[0].bounds.origin.x, 0.4f + 12 - 0.75f) << bad;
    EXPECT_FLOAT_EQ(lane_quads(canvas_of(p), Point{0, 0}, 0, 24, 1.3f)[0].bounds.origin.x, 16.f / 1.3f - 0.75f);
}

}  // namespace
