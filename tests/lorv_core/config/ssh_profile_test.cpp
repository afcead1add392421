/*
 * Pins down how an SSH host profile is stored as JSON and how it turns into ssh arguments,
 * connection plans, connect strings, parsed quick-connect text and jump host records. The storage
 * tests read text through read_profile, while the argument tests build profiles in memory with
 * host_profile and compare the resulting word lists exactly, so a changed order counts as a
 * failure. Profiles refer to each other by id, and the functions that follow such links take the
 * list of profiles as a parameter. Tests that depend on the home directory set HOME through
 * HomeScope. Two tests hand the arguments to the installed ssh and are skipped when there is none.
 */
#include "lorv_core/config/ssh_profile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/log_capture.hpp"
#include "lorv_core/platform/process.hpp"
#include "testing/scoped_env.hpp"

namespace json = lorv_core::base::json;
using lorv_core::base::ErrorKind;
using lorv_core::base::Uuid;
using namespace lorv_core::config::ssh_profile;
using lorv_core::config::keychain::CredentialKind;

namespace {

// A failed read is recorded with the parser's message but does not stop the caller, which goes on
// with a default profile. When a test using this reports several mismatches, the first message is
// the one to look at.
SshProfile read_profile(const std::string& text) {
    auto r = json::from_str<SshProfile>(text);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().to_string());
    return r ? *r : SshProfile{};
}

TEST(SshProfileRecord, StoredProfileWithOnlyHostTakesMissingDefaults) {
    auto a = read_profile(R"({"host":"h1"})");
    auto b = read_profile(R"({"host":"h1"})");
    // A missing id is filled with a fresh random one on each read, so the same text gives two
    // different profiles. An id made this way lasts only if the profile is written back.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.id.version(), 4u);
    EXPECT_EQ(a.host, "h1");
    EXPECT_EQ(a.name, "");
    EXPECT_EQ(a.user, "");
    EXPECT_EQ(a.port, 22);
    // A stored profile without this key reads as true, whereas with_name starts a new profile at
    // false. The two defaults are separate and must not be merged.
    EXPECT_TRUE(a.proxy_jump);
    EXPECT_TRUE(a.skip_banner);
    EXPECT_TRUE(a.shell_integration);
    EXPECT_FALSE(a.agent_forward || a.x11 || a.remote_clipboard_write);
    // Absent optionals stay unset instead of taking a concrete default, so "not configured" can
    // still be told apart from a chosen value such as false.
    EXPECT_FALSE(a.group || a.jump_host || a.hop_ready_prompt || a.proxy_command || a.socks_proxy || a.http_proxy ||
                 a.credential_ref || a.keepalive_interval_s || a.keepalive_count_max || a.connect_timeout_s ||
                 a.warn_on_close || a.verify_host_keys);
    EXPECT_TRUE(a.identity_files.empty() && a.forwards.empty() && a.ssh_options.empty() && a.login_scripts.empty());
    EXPECT_EQ(a.algorithms, Algorithms{});
    EXPECT_EQ(a.auth, AuthMode::Auto);
}

TEST(SshProfileRecord, NewProfileStartsWithoutProxyJump) {
    auto p = SshProfile::with_name("web");
    EXPECT_EQ(p.name, "web");
    EXPECT_EQ(p.host, "");
    EXPECT_EQ(p.port, 22);
    EXPECT_FALSE(p.proxy_jump);
    EXPECT_NE(p.id, SshProfile{}.id);
}

TEST(SshProfileRecord, RoundTripKeepsEveryFieldAndKeyOrder) {
    SshProfile p = SshProfile::with_name("prod");
    p.group = "work";
    p.host = "fe80::1";
    p.port = 2200;
    p.user = "ops";
    p.jump_host = Uuid::new_v4();
    // True is also what a missing key reads as, so the equality check below would not notice this
    // key being dropped on writing. The list of keys does.
    p.proxy_jump = true;
    p.hop_ready_prompt = "bastion> ";
    p.proxy_command = "nc %h %p";
    // The record keeps a proxy command, a SOCKS proxy and an HTTP proxy side by side. Choosing one
    // of them happens when the arguments are built, not when the profile is stored.
    p.socks_proxy = HostPort{"127.0.0.1", 1080};
    p.http_proxy = HostPort{"proxy", 3128};
    p.auth = AuthMode::KeyboardInteractive;
    p.identity_files = {"~/.ssh/%h_key"};
    p.agent_forward = true;
    p.credential_ref = lorv_core::config::keychain::CredentialRef{CredentialKind::KeyPassphrase, "abc"};
    p.forwards = {ForwardRule{ForwardKind::Dynamic, {"", 1080}, {"t", 1}, "socks"}};
    p.keepalive_interval_s = 30;
    p.keepalive_count_max = 3;
    p.connect_timeout_s = 10;
    p.ssh_options = {"Compression=yes"};
    p.warn_on_close = false;
    p.skip_banner = false;
    p.shell_integration = false;
    p.remote_clipboard_write = true;
    p.login_scripts = {"cd /srv"};
    p.x11 = true;
    p.algorithms.kex = {"curve25519-sha256"};
    p.algorithms.compression = {"zlib"};
    p.verify_host_keys = true;

    auto text = json::to_string(p);
    EXPECT_EQ(read_profile(text), p);

    auto v = json::to_value(p);
    std::vector<std::string> keys;
    // The iterator follows the order in which the keys were written. An object that sorted its
    // keys would start with agent_forward instead of id and fail the comparison.
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
    std::vector<std::string> expected = {
        "id", "name", "group", "host", "port", "user", "jump_host", "proxy_jump", "hop_ready_prompt",
        "proxy_command", "socks_proxy", "http_proxy", "auth", "identity_files", "agent_forward", "credential_ref",
        "forwards", "keepalive_interval_s", "keepalive_count_max", "connect_timeout_s", "ssh_options",
        "warn_on_close", "skip_banner", "shell_integration", "remote_clipboard_write", "login_scripts", "x11",
        "algorithms", "verify_host_keys"};
    EXPECT_EQ(keys, expected);
    // Enum values are stored as lower-case words joined by hyphens. These spellings are part of
    // the file format, so changing one makes existing files fall back to the default.
    EXPECT_EQ(v["auth"], "keyboard-interactive");
    EXPECT_EQ(v["credential_ref"].dump(), R"({"kind":"key-passphrase","account":"abc"})");
    EXPECT_EQ(v["forwards"][0].dump(),
              R"({"kind":"dynamic","bind":{"host":"","port":1080},"target":{"host":"t","port":1},"description":"socks"})");
}

TEST(SshProfileRecord, BlankPromptAndEmptyOptionsAreLeftOut) {
    SshProfile p;
    p.hop_ready_prompt = "  \t";
    auto v = json::to_value(p);
    // Unset values take two forms: a blank prompt and an empty option list lose their keys, while
    // an unset group or verify_host_keys is written as null. The reader has to accept both.
    EXPECT_FALSE(v.contains("hop_ready_prompt"));
    EXPECT_FALSE(v.contains("ssh_options"));
    EXPECT_TRUE(v["group"].is_null());
    EXPECT_TRUE(v["verify_host_keys"].is_null());
    auto back = read_profile(v.dump());
    EXPECT_FALSE(back.hop_ready_prompt);
    // Blank text is dropped on writing and comes back as unset, so this one field does not survive
    // the trip. It is put back here so that the comparison covers the other fields.
    back.hop_ready_prompt = p.hop_ready_prompt;
    EXPECT_EQ(back, p);
}

// The copy shares the id and is equal; a new id alone makes it differ. Comparing the settings of
// two separate profiles therefore needs their ids aligned first.
TEST(SshProfileRecord, ProfilesDifferingOnlyInIdAreNotEqual) {
    SshProfile a = SshProfile::with_name("x");
    SshProfile b = a;
    EXPECT_EQ(a, b);
    b.id = Uuid::new_v4();
    EXPECT_NE(a, b);
}

TEST(SshProfileRecord, TolerantKindsFallBackWithOneLogLine) {
    // The capture has to exist before the read, because the log lines are produced while the text
    // is parsed.
    lorv_testing::LogCapture cap;
    auto lines = [&] { return cap.lines(); };
    auto p = read_profile(
        R"({"host":"h","auth":"kerberos","forwards":[{"kind":"sideways","bind":{"port":8080}}],)"
        R"("credential_ref":{"kind":7,"account":"a"}})");
    EXPECT_EQ(p.auth, AuthMode::Auto);
    ASSERT_EQ(p.forwards.size(), 1u);
    EXPECT_EQ(p.forwards[0].kind, ForwardKind::Local);
    // Missing parts of an address become an empty host and port 0, so {"port":8080} gives "" and
    // 8080, and an absent target gives "" and 0.
    EXPECT_EQ(p.forwards[0].bind, (HostPort{"", 8080}));
    EXPECT_EQ(p.forwards[0].target, (HostPort{"", 0}));
    ASSERT_TRUE(p.credential_ref);
    EXPECT_EQ(p.credential_ref->kind, CredentialKind::Password);
    EXPECT_EQ(p.credential_ref->account, "a");
    auto got = lines();
    // Three values are not understood: the auth word, the forward's kind and the number 7 as a
    // credential kind. Each costs one line and its own default, and the rest of the profile is
    // kept.
    ASSERT_EQ(got.size(), 3u);
    // Only the start of the line and its ending phrase are checked, which leaves the reason
    // between them free to change.
    EXPECT_EQ(got[0].rfind("lorv_core::config | ignoring invalid config value \"kerberos\": ", 0), 0u)
        << got[0];
    EXPECT_NE(got[0].find("; using default"), std::string::npos);
}

TEST(SshProfileRecord, PartialNestedRecordsTakeTheirDefaults) {
    auto p = read_profile(R"({"forwards":[{"kind":"local","bind":{"port":8080}}],"credential_ref":{"account":"x"}})");
    ASSERT_EQ(p.forwards.size(), 1u);
    EXPECT_EQ(p.forwards[0], (ForwardRule{ForwardKind::Local, {"", 8080}, {"", 0}, ""}));
    EXPECT_EQ(p.credential_ref, (lorv_core::config::keychain::CredentialRef{CredentialKind::Password, "x"}));
}

// Unlike an unknown kind, a value of the wrong type, out of range or unfit as a host or user makes
// the whole read fail. 65536 is one above the largest 16-bit port, the text "22" is not converted
// to a number, and a single path is not wrapped into a list. A host or user starting with "-" is
// refused because ssh could take it for an option.
TEST(SshProfileRecord, ValuesThatDoNotFitFailTheRead) {
    const char* cases[] = {
        R"({"port":"22"})",
        R"({"port":65536})",
        R"({"connect_timeout_s":-1})",
        R"({"id":"not-a-uuid"})",
        R"({"jump_host":"x"})",
        R"({"identity_files":"~/.ssh/id"})",
        R"({"socks_proxy":{"port":"a"}})",
        R"([])",
        R"({"host":"-oProxyCommand=touch /tmp/x"})",
        R"({"host":"a b"})",
        R"({"user":"-l"})",
        R"({"user":"bob\nx"})",
        R"({"host":"h\u0001"})",
    };
    for (const char* c : cases) {
        auto r = json::from_str<SshProfile>(c);
        EXPECT_FALSE(r.has_value()) << c;
    }
    auto r = json::from_str<SshProfile>(R"({"host":"-oProxyCommand=x"})");
    ASSERT_FALSE(r);
    // A refused host reports InvalidInput and names the field, so a caller can tell which part of
    // the profile to correct.
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
    EXPECT_NE(r.error().to_string().find("invalid host"), std::string::npos) << r.error().to_string();
}

// Null has to read like a missing key, since the writer itself puts null for an unset group.
// Without this, a saved profile could not be loaded again.
TEST(SshProfileRecord, NullOptionalsReadAsAbsent) {
    auto p = read_profile(R"({"group":null,"jump_host":null,"socks_proxy":null,"credential_ref":null,"warn_on_close":null})");
    EXPECT_FALSE(p.group || p.jump_host || p.socks_proxy || p.credential_ref || p.warn_on_close);
}


// A null value stands for HOME being unset and "" for HOME being set but empty. IdentityExpansion
// needs both, as well as "/".
struct HomeScope : lorv_testing::ScopedEnv {
    explicit HomeScope(const char* value) : ScopedEnv("HOME", value) {}
};

using Args = std::vector<std::string>;

// The name stays empty, so the argument tests see only the endpoint unless they set one. Each
// default-built profile also needs an id of its own, because the jump tests link profiles by id.
SshProfile host_profile(std::string host, std::string user = "", std::uint16_t port = 22) {
    SshProfile p;
    p.host = std::move(host);
    p.user = std::move(user);
    p.port = port;
    return p;
}

TEST(OpensshArgv, EndpointOptionsAndOrder) {
    HomeScope home("/Users/bob");
    // Port 22 and an empty user add nothing, as these are left to ssh. The "--" is present even
    // without options, so that ssh reads the next word as the destination.
    EXPECT_EQ(openssh_argv(host_profile("h1"), {}, true), (Args{"--", "h1"}));
    EXPECT_EQ(openssh_argv(host_profile("h1", "bob", 2200), {}, true), (Args{"-p", "2200", "--", "bob@h1"}));

    SshProfile p = host_profile("h1");
    p.identity_files = {"~/.ssh/%h_key"};
    p.agent_forward = true;
    p.x11 = true;
    p.connect_timeout_s = 5;
    p.keepalive_interval_s = 30;
    p.keepalive_count_max = 4;
    // Four shapes of option: "ForwardAgent yes" is joined with "=", the blank entry is dropped,
    // and the one already holding "=" and the single word pass unchanged.
    p.ssh_options = {"ForwardAgent yes", "  ", "Compression=yes", "Tunnel"};
    // Neither the auth mode nor the default forward adds a word. The identity file is still passed
    // although the mode is Password.
    p.auth = AuthMode::Password;
    p.forwards = {ForwardRule{}};
    // Words made from the profile's own fields come first, then the free options, then "--" and
    // the destination. In the key path, "~" is replaced from HOME and %h from the host, giving
    // /Users/bob/.ssh/h1_key.
    EXPECT_EQ(openssh_argv(p, {}, true),
              (Args{"-i", "/Users/bob/.ssh/h1_key", "-A", "-X", "-o", "ConnectTimeout=5", "-o",
                    "ServerAliveInterval=30", "-o", "ServerAliveCountMax=4", "-o", "ForwardAgent=yes", "-o",
                    "Compression=yes", "-o", "Tunnel", "--", "h1"}));
}

TEST(OpensshArgv, ProxyRules) {
    struct Case {
        std::optional<std::string> command;
        std::optional<HostPort> socks, http;
        std::optional<std::string> expected;
    };
    // A command that is not blank wins, and is trimmed; a blank one counts as unset and lets the
    // SOCKS proxy through. SOCKS comes before HTTP, and a SOCKS entry with port 0 yields no proxy
    // at all instead of falling back to the HTTP one beside it. %h and %p stay as they are, for
    // ssh to fill in. Inside the quoted host, '\'' closes the quotes, adds a literal quote and
    // opens them again.
    const Case cases[] = {
        {"  nc -x p %h %p ", HostPort{"s", 1}, std::nullopt, "ProxyCommand=nc -x p %h %p"},
        {"   ", HostPort{"127.0.0.1", 1080}, std::nullopt, "ProxyCommand=nc -X 5 -x 127.0.0.1:1080 %h %p"},
        {std::nullopt, HostPort{"s", 0}, HostPort{"proxy.lan", 3128}, std::nullopt},
        {std::nullopt, std::nullopt, HostPort{"proxy.lan", 3128}, "ProxyCommand=nc -X connect -x proxy.lan:3128 %h %p"},
        {std::nullopt, std::nullopt, HostPort{"", 3128}, std::nullopt},
        {std::nullopt, HostPort{"::1", 1080}, std::nullopt, "ProxyCommand=nc -X 5 -x ::1:1080 %h %p"},
        // Text that is no host name reaches the shell quoted.
        {std::nullopt, HostPort{"x;touch /tmp/p'q", 1080}, std::nullopt,
         "ProxyCommand=nc -X 5 -x 'x;touch /tmp/p'\\''q':1080 %h %p"},
    };
    for (const auto& c : cases) {
        SshProfile p = host_profile("h");
        p.proxy_command = c.command;
        p.socks_proxy = c.socks;
        p.http_proxy = c.http;
        Args expected;
        if (c.expected) expected = {"-o", *c.expected};
        expected.insert(expected.end(), {"--", "h"});
        EXPECT_EQ(openssh_argv(p, {}, true), expected) << c.expected.value_or("none");
    }
}

// The walk starts at A's jump host and follows the links by id: B, then C. ssh visits -J hops from
// left to right, so the result is reversed and C, the first machine reached, comes first. C shows
// its user and port 2222, while B has no user and port 22 and so is just its host.
TEST(OpensshArgv, JumpChainsFarthestFirstAndStopAtCycles) {
    SshProfile c = host_profile("c.example", "cu", 2222);
    SshProfile b = host_profile("b.example", "", 22);
    b.jump_host = c.id;
    b.proxy_jump = false;  // only A's switch decides
    SshProfile a = host_profile("a.example", "au");
    a.jump_host = b.id;
    a.proxy_jump = true;
    // The list holds copies, so the links are changed below through all[1] and all[2]. Changing b
    // or c would not reach the walk.
    std::vector<SshProfile> all{a, b, c};
    EXPECT_EQ(openssh_argv(a, all, true), (Args{"-J", "cu@c.example:2222,b.example", "--", "au@a.example"}));

    // A -> B -> A: A's own hop first, then B's, then the walk stops.
    all[2].jump_host.reset();
    all[1].jump_host = a.id;
    EXPECT_EQ(openssh_argv(a, all, true), (Args{"-J", "au@a.example,b.example", "--", "au@a.example"}));

    // A jump host id that matches no profile is no error: the hop is dropped and the connection
    // goes straight to the destination.
    SshProfile dangling = host_profile("d");
    dangling.proxy_jump = true;
    dangling.jump_host = Uuid::new_v4();
    EXPECT_EQ(openssh_argv(dangling, all, true), (Args{"--", "d"}));
    // With the switch off, the jump host would be the machine to log in to first. As its id is
    // unknown, the plan is the profile itself with nothing to send afterwards.
    dangling.proxy_jump = false;
    auto plan = ssh_connect_plan(dangling, all);
    EXPECT_EQ(plan.profile, dangling);
    EXPECT_TRUE(plan.follow_ups.empty());
    EXPECT_FALSE(plan.hop_ready_prompt);
}

TEST(OpensshArgv, SshAcceptsTwoHopChain) {
    // The shell's lookup returns nonzero when ssh is not on the path, and the test is then skipped
    // instead of failing on such a machine.
    if (std::system("command -v ssh >/dev/null 2>&1") != 0) GTEST_SKIP() << "ssh not installed";
    SshProfile c = host_profile("c.example", "cu", 2222);
    SshProfile b = host_profile("b.example");
    b.jump_host = c.id;
    SshProfile a = host_profile("a.example", "au", 2200);
    a.jump_host = b.id;
    a.proxy_jump = true;
    a.connect_timeout_s = 3;
    a.ssh_options = {"StrictHostKeyChecking yes"};
    auto args = openssh_argv(a, {a, b, c}, true);
    // With -G, ssh prints its resolved settings and exits without connecting, so the example hosts
    // need not exist. It goes to the front because words after "--" are no longer read as options.
    args.insert(args.begin(), "-G");
    lorv_core::platform::process::Command cmd;
    cmd.program = "ssh";
    cmd.args = args;
    cmd.timeout = std::chrono::seconds(60);
    auto out = lorv_core::platform::process::run(cmd);
    ASSERT_TRUE(out) << out.error().to_string();
    ASSERT_TRUE(out->success()) << out->err;
    // The newlines on both sides make the match cover a whole line, so "user au" cannot be
    // satisfied by a longer user name.
    EXPECT_NE(out->out.find("\nuser au\n"), std::string::npos) << out->out;
    EXPECT_NE(out->out.find("\nhostname a.example\n"), std::string::npos);
    EXPECT_NE(out->out.find("\nport 2200\n"), std::string::npos);
    // Seeing the chain printed back shows that ssh accepted the hop list as one -J value and kept
    // its order.
    EXPECT_NE(out->out.find("\nproxyjump cu@c.example:2222,b.example\n"), std::string::npos);
}

// "Verify host keys": the host's own value, else the global one, and the
// words land after the host's options and before "--".
TEST(OpensshArgv, HostKeyChecking) {
    // Turning checking off takes both options: the first accepts unknown or changed keys without
    // asking, and the null file means none are remembered or compared with earlier ones.
    const Args skip{"-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null"};
    const Args ask{"-o", "StrictHostKeyChecking=ask"};
    struct Case {
        std::optional<bool> host;
        bool global;
        Args words;
    };
    // A value set on the host decides regardless of the global one. An explicit true adds "ask",
    // but true inherited from the global setting adds no words, which leaves the user's ssh
    // configuration in charge. So {unset, true} and {true, true} differ although both mean
    // checking is on.
    const Case cases[] = {
        {std::nullopt, true, {}},  // ssh's own checking
        {std::nullopt, false, skip},
        {false, true, skip},
        {true, false, ask},
        {true, true, ask},
        {false, false, skip},
    };
    for (const auto& c : cases) {
        SshProfile p = host_profile("h1", "bob", 2200);
        p.verify_host_keys = c.host;
        p.ssh_options = {"Compression yes"};
        Args expected{"-p", "2200", "-o", "Compression=yes"};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        expected.insert(expected.end(), {"--", "bob@h1"});
        EXPECT_EQ(openssh_argv(p, {}, c.global), expected) << c.host.value_or(-1) << " " << c.global;
        // The name is empty, so the typed form ends in the same host; equal lengths show that it
        // carries the host key words as well.
        EXPECT_EQ(openssh_typed_argv(p, {}, c.global).size(), expected.size());
    }
}

// ssh itself reads the words as options: checking off reaches its
// configuration, and a host's own StrictHostKeyChecking option wins.
TEST(OpensshArgv, SshTakesTheHostKeyOptions) {
    if (std::system("command -v ssh >/dev/null 2>&1") != 0) GTEST_SKIP() << "ssh not installed";
    // Returns the settings ssh resolved for the profile. If ssh could not be run, the failure is
    // recorded and the text is empty, so the searches below fail instead of reading a missing
    // result.
    auto settings = [](const SshProfile& p, bool global) {
        auto args = openssh_argv(p, {}, global);
        // Pointing -F at /dev/null keeps the machine's user and system configuration out of the
        // answer, so the printed values come from the arguments and ssh's own defaults.
        args.insert(args.begin(), {"-F", "/dev/null", "-G"});
        lorv_core::platform::process::Command cmd;
        cmd.program = "ssh";
        cmd.args = args;
        cmd.timeout = std::chrono::seconds(60);
        auto out = lorv_core::platform::process::run(cmd);
        EXPECT_TRUE(out && out->success());
        return out ? out->out : std::string();
    };
    SshProfile p = host_profile("h1.example", "bob");
    std::string off = settings(p, false);
    // ssh prints "no" as false and "yes" as true for this option, so the expected words differ
    // from the ones passed in.
    EXPECT_NE(off.find("\nstricthostkeychecking false\n"), std::string::npos) << off;
    EXPECT_NE(off.find("\nuserknownhostsfile /dev/null\n"), std::string::npos) << off;
    p.verify_host_keys = true;
    EXPECT_NE(settings(p, false).find("\nstricthostkeychecking ask\n"), std::string::npos);
    // ssh keeps the first value it sees for an option. The host's own options come before the
    // generated "ask", so "yes" wins and is printed as true; swapping the two groups would break
    // this.
    p.ssh_options = {"StrictHostKeyChecking yes"};
    EXPECT_NE(settings(p, false).find("\nstricthostkeychecking true\n"), std::string::npos);
}

// With the jump switch off, the plan connects to the bastion and holds the destination as text to
// send from there. The prompt to wait for comes from the bastion's profile, not from the
// destination's.
TEST(OpensshArgv, BastionPlanTypesTheDestination) {
    SshProfile bastion = host_profile("gw.example", "jump", 2022);
    bastion.hop_ready_prompt = "gw> ";
    SshProfile dest = host_profile("10.0.0.7", "ops", 2200);
    dest.name = "db";
    dest.jump_host = bastion.id;
    dest.proxy_jump = false;
    auto plan = ssh_connect_plan(dest, {bastion, dest});
    EXPECT_EQ(plan.profile, bastion);
    // The follow-up is the bare host, without the user ops or port 2200. It prefers the host to
    // the name, unlike ssh_invoke_token, and falls back to the name only when the host is blank.
    EXPECT_EQ(plan.follow_ups, (Args{"10.0.0.7"}));
    EXPECT_EQ(plan.hop_ready_prompt, "gw> ");
    // The arguments for the destination alone carry no -J, because only its own switch brings the
    // jump host in.
    EXPECT_EQ(openssh_argv(dest, {bastion, dest}, true), (Args{"-p", "2200", "--", "ops@10.0.0.7"}));

    dest.host = "  ";
    EXPECT_EQ(ssh_connect_plan(dest, {bastion, dest}).follow_ups, (Args{"db"}));
}

TEST(OpensshArgv, InvokeTokenChoosesNameOrHost) {
    struct Case {
        const char* name;
        const char* host;
        const char* token;
    };
    const Case cases[] = {
        {"prod", "10.0.0.5", "prod"},
        {"my server", "10.0.0.5", "10.0.0.5"},
        {"prod", "db1", "db1"},
        {"", "h", "h"},
        {"", "", ""},
        {"db", "fe80::1", "db"},
        {"fe80::1", "fe80::1", "fe80::1"},
        {"my box", "", "my box"},
        {"x y", "a b", "a b"},
        {"web", "my host", "web"},
    };
    for (const auto& c : cases) {
        SshProfile p;
        p.name = c.name;
        p.host = c.host;
        EXPECT_EQ(ssh_invoke_token(p), c.token) << c.name << " / " << c.host;
    }
    SshProfile p = host_profile("10.0.0.5", "ops");
    p.name = "prod";
    // The typed form shows the friendlier word after the user, while the real arguments keep the
    // actual host. The word "prod" need not resolve to anything, so the two forms must not be
    // swapped.
    EXPECT_EQ(openssh_typed_argv(p, {}, true), (Args{"--", "ops@prod"}));
    EXPECT_EQ(openssh_argv(p, {}, true).back(), "ops@10.0.0.5");
}

TEST(OpensshArgv, IdentityExpansion) {
    {
        HomeScope home("/Users/bob");
        EXPECT_EQ(expand_identity_placeholders("~/.ssh/%h_key", "h1", "u"), "/Users/bob/.ssh/h1_key");
        // %r gives the user and %% a single "%", after which the h is plain text. The unknown %x
        // and the lone "%" at the end stay as written.
        EXPECT_EQ(expand_identity_placeholders("%r-%%h-%x-%", "h", "u"), "u-%h-%x-%");
        EXPECT_EQ(expand_tilde("~"), "/Users/bob");
        // Only the current user's home is filled in; "~bob" is left alone.
        EXPECT_EQ(expand_tilde("~bob/x"), "~bob/x");
    }
    {
        HomeScope home(nullptr);
        // Without HOME the "~" stays in place, but the placeholders are still replaced. The two
        // steps do not depend on each other.
        EXPECT_EQ(expand_identity_placeholders("~/.ssh/%h_key", "h1", "u"), "~/.ssh/h1_key");
        EXPECT_TRUE(default_identity_candidates().empty());
    }
    {
        // An empty HOME counts as none. Otherwise the default keys would be looked for under
        // "/.ssh".
        HomeScope home("");
        EXPECT_TRUE(default_identity_candidates().empty());
    }
    {
        HomeScope home("/");
        // A home of "/" must not give a double slash. The list is in a fixed order, Ed25519 first.
        EXPECT_EQ(default_identity_candidates(), (Args{"/.ssh/id_ed25519", "/.ssh/id_ecdsa", "/.ssh/id_rsa"}));
    }
    EXPECT_EQ(expand_tilde_with("~/a", std::string("/h/")), "/h/a");
    SshProfile p = host_profile("h", "u");
    p.identity_files = {"/k/%r@%h", "plain"};
    EXPECT_EQ(p.expanded_identity_files(), (Args{"/k/u@h", "plain"}));
}

TEST(OpensshArgv, ConnectStringAndOptionNormalising) {
    // The brackets separate the address from the port. Without them "fe80::1:2222" could be read
    // as one longer address.
    EXPECT_EQ(to_connect_string(host_profile("fe80::1", "u", 2222)), "u@[fe80::1]:2222");
    EXPECT_EQ(to_connect_string(host_profile("h1")), "h1");
    // The run of blanks between keyword and value becomes one "=". An entry that already contains
    // "=" is only trimmed, so "A = b" keeps its inner spaces.
    EXPECT_EQ(normalize_ssh_option("  ForwardAgent \t yes  "), "ForwardAgent=yes");
    EXPECT_EQ(normalize_ssh_option(" A = b "), "A = b");
    EXPECT_EQ(normalize_ssh_option("Tunnel  "), "Tunnel");
    EXPECT_EQ(normalize_ssh_option(" \t"), "");
    // Both line endings are accepted and empty lines vanish, so the text of a multi-line field
    // gives one normalised option per filled line.
    EXPECT_EQ(ssh_options_from_text("ForwardAgent yes\r\n\nCompression=yes\n"), (Args{"ForwardAgent=yes", "Compression=yes"}));
    EXPECT_TRUE(ssh_options_from_text("  \n").empty());
}

TEST(QuickConnect, Grammar) {
    struct Case {
        const char* text;
        std::optional<QuickConnect> expected;
    };
    using QC = QuickConnect;
    // The scheme is accepted in all lower or all upper case, but not mixed. The last "@" ends the
    // user, so "a@b@h1" gives a@b and h1, and an empty user counts as absent. Text with several
    // colons and no brackets is an address without a port. A port runs from 1 to 65535 and may
    // have a leading "+"; when it is missing it stays unset instead of becoming 22, so callers can
    // tell the two apart.
    const Case cases[] = {
        {"ssh://bob@h1:2222", QC{"bob", "h1", 2222}},
        {"SSH://h1", QC{std::nullopt, "h1", std::nullopt}},
        {"Ssh://h1", std::nullopt},
        {"[fe80::1]:2222", QC{std::nullopt, "fe80::1", 2222}},
        {"fe80::1", QC{std::nullopt, "fe80::1", std::nullopt}},
        {"[fe80::1", std::nullopt},
        {"[fe80::1]x", std::nullopt},
        {"[]", std::nullopt},
        {"h1:", std::nullopt},
        {"h1:0", std::nullopt},
        {"h1:+22", QC{std::nullopt, "h1", 22}},
        {"h1:65535", QC{std::nullopt, "h1", 65535}},
        {"h1:65536", std::nullopt},
        {"h1:-1", std::nullopt},
        {"h1:+", std::nullopt},
        {"h1:99999999999999999999", std::nullopt},
        {"a@b@h1", QC{"a@b", "h1", std::nullopt}},
        {"@h1", QC{std::nullopt, "h1", std::nullopt}},
        {"bob@", std::nullopt},
        {"  alice@web  ", QC{"alice", "web", std::nullopt}},
        {"   ", std::nullopt},
        {":22", std::nullopt},
        // Words ssh could read as options, or that would split, are refused.
        {"-oProxyCommand=x", std::nullopt},
        {"-l@h1", std::nullopt},
        {"my host", std::nullopt},
        {"bob smith@h1", std::nullopt},
        {"h\x01", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = parse_quick_connect(c.text);
        if (c.expected) {
            ASSERT_TRUE(r) << c.text << ": " << r.error().to_string();
            EXPECT_EQ(*r, *c.expected) << c.text;
        } else {
            EXPECT_FALSE(r) << c.text;
        }
    }
    auto r = parse_quick_connect("-oProxyCommand=x");
    EXPECT_NE(r.error().to_string().find("must not start with \"-\""), std::string::npos);
}

TEST(QuickConnect, JumpProfiles) {
    SshProfile own = host_profile("h1", "alice");
    own.name = "web";
    SshProfile other = host_profile("h1", "bob", 2200);
    other.name = "web";
    SshProfile third = host_profile("10.0.0.9", "", 22);
    std::vector<SshProfile> all{own, other, third};

    // The profile being edited is skipped, so "web" finds the second entry although the first has
    // the same name. The result points into the list, so adding to the list can leave it dangling.
    EXPECT_EQ(find_jump_profile(" web ", own.id, all), &all[1]);
    // A host matches whatever its case, and text without a port or user matches any: "H1" finds
    // bob's entry on 2200. Once given, they must agree, so carol@h1 finds nothing, and h1:22 fits
    // only the skipped profile.
    EXPECT_EQ(find_jump_profile("H1", own.id, all), &all[1]);
    EXPECT_EQ(find_jump_profile("bob@H1:2200", own.id, all), &all[1]);
    EXPECT_EQ(find_jump_profile("carol@h1", own.id, all), nullptr);
    EXPECT_EQ(find_jump_profile("h1:22", own.id, all), nullptr);
    EXPECT_EQ(find_jump_profile("  ", own.id, all), nullptr);

    // User and port are ignored here: another login on the same machine still names the profile
    // itself. A blank host or blank text matches nothing, so an unfinished profile does not count
    // as its own jump host.
    EXPECT_TRUE(jump_text_names_self("alice@H1:2200", "web", "h1"));
    EXPECT_TRUE(jump_text_names_self("web", "web", ""));
    EXPECT_FALSE(jump_text_names_self("alice@h1", "web", "  "));
    EXPECT_FALSE(jump_text_names_self(" ", "", "h1"));

    // The check against the profile itself comes before the search. "h1" is refused although
    // another profile with that host is in the list.
    EXPECT_FALSE(ensure_jumper_profile("h1", own.id, "web", "h1", all));
    auto before = all.size();
    // An existing profile has this host, but on port 22, so it does not match and a new one is
    // appended.
    auto id = ensure_jumper_profile("10.0.0.9:2222", own.id, "web", "h1", all);
    ASSERT_TRUE(id);
    ASSERT_EQ(all.size(), before + 1);
    // This reference points into the list and may dangle after the next append, so it is used only
    // before further calls.
    const auto& stub = all.back();
    EXPECT_EQ(stub.id, *id);
    EXPECT_EQ(stub.name, "10.0.0.9");
    EXPECT_EQ(stub.host, "10.0.0.9");
    EXPECT_EQ(stub.port, 2222);
    EXPECT_FALSE(stub.proxy_jump);
    EXPECT_FALSE(stub.jump_host);
    // The second call finds the entry made by the first and returns its id, so saving the same
    // text again does not pile up duplicates.
    EXPECT_EQ(ensure_jumper_profile("10.0.0.9:2222", own.id, "web", "h1", all), id);
    EXPECT_EQ(all.size(), before + 1);
    // Text that cannot be parsed, or is empty, gives no id and leaves the list as it was.
    EXPECT_FALSE(ensure_jumper_profile("-J evil", own.id, "web", "h1", all));
    EXPECT_FALSE(ensure_jumper_profile("", own.id, "web", "h1", all));
    EXPECT_EQ(all.size(), before + 1);

    auto s = jumper_stub_from_text("root@gw");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->user, "root");
    // A stored profile needs a definite port, so the unset port of the parsed text becomes 22
    // here.
    EXPECT_EQ(s->port, 22);
    EXPECT_FALSE(jumper_stub_from_text(" "));
}

TEST(Keychain, AccountNames) {
    using namespace lorv_core::config::keychain;
    EXPECT_EQ(endpoint_account("", "h", 22), "@h:22");
    // The account always includes the "@" and the port, and does not bracket an IPv6 address, so
    // it differs from the connect string. These names are lookup keys: changing the format would
    // lose track of saved entries.
    EXPECT_EQ(endpoint_account("bob", "fe80::1", 2200), "bob@fe80::1:2200");
    EXPECT_EQ(key_account_from_contents(""),
              "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e");
    auto a = key_account_from_contents("-----BEGIN KEY-----\r\n");
    EXPECT_EQ(a.size(), 128u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The account depends on the exact bytes of the key file. Saving the same key with other line
    // endings gives another account, under which the earlier entry is not found.
    EXPECT_NE(a, key_account_from_contents("-----BEGIN KEY-----\n"));
}

}  // namespace
