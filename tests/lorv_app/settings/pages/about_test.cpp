// The About page's update block over each update status, the download
// percentage, and making lorv the desktop's terminal for links (a stand-in
// xdg-mime on PATH, a temporary data folder).

#include <cstdlib>
#include <fstream>

#include "pages_fixture.hpp"
#include "lorv_app/settings/pages/default_terminal.hpp"
#include "lorv_app/update/about_block.hpp"
#include "lorv_app/update/hooks.hpp"
#include "lorv_app/update/installation.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_app/update/status.hpp"

namespace {

using namespace pages_testing;
namespace pg = lorv_app::settings::pages;
namespace up = lorv_app::update;
namespace fs = std::filesystem;
namespace proc = lorv_core::platform::process;

TEST(DownloadPercent, SaturatesAndStopsAtAHundred) {
    // Each row is received bytes, total bytes and the percentage wanted: 50 of 200 gives 25. With
    // both at UINT64_MAX, received times 100 saturates at UINT64_MAX, and dividing by the total
    // leaves 1. A received count past the total stops at 100, and a total of 0 gives 0 instead of
    // a division by zero.
    const std::tuple<std::uint64_t, std::uint64_t, std::uint64_t> cases[] = {
        {0, 100, 0},
        {50, 200, 25},
        {300, 200, 100},
        {UINT64_MAX, UINT64_MAX, 1},
        {UINT64_MAX / 2, 1, 100},
        {5, 0, 0},
    };
    for (const auto& [received, total, want] : cases) EXPECT_EQ(up::download_percent(received, total), want) << received << "/" << total;
}

// Opens the About page with the update hooks installed and keeps a stage folder with an updater
// file in it, so that a pending update made by ready() counts as installable.
class AboutTest : public PagesTest {
protected:
    fs::path stage;
    void SetUp() override {
        PagesTest::SetUp();
        up::install_hooks(app);
        // The process id keeps test processes running side by side out of each other's folder.
        stage = fs::temp_directory_path() / ("lorv-stage-" + std::to_string(::getpid()));
        fs::create_directories(stage);
        // The file only has to exist for ready_to_install. The temporary stream closes at the end
        // of the statement, so the content is on disk before the page opens.
        std::ofstream(stage / "lorv-updater") << "#!/bin/sh\n";
        // shows() finds only what a frame drew, so the window is made tall enough for the whole
        // page.
        tw().simulate_resize({1000, 3000});
        open_at(S::About);
    }
    void TearDown() override {
        fs::remove_all(stage);
        PagesTest::TearDown();
    }
    up::PendingUpdate ready(std::string version) {
        up::PendingUpdate p;
        p.version = std::move(version);
        p.plan_version = 2;
        p.updater = (stage / "lorv-updater").string();
        p.stage = stage.string();
        return p;
    }
    void status(up::UpdateStatus s) {
        up::set_status(app, std::move(s));
        frame();
    }
};

TEST_F(AboutTest, TheBlockFollowsTheStatus) {
    struct Case {
        std::string name;
        // The fields are given in the order phase, offered update, downloaded update, failure; the
        // rows leave out trailing ones.
        up::UpdateStatus status;
        std::vector<std::string> shown, hidden;
    };
    // Three rows share this offer. Its line is shown when it stands alone and hidden beside a
    // downloaded update or a failure of the same version.
    up::AvailableUpdate available{"99.0.0", std::nullopt, std::nullopt, true};
    // The rows run in one window, so each also checks that the block of the row before is gone. A
    // downloaded update wins over both "latest version" and a new offer. 1572864 bytes are 1.5
    // times 1024 times 1024, hence "1.5 MB"; without a total no percentage can be given, and 300
    // of 200 reads 100%.
    const Case cases[] = {
        {"idle", {}, {"Check now"}, {"Cancel download", "is available", "Checking for updates…"}},
        {"checking", {up::phase::Checking{}}, {"Checking for updates…"}, {"Check now"}},
        {"up to date with a ready update", {up::phase::UpToDate{}, std::nullopt, ready("99.0.0")}, {"Version 99.0.0 is downloaded and ready to install.", "Install and relaunch", "Discard"}, {"You're running the latest version."}},
        {"ready and available", {up::phase::Idle{}, available, ready("99.0.0")}, {"ready to install"}, {"Version 99.0.0 is available."}},
        {"available", {up::phase::Idle{}, available}, {"Version 99.0.0 is available.", "Update and relaunch"}, {"ready to install"}},
        {"downloading without a total", {up::phase::Downloading{1572864, std::nullopt}}, {"Downloading the update… 1.5 MB", "Cancel download"}, {"%"}},
        {"downloading past its total", {up::phase::Downloading{300, 200}}, {"Downloading the update… 100% of"}, {}},
        {"verifying", {up::phase::Verifying{}}, {"Verifying the downloaded update…", "Cancel download"}, {}},
        {"failed", {up::phase::Idle{}, std::nullopt, std::nullopt, up::FailureRecord{"99.0.0", "the signature does not match"}}, {"Updating to 99.0.0 failed.", "the signature does not match", "Try again", "Download manually", "Dismiss"}, {}},
        // The failure's box says it once, and its "Try again" is the offer.
        {"failed just now", {up::phase::UpdateFailed{"the signature does not match"}, available, std::nullopt, up::FailureRecord{"99.0.0", "the signature does not match"}}, {"Updating to 99.0.0 failed.", "Try again"}, {"Update failed:", "Version 99.0.0 is available.", "Update and relaunch"}},
    };
    for (const auto& c : cases) {
        status(c.status);
        for (const auto& s : c.shown) EXPECT_TRUE(shows(s)) << c.name << ": " << s;
        // The search covers the whole page, so a hidden text must not occur in any other row
        // either.
        for (const auto& s : c.hidden) EXPECT_FALSE(shows(s)) << c.name << ": " << s;
    }
}

TEST_F(AboutTest, OnlyVerifyingAndRelaunchingBlockANewUpdate) {
    EXPECT_TRUE(up::blocks_new_update(up::phase::Verifying{}));
    EXPECT_TRUE(up::blocks_new_update(up::phase::Relaunching{}));
    EXPECT_FALSE(up::blocks_new_update(up::phase::Checking{}));
    EXPECT_FALSE(up::blocks_new_update(up::phase::Downloading{}));
    // A plan whose files are gone is not offered.
    auto gone = ready("99.0.0");
    // Only the updater's path changes; version and stage folder stay as in ready(), so the missing
    // file alone decides.
    gone.updater = (stage / "nothing").string();
    EXPECT_FALSE(up::ready_to_install(gone));
    EXPECT_TRUE(up::ready_to_install(ready("99.0.0")));
}

TEST_F(AboutTest, NamesTheVersionTheUpdateReckonsWith) {
    EXPECT_TRUE(shows("Version " + up::running_version()));
    // The page asks this slot for the version when it draws, so replacing it shows in the next
    // frame.
    lorv_app::window::view::Slots::of(app).running_version = [](lorv::ui::App&) { return std::string("7.7.7"); };
    frame();
    EXPECT_TRUE(shows("Version 7.7.7"));
}

TEST_F(AboutTest, DismissTakesTheFailureAway) {
    status({up::phase::Idle{}, std::nullopt, std::nullopt, up::FailureRecord{"99.0.0", "boom"}});
    // Makes sure the box was there, or its absence after dismissing would prove nothing.
    EXPECT_TRUE(shows("Updating to 99.0.0 failed."));
    up::dismiss_failure(app);
    frame();
    EXPECT_FALSE(shows("Updating to 99.0.0 failed."));
}

TEST(DesktopEntry, QuotesTheProgramAsTheEntryRulesAsk) {
    // A space, a dollar sign or a backtick puts the word in double quotes, and the latter two also
    // get a backslash inside them. A percent sign is doubled because a single one starts a field
    // code; it needs no quotes.
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/lorv/bin/lorv-app", "/opt/lorv/bin/lorv-app"},
        {"/home/a b/lorv-app", "\"/home/a b/lorv-app\""},
        {"/x/100%/lorv-app", "/x/100%%/lorv-app"},
        {"/x/$HOME`id`/lorv-app", "\"/x/\\$HOME\\`id\\`/lorv-app\""},
    };
    for (const auto& [program, word] : cases) EXPECT_EQ(pg::desktop_exec_word(program), word);
    const std::string entry = pg::desktop_entry("/opt/lorv/bin/lorv-app");
    // Here %u must stay single: it is the field code the desktop replaces with the clicked link.
    EXPECT_NE(entry.find("Exec=/opt/lorv/bin/lorv-app --open-path %u\n"), std::string::npos);
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/ssh;x-scheme-handler/x-man-page;\n"), std::string::npos);
}

// Runs make_default_terminal without an app or window, against a temporary folder and a PATH the
// test controls.
class DefaultTerminalTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("lorv-default-terminal-" + std::to_string(::getpid()));
    // Copied into a string before any test changes PATH, since a later setenv can invalidate the
    // pointer getenv returned.
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Only bin is made; data/applications is left for make_default_terminal to create.
    void SetUp() override { fs::create_directories(dir / "bin"); }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(dir);
    }
    // A stand-in xdg-mime that logs its arguments and refuses `refuse`.
    void stand_in(const std::string& refuse) {
        // The third argument is the link type, as in "default lorv.desktop x-scheme-handler/ssh".
        // The call is logged before the refusal, so calls() includes refused ones. With nothing to
        // refuse the pattern is NONE, which matches neither link type.
        std::ofstream(dir / "bin/xdg-mime") << "#!/bin/sh\necho \"$@\" >>" << (dir / "calls").string() << "\n"
                                            << "case \"$3\" in " << (refuse.empty() ? "NONE" : refuse)
                                            << ") echo \"no handler database\" >&2; exit 4;; esac\n";
        // The script needs its execute bit to be run. Its folder then goes in front of the old
        // PATH, so it is found before an installed xdg-mime.
        fs::permissions(dir / "bin/xdg-mime", fs::perms::owner_all);
        ::setenv("PATH", ((dir / "bin").string() + ":" + old_path).c_str(), 1);
    }
    std::string calls() {
        std::ifstream in(dir / "calls");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    pg::DefaultTerminalSetup setup() { return {dir / "data/applications", "/opt/lorv/bin/lorv-app"}; }
};

TEST_F(DefaultTerminalTest, InstallsTheEntryAndMakesItTheHandlerOfBothLinkTypes) {
    stand_in("");
    // An empty result means success; a failure comes back as text.
    EXPECT_EQ(pg::make_default_terminal(setup()), std::nullopt);
    EXPECT_TRUE(fs::exists(dir / "data/applications/lorv.desktop"));
    EXPECT_EQ(calls(), "default lorv.desktop x-scheme-handler/ssh\ndefault lorv.desktop x-scheme-handler/x-man-page\n");
}

TEST_F(DefaultTerminalTest, TheFirstFailingStepIsNamedAndLaterOnesLeftAlone) {
    stand_in("x-scheme-handler/ssh");
    const auto failure = pg::make_default_terminal(setup());
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("x-scheme-handler/ssh"), std::string::npos) << *failure;
    EXPECT_NE(failure->find("no handler database"), std::string::npos) << *failure;
    // The log ends after the refused ssh call, so the man page type was never tried.
    EXPECT_EQ(calls(), "default lorv.desktop x-scheme-handler/ssh\n");
    // The entry was written before: it stays.
    EXPECT_TRUE(fs::exists(dir / "data/applications/lorv.desktop"));
}

TEST_F(DefaultTerminalTest, NoProgramAndNoFolderAreReportedToo) {
    ::setenv("PATH", (dir / "bin").c_str(), 1);
    // PATH holds only the empty bin folder, so xdg-mime cannot be found even where the system has
    // one.
    auto missing = pg::make_default_terminal(setup());
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("x-scheme-handler/ssh"), std::string::npos);
    auto nowhere = setup();
    // An empty path leaves no folder to write the entry into.
    nowhere.applications.clear();
    EXPECT_TRUE(pg::make_default_terminal(nowhere));
}

}  // namespace
