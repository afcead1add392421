// The interface's record of workspaces and its views.json.

#include <gtest/gtest.h>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/workspaces/views_writer.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_ui/test_platform.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_app::workspaces;
using lorv_core::base::Uuid;
using lorv_core::config::session::RouteSnapshot;

// Each test gets its own temporary config directory and an App with a freshly installed store.
// Tests edit through the store's static functions, then compare what memory holds, from views(),
// with what the disk holds, from saved().
class WorkspaceStoreTest : public ::testing::Test {
protected:
    // Installed with no loaded views, the store begins without records, so the indexes and sizes
    // in the tests count just what each test claims or syncs.
    void SetUp() override { WorkspaceStore::install(app, std::nullopt); }

    // Dereferences the global without a check, so a store must be installed in `app` first. The
    // result refers into the store and shows later edits too.
    const WindowViews& views() { return app.try_global<WorkspaceStore>()->views; }
    // What views.json holds now.
    WindowViews saved() { return WindowViews::load().value(); }
    static RemoteTarget alias(std::string name) { return RemoteTarget{RemoteTarget::Alias{std::move(name)}}; }

    // The order of these members matters: `env` reads the path of `dir`, and `app` is built on
    // `platform`. Destruction runs in reverse, so the App goes while its platform, the variable
    // and the directory still exist.
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env{"LORV_CONFIG_DIR", dir.path().c_str()};
    lorv::ui::TestPlatform platform;
    lorv::ui::App app{platform};
};

TEST_F(WorkspaceStoreTest, ClaimOpensRecordsAndSavesThem) {
    auto given = WorkspaceId::new_v4();
    EXPECT_EQ(WorkspaceStore::claim(app, given), given);
    auto fresh = WorkspaceStore::claim(app, std::nullopt);
    auto another = WorkspaceStore::claim(app, std::nullopt);
    EXPECT_NE(fresh, another);
    // The three are `given`, `fresh` and `another`, in the order claimed; the last one claimed is
    // the active one.
    ASSERT_EQ(views().views.size(), 3u);
    EXPECT_TRUE(views().views[0].open);
    EXPECT_EQ(views().active, another);
    // Claiming an open record again keeps one record.
    EXPECT_EQ(WorkspaceStore::claim(app, given), given);
    EXPECT_EQ(views().views.size(), 3u);
    // The repeated claim adds nothing but still moves `active`, from `another` back to `given`.
    EXPECT_EQ(views().active, given);
    // Nothing has run the platform's queue yet, so this also shows that a claim is on disk by the
    // time it returns.
    EXPECT_EQ(saved(), views());
}

TEST_F(WorkspaceStoreTest, ViewsJsonRoundTrip) {
    auto local = WorkspaceStore::claim(app, std::nullopt);
    auto remote = WorkspaceStore::claim_remote(
        app, RemoteRef{alias("db"), WorkspaceId::new_v4(), RouteSnapshot{"db", "me", "db.example", 2222}});
    if (auto* v = WorkspaceStore::try_store(app)) {
        // These fields are set straight on the record, past the store's functions, hence the
        // explicit save() after them.
        v->views[0].window = lorv_core::config::window_state::WindowState{10, 20, 800, 600};
        v->views[0].label = "work";
        v->save();
    }
    WorkspaceStore::close_window(app, remote);
    platform.run_until_parked();
    WindowViews loaded = saved();
    EXPECT_EQ(loaded, views());
    // Reinstalled from the file, the store answers the same.
    WorkspaceStore::install(app, loaded);
    // Host 0 stands for a local workspace; a remote one answers with the id derived from its
    // target, which must therefore not be 0.
    EXPECT_EQ(WorkspaceStore::host_of(app, local), 0u);
    EXPECT_EQ(WorkspaceStore::host_of(app, remote), alias("db").host_id().value);
    EXPECT_NE(WorkspaceStore::host_of(app, remote), 0u);
    EXPECT_EQ(WorkspaceStore::remote_ref(app, remote)->via->port, 2222);
    EXPECT_FALSE(WorkspaceStore::remote_ref(app, local));
    auto text = lorv_testing::read_file(dir.path() / "views.json");
    EXPECT_LT(text.find("\"id\""), text.find("\"window\""));
    EXPECT_LT(text.find("\"window\""), text.find("\"open\""));
    // Neither record came from sync_remote, and for such records the key is left out of the file
    // altogether.
    EXPECT_EQ(text.find("\"synced\""), std::string::npos);
}

TEST_F(WorkspaceStoreTest, ClaimRemoteFindsTheExistingRecordAndRefreshesItsRoute) {
    auto profile = lorv_core::config::ssh_profile::SshProfile::with_name("prod");
    profile.host = "prod.example";
    lorv_app::config::Config config;
    config.ssh_profiles.push_back(profile);
    // The config has to be in place before the claim: the claim passes no route, so "prod.example"
    // can come just from the profile with the target's id.
    app.set_global(config);
    RemoteTarget target{RemoteTarget::Profile{profile.id}};
    auto workspace = WorkspaceId::new_v4();
    auto id = WorkspaceStore::claim_remote(app, RemoteRef{target, workspace, std::nullopt});
    EXPECT_EQ(views().views[0].host->via->host, "prod.example");
    WorkspaceStore::close_window(app, id);
    // The same target and workspace lead back to the closed record, so its id is returned instead
    // of a new one.
    EXPECT_EQ(WorkspaceStore::claim_remote(app, RemoteRef{target, workspace, std::nullopt}), id);
    EXPECT_FALSE(views().views[0].open);  // found, not opened
    // A profile that no longer exists: the caller's snapshot, else the old one.
    app.set_global(lorv_app::config::Config{});
    WorkspaceStore::claim_remote(app, RemoteRef{target, workspace, std::nullopt});
    EXPECT_EQ(views().views[0].host->via->host, "prod.example");
    WorkspaceStore::claim_remote(app, RemoteRef{target, workspace, RouteSnapshot{"x", "", "x.example", 22}});
    EXPECT_EQ(views().views[0].host->via->host, "x.example");
}

TEST_F(WorkspaceStoreTest, SyncRemoteMirrorsTheMachinesList) {
    auto a = WorkspaceId::new_v4(), b = WorkspaceId::new_v4(), c = WorkspaceId::new_v4();
    auto open_b = WorkspaceStore::claim_remote(app, RemoteRef{alias("m"), b, std::nullopt});
    auto other = WorkspaceStore::claim_remote(app, RemoteRef{alias("other"), c, std::nullopt});
    WorkspaceStore::close_window(app, other);
    WorkspaceStore::sync_remote(app, alias("m"), {{" alpha ", a, 100}, {"beta", b, 200}, {"gamma", c, 300}});
    // Two records existed, `b` open on "m" and `c` closed on "other". The list adds `a` and `c`
    // for "m", giving four: `c` counts again because a record is matched by machine as well as by
    // workspace.
    ASSERT_EQ(views().views.size(), 4u);
    const auto& synced = views().views[2];
    EXPECT_FALSE(synced.open);
    EXPECT_TRUE(synced.synced);
    EXPECT_EQ(synced.label, "alpha");
    EXPECT_EQ(synced.last_active, 100u);
    EXPECT_EQ(views().views[0].label, std::nullopt);  // open records are left alone
    // A blank name keeps the label; a synced record takes the machine's time.
    WorkspaceStore::sync_remote(app, alias("m"), {{"   ", a, 150}, {"beta", b, 200}});
    EXPECT_EQ(views().views[2].label, "alpha");
    EXPECT_EQ(views().views[2].last_active, 150u);
    EXPECT_EQ(views().views.size(), 3u);  // gamma left the list
    // Claimed, it is no longer synced and later lists leave its time alone.
    auto claimed = views().views[2].id;
    WorkspaceStore::claim(app, claimed);
    WorkspaceStore::close_window(app, claimed);
    // Read after the close, as claiming and closing may set a time of their own. The next list
    // offers 1, which would show here if it were taken.
    auto stamped = views().views[2].last_active;
    WorkspaceStore::sync_remote(app, alias("m"), {{"alpha", a, 1}, {"beta", b, 200}});
    EXPECT_EQ(views().views[2].last_active, stamped);
    // An empty list removes every closed record of that machine only.
    WorkspaceStore::sync_remote(app, alias("m"), {});
    // The record of `a` goes although it was claimed earlier: being closed is enough. `b` stays
    // because it is open, `other` because it belongs to another machine.
    ASSERT_EQ(views().views.size(), 2u);
    EXPECT_EQ(views().views[0].id, open_b);
    EXPECT_EQ(views().views[1].id, other);
}

TEST_F(WorkspaceStoreTest, CloseWindowTakesTheDisplayHintAndRemoveClearsActive) {
    WorkspaceStore::set_display_hints(app, [](lorv::ui::App&, const WindowView&) {
        return std::optional<DisplayHint>(DisplayHint{"api", std::nullopt});
    });
    auto id = WorkspaceStore::claim(app, std::nullopt);
    // Seeded so that the hint's empty subject can be seen to clear the old one rather than leave
    // it.
    WorkspaceStore::try_store(app)->views[0].subject = "old";
    WorkspaceStore::close_window(app, id);
    EXPECT_EQ(views().views[0].label, "api");
    EXPECT_EQ(views().views[0].subject, std::nullopt);
    // With the file deleted, its return proves a write, even though the id closed next matches no
    // record.
    std::filesystem::remove(dir.path() / "views.json");
    WorkspaceStore::close_window(app, WorkspaceId::new_v4());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "views.json"));  // rewritten all the same
    auto gone = WorkspaceId::new_v4();
    // `gone` has no record, so this shows remove() clearing `active` on the id alone.
    WorkspaceStore::try_store(app)->active = gone;
    WorkspaceStore::remove(app, gone);
    EXPECT_EQ(views().active, std::nullopt);
    WorkspaceStore::remove(app, id);
    EXPECT_TRUE(views().views.empty());
}

TEST_F(WorkspaceStoreTest, WithoutAStoreNothingIsRecorded) {
    lorv::ui::TestPlatform bare_platform;
    lorv::ui::App bare{bare_platform};
    auto a = WorkspaceStore::claim(bare, std::nullopt);
    // Without a store even an id passed in is not kept: the claim answers with a different one.
    EXPECT_NE(a, WorkspaceStore::claim(bare, a));
    EXPECT_EQ(WorkspaceStore::host_of(bare, a), 0u);
    WorkspaceStore::remove(bare, a);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "views.json"));
}

TEST_F(WorkspaceStoreTest, ObserversRunAfterAnEdit) {
    int seen = 0;
    auto sub = app.observe_global<WorkspaceStore>([&](lorv::ui::App&) { ++seen; });
    WorkspaceStore::claim(app, std::nullopt);
    platform.run_until_parked();
    // At least one, since the number of runs per edit is not fixed here.
    EXPECT_GE(seen, 1);
}

// A window's session changes are written behind the interface, the latest
// records winning however many asked in a row; a change of the store's own
// is written at once and is not undone by an older write finishing after it.
TEST_F(WorkspaceStoreTest, SessionWritesGoBehindAndTheLatestWins) {
    const auto id = WorkspaceStore::claim(app, std::nullopt);
    // Changes the label in memory without writing, so whatever reaches the disk comes from the
    // writer or from a claim.
    const auto relabel = [&](std::string label) { WorkspaceStore::try_store(app)->views.front().label = std::move(label); };
    for (const char* label : {"one", "two", "three"}) {
        relabel(label);
        ViewsWriter::soon(app);
    }
    platform.run_until_parked();
    EXPECT_FALSE(ViewsWriter::of(app).busy());
    EXPECT_EQ(saved().views.front().label, "three");

    relabel("four");
    ViewsWriter::soon(app);
    relabel("five");
    // Claiming the open record writes the whole store at once, "five" included, while the write
    // asked for at "four" may still be pending. The label is checked before and after the queue
    // drains, to catch that write landing late.
    WorkspaceStore::claim(app, id);
    EXPECT_EQ(saved().views.front().label, "five");
    platform.run_until_parked();
    EXPECT_EQ(saved().views.front().label, "five");
}

// The application ending with writes asked for and not yet done: the
// latest records are on disk all the same.
TEST_F(WorkspaceStoreTest, SessionWritesNotYetDoneAreDoneAtTheEnd) {
    {
        // This platform's queue is never run, so it is the end of the scope, App first and then
        // platform, that must get "last" written.
        lorv::ui::TestPlatform other_platform;
        lorv::ui::App other{other_platform};
        WorkspaceStore::install(other, std::nullopt);
        WorkspaceStore::claim(other, std::nullopt);
        for (const char* label : {"first", "last"}) {
            WorkspaceStore::try_store(other)->views.front().label = label;
            ViewsWriter::soon(other);
        }
    }
    // Both Apps share the config directory, and the fixture's own store has recorded nothing, so
    // the front record is the other App's.
    EXPECT_EQ(saved().views.front().label, "last");
}

}  // namespace
