// new, ls and the ws, tab, split and pane verbs through the built client
// against a real server.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "background.hpp"
#include "cli_testing.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/base/uuid.hpp"
#include "lorv_core/client/cli_control.hpp"
#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/wire/control_events.hpp"
#include "lorv_core/wire/control_requests.hpp"

namespace {

using lorv_cli_testing::lorv;
using lorv_cli_testing::Run;
using lorv_testing::TempDir;
namespace json = lorv_core::base::json;

// Reports bad JSON and carries on with a null value. ASSERT is not possible here, because it
// returns without a value and this function has to return one.
json::Value parsed(const Run& r) {
    auto v = json::parse(r.out);
    EXPECT_TRUE(v) << r.out << r.err;
    return v ? *v : json::Value();
}

// The layout deltas the follower printed for one workspace after the
// last sync rename, each as its JSON object ({"tab_moved": {...}}). The
// facts the server observes of running shells arrive in their own time and
// are left out.
std::vector<json::Value> deltas_of(const std::string& followed, const std::string& ws) {
    std::vector<json::Value> out;
    std::size_t start = 0;
    while (start < followed.size()) {
        auto end = followed.find('\n', start);
        // The text may end in a half-written line, which is dropped here instead of being parsed.
        if (end == std::string::npos) break;
        auto v = json::parse(followed.substr(start, end - start));
        start = end + 1;
        EXPECT_TRUE(v) << followed;
        // Events without a layout part and deltas of other workspaces are skipped, so a test that
        // edits two workspaces sees just the one it asked for.
        if (!v || !v->contains("layout") || (*v)["layout"]["workspace"] != ws) continue;
        const auto& delta = (*v)["layout"]["delta"];
        // A delta can also be a bare string, so its type is tested before its keys are looked up.
        if (delta.is_object() && delta.contains("workspace_renamed") &&
            delta["workspace_renamed"]["name"].get<std::string>().starts_with("sync-")) {
            // Each sync rename discards what came before it. For sync-1, sync-2, a tab move and
            // the rename to "end", the result is the tab move and the last rename.
            out.clear();
            continue;
        }
        if (delta.is_object() && delta.contains("pane_facts")) continue;
        out.push_back(delta);
    }
    return out;
}

// The single key of a delta object (its kind).
std::string kind_of(const json::Value& delta) {
    // A delta without any data is printed as a plain string, and that string is its kind. The
    // object case below needs at least one key, since it reads the first one.
    if (delta.is_string()) return delta.get<std::string>();
    return delta.begin().key();
}

// Gives each test a fresh server in its own directory, plus helpers to follow layout events, read
// the saved tree and poll for slow changes. The usual order for events is `follow`, the edits,
// then `finish`.
class Layout : public ::testing::Test {
protected:
    // A failure here is fatal, so gtest does not go on to the test body without a server.
    void SetUp() override { ASSERT_EQ(server_.started.code, 0) << server_.started.err; }

    // `env` holds additions for this one call. Tests set LORV_WS through it to act as if they were
    // inside a lorv shell.
    lorv_cli_testing::Run run(std::vector<std::string> args,
                              std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
        return lorv(dir.path(), std::move(args), std::move(env));
    }

    // The layout tree as the server last wrote it, once it shows what
    // `ready` looks for: the server writes it behind its edits, within its
    // write window (the deadline is only a safety net).
    json::Value machine_file(const std::function<bool(json::Value)>& ready) {
        json::Value last;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The file is checked at least once, then every 20 ms. A read that does not parse is
        // simply tried again, and `last` keeps the newest tree that did.
        do {
            auto v = json::parse(lorv_testing::read_file(dir / "machine.json"));
            if (v) last = *v;
            // `ready` receives its own copy, so whatever it does while indexing cannot alter the
            // value returned.
            if (v && ready(*v)) return last;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        // Running out of time records a failure but still returns the newest tree, so the caller's
        // own checks can show what differs.
        ADD_FAILURE() << "machine.json never showed the change: " << last.dump();
        return last;
    }

    // The tab ids of a workspace, in order, from `lorv --json tab ls`.
    std::vector<std::string> tab_ids(const std::string& ws) {
        std::vector<std::string> ids;
        auto listed = parsed(run({"--json", "tab", "ls", ws}));
        for (auto& t : listed["tabs"]) ids.push_back(t["id"]);
        return ids;
    }

    // Starts a JSON follower and makes sure it is subscribed: renames the
    // workspace until the follower shows that rename.
    std::unique_ptr<lorv_cli_testing::EventFollower> follow(const std::string& ws, bool json = true) {
        // The two formats write to different files, so one test can run a JSON and a text follower
        // side by side.
        auto f = std::make_unique<lorv_cli_testing::EventFollower>(dir.path(), dir / (json ? "events.json" : "events.txt"),
                                                                   json);
        EXPECT_TRUE(f->started());
        int n = 0;
        // The counter makes every attempt a new name, so each one is a real change. `ws` has to be
        // an id, because the name changes here and is left as the last sync-N.
        EXPECT_TRUE(f->wait_for("sync-", [&] { run({"ws", "rename", ws, "sync-" + std::to_string(++n)}); }))
            << f->errors();
        return f;
    }

    // Who `lorv ls` says holds the first workspace, polled until it says
    // `expected`: a connection's claims end a moment after the connection.
    json::Value holder_once(const json::Value& expected) {
        json::Value now;
        for (int i = 0; i < 300; ++i) {
            // Looks at the first workspace in the list, so it suits tests whose workspace of
            // interest is the first one made.
            now = parsed(run({"--json", "ls"}))["workspaces"][0]["attached"];
            if (now == expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // After 300 tries the last answer is returned as it is, and the caller's expectation
        // reports the wrong holder.
        return now;
    }

    // Marks the end of the edits with one more rename, waits until the
    // follower shows it and stops it; the deltas of `ws` since the sync.
    std::vector<json::Value> finish(lorv_cli_testing::EventFollower& f, const std::string& ws) {
        // This rename is itself a delta of `ws`, so the returned list ends with it: one edit in
        // between gives two entries.
        EXPECT_EQ(run({"ws", "rename", ws, "end"}).code, 0);
        EXPECT_TRUE(f.wait_for("\"end\""));
        // The follower is stopped before its text is read, so the text no longer grows while it is
        // split into lines.
        f.stop();
        return deltas_of(f.text(), ws);
    }

    // `lorv --json new`: the workspace id and its first pane.
    std::pair<std::string, std::uint64_t> new_workspace() {
        // The workspace is started in the test's directory, which is why the tree test can expect
        // that path beside the first pane.
        auto r = run({"--json", "new", dir.path().string()});
        EXPECT_EQ(r.code, 0) << r.err;
        auto v = parsed(r);
        // Missing keys turn into an empty id and pane 0 instead of an exception.
        return {v.value("id", std::string()), v.value("pane", std::uint64_t{0})};
    }

    TempDir dir;

private:
    // Declared after `dir` so that the server starts in a directory that exists and is gone before
    // the directory is removed.
    lorv_cli_testing::Server server_{dir.path()};
};

TEST_F(Layout, NewAndLs) {
    // `ls` and `ws ls` are the same listing, and the empty case is checked for both before
    // anything is created.
    for (auto verb : {std::vector<std::string>{"ls"}, {"ws", "ls"}}) {
        auto empty = run(verb);
        EXPECT_EQ(empty.code, 0) << empty.err;
        EXPECT_EQ(empty.out, "no workspaces — `lorv new <path>` starts one\n");
        verb.insert(verb.begin(), "--json");
        EXPECT_EQ(run(verb).out, "{\"workspaces\":[]}\n");
    }

    auto text = run({"new"});
    ASSERT_EQ(text.code, 0) << text.err;
    // 37 is a UUID of 36 characters plus the newline. It is asserted, because the `substr` below
    // takes the id from those first 36.
    ASSERT_EQ(text.out.size(), 37u) << text.out;
    std::string first = text.out.substr(0, 36);
    EXPECT_TRUE(lorv_core::base::Uuid::parse(first)) << first;

    auto j = run({"--json", "new", dir.path().string()});
    ASSERT_EQ(j.code, 0) << j.err;
    auto v = parsed(j);
    std::string second = v["id"];
    EXPECT_TRUE(v["pane"].is_number_unsigned()) << j.out;
    // The expected line is rebuilt from the parsed values, which pins the key order and the
    // absence of spaces that parsing would hide.
    EXPECT_EQ(j.out, "{\"id\":\"" + second + "\",\"pane\":" + std::to_string(v["pane"].get<std::uint64_t>()) +
                         ",\"opened\":false}\n");

    auto open = run({"new", "--open"});
    EXPECT_EQ(open.code, 0) << open.err;
    EXPECT_EQ(open.out.size(), 37u) << open.out;
    // A missing GUI is a notice on stderr and not an error: the code stays 0 and stdout still
    // holds nothing but the id.
    EXPECT_EQ(open.err, "lorv: no GUI is running on this machine; the workspace was made all the same\n");
    std::string third = open.out.substr(0, 36);

    auto ls = run({"ls"});
    EXPECT_EQ(ls.code, 0) << ls.err;
    // Rows come in the order of creation, each with the first 8 characters of its id. "-" stands
    // for both no name and no holder.
    EXPECT_EQ(ls.out, "WORKSPACE  NAME  TABS  PANES  ATTACHED\n" + first.substr(0, 8) + "   -     1     1      -\n" +
                          second.substr(0, 8) + "   -     1     1      -\n" + third.substr(0, 8) +
                          "   -     1     1      -\n");
    auto lj = run({"--json", "ls"});
    // The three workspaces differ in their id alone, so the rest of the JSON row is shared. Where
    // the text has "-", the JSON has null.
    std::string row = ",\"name\":null,\"tabs\":1,\"panes\":1,\"attached\":null}";
    EXPECT_EQ(lj.out, "{\"workspaces\":[{\"id\":\"" + first + "\"" + row + ",{\"id\":\"" + second + "\"" + row +
                          ",{\"id\":\"" + third + "\"" + row + "]}\n");
}

TEST_F(Layout, WsVerbs) {
    // Unlike `new`, `ws new` starts no shell, which is why the listing below shows 0 tabs and 0
    // panes.
    auto made = run({"ws", "new"});
    ASSERT_EQ(made.code, 0) << made.err;
    std::string id = made.out.substr(0, 36);
    EXPECT_EQ(made.out, id + "\n");
    auto named = run({"--json", "ws", "new", "alpha"});
    ASSERT_EQ(named.code, 0) << named.err;
    std::string alpha = parsed(named)["id"];
    EXPECT_EQ(named.out, "{\"id\":\"" + alpha + "\",\"name\":\"alpha\"}\n");

    // The workspace is addressed by the first 8 characters of its id here and by its new name in
    // the next rename.
    auto renamed = run({"ws", "rename", id.substr(0, 8), "beta"});
    EXPECT_EQ(renamed.code, 0) << renamed.err;
    EXPECT_EQ(renamed.out, "");
    EXPECT_EQ(run({"--json", "ws", "rename", "beta", "gamma"}).out,
              "{\"id\":\"" + id + "\",\"name\":\"gamma\"}\n");
    // The name column grows with its longest entry: five letters push TABS one place further right
    // than in a listing without names.
    EXPECT_EQ(run({"ws", "ls"}).out, "WORKSPACE  NAME   TABS  PANES  ATTACHED\n" + id.substr(0, 8) +
                                         "   gamma  0     0      -\n" + alpha.substr(0, 8) + "   alpha  0     0      -\n");

    auto missing = run({"ws", "rename", "nosuch", "x"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.starts_with("lorv: ")) << missing.err;

    EXPECT_EQ(run({"ws", "rm", "gamma"}).out, "");
    EXPECT_EQ(run({"--json", "ws", "rm", alpha}).out, "{\"removed\":\"" + alpha + "\"}\n");
    EXPECT_EQ(run({"ls"}).out, "no workspaces — `lorv new <path>` starts one\n");
}

TEST_F(Layout, WsRmHangsUpItsShells) {
    auto [ws, pane] = new_workspace();
    auto rm = run({"ws", "rm", ws});
    EXPECT_EQ(rm.code, 0) << rm.err;
    // Read straight after `ws rm` with no polling, so the shell has to be gone by the time the
    // verb returns. A shell that merely lost its tab would be counted as an orphan.
    EXPECT_EQ(run({"--json", "pane", "ls", "--all"}).out, "{\"panes\":[],\"orphans\":0}\n");
    EXPECT_EQ(run({"pane", "ls", "--all"}).out, "no panes\n");
}

TEST_F(Layout, TabVerbs) {
    auto [ws, first_pane] = new_workspace();
    // No LORV_WS is set and no workspace is given, so there is nothing to fall back on and the
    // verb refuses to guess.
    auto outside = run({"tab", "ls"});
    EXPECT_EQ(outside.code, 1);
    EXPECT_EQ(outside.err, "lorv: not inside a lorv shell — pass an explicit %pane/@tab/workspace\n");

    auto made = run({"--json", "tab", "new", ws, "--cwd", dir.path().string()});
    ASSERT_EQ(made.code, 0) << made.err;
    auto v = parsed(made);
    std::string tab = v["tab"];
    std::uint64_t pane = v["pane"];
    EXPECT_EQ(made.out, "{\"tab\":\"" + tab + "\",\"pane\":" + std::to_string(pane) + "}\n");
    auto text = run({"tab", "new", ws});
    ASSERT_EQ(text.code, 0) << text.err;
    // The text form prints the address of the new pane, not the tab, ready to be passed to another
    // command.
    EXPECT_TRUE(text.out.starts_with("%")) << text.out;

    // `@2` counts from 1 in tab order: `@1` came with the workspace, and `@2` is the tab made by
    // the first `tab new`.
    EXPECT_EQ(run({"tab", "rename", "@2", "logs"}).out, "");
    EXPECT_EQ(run({"--json", "tab", "rename", "@2", "build"}).out,
              "{\"tab\":\"" + tab + "\",\"name\":\"build\"}\n");
    auto ls = run({"tab", "ls", ws.substr(0, 8)});
    EXPECT_EQ(ls.code, 0) << ls.err;
    std::string lines = ls.out;
    EXPECT_TRUE(lines.starts_with("TAB  NAME")) << lines;
    EXPECT_NE(lines.find("\n@2   build"), std::string::npos) << lines;
    // Four newlines are the heading and three tabs.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;
    auto lj = parsed(run({"--json", "tab", "ls", ws}));
    EXPECT_EQ(lj["workspace"], ws);
    ASSERT_EQ(lj["tabs"].size(), 3u);
    auto& second = lj["tabs"][1];
    EXPECT_EQ(second["ordinal"], 2);
    EXPECT_EQ(second["id"], tab);
    EXPECT_EQ(second["name"], "build");
    // Once a tab has a name, its label is that name.
    EXPECT_EQ(second["label"], "build");
    EXPECT_TRUE(second["group"].is_null());
    EXPECT_EQ(second["panes"], json::Value::array({json::Value(pane)}));
    EXPECT_EQ(lj["tabs"][0]["panes"], json::Value::array({json::Value(first_pane)}));

    EXPECT_EQ(run({"tab", "close", "@2"}).out, "");
    auto after = parsed(run({"--json", "tab", "ls", ws}));
    EXPECT_EQ(after["tabs"].size(), 2u);
    // The closed tab's shell was hung up with it.
    auto all = parsed(run({"--json", "pane", "ls", "--all"}));
    for (auto& p : all["panes"]) EXPECT_NE(p["pane"], pane);

    // Two tabs are left, so there is no ninth one to close.
    auto gone = run({"tab", "close", "@9"});
    EXPECT_EQ(gone.code, 1);
    EXPECT_TRUE(gone.err.starts_with("lorv: ")) << gone.err;
}

// A full id is not looked up in the tree first: the server refuses an id it
// does not hold, and the shell started for the tab does not stay behind.
TEST_F(Layout, TabNewInAnUnknownWorkspaceIdLeavesNoShell) {
    auto [ws, first_pane] = new_workspace();
    const std::string unknown = lorv_core::base::Uuid::new_v4().to_string();
    auto refused = run({"tab", "new", unknown});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "lorv: no workspace with id " + unknown + " on this machine\n");
    auto all = parsed(run({"--json", "pane", "ls", "--all"}));
    // `--all` also lists panes that no tab holds, so a shell left over from the refused tab would
    // make this 2.
    ASSERT_EQ(all["panes"].size(), 1u) << all.dump();
    EXPECT_EQ(all["panes"][0]["pane"], first_pane);
}

TEST_F(Layout, SplitAndPaneVerbs) {
    auto [ws, pane] = new_workspace();
    std::string target = "%" + std::to_string(pane);
    auto split = run({"split", "--vertical", target});
    ASSERT_EQ(split.code, 0) << split.err;
    ASSERT_TRUE(split.out.starts_with("%")) << split.out;
    // Cuts the newline, leaving an address such as "%2" that can be handed to other verbs.
    std::string second = split.out.substr(0, split.out.size() - 1);
    // `pane split` is the longer spelling of `split`, and the target may come before the options.
    auto js = run({"--json", "pane", "split", target, "--horizontal", "--ratio", "0.7"});
    ASSERT_EQ(js.code, 0) << js.err;
    std::uint64_t third = parsed(js)["pane"];
    EXPECT_EQ(js.out, "{\"pane\":" + std::to_string(third) + "}\n");

    auto nowhere = run({"split", "--vertical", "%999"});
    EXPECT_EQ(nowhere.code, 1);
    EXPECT_EQ(nowhere.err, "lorv: no pane %999 on this machine — `lorv pane ls` lists them\n");

    auto ls = parsed(run({"--json", "pane", "ls"}));
    ASSERT_EQ(ls["panes"].size(), 3u) << ls.dump();
    for (auto& p : ls["panes"]) {
        EXPECT_EQ(p["workspace"], ws);
        EXPECT_EQ(p["live"], true);
    }
    auto text = run({"pane", "ls", ws});
    EXPECT_TRUE(text.out.starts_with("PANE")) << text.out;
    // The space after the address keeps "%2" from being found in "%20".
    EXPECT_NE(text.out.find(second + " "), std::string::npos) << text.out;

    auto all = run({"pane", "ls", "--all"});
    EXPECT_EQ(all.code, 0) << all.err;
    EXPECT_TRUE(all.out.starts_with("PANE  WS        OWNER  CWD")) << all.out;
    EXPECT_EQ(all.out.find("held by no workspace"), std::string::npos) << all.out;

    // One pane closed prints nothing; two list themselves.
    auto one = run({"pane", "close", second});
    EXPECT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(one.out, "");
    auto two = run({"pane", "close", target, "%" + std::to_string(third)});
    EXPECT_EQ(two.code, 0) << two.err;
    EXPECT_EQ(two.out, "closed 2 panes: " + target + " %" + std::to_string(third) + "\n");
    EXPECT_EQ(run({"pane", "ls", "--all"}).out, "no panes\n");

    auto bad = run({"--json", "pane", "close", "%999"});
    EXPECT_EQ(bad.code, 1);
    // A failed close is reported twice with --json: as a sentence on stderr and as an entry in
    // `failed` on stdout. The exit code is 1 in that case.
    EXPECT_EQ(bad.err, "lorv: closed 0 pane(s); 1 could not be closed — %999: no such pane\n");
    EXPECT_EQ(bad.out, "{\"closed\":[],\"failed\":[\"%999: no such pane\"]}\n");
    EXPECT_EQ(run({"pane", "close", "--orphans"}).out, "no orphan panes\n");
}

TEST_F(Layout, SplitWaitsForTheWindowToPlaceThePaneItJustStarted) {
    // A window spawns its pane for its workspace, then sends the tree that
    // places it: a split asked in between is answered once it is there.
    auto [ws, first] = new_workspace();
    namespace pane = lorv_core::client::pane;
    // The pane is started through the daemon socket, which puts it in no tab. It names `ws` as its
    // owner, and the long sleep keeps it alive for the length of the test.
    pane::SpawnOptions opts;
    opts.size = {80, 24, 0, 0};
    opts.shell = lorv_core::wire::protocol::ShellSpec{"/bin/sh", {"-c", "sleep 600"}, false};
    opts.owner = ws;
    opts.workspace = ws;
    auto session = pane::PaneClient(pane::PaneClient::Path{dir / "daemon.sock"}, std::chrono::seconds(10)).spawn(opts);
    ASSERT_TRUE(session) << session.error().to_string();
    const std::string target = "%" + std::to_string(session->pane_id());
    // Detaching uses up the session but leaves the pane running, so it can still be placed and
    // split.
    ASSERT_TRUE(std::move(*session).detach());
    // Runs on its own thread, because the split does not return until the pane has been placed,
    // and that is done further down.
    auto split = std::async(std::launch::async, [&] { return run({"split", "--vertical", target}); });
    // Gives the split time to arrive first. On a slow machine it may come after the placement; the
    // test then still passes but does not exercise the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // If this fails, the test does not end at once: the future's destructor waits for the split to
    // finish.
    ASSERT_EQ(run({"tab", "new", ws, "--pane", target}).code, 0);
    auto done = split.get();
    EXPECT_EQ(done.code, 0) << done.err;
    EXPECT_TRUE(done.out.starts_with("%")) << done.out;
    // A pane that no workspace's window will place is refused at once.
    auto nowhere = run({"split", "--vertical", "%999"});
    EXPECT_EQ(nowhere.code, 1);
}

TEST_F(Layout, WsTreeShowsTabsSplitsAndPanes) {
    auto [ws, first] = new_workspace();
    std::string cwd = dir.path().string();
    std::string short_id = ws.substr(0, 8);
    ASSERT_EQ(run({"ws", "rename", ws, "alpha"}).code, 0);
    auto split = parsed(run({"--json", "split", "%" + std::to_string(first), "--horizontal", "--ratio", "0.7"}));
    std::uint64_t second = split["pane"];
    auto made = parsed(run({"--json", "tab", "new", ws, "--cwd", cwd}));
    std::uint64_t third = made["pane"];
    ASSERT_EQ(run({"tab", "rename", "@1", "main"}).code, 0);
    ASSERT_EQ(run({"tab", "rename", "@2", "logs"}).code, 0);

    // Depth is shown by two spaces per level. The split "h 70%" comes from the ratio 0.7 and has
    // its panes one level deeper, while the unsplit second tab lists its pane directly.
    const std::string expected = "alpha (" + short_id + ")\n  @1  main\n    h 70%\n      %" + std::to_string(first) +
                                 "  " + cwd + "\n      %" + std::to_string(second) + "  " + cwd + "\n  @2  logs\n    %" +
                                 std::to_string(third) + "  " + cwd + "\n";
    // By name, by id prefix, and from inside one of its shells.
    for (auto r : {run({"ws", "tree", "alpha"}), run({"ws", "tree", short_id}), run({"ws", "tree"}, {{"LORV_WS", ws}})}) {
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, expected);
    }
    auto outside = run({"ws", "tree"});
    EXPECT_EQ(outside.code, 1);
    EXPECT_EQ(outside.err, "lorv: not inside a lorv shell — pass an explicit %pane/@tab/workspace\n");
    auto unknown = run({"ws", "tree", "nosuch"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err, "lorv: no workspace named 'nosuch' — `lorv ls` lists them\n");

    // JSON: the workspace record itself, keys in record order, no
    // attachment key while nobody holds the workspace.
    auto j = parsed(run({"--json", "ws", "tree", ws}));
    std::vector<std::string> keys;
    for (auto& [k, _] : j.items()) keys.push_back(k);
    // The list is exact, so an `attachment` key would fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "last_active", "tabs", "active_tab"}));
    EXPECT_EQ(j["id"], ws);
    EXPECT_EQ(j["name"], "alpha");
    EXPECT_TRUE(j["last_active"].is_number_unsigned());
    ASSERT_EQ(j["tabs"].size(), 2u);
    keys.clear();
    for (auto& [k, _] : j["tabs"][0].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "sidebar_group", "root"}));
    EXPECT_EQ(j["tabs"][0]["name"], "main");
    EXPECT_TRUE(j["tabs"][0]["sidebar_group"].is_null());
    // The pane that was split becomes side `a` and the new one side `b`, and the ratio is stored
    // as the number given on the command line.
    auto root = json::parse("{\"Split\":{\"axis\":\"horizontal\",\"ratio\":0.7,\"a\":{\"Leaf\":{\"pane\":" +
                            std::to_string(first) + "}},\"b\":{\"Leaf\":{\"pane\":" + std::to_string(second) + "}}}}");
    EXPECT_EQ(j["tabs"][0]["root"], *root);
    // A new tab becomes the active one, even when it is made from outside the workspace.
    EXPECT_EQ(j["active_tab"], j["tabs"][1]["id"]);
    // The same tree is what the server keeps in machine.json.
    auto file = machine_file([&](json::Value f) { return f["workspaces"].size() == 1 && f["workspaces"][0] == j; });
    ASSERT_EQ(file["workspaces"].size(), 1u);
    // Whole records are compared, `last_active` included, so an edit to the workspace between
    // reading `j` and this point would break the match.
    EXPECT_EQ(file["workspaces"][0], j);

    // A workspace without a name or tabs: "-" and its short id alone.
    auto bare = run({"ws", "new"});
    std::string bare_id = bare.out.substr(0, 36);
    EXPECT_EQ(run({"ws", "tree", bare_id}).out, "- (" + bare_id.substr(0, 8) + ")\n");
    // The time stamp cannot be known beforehand, so it is taken from a second reading. That works
    // as long as showing the tree does not change it.
    EXPECT_EQ(run({"--json", "ws", "tree", bare_id}).out,
              "{\"id\":\"" + bare_id + "\",\"name\":null,\"last_active\":" +
                  std::to_string(parsed(run({"--json", "ws", "tree", bare_id}))["last_active"].get<std::uint64_t>()) +
                  ",\"tabs\":[],\"active_tab\":null}\n");

    // A full id selects by id, even when another workspace bears it as its
    // name.
    ASSERT_EQ(run({"ws", "rename", bare_id, ws}).code, 0);
    // The name of the other workspace is now the same text as this id, and the id wins.
    EXPECT_EQ(run({"ws", "tree", ws}).out, expected);
    EXPECT_EQ(run({"ws", "tree", bare_id}).out, ws + " (" + bare_id.substr(0, 8) + ")\n");
}

TEST_F(Layout, WsAttachAndDetachHoldNothingInTheFile) {
    auto [ws, pane] = new_workspace();
    // Started before the first attach, so that a layout event caused by any attach or detach below
    // would be recorded.
    auto follower = follow(ws);

    // The client's claim ends with its connection: it answers, then lets go.
    auto text = run({"ws", "attach", ws});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, "");
    EXPECT_TRUE(holder_once(nullptr).is_null());
    // The client before this one has let go of the workspace, so there is nobody to take over
    // from.
    EXPECT_EQ(run({"--json", "ws", "attach", ws.substr(0, 8)}).out,
              "{\"attached\":\"" + ws + "\",\"took_over_from\":null}\n");
    EXPECT_TRUE(holder_once(nullptr).is_null());

    // Another client holds the workspace; attaching takes it over and tells
    // that client who did.
    lorv_core::wire::control::ControlHello hello;
    hello.client_token = "box-a-token";
    hello.client_hostname = "box-a";
    // This connection stays open in the test itself, and so does its claim, unlike the claims of
    // the short-lived `lorv` commands.
    auto holder = lorv_core::client::cli_control::ControlClient::connect_path(dir / "control.sock", hello);
    ASSERT_TRUE(holder) << holder.error().to_string();
    auto claim = holder->request(lorv_core::wire::control::req::WorkspaceAttach{ws});
    ASSERT_TRUE(claim) << claim.error().to_string();
    auto listed = run({"ls"}).out;
    // Just the two ends of the listing are checked, because the name in between is the sync-N left
    // by `follow`, and N depends on timing.
    EXPECT_TRUE(listed.starts_with("WORKSPACE  NAME")) << listed;
    EXPECT_TRUE(listed.ends_with("  1     1      box-a\n")) << listed;
    auto held = parsed(run({"--json", "ws", "tree", ws}));
    ASSERT_TRUE(held.contains("attachment")) << held.dump();
    std::vector<std::string> keys;
    for (auto& [k, _] : held["attachment"].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"hostname", "since"}));
    EXPECT_EQ(held["attachment"]["hostname"], "box-a");
    EXPECT_EQ(parsed(run({"--json", "ls"}))["workspaces"][0]["attached"], "box-a");
    // A client that holds nothing has nothing to let go of.
    auto detached = run({"ws", "detach", ws});
    // The verb runs on a connection of its own, which never held the workspace. It succeeds and
    // leaves the claim of box-a alone.
    EXPECT_EQ(detached.code, 0) << detached.err;
    EXPECT_EQ(detached.out, "");
    EXPECT_EQ(parsed(run({"--json", "ls"}))["workspaces"][0]["attached"], "box-a");

    // The taker's hostname is given through the environment, so that the name told to the
    // displaced client is known.
    auto took = run({"ws", "attach", ws}, {{"HOSTNAME", "box-b"}, {"COMPUTERNAME", std::nullopt}});
    EXPECT_EQ(took.code, 0) << took.err;
    EXPECT_EQ(took.out, "took over from box-a\n");
    // Waiting for an event may block for good, so it runs on another thread where the test can
    // limit the wait to 60 seconds.
    auto told = std::async(std::launch::async, [&] { return holder->next_event(); });
    if (told.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the displaced client was never told";
        // Closing the connection is meant to end the pending wait. Otherwise the `get` below would
        // hang instead of letting the failure be reported.
        holder->inner().close();
    }
    auto event = told.get();
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, lorv_core::wire::control::ControlEvent(lorv_core::wire::control::event::Preempted{ws, "box-b"}));
    // The taker's connection has ended, so nobody holds it any more.
    EXPECT_TRUE(holder_once(nullptr).is_null());

    EXPECT_EQ(run({"--json", "ws", "detach", ws}).out, "{\"detached\":\"" + ws + "\"}\n");
    auto missing = run({"ws", "attach", "nosuch"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "lorv: no workspace named 'nosuch' — `lorv ls` lists them\n");
    auto missing_detach = run({"ws", "detach", "nosuch"});
    EXPECT_EQ(missing_detach.code, 1);
    EXPECT_EQ(missing_detach.err, "lorv: no workspace named 'nosuch' — `lorv ls` lists them\n");

    // Attachments live in memory only: machine.json never holds one, and no
    // layout event announces them.
    auto seen = finish(*follower, ws);
    // The single delta is the rename made by `finish`, so the attaches and detaches before it
    // added none.
    ASSERT_EQ(seen.size(), 1u) << follower->text();
    EXPECT_EQ(kind_of(seen[0]), "workspace_renamed");
    // Waiting for the last rename makes sure the file was written after the attaches. An older
    // file without the key would prove nothing.
    auto file = machine_file([](json::Value f) { return f["workspaces"][0]["name"] == "end"; });
    EXPECT_FALSE(file["workspaces"][0].contains("attachment")) << file.dump();
    EXPECT_EQ(file["workspaces"][0]["name"], "end");
}

TEST_F(Layout, TabMoveReordersTheWorkspace) {
    auto [ws, pane] = new_workspace();
    ASSERT_EQ(run({"tab", "new", ws}).code, 0);
    ASSERT_EQ(run({"tab", "new", ws}).code, 0);
    auto before = tab_ids(ws);
    ASSERT_EQ(before.size(), 3u);
    // The letters keep standing for the same three tabs, whatever their order becomes, so the
    // lists below read as permutations.
    const std::string a = before[0], b = before[1], c = before[2];
    auto follower = follow(ws);
    // The second follower renames the workspace too, and the first one sees it. Both therefore
    // have to be started before the moves, or the later sync would wipe moves already collected.
    auto lines = follow(ws, false);

    // Addresses count from 1 and positions from 0: moving `@1` to 2 turns a, b, c into b, c, a.
    auto moved = run({"tab", "move", "@1", "2"});
    EXPECT_EQ(moved.code, 0) << moved.err;
    EXPECT_EQ(moved.out, "");
    EXPECT_EQ(tab_ids(ws), (std::vector<std::string>{b, c, a}));
    // Past the end goes last; the reply echoes the position asked for.
    EXPECT_EQ(run({"--json", "tab", "move", "@3", "7"}).out, "{\"tab\":\"" + a + "\",\"to\":7}\n");
    EXPECT_EQ(tab_ids(ws), (std::vector<std::string>{b, c, a}));
    // By full tab id, with and without "@".
    EXPECT_EQ(run({"tab", "move", a, "0"}).code, 0);
    EXPECT_EQ(tab_ids(ws), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(run({"tab", "move", "@" + c, "1"}).code, 0);
    EXPECT_EQ(tab_ids(ws), (std::vector<std::string>{a, c, b}));
    // Where it already stands: nothing changes.
    EXPECT_EQ(run({"tab", "move", "@1", "0"}).code, 0);
    EXPECT_EQ(tab_ids(ws), (std::vector<std::string>{a, c, b}));

    auto ids_in = [](json::Value f) {
        std::vector<std::string> ids;
        for (auto& t : f["workspaces"][0]["tabs"]) ids.push_back(t["id"]);
        return ids;
    };
    const std::vector<std::string> order{a, c, b};
    // The file is polled until it shows the final order, since the server may not have written the
    // last move yet.
    EXPECT_EQ(ids_in(machine_file([&](json::Value f) { return ids_in(f) == order; })), order);

    // Each move is announced with the position it ended at.
    auto seen = finish(*follower, ws);
    // `finish` waited for the JSON follower alone. The text follower sees the same rename but may
    // be later, so it is waited for separately.
    ASSERT_TRUE(lines->wait_for("\"end\""));
    lines->stop();
    // Without --json each delta is one line naming the workspace.
    std::string text = lines->text();
    std::size_t moved_lines = 0;
    // The search resumes one character past each match, so no line is counted twice.
    for (std::size_t at = 0; (at = text.find("workspace " + ws + " layout: TabMoved", at)) != std::string::npos; ++at)
        ++moved_lines;
    // Five successful moves were made, and the one that changed nothing is announced as well.
    EXPECT_EQ(moved_lines, 5u) << text;
    std::vector<std::pair<std::string, std::size_t>> moves;
    for (auto& d : seen)
        if (kind_of(d) == "tab_moved") moves.emplace_back(d["tab_moved"]["tab"], d["tab_moved"]["to"]);
    // The second entry is the move to 7: the reply echoed 7, but the event gives 2, the last place
    // among three tabs. The last entry is the move that left the tab where it stood.
    EXPECT_EQ(moves, (std::vector<std::pair<std::string, std::size_t>>{{a, 2}, {a, 2}, {a, 0}, {c, 1}, {a, 0}}))
        << follower->text();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(kind_of(seen.back()), "workspace_renamed");
    // Five moves and the closing rename.
    EXPECT_EQ(seen.size(), 6u) << follower->text();

    // Addresses that name no tab, and positions the grammar refuses.
    struct Bad {
        std::vector<std::string> args;
        // 1 is for an address that leads to no tab, 2 for a command line that is refused before
        // that, such as a position of "two" or none at all.
        int code;
        // Left empty where the message is not checked.
        std::string err;
    };
    for (const auto& bad : std::vector<Bad>{
             {{"tab", "move", "@9", "0"}, 1, "lorv: no tab @9 — `lorv ls` shows the @ numbers\n"},
             {{"tab", "move", "@0", "0"}, 1, "lorv: no tab @0 — `lorv ls` shows the @ numbers\n"},
             {{"tab", "move", "x1", "0"},
              1,
              "lorv: 'x1' is not a tab address — @7 as numbered by `lorv ls`, or a full tab id\n"},
             {{"tab", "move", "@00000000-0000-4000-8000-000000000000", "0"},
              1,
              "lorv: no tab with id 00000000-0000-4000-8000-000000000000 on this machine\n"},
             {{"tab", "move", "@1", "-1"}, 2, ""},
             {{"tab", "move", "@1", "two"}, 2, ""},
             {{"tab", "move", "@1"}, 2, ""},
         }) {
        auto r = run(bad.args);
        EXPECT_EQ(r.code, bad.code) << bad.args.back() << r.err;
        EXPECT_EQ(r.out, "");
        if (!bad.err.empty()) {
            EXPECT_EQ(r.err, bad.err);
        }
    }
    // None of the refused commands may have moved anything.
    EXPECT_EQ(tab_ids(ws), (std::vector<std::string>{a, c, b}));
}

TEST_F(Layout, TabNewWithPaneRehomesARunningPane) {
    auto [ws, first] = new_workspace();
    auto other = run({"ws", "new", "other"});
    std::string other_id = other.out.substr(0, 36);
    // A directory other than the server's own, so that a pane recorded with the wrong one is
    // noticed.
    std::filesystem::create_directories(dir / "sub");
    std::string sub = (dir / "sub").string();

    // Panes that run but that no tab holds, as an interrupted `run` leaves.
    auto orphan = [&](std::optional<std::string> owner) {
        // Talks to the daemon socket directly, which starts a shell without asking for a tab. The
        // owner is the workspace the pane was meant for, or nothing.
        lorv_core::client::pane::PaneClient client(lorv_core::client::pane::PaneClient::Path{dir / "daemon.sock"});
        auto s = client.spawn({.cwd = sub, .size = {120, 30, 8, 16}, .owner = owner, .workspace = owner});
        EXPECT_TRUE(s) << s.error().to_string();
        // On failure 0 is returned, because the session must not be touched and a lambda with a
        // result cannot use ASSERT.
        if (!s) return std::uint64_t{0};
        auto id = s->pane_id();
        EXPECT_TRUE(std::move(*s).detach());
        return id;
    };
    // The three serve different cases: one goes back to its owner, one has no owner, and one is
    // claimed from inside another workspace.
    std::uint64_t owned = orphan(ws), stray = orphan(std::nullopt), moved_in = orphan(ws);
    std::string owned_at = "%" + std::to_string(owned);
    auto all = parsed(run({"--json", "pane", "ls", "--all"}));
    EXPECT_EQ(all["orphans"], 3) << all.dump();
    auto follower = follow(ws);

    // Without a workspace it goes back to the one it was spawned for, in
    // the directory the server last saw it in.
    auto rehomed = run({"tab", "new", "--pane", owned_at});
    EXPECT_EQ(rehomed.code, 0) << rehomed.err;
    EXPECT_EQ(rehomed.out, owned_at + "\n");
    auto tabs = parsed(run({"--json", "tab", "ls", ws}))["tabs"];
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[1]["panes"], json::Value::array({json::Value(owned)}));
    // Index 0 is `ws`, which was made before `other`, and index 1 is the tab just created for the
    // pane.
    auto file = machine_file([&](json::Value f) { return f["workspaces"][0]["tabs"][1]["id"] == tabs[1]["id"]; });
    auto& file_tab = file["workspaces"][0]["tabs"][1];
    EXPECT_EQ(file_tab["id"], tabs[1]["id"]);
    EXPECT_EQ(file_tab["root"], *json::parse("{\"Leaf\":{\"pane\":" + std::to_string(owned) + "}}"));
    // Without this flag the loop would pass silently if the file had no record for the pane.
    bool recorded = false;
    for (auto& rec : file["panes"])
        if (rec["id"] == owned) {
            recorded = true;
            EXPECT_EQ(rec["cwd"], sub);
        }
    EXPECT_TRUE(recorded) << file.dump();

    // The tab is in a tab now, so it cannot be re-homed again.
    auto again = run({"tab", "new", "--pane", owned_at});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(again.err, "lorv: " + owned_at + " is already in a tab of workspace " + ws.substr(0, 8) +
                             " — `lorv pane split` adds to that tab, and `lorv tab new --pane` is for panes no tab holds\n");
    auto absent = run({"tab", "new", "--pane", "%999"});
    EXPECT_EQ(absent.code, 1);
    EXPECT_EQ(absent.err,
              "lorv: no pane %999 is running on this machine — `lorv pane ls --all` lists every pane the server holds\n");
    auto bad = run({"tab", "new", "--pane", "%x"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err, "lorv: '%x' is not a pane address — panes look like %42\n");

    // A pane spawned for no workspace needs one named.
    std::string stray_at = "%" + std::to_string(stray);
    // Neither an argument, nor the environment, nor the pane itself names a workspace, so the
    // command asks for one and spells out how.
    auto homeless = run({"tab", "new", "--pane", stray_at});
    EXPECT_EQ(homeless.code, 1);
    EXPECT_EQ(homeless.err, "lorv: " + stray_at + " does not name a workspace that still exists — say which one to "
                                                  "re-home it into: `lorv tab new <workspace> --pane " +
                                stray_at + "`\n");
    auto placed = run({"--json", "tab", "new", "other", "--pane", stray_at, "--cwd", "/"});
    EXPECT_EQ(placed.code, 0) << placed.err;
    auto pj = parsed(placed);
    EXPECT_EQ(placed.out, "{\"tab\":\"" + pj["tab"].get<std::string>() + "\",\"pane\":" + std::to_string(stray) + "}\n");
    // `other` was made by `ws new` and had no tabs, so the new one is the whole list.
    EXPECT_EQ(tab_ids(other_id), (std::vector<std::string>{pj["tab"]}));

    // Inside a lorv shell the shell's workspace wins over the pane's own.
    auto inside = run({"tab", "new", "--pane", "%" + std::to_string(moved_in)}, {{"LORV_WS", other_id}});
    // The pane was spawned for `ws`, yet the next line finds it in `other`, the workspace named by
    // LORV_WS.
    EXPECT_EQ(inside.code, 0) << inside.err;
    EXPECT_EQ(tab_ids(other_id).size(), 2u);
    // Each of the three panes is now held by a tab, down from three orphans at the start.
    EXPECT_EQ(parsed(run({"--json", "pane", "ls", "--all"}))["orphans"], 0);

    // The re-homing into `ws` was announced as a new tab holding the pane.
    auto seen = finish(*follower, ws);
    ASSERT_GE(seen.size(), 2u) << follower->text();
    // The first delta is the first re-homing, since the follower started after the panes were
    // spawned and the two later ones went to `other`, which `finish` filters out.
    EXPECT_EQ(kind_of(seen[0]), "tab_created");
    // The position counts from 0, so 1 places the tab after the one the workspace began with.
    EXPECT_EQ(seen[0]["tab_created"]["at"], 1);
    EXPECT_EQ(seen[0]["tab_created"]["tab"]["id"], tabs[1]["id"]);
    EXPECT_EQ(seen[0]["tab_created"]["tab"]["root"], file_tab["root"]);
}

}  // namespace
