// `lorv -m` end to end: a near server that relays the interface's control
// route to another machine behind a private sshd lists that link, and the
// command line follows it with routes of its own, so scripts work on the
// far workspace as on a local one; with no window open, the near server
// links a saved host or an alias itself.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "cli_testing.hpp"
#include "testing/far_ssh.hpp"

namespace {

using lorv_cli_testing::lorv;
using lorv_core::config::session::RemoteTarget;
using Json = nlohmann::json;

class MachineRoute : public lorv_testing::FarOverSsh {
protected:
    lorv_cli_testing::Run cli(std::vector<std::string> args) { return lorv(near_.path(), std::move(args)); }
    Json json_of(std::vector<std::string> args) {
        args.insert(args.begin(), "--json");
        auto r = cli(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return Json::parse(r.out, nullptr, false);
    }
    // The near server's record of the link; empty when it has none.
    Json link_record(const std::string& key) {
        const Json listed = json_of({"machine", "ls"});
        for (const auto& m : listed["machines"])
            if (m.value("key", "") == key) return m;
        return Json::object();
    }
};

TEST_F(MachineRoute, ScriptsReachTheFarWorkspaceOverTheLinkTheInterfaceOpened) {
    write_alias("farbox");
    EXPECT_EQ(link_record("farbox").value("connected", true), false) << cli({"--json", "machine", "ls"}).out;

    auto link = open_control(RemoteTarget{RemoteTarget::Alias{"farbox"}});
    ASSERT_TRUE(link) << link.error().to_string();
    ASSERT_TRUE(lorv_testing::wait_until([&] { return link_record("farbox").value("connected", false); }, std::chrono::seconds(5)))
        << cli({"--json", "machine", "ls"}).out;
    EXPECT_EQ(link_record("farbox")["kind"], "ssh");

    const Json made = json_of({"-m", "farbox", "new"});
    const std::string ws = made.value("id", "");
    const std::string pane = "%" + std::to_string(made.value("pane", 0));
    ASSERT_FALSE(ws.empty()) << made.dump();
    const Json split = json_of({"-m", "farbox", "split", "--vertical", pane});
    ASSERT_FALSE(split.is_discarded());

    auto listed_on = [&](std::vector<std::string> args) -> Json {
        const Json listed = json_of(std::move(args));
        for (const auto& w : listed["workspaces"])
            if (w.value("id", "") == ws) return w;
        return nullptr;
    };
    const Json far = listed_on({"-m", "farbox", "ls"});
    ASSERT_FALSE(far.is_null()) << "the far machine does not list " << ws;
    EXPECT_EQ(far["panes"], 2);
    EXPECT_TRUE(listed_on({"ls"}).is_null()) << "the workspace was made on this machine";

    // Typed into the far shell and read back from it.
    ASSERT_EQ(cli({"-m", "farbox", "send", pane, "echo far-$((6*7))", "--enter"}).code, 0);
    EXPECT_TRUE(lorv_testing::wait_until([&] {
        return cli({"-m", "farbox", "capture", "--plain", pane}).out.find("far-42") != std::string::npos;
    }));

    // Once the interface's link is gone the near server links the machine
    // for the command line.
    link->reset();
    ASSERT_TRUE(lorv_testing::wait_until([&] { return !link_record("farbox").value("connected", true); }));
    ASSERT_FALSE(listed_on({"-m", "farbox", "ls"}).is_null());
    EXPECT_TRUE(link_record("farbox").value("connected", false));
}

TEST_F(MachineRoute, WithNoWindowOpenTheNearServerLinksASavedHostOrAnAlias) {
    write_alias("farbox");
    save_host();
    auto listed = cli({"machine", "ls"});
    ASSERT_EQ(listed.code, 0) << listed.err;
    EXPECT_NE(listed.out.find("far "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("farbox "), std::string::npos) << listed.out;
    EXPECT_EQ(link_record("far").value("connected", true), false);

    auto unknown = cli({"-m", "nowhere", "ls"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.err.find("no machine 'nowhere' — known machines: far, farbox"), std::string::npos) << unknown.err;

    const Json made = json_of({"-m", "far", "new"});
    const std::string pane = "%" + std::to_string(made.value("pane", 0));
    ASSERT_FALSE(made.value("id", "").empty()) << made.dump();
    EXPECT_TRUE(link_record("far").value("connected", false)) << "the near server keeps the link it opened";
    ASSERT_EQ(cli({"-m", "far", "send", pane, "echo saved-$((6*7))", "--enter"}).code, 0);
    EXPECT_TRUE(lorv_testing::wait_until([&] {
        return cli({"-m", "far", "capture", "--plain", pane}).out.find("saved-42") != std::string::npos;
    }));

    // The alias reaches the same far server by its own link, and makes a
    // workspace there too.
    const Json by_alias = json_of({"-m", "farbox", "new"});
    ASSERT_FALSE(by_alias.value("id", "").empty()) << by_alias.dump();
    EXPECT_TRUE(link_record("farbox").value("connected", false));
    const Json far = json_of({"-m", "farbox", "ls"});
    std::set<std::string> ids;
    for (const auto& w : far["workspaces"]) ids.insert(w.value("id", ""));
    EXPECT_TRUE(ids.contains(made.value("id", "")) && ids.contains(by_alias.value("id", ""))) << far.dump();
}

}  // namespace
