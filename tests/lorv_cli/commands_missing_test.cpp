// Verbs given a pane, tab or workspace that does not exist: each fails with
// exit status 1 and names what is missing, on a server that holds other ones.

#include <gtest/gtest.h>

#include "cli_testing.hpp"
#include "lorv_core/base/json.hpp"

namespace {

using lorv_cli_testing::lorv;
using lorv_testing::TempDir;

TEST(LorvMissing, EveryVerbNamesWhatDoesNotExist) {
    TempDir dir;
    lorv_cli_testing::Server server(dir.path());
    ASSERT_EQ(server.started.code, 0) << server.started.err;
    auto made = lorv(dir.path(), {"new"});
    ASSERT_EQ(made.code, 0) << made.err;

    const std::string pane = "no pane %999 on this machine";
    const std::string tab = "lorv: no tab @99 — `lorv ls` shows the @ numbers\n";
    const std::string ws = "lorv: no workspace named 'nosuch' — `lorv ls` lists them\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;  // the whole text, or for panes a part of it
    };
    const std::vector<Case> cases = {
        {{"wait", "%999"}, pane},
        {{"wait", "%999", "--until", "exit"}, pane},
        {{"procs", "%999"}, pane},
        {{"send", "%999", "hi"}, pane},
        {{"send", "%999", "--key", "enter"}, pane},
        {{"capture", "%999"}, pane},
        {{"capture", "%999", "--plain"}, pane},
        {{"split", "%999", "--v"}, pane},
        {{"pane", "split", "%999", "--h"}, pane},
        {{"tab", "new", "--pane", "%999"}, "no pane %999 is running on this machine"},
        {{"pane", "close", "%999"}, "%999: no such pane"},
        {{"tab", "close", "@99"}, tab},
        {{"tab", "rename", "@99", "x"}, tab},
        {{"tab", "move", "@99", "0"}, tab},
        {{"tab", "ls", "nosuch"}, ws},
        {{"tab", "new", "nosuch"}, ws},
        {{"ws", "tree", "nosuch"}, ws},
        {{"ws", "rename", "nosuch", "x"}, ws},
        {{"ws", "rm", "nosuch"}, ws},
        {{"ws", "attach", "nosuch"}, ws},
        {{"ws", "detach", "nosuch"}, ws},
        {{"pane", "ls", "nosuch"}, ws},
        {{"run", "--ws", "nosuch", "--", "true"}, ws},
    };
    std::vector<std::vector<std::string>> lines;
    for (const auto& c : cases) lines.push_back(c.args);
    auto runs = lorv_cli_testing::lorv_each(dir.path(), lines);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string what;
        for (const auto& a : cases[i].args) what += a + " ";
        EXPECT_EQ(runs[i].code, 1) << what << runs[i].out;
        EXPECT_NE(runs[i].err.find(cases[i].err), std::string::npos) << what << runs[i].err;
        EXPECT_EQ(runs[i].out, "") << what;
    }
    // Nothing was started on the way: the one pane is the first tab's.
    auto all = lorv_core::base::json::parse(lorv(dir.path(), {"--json", "pane", "ls", "--all"}).out);
    ASSERT_TRUE(all);
    EXPECT_EQ((*all)["panes"].size(), 1u) << all->dump();
    EXPECT_EQ((*all)["orphans"], 0);
}

}  // namespace
