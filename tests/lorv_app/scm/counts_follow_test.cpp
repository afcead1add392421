// The tabs' change counts and an open diff over HEAD follow a repository
// that changes outside the pane standing in it: a commit or a checkout
// made by another program, seen by the repository's watch while the
// Source Control tab shows it. The pane runs a long command, so nothing
// of the pane's own reads it again.

#include "lorv_app/diff/overlay.hpp"
#include "lorv_app/right_panel/panel_view.hpp"
#include "lorv_app/scm/actions.hpp"
#include "lorv_app/scm/path.hpp"
#include "lorv_app/scm/scm_runtime.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"

#include "../window/view/root_fixture.hpp"
#include "testing/git_fixture.hpp"

namespace {

using namespace root_testing;
namespace scm = lorv_app::scm;
namespace tv = lorv_app::terminal::view;
namespace gd = lorv_core::git::diff;
using Counts = std::pair<std::uint32_t, std::uint32_t>;

class ScmCountsTest : public RootServerTest {
protected:
    lorv_testing::GitRepo repo;

    void SetUp() override {
        RootServerTest::SetUp();
        scm::install(app);
        lorv_app::right_panel::install(app);
        lorv_app::diff::install(app, {scm::scm_epoch, scm::relative_time, scm::on_invalidate});
        repo.write("a.txt", "one\n");
        repo.write("b.txt", "two\n");
        repo.commit_all("first");
    }
    void open_with_changes_shown() {
        on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(repo.path(), sh("sleep 600"), cx); });
        ASSERT_TRUE(all_landed());
        on_root([](rv::RootView& r, auto& cx) { r.set_right_panel_tab(lorv_core::config::RightPanelTab::Changes, cx); });
    }
    std::optional<Counts> counts() {
        const auto* cache = app.try_global<tv::GitStatusCache>();
        const auto* st = cache ? cache->status_by_repo.get(tv::HostId{0}, std::filesystem::canonical(repo.dir())) : nullptr;
        return st ? std::optional(Counts{st->added, st->deleted}) : std::nullopt;
    }
    // The files of the diff the active tab's overlay shows, once one landed.
    std::optional<std::size_t> overlay_files() {
        const auto* d = lorv_app::diff::overlay_of(st());
        if (!d || !d->probe.ready() || d->probing) return std::nullopt;
        return d->probe.snapshot->files.size();
    }
    // Whether the repository is watched, so that a change outside is seen.
    bool watched() {
        const auto* d = app.try_global<scm::ScmData>();
        if (!d) return false;
        auto it = d->watches.find(scm::repo_key(scm::HostId{0}, std::filesystem::canonical(repo.dir())));
        return it != d->watches.end() && it->second.sub;
    }
};

TEST_F(ScmCountsTest, ACommitOrACheckoutMadeOutsideReachesTheCountsAndTheOpenDiff) {
    repo.write("a.txt", "one\nmore\nlines\n");
    repo.write("b.txt", "changed\n");
    open_with_changes_shown();
    ASSERT_TRUE(until([&] { return counts() == Counts{3, 1} && watched(); })) << "the pane's own first read";
    on_state([&](w::LorvApp& s, auto& cx) {
        lorv_app::diff::open_diff_overlay(s, tv::HostId{0}, repo.path(), gd::DiffSource{gd::DiffSource::Head{}}, std::nullopt, cx);
    });
    ASSERT_TRUE(until([&] { return overlay_files() == 2u; }));

    struct Step {
        const char* what;
        std::vector<std::vector<std::string>> git;
        Counts counts;
        std::size_t files;
    };
    const std::vector<Step> steps = {
        {"a checkout of one file", {{"checkout", "--", "b.txt"}}, {2, 0}, 1},
        {"a commit of the rest", {{"commit", "-q", "-am", "more"}}, {0, 0}, 0},
    };
    for (const auto& step : steps) {
        for (const auto& args : step.git) repo.run(args);
        EXPECT_TRUE(until([&] { return counts() == step.counts; })) << step.what;
        EXPECT_TRUE(until([&] { return overlay_files() == step.files; })) << step.what;
    }
}

}  // namespace
