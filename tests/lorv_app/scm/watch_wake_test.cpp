// A shown repository's watch on the test platform: between changes the
// interface has nothing scheduled for it (the watch's queue wakes the
// loop, no timer looks at it), a change still refreshes the status after
// the burst, and a watch let go of, or one of an application that has
// gone, wakes nothing.

#include "lorv_app/scm/scm_runtime.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "lorv_core/host/local_host.hpp"
#include "lorv_ui/test_platform.hpp"
#include "testing/git_fixture.hpp"
#include "testing/support.hpp"

namespace lorv_app::scm {
namespace {

using namespace std::chrono_literals;
using lorv::ui::TestPlatform;
using lorv_testing::eventually;

class ScmWatchWakeTest : public ::testing::Test {
protected:
    lorv_testing::GitRepo repo;
    TestPlatform platform;
    std::unique_ptr<App> app = std::make_unique<App>(platform);
    RepoKey key;
    int invalidations = 0;

    void SetUp() override {
        repo.write("a.txt", "one\n");
        repo.commit_all("first");
        key = repo_key(HostId{0}, std::filesystem::canonical(repo.dir()));
        on_invalidate(*app, [this](App&) { ++invalidations; });
    }
    // Waits, moving the fake clock along, until `done` holds.
    template <class F>
    bool until(F done) {
        return eventually([&] {
            platform.run_until_parked();
            platform.advance_clock(50ms);
            return done();
        });
    }
    // The Source Control tab of window 1 shows the repository, or nothing.
    void show(bool shown) {
        scm_sync_watchers(*app, 1, {shown ? std::optional(key) : std::nullopt, std::nullopt, std::nullopt});
        platform.run_until_parked();
    }
    std::shared_ptr<WatchSub> sub() {
        auto it = data(*app).watches.find(key);
        return it == data(*app).watches.end() ? nullptr : it->second.sub;
    }
    std::optional<std::uint64_t> entries() {
        auto s = status_of(*app, HostId{0}, key.root);
        return s ? std::optional(s->total) : std::nullopt;
    }
    void shown_and_landed() {
        show(true);
        ASSERT_TRUE(until([&] { return sub() && entries() == 0u; }));
    }
    // The fake clock moves on by `span`; what is due runs.
    void idle_for(lorv::ui::Duration span) {
        for (auto t = lorv::ui::Duration{}; t < span; t += 50ms) platform.advance_clock(50ms);
    }
    std::size_t timers() { return platform.test_dispatcher().pending_timers(); }
    // A change of the git folder the watch covers.
    void stage(const std::string& name) {
        repo.write(name, "new\n");
        repo.run({"add", name});
    }
    // Waits for a second watch of the git folder to see a change: the one
    // under test has then been told of it too.
    lorv_core::host::WatchSub witness() {
        auto w = lorv_core::host::local::LocalHost::shared()->watch({(std::filesystem::canonical(repo.dir()) / ".git").string()});
        EXPECT_TRUE(w);
        return std::move(*w);
    }
    static bool seen(lorv_core::host::WatchSub& w) {
        return w.batches.recv_until(std::chrono::steady_clock::now() + 30s).has_value();
    }
};

TEST_F(ScmWatchWakeTest, AShownRepositoryHasNothingScheduledUntilAChangeWhichStillRefreshesIt) {
    shown_and_landed();
    // The first probe's burst settles; then ten seconds pass with nothing
    // to do for the watch.
    idle_for(2s);
    EXPECT_EQ(timers(), 0u);
    idle_for(10s);
    EXPECT_EQ(timers(), 0u);

    const int before = invalidations;
    stage("b.txt");
    ASSERT_TRUE(until([&] { return entries() == 1u; })) << "the change reaches the status";
    EXPECT_GT(invalidations, before);
    idle_for(2s);
    EXPECT_EQ(timers(), 0u) << "the refresh leaves nothing behind";
}

TEST_F(ScmWatchWakeTest, AWatchLetGoOfOrOfAnApplicationGoneWakesNothing) {
    struct Case {
        const char* how;
        bool app_gone;
    };
    for (const Case c : {Case{"the tab no longer shows the repository", false}, Case{"the application ended", true}}) {
        SCOPED_TRACE(c.how);
        if (!app) {
            app = std::make_unique<App>(platform);
            on_invalidate(*app, [this](App&) { ++invalidations; });
        }
        shown_and_landed();
        std::weak_ptr<WatchSub> weak = sub();
        if (c.app_gone)
            app.reset();
        else
            show(false);
        EXPECT_TRUE(weak.expired());
        platform.run_until_parked();
        const int before = invalidations;
        auto w = witness();
        stage(c.app_gone ? "gone.txt" : "hidden.txt");
        ASSERT_TRUE(seen(w));
        EXPECT_FALSE(platform.test_dispatcher().run_ready()) << "nothing was posted";
        EXPECT_EQ(invalidations, before);
    }
}

}  // namespace
}  // namespace lorv_app::scm
