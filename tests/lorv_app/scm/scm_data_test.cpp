// The source-control bookkeeping on a fake clock: the debounce of change
// bursts, refresh and its failure hold, probes landing stale or dirty, the
// per-window subscriptions and the watch opens that land late.

#include "lorv_app/scm/scm_data.hpp"

#include <gtest/gtest.h>

namespace lorv_app::scm {
namespace {

using namespace std::chrono_literals;

const RepoKey kRepo = repo_key(HostId{0}, "/work/repo/");
const RepoKey kOther = repo_key(HostId{0}, "/work/other");

struct Clock {
    Instant now{};
    void advance(Duration d) { now += d; }
};

// Runs the debounce of one repository the way its task does: waking when
// told, counting the refreshes it fires.
struct Debounce {
    ScmData& d;
    Clock& clock;
    std::optional<std::pair<std::uint64_t, Instant>> task{};  // seq, wake-up
    int fired = 0;

    void event() {
        if (d.invalidate(kRepo, clock.now)) task = {{d.watch_mut(kRepo).debounce_seq, clock.now}};
        run_due();
    }
    void run_due() {
        while (task && task->second <= clock.now) {
            const auto step = d.debounce(kRepo, task->first, d.subscriptions.epoch(kRepo), clock.now);
            if (const auto* w = std::get_if<DebounceWait>(&step)) {
                task->second = clock.now + w->wait;
            } else {
                if (std::holds_alternative<DebounceFire>(step)) ++fired;
                task.reset();
            }
        }
    }
    void advance(Duration step, Duration total) {
        for (Duration t{}; t < total; t += step) {
            clock.advance(step);
            run_due();
        }
    }
};

class ScmDataTest : public ::testing::Test {
protected:
    ScmData d;
    Clock clock;
    void subscribe(const RepoKey& k, std::uint64_t window = 1) {
        std::array<std::optional<RepoKey>, kWatcherCount> want{};
        want[0] = k;
        d.sync_watchers(window, want);
    }
};

TEST_F(ScmDataTest, OneEventRefreshesAQuarterSecondLater) {
    subscribe(kRepo);
    Debounce deb{d, clock};
    deb.event();
    deb.advance(10ms, 240ms);
    EXPECT_EQ(deb.fired, 0);
    deb.advance(10ms, 20ms);
    EXPECT_EQ(deb.fired, 1);
}

TEST_F(ScmDataTest, ABurstFiresAtItsOneSecondCapThenANewBurstStarts) {
    subscribe(kRepo);
    Debounce deb{d, clock};
    // An event every 100 ms for 3 s: one refresh per second, not one per event.
    for (int i = 0; i < 30; ++i) {
        deb.event();
        deb.advance(10ms, 100ms);
    }
    EXPECT_EQ(deb.fired, 3);
    // The next event after a refresh opens a burst of its own.
    deb.event();
    deb.advance(10ms, 300ms);
    EXPECT_EQ(deb.fired, 4);
}

TEST_F(ScmDataTest, AnUnwatchedRepositoryIsOnlyBumped) {
    EXPECT_FALSE(d.invalidate(kRepo, clock.now));
    EXPECT_EQ(d.generation(kRepo), 1u);
    EXPECT_FALSE(d.watches.contains(kRepo));
}

TEST_F(ScmDataTest, AReleasedRepositoryStopsItsPendingDebounce) {
    subscribe(kRepo);
    Debounce deb{d, clock};
    deb.event();
    subscribe(kOther);  // the watcher moves: kRepo's count reaches 0
    EXPECT_EQ(d.subscriptions.count(kRepo), 0u);
    EXPECT_EQ(d.subscriptions.epoch(kRepo), 1u);
    EXPECT_EQ(d.subscriptions.count(kOther), 1u);
    deb.advance(10ms, 2s);
    EXPECT_EQ(deb.fired, 0);
}

TEST_F(ScmDataTest, TwoWindowsHoldOneRepositoryTwice) {
    subscribe(kRepo, 1);
    subscribe(kRepo, 2);
    EXPECT_EQ(d.subscriptions.count(kRepo), 2u);
    EXPECT_TRUE(d.sync_watchers(1, {}).empty());
    EXPECT_EQ(d.subscriptions.count(kRepo), 1u);
    EXPECT_EQ(d.drop_windows({1}), std::vector<RepoKey>{kRepo});
    EXPECT_EQ(d.subscriptions.count(kRepo), 0u);
    EXPECT_EQ(d.subscriptions.epoch(kRepo), 1u);
}

ProbeLoaded loaded(std::string branch) {
    WorkingTreeStatus s;
    s.head.value = lorv_core::git::status::HeadBranch{std::move(branch), "abc"};
    auto status = std::make_shared<const WorkingTreeStatus>(s);
    return {status, std::make_shared<const StatusIndex>(StatusIndex::build(s))};
}

TEST_F(ScmDataTest, RefreshRunsOnceAtATimeAndNotWhileCurrent) {
    auto t = d.begin_refresh(kRepo, clock.now);
    ASSERT_TRUE(t);
    EXPECT_FALSE(d.begin_refresh(kRepo, clock.now)) << "one probe per repository";
    EXPECT_TRUE(d.land_probe(*t, loaded("main"), clock.now).redraw);
    EXPECT_FALSE(d.begin_refresh(kRepo, clock.now)) << "the stored status is current";
    d.bump(kRepo);
    auto again = d.begin_refresh(kRepo, clock.now);
    ASSERT_TRUE(again);
    EXPECT_FALSE(d.land_probe(*again, loaded("main"), clock.now).redraw) << "an equal status draws nothing";
}

TEST_F(ScmDataTest, AFailureHoldsTenSecondsUnlessInvalidated) {
    auto t = d.begin_refresh(kRepo, clock.now);
    d.land_probe(*t, ProbeFailed{}, clock.now);
    clock.advance(9s);
    EXPECT_FALSE(d.begin_refresh(kRepo, clock.now));
    clock.advance(1s);
    auto later = d.begin_refresh(kRepo, clock.now);
    ASSERT_TRUE(later);
    d.land_probe(*later, ProbeFailed{}, clock.now);
    clock.advance(3s);
    d.bump(kRepo);  // a change lifts the hold at once
    EXPECT_TRUE(d.begin_refresh(kRepo, clock.now));
}

// Each try at a repository git does not answer holds git for the whole
// deadline: none starts by itself, not after the hold nor on a change,
// until the user asks for one.
TEST_F(ScmDataTest, AnUnansweredProbeWaitsForRetry) {
    auto t = d.begin_refresh(kRepo, clock.now);
    EXPECT_TRUE(d.land_probe(*t, ProbeFailed{"git did not answer", true}, clock.now).redraw);
    EXPECT_TRUE(d.is_unanswered(kRepo));
    clock.advance(60s);
    d.bump(kRepo);
    EXPECT_FALSE(d.begin_refresh(kRepo, clock.now));
    d.retry(kRepo);
    EXPECT_FALSE(d.is_unanswered(kRepo));
    auto again = d.begin_refresh(kRepo, clock.now);
    ASSERT_TRUE(again);
    d.land_probe(*again, ProbeFailed{"fatal: refused"}, clock.now);
    EXPECT_FALSE(d.is_unanswered(kRepo)) << "another failure is no time-out";
    d.retry(kRepo);
    auto ok = d.begin_refresh(kRepo, clock.now);
    ASSERT_TRUE(ok) << "a retry lifts the hold of a failure too";
    d.land_probe(*ok, loaded("main"), clock.now);
    EXPECT_FALSE(d.is_unanswered(kRepo));
}

TEST_F(ScmDataTest, AFailuresWordsStayUntilAProbeGivesAStatus) {
    auto t = d.begin_refresh(kRepo, clock.now);
    EXPECT_TRUE(d.land_probe(*t, ProbeFailed{"fatal: refused"}, clock.now).redraw);
    ASSERT_TRUE(d.failure(kRepo));
    EXPECT_EQ(*d.failure(kRepo), "fatal: refused");
    d.bump(kRepo);
    auto same = d.begin_refresh(kRepo, clock.now);
    EXPECT_FALSE(d.land_probe(*same, ProbeFailed{"fatal: refused"}, clock.now).redraw) << "the same words draw nothing";
    EXPECT_TRUE(d.failure(kRepo)) << "a new probe keeps them until it lands";
    d.bump(kRepo);
    auto ok = d.begin_refresh(kRepo, clock.now);
    d.land_probe(*ok, loaded("main"), clock.now);
    EXPECT_FALSE(d.failure(kRepo));
}

TEST_F(ScmDataTest, AChangeDuringAProbeAsksForAnotherAndAStaleLandingIsDropped) {
    subscribe(kRepo);
    auto t = d.begin_refresh(kRepo, clock.now);
    d.bump(kRepo);
    const auto out = d.land_probe(*t, loaded("main"), clock.now);
    EXPECT_TRUE(out.invalidate);
    EXPECT_TRUE(d.begin_refresh(kRepo, clock.now)) << "the landing recorded the older generation";

    auto stale = d.begin_refresh(kOther, clock.now);
    subscribe(kOther);
    subscribe(kRepo);  // kOther released while its probe ran
    EXPECT_TRUE(d.land_probe(*stale, loaded("dev"), clock.now).stale);
    EXPECT_FALSE(d.status(kOther));
}

TEST_F(ScmDataTest, NotARepositoryForgetsTheStatus) {
    auto t = d.begin_refresh(kRepo, clock.now);
    d.land_probe(*t, loaded("main"), clock.now);
    d.bump(kRepo);
    t = d.begin_refresh(kRepo, clock.now);
    const auto out = d.land_probe(*t, ProbeNotRepository{}, clock.now);
    EXPECT_TRUE(out.not_repository);
    EXPECT_TRUE(out.redraw);
    EXPECT_FALSE(d.status(kRepo));
    EXPECT_FALSE(d.begin_refresh(kRepo, clock.now));
}

TEST_F(ScmDataTest, AWatchThatLandsAfterItsRepositoryWasReleasedIsDropped) {
    subscribe(kRepo);
    ASSERT_EQ(d.unwatched(clock.now), std::vector<RepoKey>{kRepo});
    d.watch_mut(kRepo).opening = true;
    EXPECT_TRUE(d.unwatched(clock.now).empty());
    const auto epoch = d.subscriptions.epoch(kRepo);
    subscribe(kOther);
    auto sub = std::make_shared<WatchSub>(WatchSub{lorv_core::host::BatchReceiver(
                                                       std::make_shared<lorv_core::host::Queue<lorv_core::host::PathBatch>>()),
                                                   nullptr});
    EXPECT_FALSE(d.land_watch(kRepo, epoch, d.purge_epoch, sub, clock.now));
    const RepoWatch& w = d.watches.at(kRepo);
    EXPECT_FALSE(w.sub);
    EXPECT_FALSE(w.opening);
    EXPECT_EQ(w.retry_at, clock.now + 10s);
}

TEST_F(ScmDataTest, AGoneHostIsPurged) {
    const RepoKey remote = repo_key(HostId{7}, "/srv/r");
    subscribe(remote);
    d.bump(remote);
    d.network_counter(remote);
    ASSERT_EQ(d.hosts_gone({HostId{0}}), std::vector<HostId>{HostId{7}});
    d.purge_host(HostId{7});
    EXPECT_EQ(d.generation(remote), 0u);
    EXPECT_EQ(d.subscriptions.count(remote), 0u);
    EXPECT_TRUE(d.watchers.empty());
    EXPECT_EQ(d.purge_epoch, 1u);
    EXPECT_TRUE(d.hosts_gone({HostId{0}}).empty());
}

TEST(NetworkSlot, CountsWhileHeld) {
    auto c = std::make_shared<std::atomic<std::size_t>>(0);
    {
        NetworkSlot a(c), b(c);
        EXPECT_EQ(c->load(), 2u);
        a.release();
        EXPECT_EQ(c->load(), 1u);
    }
    EXPECT_EQ(c->load(), 0u);
}

}  // namespace
}  // namespace lorv_app::scm
