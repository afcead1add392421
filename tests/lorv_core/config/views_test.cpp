/*
 * Checks how remote targets and window views are keyed, labelled and stored as JSON, and which
 * view is chosen to be restored. A target gives the connection key, from which the host id
 * follows; a RemoteRef joins it to a workspace, and a WindowView may hold such a reference as its
 * host. The file tests share a fixture that points LORV_CONFIG_DIR into a temporary directory and
 * then go through WindowViews::save and WindowViews::load. Keys and JSON texts are compared
 * exactly because stored data depends on them.
 */
#include "lorv_core/config/views.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/log_capture.hpp"
#include "lorv_core/config/ssh_profile.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace json = lorv_core::base::json;
using namespace lorv_core::config::session;
using lorv_core::base::Uuid;
using lorv_testing::read_file;
using lorv_testing::write_file;

namespace {

RemoteTarget direct(std::string user, std::string host, std::uint16_t port) {
    return RemoteTarget{RemoteTarget::Direct{std::move(user), std::move(host), port}};
}

TEST(RemoteTargetTest, KeysAndDisplayTexts) {
    auto id = Uuid::parse("0b7c5e1a-2f3d-4c5b-8a9e-1f2e3d4c5b6a").value();
    struct Case {
        RemoteTarget target;
        const char* key;
        const char* display;
    };
    // The key lowers the case of a direct host only; users and aliases keep theirs, and the port
    // is always included. The display text keeps the host as typed and leaves out port 22 and an
    // empty user. For a local program, the key joins program and arguments with spaces, hence the
    // trailing space when there are none, and the display text is the last part of the path.
    const Case cases[] = {
        {RemoteTarget{RemoteTarget::Profile{id}}, "ssh-profile:0b7c5e1a-2f3d-4c5b-8a9e-1f2e3d4c5b6a",
         "0b7c5e1a-2f3d-4c5b-8a9e-1f2e3d4c5b6a"},
        {RemoteTarget{RemoteTarget::Alias{"Prod"}}, "ssh-alias:Prod", "Prod"},
        {direct("Bob", "Build.Example.ORG", 22), "ssh-direct:Bob@build.example.org:22", "Bob@Build.Example.ORG"},
        {direct("", "h", 2200), "ssh-direct:@h:2200", "h:2200"},
        {RemoteTarget{RemoteTarget::LocalStdio{"/usr/bin/lorv-server", {}}}, "local-stdio:/usr/bin/lorv-server ",
         "lorv-server"},
        {RemoteTarget{RemoteTarget::LocalStdio{"srv", {"a b", "c"}}}, "local-stdio:srv a b c", "srv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.target.connection_key(), c.key);
        EXPECT_EQ(c.target.display(), c.display);
        // The id is computed from the key text alone, so a change to the key format also changes
        // the ids. Zero is not a valid outcome for these targets.
        EXPECT_NE(c.target.host_id().value, 0u);
        EXPECT_EQ(c.target.host_id(), lorv_core::config::HostId::from_connection_key(c.key));
    }
    // Unquoted arguments: two lists can share a key.
    EXPECT_EQ((RemoteTarget{RemoteTarget::LocalStdio{"srv", {"a", "b c"}}}).connection_key(),
              (RemoteTarget{RemoteTarget::LocalStdio{"srv", {"a b", "c"}}}).connection_key());
}

TEST(RemoteTargetTest, JsonRoundTripAndRefusals) {
    const RemoteTarget targets[] = {
        RemoteTarget{RemoteTarget::Profile{Uuid::new_v4()}},
        RemoteTarget{RemoteTarget::Alias{"prod"}},
        direct("u", "h", 2222),
        RemoteTarget{RemoteTarget::LocalStdio{"/bin/srv", {"--stdio"}}},
    };
    for (const auto& t : targets) EXPECT_EQ(json::from_str<RemoteTarget>(json::to_string(t)), t);
    EXPECT_EQ(json::to_string(direct("u", "h", 22)), R"({"kind":"direct","user":"u","host":"h","port":22})");
    // For a direct target only the host is required: a missing user reads as empty and a missing
    // port as 22.
    EXPECT_EQ(json::from_str<RemoteTarget>(R"({"kind":"direct","host":"h"})"), direct("", "h", 22));

    struct Bad {
        const char* text;
        const char* message;
    };
    // The kind decides which other fields must be present, so a local program needs its argument
    // list even if that is empty. An unknown kind is an error here, with no fallback to a default.
    // Aliases, hosts and users are held to the rules for words passed to ssh.
    const Bad bad[] = {
        {R"({"kind":"local_stdio","program":"p"})", "missing field `args`"},
        {R"({"host":"h"})", "missing field `kind`"},
        {R"({"kind":"teleport"})", "unknown variant `teleport`"},
        {R"({"kind":"profile"})", "missing field `id`"},
        {R"("direct")", "invalid type"},
        {R"({"kind":"direct","host":"h","port":"22"})", "invalid type"},
        {R"({"kind":"alias","alias":"-oProxyCommand=x"})", "invalid alias"},
        {R"({"kind":"direct","host":"a b"})", "invalid host"},
        {R"({"kind":"direct","user":"-l","host":"h"})", "invalid user"},
    };
    for (const auto& b : bad) {
        auto r = json::from_str<RemoteTarget>(b.text);
        ASSERT_FALSE(r) << b.text;
        EXPECT_NE(r.error().to_string().find(b.message), std::string::npos) << r.error().to_string();
    }
}

TEST(RemoteRefTest, LabelsAndOptionalVia) {
    auto ws = WorkspaceId::new_v4();
    RemoteRef profile_ref{RemoteTarget{RemoteTarget::Profile{Uuid::new_v4()}}, ws, std::nullopt};
    // A profile target holds only an id, which is no text to show, so the caller's fallback is
    // used until a snapshot of the route is present. A direct target can build its label from its
    // own fields.
    EXPECT_EQ(profile_ref.route_label("fallback"), "fallback");
    RemoteRef direct_ref{direct("u", "h", 2200), ws, std::nullopt};
    EXPECT_EQ(direct_ref.route_label("fallback"), "u@h:2200");
    // Stored data is filed under the workspace id, so the key does not change when the same
    // workspace is reached by another route.
    EXPECT_EQ(direct_ref.store_key(), ws.to_string());

    auto text = json::to_string(profile_ref);
    // An unset snapshot loses its key altogether instead of being written as null.
    EXPECT_EQ(text.find("via"), std::string::npos);
    EXPECT_EQ(json::from_str<RemoteRef>(text), profile_ref);

    // The name is blank on purpose: the label then falls back to the snapshot's endpoint,
    // ops@db:2200. Once the name holds text, it wins and is shown trimmed.
    lorv_core::config::ssh_profile::SshProfile p = lorv_core::config::ssh_profile::SshProfile::with_name("  ");
    p.host = "db";
    p.user = "ops";
    p.port = 2200;
    profile_ref.via = RouteSnapshot::of_profile(p);
    EXPECT_EQ(profile_ref.route_label("fallback"), "ops@db:2200");
    profile_ref.via->name = " prod ";
    EXPECT_EQ(profile_ref.route_label("fallback"), "prod");
    EXPECT_EQ(json::from_str<RemoteRef>(json::to_string(profile_ref)), profile_ref);

    auto snap = json::from_str<RouteSnapshot>(R"({"name":"n","host":"h"})");
    ASSERT_TRUE(snap);
    // A snapshot must have its name, while a missing user and port become "" and 22. The endpoint
    // text then leaves both out.
    EXPECT_EQ(*snap, (RouteSnapshot{"n", "", "h", 22}));
    EXPECT_EQ(snap->endpoint(), "h");
    EXPECT_FALSE(json::from_str<RouteSnapshot>(R"({"host":"h"})"));
}

TEST(WorkspaceIdTest, ParsesStandardFormsAndWritesLowerCase) {
    // The four spellings denote one id, and writing uses the lower-case form with hyphens. Ids
    // taken from different sources can therefore be compared as text after parsing.
    const char* forms[] = {
        "0B7C5E1A-2F3D-4C5B-8A9E-1F2E3D4C5B6A",
        "{0b7c5e1a-2f3d-4c5b-8a9e-1f2e3d4c5b6a}",
        "urn:uuid:0b7c5e1a-2f3d-4c5b-8a9e-1f2e3d4c5b6a",
        "0b7c5e1a2f3d4c5b8a9e1f2e3d4c5b6a",
    };
    for (const char* f : forms) {
        auto id = WorkspaceId::parse(f);
        ASSERT_TRUE(id) << f;
        EXPECT_EQ(id->to_string(), "0b7c5e1a-2f3d-4c5b-8a9e-1f2e3d4c5b6a");
        EXPECT_EQ(json::from_str<WorkspaceId>(std::string("\"") + f + "\""), id);
    }
    EXPECT_EQ(WorkspaceId::parse(forms[0])->debug(), "WorkspaceId(0b7c5e1a-2f3d-4c5b-8a9e-1f2e3d4c5b6a)");
    EXPECT_FALSE(WorkspaceId::parse("0b7c5e1a"));
    EXPECT_FALSE(json::from_str<WorkspaceId>("1"));
}

TEST(WindowViewTest, JsonFormAndDefaults) {
    WindowView v = WindowView::new_local();
    EXPECT_TRUE(v.open);
    EXPECT_GT(v.last_active, 0u);
    auto text = json::to_string(v);
    // Fields at their defaults are not written: a fresh local view has only its id, open state and
    // time. Setting synced to true makes that key appear.
    EXPECT_EQ(text, R"({"id":")" + v.id.to_string() + R"(","open":true,"last_active":)" +
                        std::to_string(v.last_active) + "}");
    v.synced = true;
    v.label = "api";
    v.window = lorv_core::config::window_state::WindowState{1, 2, 300, 400};
    EXPECT_EQ(json::from_str<WindowView>(json::to_string(v)), v);
    EXPECT_NE(json::to_string(v).find(R"("synced":true)"), std::string::npos);

    // A view without an id gets a new one per read, and without the open key it reads as closed.
    // That differs from new_local, which starts open with a time stamp.
    auto a = json::from_str<WindowView>("{}");
    auto b = json::from_str<WindowView>(R"({"synced":false})");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id, b->id);
    EXPECT_FALSE(a->open || a->synced || b->synced);
    EXPECT_EQ(a->last_active, 0u);
    EXPECT_FALSE(a->window || a->host || a->label || a->subject);
    // A repeated key is an error instead of the last one winning, so a damaged file does not pass
    // with an arbitrary choice.
    auto dup = json::from_str<WindowView>(R"({"open":true,"open":false})");
    ASSERT_FALSE(dup);
    EXPECT_NE(dup.error().to_string().find("duplicate field `open`"), std::string::npos);

    RemoteRef ref{direct("", "h", 22), WorkspaceId::new_v4(), std::nullopt};
    auto r = WindowView::on_remote(ref);
    EXPECT_TRUE(r.open);
    EXPECT_EQ(r.host, ref);
}

// Each tab's focused pane is kept by tab id; a file without the key (every
// file written before it) reads as none, and an entry that does not read
// is left out without losing the view.
TEST(WindowViewTest, FocusedPanesRoundTripAndOlderFilesLackThem) {
    WindowView v = WindowView::new_local();
    const auto tab = lorv_core::base::Uuid::new_v4(), other = lorv_core::base::Uuid::new_v4();
    v.focused_panes = {{tab, 7}, {other, 12}};
    const std::string text = json::to_string(v);
    EXPECT_NE(text.find(R"("focused_panes":{)"), std::string::npos) << text;
    EXPECT_EQ(json::from_str<WindowView>(text), v);

    auto old = json::from_str<WindowView>(R"({"open":true,"last_active":5})");
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->focused_panes.empty());
    // An empty map is left out, so a view read from text without the key is written back without
    // it.
    EXPECT_EQ(json::to_string(*old).find("focused_panes"), std::string::npos);

    // The three entries are a key that is no UUID, a negative pane number and a good pair. Only
    // the last is kept, and the view itself still reads as open.
    auto bad = json::from_str<WindowView>(R"({"open":true,"focused_panes":{"not-a-uuid":3,")" + tab.to_string() +
                                          R"(":-1,")" + other.to_string() + R"(":4}})");
    ASSERT_TRUE(bad);
    EXPECT_TRUE(bad->open);
    EXPECT_EQ(bad->focused_panes, (std::map<lorv_core::base::Uuid, std::uint64_t>{{other, 4}}));
    // A value of the wrong type for the whole map is treated the same way: it reads as empty and
    // does not fail the view.
    auto wrong = json::from_str<WindowView>(R"({"focused_panes":[1,2]})");
    ASSERT_TRUE(wrong);
    EXPECT_TRUE(wrong->focused_panes.empty());
}

// Small hand-picked times make the order of the views plain. The restore test compares ids, so
// each default-built view must have an id of its own.
WindowView view(bool open, std::uint64_t last_active, bool synced = false) {
    WindowView v;
    v.open = open;
    v.last_active = last_active;
    v.synced = synced;
    return v;
}

TEST(WindowViewsTest, WorkspaceToRestore) {
    WindowViews vs;
    EXPECT_FALSE(vs.workspace_to_restore());
    // The closed view has the latest time but is passed over while an open one exists. The two
    // open views tie at 10, and the later in the list is chosen.
    vs.views = {view(true, 10), view(false, 50), view(true, 10)};
    EXPECT_EQ(vs.workspace_to_restore(), vs.views[2].id);  // tie: the later one
    vs.active = vs.views[1].id;                            // closed: ignored
    EXPECT_EQ(vs.workspace_to_restore(), vs.views[2].id);
    // An active view that is still open wins even though the tie would go to the other one. If the
    // active id is closed or unknown, the choice by time applies as before.
    vs.active = vs.views[0].id;
    EXPECT_EQ(vs.workspace_to_restore(), vs.views[0].id);
    vs.active = WorkspaceId::new_v4();  // no such view
    EXPECT_EQ(vs.workspace_to_restore(), vs.views[2].id);

    // With no view open, the most recent closed one is taken, but synced ones are left out: 90 is
    // skipped and the tie at 7 goes to the last entry. If only synced views are closed, nothing is
    // restored.
    vs.views = {view(false, 5), view(false, 90, true), view(false, 7), view(false, 7)};
    EXPECT_EQ(vs.workspace_to_restore(), vs.views[3].id);
    vs.views = {view(false, 5, true)};
    EXPECT_FALSE(vs.workspace_to_restore());
}

TEST(WindowViewsTest, WorkspacesViaProfile) {
    auto pid = Uuid::new_v4();
    WindowViews vs;
    vs.views = {view(true, 1), WindowView::on_remote({RemoteTarget{RemoteTarget::Profile{pid}}, WorkspaceId::new_v4(), {}}),
                WindowView::on_remote({RemoteTarget{RemoteTarget::Alias{"a"}}, WorkspaceId::new_v4(), {}}),
                WindowView::on_remote({direct("", "h", 22), WorkspaceId::new_v4(), {}}),
                WindowView::on_remote({RemoteTarget{RemoteTarget::Profile{pid}}, WorkspaceId::new_v4(), {}})};
    // The result holds the ids of the views, in list order, and not the workspace ids inside their
    // remote references. Local, alias and direct views do not count.
    EXPECT_EQ(vs.workspaces_via_profile(pid), (std::vector<WorkspaceId>{vs.views[1].id, vs.views[4].id}));
    EXPECT_TRUE(vs.workspaces_via_profile(Uuid::new_v4()).empty());
}

struct ViewsFileTest : ::testing::Test {
    lorv_testing::TempDir dir;
    // The directory must be declared before this member, whose initialiser uses it. The "cfg"
    // folder is only named, not created, so saving has to make it.
    lorv_testing::ScopedEnv env{"LORV_CONFIG_DIR", (dir / "cfg").c_str()};
};

TEST_F(ViewsFileTest, SaveCreatesDirectoryAndLoadsBack) {
    EXPECT_FALSE(WindowViews::load());
    WindowViews vs;
    vs.views = {WindowView::new_local(), view(false, 3, true)};
    vs.views[1].host = RemoteRef{direct("u", "h", 22), WorkspaceId::new_v4(), RouteSnapshot{"n", "u", "h", 22}};
    vs.active = vs.views[0].id;
    vs.save();
    auto text = read_file(dir / "cfg" / "views.json");
    // The file is indented by two spaces and has no newline at its end.
    EXPECT_TRUE(text.starts_with("{\n  \"views\": [\n"));
    EXPECT_TRUE(text.ends_with("}"));
    EXPECT_EQ(WindowViews::load(), vs);

    // A UTF-8 byte order mark at the start, as some editors add, is skipped on loading.
    write_file(dir / "cfg" / "views.json", "\xEF\xBB\xBF" + text);
    EXPECT_EQ(WindowViews::load(), vs);
    write_file(dir / "cfg" / "views.json", "{}");
    // An empty object gives an empty list, which is different from the missing result returned
    // when there is no file.
    auto empty = WindowViews::load();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->views.empty());
    EXPECT_FALSE(empty->active);
}

TEST_F(ViewsFileTest, UnparsableFileIsKeptAsideOnce) {
    std::filesystem::create_directories(dir / "cfg");
    for (const char* bad : {"", R"({"views":[{"id":"nope"}]})"}) {
        lorv_testing::LogCapture cap;
        write_file(dir / "cfg" / "views.json", bad);
        EXPECT_FALSE(WindowViews::load()) << bad;
        // The second load meets the same bad file, because the first left it in place. It must
        // fail again without storing a second copy.
        EXPECT_FALSE(WindowViews::load()) << bad;
        auto lines = cap.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("lorv_core::config | failed to parse views at ", 0), 0u) << lines[0];
        EXPECT_TRUE(lines[0].ends_with("; quarantining it"));
        EXPECT_EQ(read_file(dir / "cfg" / "views.json"), bad);
    }
    // The empty file had nothing to keep.
    EXPECT_EQ(read_file(dir / "cfg" / "views.json.corrupt"), R"({"views":[{"id":"nope"}]})");
    // A numbered copy here would mean that repeated loads of the same contents fill the directory.
    EXPECT_FALSE(std::filesystem::exists(dir / "cfg" / "views.json.corrupt.1"));
}

TEST_F(ViewsFileTest, UnreadableOrNonUtf8FileLoadsNothingSilently) {
    std::filesystem::create_directories(dir / "cfg");
    // The byte FF cannot occur in UTF-8, so the file is rejected as text. This case gives no
    // result and no log line, unlike JSON that fails to parse.
    write_file(dir / "cfg" / "views.json", "{\"views\":[],\"x\":\"\xFF\"}");
    lorv_testing::LogCapture cap;
    EXPECT_FALSE(WindowViews::load());
    EXPECT_TRUE(cap.lines().empty());
}

TEST_F(ViewsFileTest, SaveLogsWhenDirectoryCannotBeMade) {
    // A plain file with the folder's name makes creating the directory fail. Saving returns
    // nothing, so the single log line is the only sign that the views were not stored.
    write_file(dir / "cfg", "a file in the way");
    lorv_testing::LogCapture cap;
    WindowViews{}.save();
    auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("failed to create views dir "), std::string::npos) << lines[0];
}

// Without either variable there is no place for the file: loading gives nothing, and saving has to
// return without crashing.
TEST(ViewsNoDir, NoConfigurationDirectory) {
    lorv_testing::ScopedEnv a("LORV_CONFIG_DIR", nullptr);
    lorv_testing::ScopedEnv b("HOME", nullptr);
    EXPECT_FALSE(WindowViews::load());
    WindowViews{}.save();
}

}  // namespace
