/*
 * Follows an update through the app's decisions: whether this copy can install a release, whether
 * to download or ask after a check, what the prompt offers, and what each answer leaves behind.
 * The deciding functions are called directly with hand-built states, releases and times, while the
 * checks on installed roots and staging folders run on real directory trees in temporary
 * directories. Answers and failures act on three places that must agree: the UpdateState saved on
 * disk, the status held by the app, and the flags in shared(). The tests that save state therefore
 * redirect the configuration directory and reload from disk to see what was kept.
 */
#include "lorv_app/update/status.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "lorv_app/update/apply.hpp"
#include "lorv_app/update/download.hpp"
#include "lorv_app/update/installation.hpp"
#include "lorv_app/update/prompt.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_ui/test_platform.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace lorv_app::update;
using lorv_testing::write_file;

// Lays out the tree that counts as an installed copy. VERSION and bin/lorv-updater both matter:
// the tests remove one or the other and expect the root to be turned down.
void make_root(const fs::path& root) {
    fs::create_directories(root / "bin");
    write_file(root / "VERSION", "1.0.0\n");
    write_file(root / "bin/lorv-app", "");
    write_file(root / "bin/lorv-updater", "");
}

LatestRelease release_with(std::vector<std::string> names) {
    LatestRelease r{{"v2.0.1", {}}, "2.0.1"};
    for (auto& n : names) r.release.assets.push_back({n, "https://feed/" + n});
    return r;
}

TEST(UpdateAssess, TellsWhyThisCopyCannotInstall) {
    lorv_testing::TempDir dir;
    fs::path root = dir / "opt/lorv";
    make_root(root);
    std::string archive = archive_name("2.0.1");
    // A complete release and a good root come first; each later check takes away one thing and
    // expects the block that belongs to it.
    auto all = release_with({archive, "checksums.txt", "checksums.txt.sig"});

    auto ok = assess(all, root);
    ASSERT_TRUE(ok.installable);
    EXPECT_EQ(ok.asset->name, archive);
    EXPECT_EQ(ok.asset->url, "https://feed/" + archive);
    EXPECT_EQ(ok.asset->checksums_url, "https://feed/checksums.txt");
    EXPECT_EQ(ok.asset->signature_url, "https://feed/checksums.txt.sig");

    EXPECT_EQ(assess(all, std::nullopt).install_block, (InstallBlock{InstallBlock::Kind::NotWritable, {}}));
    // The block carries the archive name that was looked for, which the prompt then shows to the
    // user.
    EXPECT_EQ(assess(release_with({"checksums.txt", "checksums.txt.sig"}), root).install_block,
              (InstallBlock{InstallBlock::Kind::MissingPackage, archive}));
    // The list is present and only its signature is missing, yet this counts as having no
    // checksums.
    EXPECT_EQ(assess(release_with({archive, "checksums.txt"}), root).install_block,
              (InstallBlock{InstallBlock::Kind::NoChecksums, {}}));
    // The superuser is not bound by permission bits, so the check would fail there. It is the
    // parent directory that loses write permission, not the root: replacing the root means
    // changing entries beside it. The mode is put back so that the temporary tree can be removed.
    if (::geteuid() != 0) {
        ::chmod((dir / "opt").c_str(), 0555);
        EXPECT_EQ(assess(all, root).install_block, (InstallBlock{InstallBlock::Kind::NotWritable, {}}));
        ::chmod((dir / "opt").c_str(), 0755);
    }
    // A root without its updater gets the same block as one that cannot be written.
    fs::remove(root / "bin/lorv-updater");
    EXPECT_EQ(assess(all, root).install_block, (InstallBlock{InstallBlock::Kind::NotWritable, {}}));
    EXPECT_TRUE(archive.starts_with("lorv-2.0.1-linux-") && archive.ends_with(".tar.gz")) << archive;
}

TEST(UpdateAssess, InstalledRootsAreTheOnesThatCarryTheirUpdater) {
    lorv_testing::TempDir dir;
    make_root(dir / "opt/lorv");
    EXPECT_TRUE(is_installed_root(dir / "opt/lorv"));
    EXPECT_FALSE(is_installed_root("/usr"));
    // The updater is still there; the missing VERSION alone is enough to turn the root down.
    fs::remove(dir / "opt/lorv/VERSION");
    EXPECT_FALSE(is_installed_root(dir / "opt/lorv"));
    // The parser drops the slash at the end of the feed address, skips the # line and ignores
    // spaces around the equals sign.
    auto s = parse_feed_settings("feed=https://feed.example/api/\nrepository=o/r\n# note\nreleases_page = https://p\n");
    EXPECT_EQ(s.feed, "https://feed.example/api");
    EXPECT_EQ(s.repository, "o/r");
    EXPECT_EQ(s.releases_page, "https://p");
    EXPECT_TRUE(s.has_feed());
    EXPECT_FALSE(parse_feed_settings("feed=\nrepository=\n").has_feed());
}

TEST(UpdateAssess, APackagedCopyLeavesItsFilesToThePackageManager) {
    lorv_testing::TempDir dir;
    // Even a root that could replace itself: the package's files are the
    // package manager's.
    fs::path root = dir / "opt/lorv";
    make_root(root);
    EXPECT_EQ(package_manager_of(root), std::nullopt);
    fs::create_directories(root / "share/lorv");
    // The mark's text is the manager's name, with the line end trimmed: "apt\n" reads as "apt". A
    // mark holding only white space, as in the blank tree below, counts as none.
    write_file(root / "share/lorv/packaged-by", "apt\n");
    ASSERT_EQ(package_manager_of(root), "apt");
    fs::create_directories(dir / "blank/share/lorv");
    write_file(dir / "blank/share/lorv/packaged-by", " \n");
    EXPECT_EQ(package_manager_of(dir / "blank"), std::nullopt);

    // The release is complete and the root could be replaced, so only the manager passed as third
    // argument can cause the block.
    auto all = release_with({archive_name("2.0.1"), "checksums.txt", "checksums.txt.sig"});
    auto packaged = assess(all, root, package_manager_of(root));
    EXPECT_FALSE(packaged.installable);
    EXPECT_FALSE(packaged.asset);
    EXPECT_EQ(packaged.install_block, (InstallBlock{InstallBlock::Kind::Packaged, "apt"}));
    // Without a root the block would be NotWritable; the package manager is the more useful reason
    // and takes precedence.
    EXPECT_EQ(assess(all, std::nullopt, "apt").install_block, (InstallBlock{InstallBlock::Kind::Packaged, "apt"}));
    // The copy scripts/install lays out has no mark and replaces itself.
    EXPECT_TRUE(assess(all, root).installable);

    auto p = update_prompt(packaged, "1.0.0");
    EXPECT_EQ(p.message, "Update available");
    EXPECT_EQ(p.detail, "lorv 2.0.1 is available — you're on 1.0.0. This copy was installed by the package manager, "
                        "which keeps its files: update it with sudo apt update && sudo apt upgrade, or install the "
                        "newer .deb from the release page.");
    EXPECT_EQ(p.buttons, (std::vector<std::string>{"View release", "Later"}));
}

// The third argument is the present time. A version already asked about stays quiet while no
// reminder is set, but a different version is asked about at once. The reminder's own second
// counts as passed: with 200 set, 199 is quiet and 200 asks.
TEST(UpdatePrompt, AsksOnceUntilTheReminderPasses) {
    UpdateState fresh;
    EXPECT_TRUE(should_ask(fresh, "2.0.0", 100));
    UpdateState asked;
    asked.last_prompted = "2.0.0";
    EXPECT_FALSE(should_ask(asked, "2.0.0", 100));
    EXPECT_TRUE(should_ask(asked, "2.0.1", 100));
    asked.remind_after = 200;
    EXPECT_FALSE(should_ask(asked, "2.0.0", 199));
    EXPECT_TRUE(should_ask(asked, "2.0.0", 200));
}

TEST(UpdatePrompt, OffersWhatThisCopyCanDo) {
    AvailableUpdate installable{"2.0.0", ReleaseAsset{"a", "u", "c", "s"}, std::nullopt, true};
    auto p = update_prompt(installable, "1.0.0");
    EXPECT_EQ(p.message, "Update available");
    EXPECT_EQ(p.detail, "lorv 2.0.0 is available — you're on 1.0.0. Installing restarts the app; the background server "
                        "keeps running, so your panes survive.");
    // The order is part of the contract, because answer_prompt receives the index of the button: 1
    // is the next launch and 2 is Later.
    EXPECT_EQ(p.buttons, (std::vector<std::string>{"Update and relaunch", "Install on Next Launch", "Later"}));
    // Without an asset to install, the prompt drops both install buttons and explains the block,
    // here with the name of the missing archive.
    AvailableUpdate missing{"2.0.0", std::nullopt, InstallBlock{InstallBlock::Kind::MissingPackage, "lorv-2.0.0-linux-x86_64.tar.gz"}, false};
    auto q = update_prompt(missing, "1.0.0");
    EXPECT_EQ(q.detail, "lorv 2.0.0 is available — you're on 1.0.0. The release has no lorv-2.0.0-linux-x86_64.tar.gz "
                        "package for this installation. Open the release page to choose another package.");
    EXPECT_EQ(q.buttons, (std::vector<std::string>{"View release", "Later"}));
}

// app is built on platform and env on dir, so the order of these members must stay.
class UpdateAnswers : public ::testing::Test {
protected:
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env{"LORV_CONFIG_DIR", dir.path().c_str()};
    lorv::ui::TestPlatform platform;
    lorv::ui::App app{platform};
};

TEST_F(UpdateAnswers, LaterAndClosingKeepTheVersionQuietForThreeDays) {
    AvailableUpdate u{"2.0.0", ReleaseAsset{"a", "u", "c", "s"}, std::nullopt, true};
    // Index 2 is the Later button; the empty optional is a prompt closed without a choice. Both
    // must have the same effect.
    for (std::optional<std::size_t> answer : {std::optional<std::size_t>(2), std::optional<std::size_t>()}) {
        // Each round saves a state without a reminder, so the one found afterwards was set by this
        // answer and not by the round before.
        UpdateState before;
        before.last_prompted = "2.0.0";
        before.save();
        answer_prompt(app, u, answer);
        auto after = UpdateState::load();
        EXPECT_EQ(after.last_prompted, "2.0.0");
        ASSERT_TRUE(after.remind_after);
        // unix_now() is read here after the answer was handled, so the saved time may be slightly
        // behind; five seconds of slack allow for that.
        EXPECT_GE(*after.remind_after, lorv_core::config::unix_now() + kRemindDelaySeconds - 5);
    }
}

TEST_F(UpdateAnswers, NextLaunchMarksAStagedUpdateWithoutDownloadingAgain) {
    fs::create_directories(dir / "stage");
    write_file(dir / "updater", "");
    // The staged version equals the one offered below, and its folder and updater exist on disk,
    // so there is nothing left to fetch.
    PendingUpdate staged{"2.0.0", false, 2, (dir / "updater").string(), "install", {}, std::nullopt, (dir / "stage").string(), std::nullopt};
    UpdateStatus s;
    s.pending = staged;
    set_status(app, s);
    AvailableUpdate u{"2.0.0", ReleaseAsset{"a", "u", "c", "s"}, std::nullopt, true};
    // Index 1 is "Install on Next Launch". The phase must still be Idle afterwards, which shows
    // that no download was begun, and the mark must reach both the app's status and the saved
    // state.
    answer_prompt(app, u, 1);
    EXPECT_TRUE(shared().install_on_next_launch);
    auto status = current_status(app);
    ASSERT_TRUE(status.pending);
    EXPECT_TRUE(status.pending->apply_on_launch);
    EXPECT_TRUE(std::holds_alternative<phase::Idle>(status.phase));
    ASSERT_TRUE(UpdateState::load().pending);
    EXPECT_TRUE(UpdateState::load().pending->apply_on_launch);
    // shared() takes no app and outlives this test's fixture, so the flag is put back for the
    // tests that follow.
    shared().install_on_next_launch = false;
}

TEST_F(UpdateAnswers, FailuresAreRecordedAndDismissed) {
    // An earlier prompt and reminder are saved first, so that the checks below can see the failure
    // clear them.
    UpdateState st;
    st.last_prompted = "2.0.0";
    st.remind_after = 5;
    st.save();
    record_failure(app, "2.0.0", "downloading checksums.txt: gone");
    auto after = UpdateState::load();
    EXPECT_EQ(after.last_failure, (FailureRecord{"2.0.0", "downloading checksums.txt: gone"}));
    // The next check asks about that version again.
    EXPECT_FALSE(after.last_prompted);
    EXPECT_FALSE(after.remind_after);
    UpdateStatus s = current_status(app);
    // The failed phase is set by hand to give the dismissal something to reset. Dismissing must
    // clear the saved record, the app's copy of it and this phase.
    s.phase = phase::UpdateFailed{"x"};
    set_status(app, s);
    dismiss_failure(app);
    EXPECT_FALSE(UpdateState::load().last_failure);
    EXPECT_FALSE(current_status(app).last_failure);
    EXPECT_TRUE(std::holds_alternative<phase::Idle>(current_status(app).phase));
}

TEST(UpdateCheckPlan, NeverAsksAheadOfAVerifiedStageNorOffersAHeldBackVersion) {
    using Ask = CheckPlan::Ask;
    AvailableUpdate installable{"2.0.0", ReleaseAsset{"a", "u", "c", "s"}, std::nullopt, true};
    AvailableUpdate blocked{"2.0.0", std::nullopt, InstallBlock{InstallBlock::Kind::NoChecksums, {}}, false};
    UpdateState fresh;
    UpdateState asked;
    asked.last_prompted = "2.0.0";
    UpdateState staged;
    // The same version as the one found, already staged: the plan must not download it a second
    // time.
    staged.pending = PendingUpdate{"2.0.0", false, 2, "u", "install", {}, std::nullopt, "s", std::nullopt};
    UpdateState failed;
    failed.held_back = "2.0.0";
    failed.last_failure = FailureRecord{"2.0.0", "the relaunched app exited immediately with exit status: 3"};
    UpdateState failed_older;
    // A hold applies to its own version only, so 1.5.0 held back does not stop 2.0.0.
    failed_older.held_back = "1.5.0";
    // In each plan the first value says whether to download and the second when to ask. A found
    // update with automatic download gives {true, WhenStaged}, so the user is asked only once it
    // is verified. A check by hand overrides both an earlier prompt and a hold: the held version
    // goes from {false, No} to {true, WhenStaged}. Where nothing is to be fetched, the question
    // comes at once.
    struct Case {
        const char* what;
        // The state and the update are held by reference, so the objects above must outlive the
        // table.
        const UpdateState& state;
        const AvailableUpdate& found;
        bool manual, auto_download;
        CheckPlan plan;
    } cases[] = {
        {"downloading: asked once verified", fresh, installable, false, true, {true, Ask::WhenStaged}},
        {"no automatic download: asked at once", fresh, installable, false, false, {false, Ask::Now}},
        {"staged already: asked at once", staged, installable, false, true, {false, Ask::Now}},
        {"cannot install here: asked at once", fresh, blocked, false, true, {false, Ask::Now}},
        {"asked before: fetched quietly", asked, installable, false, true, {true, Ask::No}},
        {"asked before, by hand: asked again", asked, installable, true, true, {true, Ask::WhenStaged}},
        {"held back: left alone", failed, installable, false, true, {false, Ask::No}},
        {"held back, by hand: fetched and asked", failed, installable, true, true, {true, Ask::WhenStaged}},
        {"held back, by hand, no download: asked", failed, installable, true, false, {false, Ask::Now}},
        {"an older version held back", failed_older, installable, false, true, {true, Ask::WhenStaged}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan_after_check(c.state, c.found, c.manual, c.auto_download, 100), c.plan) << c.what;
}

TEST(UpdatePhaseText, DescribesProgress) {
    // Sizes count in steps of 1024: 50u << 20 of 100u << 20 bytes is 50%, and the total reads
    // 100.0 MB.
    EXPECT_EQ(describe_phase(phase::Downloading{50u << 20, 100u << 20}), "Downloading the update… 50% of 100.0 MB");
    // Without a known total there is no percentage, only the amount so far: 2048 bytes read as 2
    // KB.
    EXPECT_EQ(describe_phase(phase::Downloading{2048, std::nullopt}), "Downloading the update… 2 KB");
    EXPECT_EQ(describe_phase(phase::CheckFailed{"timed out after 15s"}), "Could not check for updates: timed out after 15s");
    EXPECT_TRUE(is_busy(phase::Verifying{}));
    EXPECT_FALSE(is_busy(phase::UpToDate{}));
}

TEST(UpdateStages, RemovesOnlyOurOldStagingFolders) {
    lorv_testing::TempDir dir;
    fs::path root = dir / "lorv";
    make_root(root);
    // Makes one folder beside the root, with or without the mark, and dates it back by age
    // seconds.
    auto stage = [&](const std::string& name, bool marked, std::int64_t age) {
        fs::path p = dir / name;
        fs::create_directories(p);
        if (marked) write_file(p / std::string(kStageMark), "");
        auto when = fs::file_time_type::clock::now() - std::chrono::seconds(age);
        // This must come after the mark is written, since adding a file to a directory renews its
        // modification time and the folder would look new.
        fs::last_write_time(p, when);
        return p;
    };
    // Only this folder meets every condition. The others each miss one: an hour old instead of two
    // days, named as the one to keep, without the mark, or with a name whose ending is longer than
    // six characters.
    auto old_ours = stage(".lorv-update-aaaaaa", true, 2 * 86400);
    auto fresh = stage(".lorv-update-bbbbbb", true, 3600);
    auto kept = stage(".lorv-update-cccccc", true, 2 * 86400);
    auto unmarked = stage(".lorv-update-dddddd", false, 2 * 86400);
    auto other_name = stage(".lorv-update-toolongname", true, 2 * 86400);
    remove_stale_stages(root, kept);
    EXPECT_FALSE(fs::exists(old_ours));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(unmarked));
    EXPECT_TRUE(fs::exists(other_name));
}

}  // namespace

namespace {

TEST(UpdateStages, TheInstallerIsWorkedOutFromAStageBesideTheRoot) {
    lorv_testing::TempDir dir;
    fs::path root = dir / "opt/lorv";
    make_root(root);
    // The stage shares its parent directory with the root, as it must for its updater to be
    // accepted.
    fs::path stage = dir / "opt/.lorv-update-q1w2e3";
    make_root(stage / "unpacked/lorv-2.0.0-linux-x86_64");
    write_file(stage / std::string(kStageMark), "");
    // Builds a pending update that names the stage twice, in its own field and among the updater's
    // arguments, so a test can make the two differ. The recorded updater, /bin/sh, exists but must
    // not be the one returned: the path has to be worked out from the stage.
    auto plan = [&](fs::path s, fs::path in_args) {
        PendingUpdate p;
        p.stage = s.string();
        p.updater = "/bin/sh";
        p.rest = {root.string(), "a", "c", "n", in_args.string(), "2.0.0", "l"};
        return p;
    };
    EXPECT_EQ(staged_updater(plan(stage, stage)),
              stage / "unpacked/lorv-2.0.0-linux-x86_64/bin/lorv-updater");
    // The two stage paths disagree, so no updater is returned.
    EXPECT_EQ(staged_updater(plan(stage, dir / "elsewhere")), std::nullopt);
    fs::path far = dir / "far/.lorv-update-q1w2e3";
    // fs::copy creates the target folder but not its missing parents.
    fs::create_directories(far.parent_path());
    fs::copy(stage, far, fs::copy_options::recursive);
    // The copy has the same name, mark and contents and both paths agree; it is refused only
    // because it does not lie beside the root.
    EXPECT_EQ(staged_updater(plan(far, far)), std::nullopt);

    // Only a marked folder of ours goes.
    fs::path home = dir / "home";
    fs::create_directories(home);
    remove_stage(home);
    EXPECT_TRUE(fs::exists(home));
    // Without its mark, even a folder with the right name must be left in place.
    fs::remove(far / std::string(kStageMark));
    remove_stage(far);
    EXPECT_TRUE(fs::exists(far));
    // The marked stage goes with all its contents, the unpacked tree included.
    remove_stage(stage);
    EXPECT_FALSE(fs::exists(stage));
}

}  // namespace
