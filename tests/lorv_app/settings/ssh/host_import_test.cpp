// Importing ~/.ssh/config over fixture files: Include, wildcard and Match
// blocks, ProxyJump chains, options without a host setting, a second run,
// hosts made by hand that carry an alias's name, refused hosts, and the
// notice's texts.

#include <gtest/gtest.h>

#include <fstream>

#include "lorv_app/settings/ssh/host_import.hpp"
#include "lorv_core/config/keychain.hpp"
#include "testing/support.hpp"

namespace {

namespace ssh = lorv_app::settings::ssh;
namespace sp = lorv_core::config::ssh_profile;
using lorv_app::ssh::kImportedGroup;

// The profile list outlives each run, so a second run() merges into what the first one left, as a
// second import into the same configuration would.
class HostImport : public ::testing::Test {
protected:
    // Stands in for the home directory: parsed() reads .ssh/config below it and passes the
    // directory itself as the second argument, so no test touches the real home.
    lorv_testing::TempDir dir;
    // merge_import changes this list in place; tests also edit it between runs to play the part of
    // edits made by hand.
    std::vector<sp::SshProfile> profiles;

    // Writing the same name again replaces the whole file. The stream is a temporary that closes
    // at the end of its statement, so the text is on disk before the next parse.
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((dir.path() / name).parent_path());
        std::ofstream(dir.path() / name) << text;
    }
    // Parses the files afresh on each call, so a run after write() sees the new text.
    lorv_app::ssh::ParsedConfig parsed() { return lorv_app::ssh::parse_config(dir.path() / ".ssh/config", dir.path().string()); }
    ssh::ImportResult run() { return ssh::merge_import(profiles, parsed().blocks); }
    // Gives the first profile of that name, or null if there is none. The pointer is into the list
    // and holds only as long as the list isn't reallocated or cleared.
    const sp::SshProfile* named(std::string_view name) {
        for (const auto& p : profiles)
            if (p.name == name) return &p;
        return nullptr;
    }
};

TEST_F(HostImport, ConcreteAliasesOfTheFileAndItsIncludesBecomeHostsOfTheirGroup) {
    // Three names survive: web and db from one Host line, and lab from the included file. "Host
    // *", the Match block, "!bad" and "*.wild" name no single host and give none.
    write(".ssh/config", "Host web db\n  HostName %h.example.com\n  User deploy\nHost *\n  ServerAliveInterval 30\n"
                         "Include conf.d/*\nMatch host x\n  User nobody\n");
    write(".ssh/conf.d/lab", "Host lab !bad *.wild\n  Port 2222\n");
    const auto r = run();
    EXPECT_EQ(r.importable, 3u);
    EXPECT_EQ(r.added, 3u);
    // Stops the test here if the size is wrong, since the lines below index into the list.
    ASSERT_EQ(profiles.size(), 3u);
    // Sorted by alias.
    EXPECT_EQ(profiles[0].name, "db");
    // %h stands for the alias, so the shared HostName line gives each alias its own host: db
    // becomes db.example.com.
    EXPECT_EQ(profiles[0].host, "db.example.com");
    EXPECT_EQ(profiles[0].user, "deploy");
    EXPECT_EQ(named("lab")->port, 2222);
    for (const auto& p : profiles) EXPECT_EQ(p.group, std::string(kImportedGroup));
    // The second argument says whether the file could be read, the last whether the configuration
    // had failed to load.
    const auto n = ssh::import_notice(r, true, "/h/.ssh/config", false);
    EXPECT_EQ(n.kind, ssh::ImportNotice::Kind::Success);
    EXPECT_EQ(n.title, "3 hosts added — 0 updated, 0 already current");
    EXPECT_EQ(n.message, "");
    // Two files count as read, the main one and conf.d/lab. The list of options without a setting
    // is printed even when empty.
    EXPECT_EQ(ssh::import_log_line(r, "/h/.ssh/config", parsed().files.size()),
              "imported 3 alias(es) from /h/.ssh/config (2 file(s) read): 3 added, 0 updated, 0 unchanged; no lorv setting for: []");
}

TEST_F(HostImport, ASecondRunRefreshesItsOwnHostsAndLeavesHandMadeOnesAlone) {
    // Neither block sets a user or port, so web starts out at the endpoint "@web1:22", which the
    // move below begins from.
    write(".ssh/config", "Host web\n  HostName web1\nHost db\n  HostName db1\n");
    run();
    // This host has no group, unlike the imported ones. It isn't in the file yet, so the next run
    // counts only web and db.
    auto hand = sp::SshProfile::with_name("mine");
    hand.host = "mine.example";
    hand.name = "db2";
    profiles.push_back(hand);
    // Edits made in lorv to an imported host stay.
    profiles[1].forwards = {{sp::ForwardKind::Local, {"", 8080}, {"h", 80}, ""}};
    profiles[0].user = "";
    const auto again = run();
    // Both aliases count as unchanged although web now has a forward: settings the file doesn't
    // give are no reason for an update.
    EXPECT_EQ(again.added, 0u);
    EXPECT_EQ(again.unchanged, 2u);
    EXPECT_EQ(ssh::import_notice(again, true, "p", false).title, "Nothing new — 0 updated, 2 already current");

    // One alias for each outcome: web has a new host and user (updated), db is as before
    // (unchanged), and db2 meets the hand-made host of that name (skipped).
    write(".ssh/config", "Host web\n  HostName web2\n  User ops\nHost db\n  HostName db1\nHost db2\n  HostName other\n");
    const auto changed = run();
    EXPECT_EQ(changed.updated, 1u);
    EXPECT_EQ(changed.unchanged, 1u);
    EXPECT_EQ(changed.skipped, 1u);
    EXPECT_EQ(named("web")->host, "web2");
    // The update replaced the host but kept the forward added between the runs.
    EXPECT_EQ(named("web")->forwards.size(), 1u);
    EXPECT_EQ(named("db2")->host, "mine.example");
    EXPECT_EQ(named("db2")->group, std::nullopt);
    // The refreshed host's password moves to its new endpoint.
    ASSERT_EQ(changed.moves.size(), 1u);
    // With no user the part before the @ is empty, and the default port is still written out. Both
    // ends of the move are needed, because the password is stored under the endpoint and not under
    // the profile.
    EXPECT_EQ(changed.moves[0].move_from, "@web1:22");
    EXPECT_EQ(changed.moves[0].account, "ops@web2:22");
    EXPECT_EQ(ssh::import_notice(changed, true, "p", false).message,
              "1 host made in lorv has the name of an alias and was left as it is.");
}

TEST_F(HostImport, AProxyJumpChainBecomesAChainOfJumpHosts) {
    // The hops are listed in the order they are connected through: bastion first, then relay, then
    // inner. GATEWAY is no alias, but differs only in case from the host of gw.
    write(".ssh/config", "Host inner\n  HostName 10.0.0.9\n  ProxyJump bastion,me@relay:2222\nHost gate\n  ProxyJump GATEWAY\n"
                         "Host gw\n  HostName gateway\n");
    run();
    const auto* inner = named("inner");
    ASSERT_TRUE(inner && inner->jump_host);
    const auto* relay = named("relay");
    const auto* bastion = named("bastion");
    ASSERT_TRUE(relay && bastion);
    // A profile holds a single jump, so the chain is linked backwards: inner points to the last
    // hop, relay, and relay points to bastion.
    EXPECT_EQ(*inner->jump_host, relay->id);
    EXPECT_TRUE(inner->proxy_jump);
    EXPECT_EQ(relay->user, "me");
    EXPECT_EQ(relay->port, 2222);
    EXPECT_EQ(relay->jump_host, bastion->id);
    EXPECT_EQ(relay->group, std::string(kImportedGroup));
    // The hosts jump through are found by name or by host in any case.
    EXPECT_EQ(named("gate")->jump_host, named("gw")->id);
    // A second run finds the stubs again.
    const auto count = profiles.size();
    // If the stubs weren't matched, each import would add another relay and bastion.
    run();
    EXPECT_EQ(profiles.size(), count);
    // The command line of the inner host jumps through the whole chain.
    const auto argv = sp::openssh_argv(*inner, profiles, true);
    // Following the links from inner gives relay, then bastion; the argument has them reversed, in
    // connection order, and leaves out the user and port that bastion doesn't set.
    EXPECT_NE(std::find(argv.begin(), argv.end(), "bastion,me@relay:2222"), argv.end());
}

TEST_F(HostImport, OptionsWithoutAHostSettingAreListedFiveAtATime) {
    // SetEnv appears in two spellings over two blocks and must count once. AddKeysToAgent under
    // "Host *" is not among the seven.
    write(".ssh/config", "Host a b\n  SetEnv X=1\n  RequestTTY yes\nHost c\n  setenv Y=2\n  LogLevel QUIET\n  SendEnv LANG\n"
                         "  Tunnel yes\n  VisualHostKey yes\n  UpdateHostKeys no\nHost *\n  AddKeysToAgent yes\n");
    const auto r = run();
    ASSERT_EQ(r.ignored.size(), 7u);
    EXPECT_EQ(r.ignored[0].key, "LogLevel");
    const auto setenv = std::find_if(r.ignored.begin(), r.ignored.end(), [](const auto& o) { return o.key == "SetEnv"; });
    ASSERT_NE(setenv, r.ignored.end());
    // Aliases from both blocks are gathered under the one key, which is matched without regard to
    // case.
    EXPECT_EQ(setenv->aliases, (std::vector<std::string>{"a", "b", "c"}));
    // The keys are sorted, the first five are named and the rest counted: 7 - 5 gives "+2 more".
    EXPECT_EQ(ssh::import_notice(r, true, "p", false).message,
              "7 options have no setting in lorv and were left in the file: LogLevel, RequestTTY, SendEnv, SetEnv, Tunnel, +2 more");
    write(".ssh/config", "Host a\n  SetEnv X=1\n");
    profiles.clear();
    EXPECT_EQ(ssh::import_notice(run(), true, "p", false).message,
              "1 option has no setting in lorv and was left in the file: SetEnv");
}

TEST_F(HostImport, RefusedHostsUnreadableFilesAndFilesWithoutHostsSaySo) {
    // A host starting with "-" could be read by ssh as an option, so evil is refused while ok, in
    // the same file, is still imported.
    write(".ssh/config", "Host evil\n  HostName -oProxyCommand=touch\nHost ok\n");
    const auto r = run();
    EXPECT_EQ(r.refused, 1u);
    EXPECT_EQ(profiles.size(), 1u);
    EXPECT_EQ(ssh::import_notice(r, true, "p", false).message,
              "1 alias was not imported: its host or user starts with \"-\" or holds spaces or control characters.");
    // An empty result with the read flag off gives the error; the same empty result with the flag
    // on says that the file names no hosts.
    const auto unread = ssh::import_notice({}, false, "~/.ssh/config", false);
    EXPECT_EQ(unread.kind, ssh::ImportNotice::Kind::Error);
    EXPECT_EQ(unread.message, "Could not read ~/.ssh/config — nothing was imported.");
    EXPECT_EQ(ssh::import_notice({}, true, "/h/c", false).message, "/h/c names no hosts to import — only wildcard or Match rules.");
    // A configuration that failed to load is not saved over: no success.
    EXPECT_EQ(ssh::import_notice(r, true, "p", true).kind, ssh::ImportNotice::Kind::Error);
}

TEST(UnlinkedAliases, AliasesNoSavedHostIsNamedAfterInTheirOrder) {
    auto p = sp::SshProfile::with_name("web");
    // web drops out because a profile has that name; the other two keep the order they were passed
    // in.
    EXPECT_EQ(ssh::unlinked_aliases({"a", "web", "z"}, {p}), (std::vector<std::string>{"a", "z"}));
}

}  // namespace
