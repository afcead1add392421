// new, ls and the ws, tab, split and pane verbs through the built client
// against a real server.

#include <gtest/gtest.h>

#include "cli_testing.hpp"
#include "lorv_core/core/json.hpp"
#include "lorv_core/core/uuid.hpp"

namespace {

using lorv_cli_testing::lorv;
using lorv_cli_testing::Run;
using lorv_testing::TempDir;
namespace json = lorv_core::core::json;

json::Value parsed(const Run& r) {
    auto v = json::parse(r.out);
    EXPECT_TRUE(v) << r.out << r.err;
    return v ? *v : json::Value();
}

class Layout : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(server_.started.code, 0) << server_.started.err; }

    lorv_cli_testing::Run run(std::vector<std::string> args) { return lorv(dir.path(), std::move(args)); }

    // `lorv --json new`: the workspace id and its first pane.
    std::pair<std::string, std::uint64_t> new_workspace() {
        auto r = run({"--json", "new", dir.path().string()});
        EXPECT_EQ(r.code, 0) << r.err;
        auto v = parsed(r);
        return {v.value("id", std::string()), v.value("pane", std::uint64_t{0})};
    }

    TempDir dir;

private:
    lorv_cli_testing::Server server_{dir.path()};
};

TEST_F(Layout, NewAndLs) {
    for (auto verb : {std::vector<std::string>{"ls"}, {"ws", "ls"}}) {
        auto empty = run(verb);
        EXPECT_EQ(empty.code, 0) << empty.err;
        EXPECT_EQ(empty.out, "no workspaces — `lorv new <path>` starts one\n");
        verb.insert(verb.begin(), "--json");
        EXPECT_EQ(run(verb).out, "{\"workspaces\":[]}\n");
    }

    auto text = run({"new"});
    ASSERT_EQ(text.code, 0) << text.err;
    ASSERT_EQ(text.out.size(), 37u) << text.out;
    std::string first = text.out.substr(0, 36);
    EXPECT_TRUE(lorv_core::core::Uuid::parse(first)) << first;

    auto j = run({"--json", "new", dir.path().string()});
    ASSERT_EQ(j.code, 0) << j.err;
    auto v = parsed(j);
    std::string second = v["id"];
    EXPECT_TRUE(v["pane"].is_number_unsigned()) << j.out;
    EXPECT_EQ(j.out, "{\"id\":\"" + second + "\",\"pane\":" + std::to_string(v["pane"].get<std::uint64_t>()) +
                         ",\"opened\":false}\n");

    auto open = run({"new", "--open"});
    EXPECT_EQ(open.code, 0) << open.err;
    EXPECT_EQ(open.out.size(), 37u) << open.out;
    EXPECT_EQ(open.err, "lorv: no GUI is running on this machine; the workspace was made all the same\n");
    std::string third = open.out.substr(0, 36);

    auto ls = run({"ls"});
    EXPECT_EQ(ls.code, 0) << ls.err;
    EXPECT_EQ(ls.out, "WORKSPACE  NAME  TABS  PANES  ATTACHED\n" + first.substr(0, 8) + "   -     1     1      -\n" +
                          second.substr(0, 8) + "   -     1     1      -\n" + third.substr(0, 8) +
                          "   -     1     1      -\n");
    auto lj = run({"--json", "ls"});
    std::string row = ",\"name\":null,\"tabs\":1,\"panes\":1,\"attached\":null}";
    EXPECT_EQ(lj.out, "{\"workspaces\":[{\"id\":\"" + first + "\"" + row + ",{\"id\":\"" + second + "\"" + row +
                          ",{\"id\":\"" + third + "\"" + row + "]}\n");
}

TEST_F(Layout, WsVerbs) {
    auto made = run({"ws", "new"});
    ASSERT_EQ(made.code, 0) << made.err;
    std::string id = made.out.substr(0, 36);
    EXPECT_EQ(made.out, id + "\n");
    auto named = run({"--json", "ws", "new", "alpha"});
    ASSERT_EQ(named.code, 0) << named.err;
    std::string alpha = parsed(named)["id"];
    EXPECT_EQ(named.out, "{\"id\":\"" + alpha + "\",\"name\":\"alpha\"}\n");

    auto renamed = run({"ws", "rename", id.substr(0, 8), "beta"});
    EXPECT_EQ(renamed.code, 0) << renamed.err;
    EXPECT_EQ(renamed.out, "");
    EXPECT_EQ(run({"--json", "ws", "rename", "beta", "gamma"}).out,
              "{\"id\":\"" + id + "\",\"name\":\"gamma\"}\n");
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
    EXPECT_EQ(run({"--json", "pane", "ls", "--all"}).out, "{\"panes\":[],\"orphans\":0}\n");
    EXPECT_EQ(run({"pane", "ls", "--all"}).out, "no panes\n");
}

TEST_F(Layout, TabVerbs) {
    auto [ws, first_pane] = new_workspace();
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
    EXPECT_TRUE(text.out.starts_with("%")) << text.out;

    EXPECT_EQ(run({"tab", "rename", "@2", "logs"}).out, "");
    EXPECT_EQ(run({"--json", "tab", "rename", "@2", "build"}).out,
              "{\"tab\":\"" + tab + "\",\"name\":\"build\"}\n");
    auto ls = run({"tab", "ls", ws.substr(0, 8)});
    EXPECT_EQ(ls.code, 0) << ls.err;
    std::string lines = ls.out;
    EXPECT_TRUE(lines.starts_with("TAB  NAME")) << lines;
    EXPECT_NE(lines.find("\n@2   build"), std::string::npos) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;
    auto lj = parsed(run({"--json", "tab", "ls", ws}));
    EXPECT_EQ(lj["workspace"], ws);
    ASSERT_EQ(lj["tabs"].size(), 3u);
    auto& second = lj["tabs"][1];
    EXPECT_EQ(second["ordinal"], 2);
    EXPECT_EQ(second["id"], tab);
    EXPECT_EQ(second["name"], "build");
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

    auto gone = run({"tab", "close", "@9"});
    EXPECT_EQ(gone.code, 1);
    EXPECT_TRUE(gone.err.starts_with("lorv: ")) << gone.err;
}

TEST_F(Layout, SplitAndPaneVerbs) {
    auto [ws, pane] = new_workspace();
    std::string target = "%" + std::to_string(pane);
    auto split = run({"split", "--vertical", target});
    ASSERT_EQ(split.code, 0) << split.err;
    ASSERT_TRUE(split.out.starts_with("%")) << split.out;
    std::string second = split.out.substr(0, split.out.size() - 1);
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
    EXPECT_EQ(bad.err, "lorv: closed 0 pane(s); 1 could not be closed — %999: no such pane\n");
    EXPECT_EQ(bad.out, "{\"closed\":[],\"failed\":[\"%999: no such pane\"]}\n");
    EXPECT_EQ(run({"pane", "close", "--orphans"}).out, "no orphan panes\n");
}

}  // namespace
