// The shared file-event service: real paths, and lost events reported as a
// change of every watched directory.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <set>

#include "lorv_core/platform/dir_watch.hpp"
#include "testing/support.hpp"

namespace fs = std::filesystem;
namespace dw = lorv_core::platform::dir_watch;

namespace {

struct Seen {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<dw::Event> events;

    void add(dw::Event e) {
        std::lock_guard l(mu);
        events.push_back(std::move(e));
        cv.notify_all();
    }
    // Waits (at most a generous while) until an event satisfies `pred`.
    template <class P>
    bool wait_for(P pred) {
        std::unique_lock l(mu);
        return cv.wait_for(l, std::chrono::seconds(30), [&] {
            for (const auto& e : events)
                if (pred(e)) return true;
            return false;
        });
    }
};

}  // namespace

TEST(DirWatch, EventsCarryRealPathsAndKinds) {
    lorv_testing::TempDir dir;
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "alias");
    Seen seen;
    auto w = dw::Watcher::create([&](lorv_core::base::Result<dw::Event> e) {
        if (e) seen.add(std::move(*e));
    });
    ASSERT_TRUE(w);
    ASSERT_TRUE((*w)->add((dir / "alias").string()));
    EXPECT_FALSE((*w)->add((dir / "missing").string()));
    lorv_testing::write_file(dir / "real/f", "x");
    std::string real = (fs::canonical(dir.path()) / "real/f").string();
    EXPECT_TRUE(seen.wait_for([&](const dw::Event& e) { return e.kind == dw::Kind::Create && e.paths == std::vector{real}; }));
    EXPECT_TRUE(seen.wait_for(
        [&](const dw::Event& e) { return e.kind == dw::Kind::AccessCloseWrite && e.paths == std::vector{real}; }));
    EXPECT_TRUE((*w)->remove((dir / "alias").string()));
    EXPECT_FALSE((*w)->remove((dir / "alias").string()));
}

TEST(DirWatch, LostEventsNameEveryWatchedDirectory) {
    lorv_testing::TempDir dir;
    std::latch release(1);
    std::atomic<bool> first{true};
    Seen seen;
    auto w = dw::Watcher::create([&](lorv_core::base::Result<dw::Event> e) {
        // Hold the service's thread on the first event so the kernel's queue fills.
        if (first.exchange(false)) release.wait();
        if (e && e->kind == dw::Kind::Other) seen.add(std::move(*e));
    });
    ASSERT_TRUE(w);
    ASSERT_TRUE((*w)->add(dir.path().string()));
    int max_queued = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> max_queued;
    // One read takes at most 2048 such events (64 KiB of 32-byte records) before the hold.
    for (int i = 0; i < max_queued + 4000; ++i) fs::create_directory(dir / std::to_string(i));
    release.count_down();
    std::string real = fs::canonical(dir.path()).string();
    EXPECT_TRUE(seen.wait_for([&](const dw::Event& e) { return e.kind == dw::Kind::Other && e.paths == std::vector{real}; }));
}

// A folder whose files churn is handed on in rounds: a few events for
// thousands the kernel queued, each path named once in its event.
TEST(DirWatch, AChurnComesInRoundsWithEachPathOnce) {
    lorv_testing::TempDir dir;
    std::mutex mu;
    std::condition_variable cv;
    std::size_t events = 0;
    bool repeated = false;
    std::set<std::string> gone;
    auto w = dw::Watcher::create([&](lorv_core::base::Result<dw::Event> e) {
        if (!e) return;
        std::lock_guard l(mu);
        ++events;
        std::set<std::string> once(e->paths.begin(), e->paths.end());
        repeated = repeated || once.size() != e->paths.size();
        if (e->kind == dw::Kind::Remove) gone.insert(once.begin(), once.end());
        cv.notify_all();
    });
    ASSERT_TRUE(w);
    ASSERT_TRUE((*w)->add(dir.path().string()));
    constexpr int kFiles = 64, kRounds = 20;
    // Each file made, written and removed: four kernel events apiece.
    for (int r = 0; r < kRounds; ++r)
        for (int i = 0; i < kFiles; ++i) {
            const auto p = dir / ("f" + std::to_string(i));
            lorv_testing::write_file(p, "x");
            fs::remove(p);
        }
    const std::string real = fs::canonical(dir.path()).string();
    std::unique_lock l(mu);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(30), [&] { return gone.size() == kFiles; }));
    EXPECT_FALSE(repeated);
    EXPECT_TRUE(gone.contains(real + "/f0"));
    EXPECT_LT(events, std::size_t(kFiles * kRounds * 4 / 20));
}
