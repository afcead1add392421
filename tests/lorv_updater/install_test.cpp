/*
 * Runs install() on real folders in which shell scripts stand for the app. The fixture lays out an
 * installed 1.0.0, and stage() adds a verified 2.0.0 in a staging folder next to it. A test may
 * then spoil, move or unmark that stage before it calls install(). It judges the result by what is
 * left on disk: the VERSION file, the versions noted in `started`, the outcome record, the log and
 * the staging folder.
 */
#include "lorv_updater/install.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lorv_core/install/outcome.hpp"
#include "lorv_updater/verify.hpp"
#include "lorv_updater_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace lorv_updater_testing;
using lorv_testing::read_file;
using lorv_testing::write_file;

// Each build's lorv-app notes its version in `started` when it runs.
std::string app_script(const fs::path& started, const std::string& version, const std::string& then) {
    // Appends rather than overwrites, so after a rollback the file can hold both 2.0.0 and 1.0.0.
    return "cat \"$(dirname \"$0\")/../VERSION\" >/dev/null; echo " + version + " >> '" + started.string() + "'\n" +
           then;
}

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        key = make_key(dir.path(), "release");
        started = dir / "started";
        // The exec turns the shell itself into the sleep, so the started process stays alive while
        // it is being watched and ends by itself after 30 seconds.
        make_build(dir / "opt/lorv", "1.0.0", key.public_key, app_script(started, "1.0.0", "exec sleep 30\n"));
    }
    // A release of 2.0.0 whose lorv-app does `then`, verified into the stage.
    lorv_updater::InstallPlan stage(const std::string& then) {
        make_build(dir / "build", "2.0.0", key.public_key, app_script(started, "2.0.0", then));
        fs::path archive = make_release(dir / "release", dir / "build", "2.0.0", &key);
        // Lies beside opt/lorv, and so on the same file system, which the exchange of the two
        // folders needs.
        fs::path stage = dir / "opt/.lorv-update-abc123";
        fs::create_directories(stage);
        // Marks the folder as a staging folder; without this file install() does not delete it at
        // the end.
        write_file(stage / ".lorv-update-stage", "");
        fs::copy_file(archive, stage / archive.filename());
        fs::copy_file(dir / "release/checksums.txt", stage / "checksums.txt");
        fs::copy_file(dir / "release/checksums.txt.sig", stage / "checksums.txt.sig");
        lorv_updater::Staged s{dir / "opt/lorv", stage / archive.filename(), stage / "checksums.txt",
                               asset_for("2.0.0"), stage, "2.0.0"};
        // Shows that the stage is good before a test touches it, so a later failure comes from
        // what the test or the script did.
        auto verified = lorv_updater::verify(s);
        EXPECT_TRUE(verified) << verified.error().to_string();
        // The leading 0 is the parent pid: these tests have no running interface that must quit
        // first.
        return {0, s, dir / "config/update.log", dir / "config", dir / "config/update-outcome.json"};
    }
    lorv_core::install::outcome::UpdateOutcome outcome() const {
        auto o = lorv_core::install::outcome::read_outcome(dir / "config/update-outcome.json");
        EXPECT_TRUE(o && *o);
        // Two layers are checked, since the read can fail or succeed with nothing in it. The
        // default record lets the test go on after the failure is reported.
        return o && *o ? **o : lorv_core::install::outcome::UpdateOutcome{};
    }
    std::string log() const { return read_file(dir / "config/update.log"); }
    std::string installed_version() const { return read_file(dir / "opt/lorv/VERSION"); }
    bool started_as(const std::string& version) const {
        // Polls, because the app runs as a process of its own and may write its line after
        // install() has returned. The error code keeps a failed lookup from throwing, so it counts
        // as not started yet.
        return lorv_testing::eventually([&] {
            std::error_code ec;
            return fs::exists(started, ec) && read_file(started).find(version) != std::string::npos;
        });
    }

    lorv_testing::TempDir dir;
    KeyPair key;
    fs::path started;
};

TEST_F(Install, SwapsInTheNewBuildAndStartsIt) {
    auto plan = stage("exec sleep 30\n");
    auto r = lorv_updater::install(plan);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(installed_version(), "2.0.0\n");
    EXPECT_TRUE(started_as("2.0.0"));
    EXPECT_FALSE(fs::exists(plan.staged.stage_dir));
    EXPECT_EQ(outcome(), (lorv_core::install::outcome::UpdateOutcome{"2.0.0", true, std::nullopt}));
    EXPECT_EQ(log(), "re-verifying staged lorv update\nreplacing " + (dir / "opt/lorv").string() + "\ninstalled lorv 2.0.0\n");
}

TEST_F(Install, TheRelaunchedAppFindsTheOutcomeAsItStarts) {
    // The new interface reads the record at its start and deletes it.
    fs::path seen = dir / "seen";
    // The script copies the record as its first act after noting its version. With 2>&1 a missing
    // record would put cat's error message into `seen`, and the comparison below would fail.
    auto plan = stage("cat '" + (dir / "config/update-outcome.json").string() + "' > '" + seen.string() +
                      "' 2>&1; exec sleep 30\n");
    ASSERT_TRUE(lorv_updater::install(plan));
    ASSERT_TRUE(lorv_testing::eventually([&] { return fs::exists(seen); }));
    EXPECT_EQ(read_file(seen), R"({"version":"2.0.0","ok":true})");
}

TEST_F(Install, AnAppThatHandsItsRequestOnAndExitsZeroCountsAsStarted) {
    // Ends as quickly as the `exit 3` script of the rollback test; only the exit status decides
    // between success and rollback.
    auto plan = stage("exit 0\n");
    ASSERT_TRUE(lorv_updater::install(plan));
    EXPECT_EQ(installed_version(), "2.0.0\n");
    EXPECT_TRUE(outcome().ok);
}

TEST_F(Install, ANewBuildThatDiesAtOnceIsReplacedByThePreviousOne) {
    auto plan = stage("exit 3\n");
    auto r = lorv_updater::install(plan);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "the relaunched app exited immediately with exit status: 3");
    EXPECT_EQ(installed_version(), "1.0.0\n");
    // The previous build is not just put back but started again, so the user is not left without
    // an app.
    EXPECT_TRUE(started_as("1.0.0"));
    EXPECT_FALSE(fs::exists(plan.staged.stage_dir));
    auto o = outcome();
    EXPECT_FALSE(o.ok);
    // The same text reaches the caller, the record and the log.
    EXPECT_EQ(o.detail, "the relaunched app exited immediately with exit status: 3");
    EXPECT_TRUE(log().ends_with("the relaunched app exited immediately with exit status: 3\n"
                                "rolled back to the build installed before 2.0.0\n"))
        << log();
}

TEST_F(Install, AStageSpoiledAfterVerificationLeavesTheInstalledBuildAndStartsIt) {
    auto plan = stage("exec sleep 30\n");
    // One extra byte changes the archive's sha256 while the checksums file stays as it was, so
    // install()'s own check must catch it before anything is replaced.
    write_file(plan.staged.archive, read_file(plan.staged.archive) + "x");
    plan.result_file.reset();
    auto r = lorv_updater::install(plan);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().to_string().find("failed sha256 verification"), std::string::npos);
    EXPECT_EQ(installed_version(), "1.0.0\n");
    EXPECT_TRUE(started_as("1.0.0"));
    EXPECT_FALSE(fs::exists(plan.staged.stage_dir));
    // Without a result file no record is written; the log has the same lines.
    EXPECT_FALSE(fs::exists(dir / "config/update-outcome.json"));
    EXPECT_TRUE(log().starts_with("re-verifying staged lorv update\n" + asset_for("2.0.0") + " failed sha256"));
}

TEST_F(Install, AFailedExchangeLeavesTheInstalledBuildInPlace) {
    // A stage on another file system cannot be exchanged with the root.
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    auto plan = stage("exec sleep 30\n");
    // Named after the test's temporary folder so that runs side by side do not collide.
    fs::path elsewhere = fs::path("/dev/shm") / dir.path().filename();
    fs::create_directories(elsewhere);
    // The recursive copy takes the marker file along, so install() still removes the stage from
    // its new place.
    fs::copy(plan.staged.stage_dir, elsewhere / "stage", fs::copy_options::recursive);
    fs::remove_all(plan.staged.stage_dir);
    // The plan has to follow the move, or verification would fail on missing files before the
    // exchange is tried.
    plan.staged.stage_dir = elsewhere / "stage";
    plan.staged.archive = plan.staged.stage_dir / plan.staged.archive.filename();
    plan.staged.checksums = plan.staged.stage_dir / "checksums.txt";
    auto r = lorv_updater::install(plan);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().to_string().starts_with("putting the staged build in place: ")) << r.error().to_string();
    EXPECT_EQ(installed_version(), "1.0.0\n");
    EXPECT_TRUE(started_as("1.0.0"));
    EXPECT_FALSE(fs::exists(plan.staged.stage_dir));
    EXPECT_FALSE(outcome().ok);
    // Lies outside `dir`, so the test has to remove it itself; install() deleted only the `stage`
    // folder within.
    fs::remove_all(elsewhere);
}

TEST_F(Install, LeavesAFolderThatIsNoStagingFolderOfOurs) {
    auto plan = stage("exit 3\n");
    // The script's exit 3 still forces a rollback, so this shows that a missing marker changes
    // only the clean-up.
    fs::remove(plan.staged.stage_dir / ".lorv-update-stage");
    ASSERT_FALSE(lorv_updater::install(plan));
    EXPECT_EQ(installed_version(), "1.0.0\n");
    EXPECT_TRUE(fs::exists(plan.staged.stage_dir));
}

TEST_F(Install, WaitsForTheInterfaceToQuit) {
    pid_t app = ::fork();
    if (app == 0) {
        ::usleep(300 * 1000);
        ::_exit(0);
    }
    auto begun = std::chrono::steady_clock::now();
    // The test reaps the child only after this call, so a child that has ended but is not yet
    // reaped must count as gone; otherwise the wait would last the full 30 seconds.
    EXPECT_TRUE(lorv_updater::wait_for_exit(static_cast<std::uint32_t>(app), std::chrono::seconds(30)));
    // The bound is below the child's 300 ms because the clock is read after the fork, when part of
    // the sleep may be over.
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(250));
    ::waitpid(app, nullptr, 0);
    // A process that is gone already, and one that does not quit in time.
    EXPECT_TRUE(lorv_updater::wait_for_exit(static_cast<std::uint32_t>(app), std::chrono::seconds(30)));
    // The test's own process is sure to outlive the 50 ms.
    EXPECT_FALSE(lorv_updater::wait_for_exit(static_cast<std::uint32_t>(::getpid()), std::chrono::milliseconds(50)));
}

TEST(UpdateLog, CreatesItsFolderAndRotatesAtAMebibyte) {
    lorv_testing::TempDir dir;
    auto log = dir / "deep/er/update.log";
    lorv_updater::log_line(log, "one");
    EXPECT_EQ(read_file(log), "one\n");
    // Exactly the limit, not one byte over: reaching it is enough to rotate. The full file moves
    // to update.log.1 before the new line is written, so "two" stands alone in a fresh log.
    write_file(log, std::string(lorv_updater::kLogRotateBytes, 'x'));
    lorv_updater::log_line(log, "two");
    EXPECT_EQ(read_file(log), "two\n");
    EXPECT_EQ(fs::file_size(dir / "deep/er/update.log.1"), lorv_updater::kLogRotateBytes);
}

}  // namespace
