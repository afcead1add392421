/*
 * Pins how an SSH profile is read from and written to JSON: what stands in for missing keys, which
 * keys are left out, which bad values fall back and which fail the whole read. Tests that expect a
 * readable profile go through read_profile, while the test of failing reads calls json::from_str
 * itself, since there the error is the wanted result. Comparing whole profiles, id included, is
 * what the round trips rest on.
 */
#include "lorv_core/core/ssh_profile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lorv_core/core/json.hpp"
#include "log_capture.hpp"

namespace json = lorv_core::core::json;
using lorv_core::core::ErrorKind;
using lorv_core::core::Uuid;
using namespace lorv_core::core::ssh_profile;
using lorv_core::core::keychain::CredentialKind;

namespace {

// Uses EXPECT because a failing ASSERT returns without a value, which does not compile in a
// function with a result. After a failed parse the caller goes on with a default profile.
SshProfile read_profile(const std::string& text) {
    auto r = json::from_str<SshProfile>(text);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().to_string());
    return r ? *r : SshProfile{};
}

// The same text read twice gives two ids, so a profile stored without one gets a new version 4 id
// at every read. A missing proxy_jump reads as true, although with_name starts a new profile with
// false.
TEST(SshProfileRecord, StoredProfileWithOnlyHostTakesMissingDefaults) {
    auto a = read_profile(R"({"host":"h1"})");
    auto b = read_profile(R"({"host":"h1"})");
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.id.version(), 4u);
    EXPECT_EQ(a.host, "h1");
    EXPECT_EQ(a.name, "");
    EXPECT_EQ(a.user, "");
    EXPECT_EQ(a.port, 22);
    EXPECT_TRUE(a.proxy_jump);
    EXPECT_TRUE(a.skip_banner);
    EXPECT_TRUE(a.shell_integration);
    EXPECT_FALSE(a.agent_forward || a.x11 || a.remote_clipboard_write);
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
    // True is also what a missing key reads as, so the equality below would not notice if this
    // field were never written; the key list does.
    p.proxy_jump = true;
    p.hop_ready_prompt = "bastion> ";
    p.proxy_command = "nc %h %p";
    p.socks_proxy = HostPort{"127.0.0.1", 1080};
    p.http_proxy = HostPort{"proxy", 3128};
    p.auth = AuthMode::KeyboardInteractive;
    p.identity_files = {"~/.ssh/%h_key"};
    p.agent_forward = true;
    p.credential_ref = lorv_core::core::keychain::CredentialRef{CredentialKind::KeyPassphrase, "abc"};
    p.forwards = {ForwardRule{ForwardKind::Dynamic, {"", 1080}, {"t", 1}, "socks"}};
    p.keepalive_interval_s = 30;
    p.keepalive_count_max = 3;
    p.connect_timeout_s = 10;
    p.ssh_options = {"Compression=yes"};
    // An explicit false has to come back as false and not as unset, which is a third state of this
    // field.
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
    // Walking the value shows the order of its keys, so to_value must keep them as inserted. A
    // sorted object would start with agent_forward instead of id.
    std::vector<std::string> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
    std::vector<std::string> expected = {
        "id", "name", "group", "host", "port", "user", "jump_host", "proxy_jump", "hop_ready_prompt",
        "proxy_command", "socks_proxy", "http_proxy", "auth", "identity_files", "agent_forward", "credential_ref",
        "forwards", "keepalive_interval_s", "keepalive_count_max", "connect_timeout_s", "ssh_options",
        "warn_on_close", "skip_banner", "shell_integration", "remote_clipboard_write", "login_scripts", "x11",
        "algorithms", "verify_host_keys"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(v["auth"], "keyboard-interactive");
    EXPECT_EQ(v["credential_ref"].dump(), R"({"kind":"key-passphrase","account":"abc"})");
    EXPECT_EQ(v["forwards"][0].dump(),
              R"({"kind":"dynamic","bind":{"host":"","port":1080},"target":{"host":"t","port":1},"description":"socks"})");
}

TEST(SshProfileRecord, BlankPromptAndEmptyOptionsAreLeftOut) {
    SshProfile p;
    p.hop_ready_prompt = "  \t";
    auto v = json::to_value(p);
    // A blank prompt and an empty option list lose their key altogether, whereas the unset group
    // and verify_host_keys are written as null.
    EXPECT_FALSE(v.contains("hop_ready_prompt"));
    EXPECT_FALSE(v.contains("ssh_options"));
    EXPECT_TRUE(v["group"].is_null());
    EXPECT_TRUE(v["verify_host_keys"].is_null());
    auto back = read_profile(v.dump());
    EXPECT_FALSE(back.hop_ready_prompt);
    // The blank prompt was not written and so reads back as unset. Putting it back by hand shows
    // that nothing else changed on the way.
    back.hop_ready_prompt = p.hop_ready_prompt;
    EXPECT_EQ(back, p);
}

TEST(SshProfileRecord, ProfilesDifferingOnlyInIdAreNotEqual) {
    SshProfile a = SshProfile::with_name("x");
    SshProfile b = a;
    EXPECT_EQ(a, b);
    b.id = Uuid::new_v4();
    EXPECT_NE(a, b);
}

TEST(SshProfileRecord, TolerantKindsFallBackWithOneLogLine) {
    lorv_testing::LogCapture cap;
    auto lines = [&] { return cap.lines(); };
    auto p = read_profile(
        R"({"host":"h","auth":"kerberos","forwards":[{"kind":"sideways","bind":{"port":8080}}],)"
        R"("credential_ref":{"kind":7,"account":"a"}})");
    EXPECT_EQ(p.auth, AuthMode::Auto);
    ASSERT_EQ(p.forwards.size(), 1u);
    EXPECT_EQ(p.forwards[0].kind, ForwardKind::Local);
    EXPECT_EQ(p.forwards[0].bind, (HostPort{"", 8080}));
    EXPECT_EQ(p.forwards[0].target, (HostPort{"", 0}));
    ASSERT_TRUE(p.credential_ref);
    EXPECT_EQ(p.credential_ref->kind, CredentialKind::Password);
    EXPECT_EQ(p.credential_ref->account, "a");
    auto got = lines();
    // One line for each value that fell back: the auth "kerberos", the forward kind "sideways" and
    // the credential kind 7, which is not even a string. The missing bind host and target are
    // filled in without a line.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].rfind("lorv_core::core::config | ignoring invalid config value \"kerberos\": ", 0), 0u)
        << got[0];
    EXPECT_NE(got[0].find("; using default"), std::string::npos);
}

TEST(SshProfileRecord, PartialNestedRecordsTakeTheirDefaults) {
    auto p = read_profile(R"({"forwards":[{"kind":"local","bind":{"port":8080}}],"credential_ref":{"account":"x"}})");
    ASSERT_EQ(p.forwards.size(), 1u);
    EXPECT_EQ(p.forwards[0], (ForwardRule{ForwardKind::Local, {"", 8080}, {"", 0}, ""}));
    EXPECT_EQ(p.credential_ref, (lorv_core::core::keychain::CredentialRef{CredentialKind::Password, "x"}));
}

TEST(SshProfileRecord, ValuesThatDoNotFitFailTheRead) {
    // Unlike an unknown kind, these values fail the whole profile. 65536 is one past the highest
    // port, and a single path is not taken for a list of identity files. A host or user with a
    // leading dash, which ssh would read as an option, is refused, as are the space and control
    // characters below.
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
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
    EXPECT_NE(r.error().to_string().find("invalid host"), std::string::npos) << r.error().to_string();
}

TEST(SshProfileRecord, NullOptionalsReadAsAbsent) {
    auto p = read_profile(R"({"group":null,"jump_host":null,"socks_proxy":null,"credential_ref":null,"warn_on_close":null})");
    EXPECT_FALSE(p.group || p.jump_host || p.socks_proxy || p.credential_ref || p.warn_on_close);
}

}  // namespace
