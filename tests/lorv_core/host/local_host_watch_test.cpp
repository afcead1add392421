// Directory watches of this computer on a scratch directory. Waits have
// generous limits and only guard against a hang.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "lorv_core/host/local_host.hpp"
#include "testing/support.hpp"

namespace fs = std::filesystem;
using namespace lorv_core::host;
using lorv_core::host::local::LocalHost;
using lorv_testing::TempDir;
using lorv_testing::write_file;

namespace {

constexpr auto kPatience = std::chrono::seconds(20);

// Compares whole strings, so a path counts only if it is spelled exactly as the watch reports it.
bool holds(const std::vector<PathBatch>& batches, const std::string& path) {
    for (const auto& b : batches)
        if (std::find(b.begin(), b.end(), path) != b.end()) return true;
    return false;
}

// Every batch until one names `path` (or the patience runs out).
std::vector<PathBatch> until_seen(WatchSub& sub, const std::string& path) {
    std::vector<PathBatch> got;
    // One deadline covers the whole loop, so a stream of unrelated batches can't keep extending
    // the wait.
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!holds(got, path)) {
        auto b = sub.batches.recv_until(deadline);
        // No batch means that the deadline passed or the queue was closed; the check after the
        // loop then reports the missing path.
        if (!b) break;
        // A batch never names one path twice.
        auto sorted = *b;
        // adjacent_find sees only neighbours, so a copy is sorted first; the batch itself is kept
        // in the order it arrived.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        got.push_back(std::move(*b));
    }
    EXPECT_TRUE(holds(got, path)) << "no batch named " << path;
    return got;
}

}  // namespace

class Watch : public ::testing::Test {
protected:
    std::string p(const std::string& rel) const { return (dir_.path() / rel).string(); }
    WatchSub watch(std::vector<std::string> dirs) { return host_.watch(dirs).value(); }

    TempDir dir_;
    LocalHost host_;
};

TEST_F(Watch, CreateModifyRenameDeleteAreReportedInTheCallersForm) {
    auto sub = watch({dir_.path().string()});
    write_file(p("f"), "1");
    until_seen(sub, p("f"));
    write_file(p("f"), "22");
    write_file(p("f"), "333");
    // Two quick writes may come as one batch or several, so the test waits for the path and never
    // counts batches.
    until_seen(sub, p("f"));
    fs::rename(p("f"), p("g"));
    auto moved = until_seen(sub, p("g"));
    fs::remove(p("g"));
    until_seen(sub, p("g"));
}

TEST_F(Watch, OnlyDirectEntriesAndReadsAreNotChanges) {
    fs::create_directory(p("sub"));
    write_file(p("quiet"), "x");
    auto sub = watch({dir_.path().string()});
    write_file(p("sub/inner"), "x");
    (void)lorv_testing::read_file(p("quiet"));
    // This last change serves as a marker. Once sub2 is reported, the earlier write and read have
    // had their chance to show up, so their absence can be checked without a fixed sleep.
    fs::create_directory(p("sub2"));
    auto got = until_seen(sub, p("sub2"));
    EXPECT_FALSE(holds(got, p("sub/inner")));
    EXPECT_FALSE(holds(got, p("quiet")));
    // A new file inside sub changes the times of sub itself, but that isn't reported as a change
    // to the entry.
    EXPECT_FALSE(holds(got, p("sub")));
}

TEST_F(Watch, LinkedDirectoryReportsUnderTheLinkAndRemovalNamesTheDirectory) {
    fs::create_directory(p("real"));
    fs::create_directory_symlink(p("real"), p("alias"));
    auto sub = watch({p("alias")});
    write_file(p("real/new"), "x");
    // The file was written through real, but the watch was asked for alias, so the report must use
    // that spelling or the caller couldn't match it.
    until_seen(sub, p("alias/new"));
    fs::create_directory(p("gone"));
    auto sub2 = watch({p("gone/")});
    fs::remove(p("gone"));
    // When the watched directory itself goes away, the batch names it exactly as it was passed in,
    // trailing slash included.
    until_seen(sub2, p("gone/"));
}

TEST_F(Watch, GitignoreChangeEmptiesTheIgnoreCacheFirst) {
    write_file(p(".gitignore"), "*.log\n");
    write_file(p("a.log"), "");
    write_file(p("a.txt"), "");
    // A name that isn't listed also gives false, so a true result proves both that the entry is
    // there and that it is marked.
    auto ignored = [&](const std::string& name) {
        auto entries = host_.read_dir(dir_.path().string(), dir_.path().string()).value();
        for (const auto& e : entries)
            if (e.name == name) return e.ignored;
        return false;
    };
    // This first query fills the cache with the old rule. Without it the later checks would pass
    // even if nothing emptied the cache.
    EXPECT_TRUE(ignored("a.log"));
    auto sub = watch({dir_.path().string()});
    write_file(p(".gitignore"), "*.txt\n");
    until_seen(sub, p(".gitignore"));
    // The test never clears the cache itself. It must be empty before the batch goes out, or a
    // listener that lists the directory at once would still see the old marks.
    EXPECT_FALSE(ignored("a.log"));
    EXPECT_TRUE(ignored("a.txt"));
}

TEST_F(Watch, SetDirsReplacesTheSetAndEndingClosesTheQueue) {
    fs::create_directory(p("one"));
    fs::create_directory(p("two"));
    // A directory given twice and one that doesn't exist are both accepted, and the good one is
    // still watched.
    auto sub = watch({p("one"), p("one"), p("missing")});
    write_file(p("one/a"), "");
    until_seen(sub, p("one/a"));
    ASSERT_TRUE(sub.handle->set_dirs({p("two")}));
    // Written before two/c, which acts as the marker: by the time that is seen, a watch left over
    // on one would have reported this file.
    write_file(p("one/b"), "");
    write_file(p("two/c"), "");
    auto got = until_seen(sub, p("two/c"));
    EXPECT_FALSE(holds(got, p("one/b")));
    // An empty set pauses the watch without ending it; the same handle can take up directories
    // again.
    ASSERT_TRUE(sub.handle->set_dirs({}));
    ASSERT_TRUE(sub.handle->set_dirs({p("one")}));
    write_file(p("one/d"), "");
    until_seen(sub, p("one/d"));

    // Ending the handle closes the queue, so with nothing left in it the receiver gets nullopt.
    sub.handle.reset();
    EXPECT_EQ(sub.batches.recv_until(std::chrono::steady_clock::now() + kPatience), std::nullopt);
}

TEST_F(Watch, TwoWatchesOfOneDirectoryShareTheServiceIndependently) {
    auto a = watch({dir_.path().string()});
    auto b = watch({dir_.path().string()});
    write_file(p("x"), "");
    until_seen(a, p("x"));
    // Each watch has its own queue, so reading the change through a does not take it away from b.
    until_seen(b, p("x"));
    // Ending one watch must leave the directory watched for the other, which still has to hear of
    // y.
    a.handle.reset();
    write_file(p("y"), "");
    until_seen(b, p("y"));
}
