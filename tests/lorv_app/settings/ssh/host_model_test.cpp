// The host form's texts read back into a profile: numbers, lists, the field
// errors (a table of texts), the jump host, the proxies, and the rule that a
// save keeps what the form has no control for.

#include <gtest/gtest.h>

#include "lorv_app/settings/ssh/host_model.hpp"

namespace {

namespace ssh = lorv_app::settings::ssh;
namespace sp = lorv_core::config::ssh_profile;
using ssh::FieldError;

// Builds a host as the configuration would hold it; each call makes a separate profile whose id
// the tests use for jumps.
sp::SshProfile saved(std::string name, std::string host, std::uint16_t port = 22, std::string user = "") {
    auto p = sp::SshProfile::with_name(std::move(name));
    p.host = std::move(host);
    p.port = port;
    p.user = std::move(user);
    return p;
}

// Collects over a blank profile with default flags. The id is new unless one is passed, so by
// default the form belongs to none of the saved hosts; pass a saved host's id to read the form as
// an edit of it.
ssh::Collected read(const ssh::HostTexts& t, const std::vector<sp::SshProfile>& all = {},
                    const lorv_core::base::Uuid& id = lorv_core::base::Uuid::new_v4()) {
    return ssh::collect(t, ssh::HostFlags{}, id, sp::SshProfile::with_name(""), all);
}

// The least a form needs to be valid is a host; a blank port means 22.
ssh::HostTexts host_texts(std::string host, std::string port = "") {
    ssh::HostTexts t;
    t.host = std::move(host);
    t.port = std::move(port);
    return t;
}

TEST(HostNumbers, PortsAndCountsReadAsTheFormDescribesThem) {
    struct Case {
        const char* text;
        std::optional<std::uint16_t> port;
        std::optional<std::uint32_t> u32;
    };
    // The two readers share their syntax, with blanks around the number and a leading "+" allowed,
    // and differ in range. "0" and "65536" are counts but not ports, and 4294967296 is 2^32, one
    // more than 32 bits hold.
    for (const Case& c : {Case{"22", 22, 22}, Case{" +2222 ", 2222, 2222}, Case{"0", std::nullopt, 0},
                          Case{"65535", 65535, 65535}, Case{"65536", std::nullopt, 65536}, Case{"-1", std::nullopt, std::nullopt},
                          Case{"+", std::nullopt, std::nullopt}, Case{"22a", std::nullopt, std::nullopt},
                          Case{"", std::nullopt, std::nullopt}, Case{"4294967296", std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ssh::parse_port(c.text), c.port);
        EXPECT_EQ(ssh::parse_u32(c.text), c.u32);
    }
}

TEST(HostLists, ListsSplitAtCommasSpacesAndLinesAndLinesDropBlankOnes) {
    EXPECT_EQ(ssh::split_list("a, b,,c"), (std::vector<std::string>{"a", "b", "c"}));
    // A text of separators alone gives an empty list, not a list of empty strings.
    EXPECT_EQ(ssh::split_list(" \n, "), std::vector<std::string>{});
    // Each line is trimmed, which also takes the "\r" of a Windows line end, and the empty line
    // and the one with only a tab vanish.
    EXPECT_EQ(ssh::split_lines("  ~/.ssh/a \r\n\n\t\n~/.ssh/b"), (std::vector<std::string>{"~/.ssh/a", "~/.ssh/b"}));
}

// Each text in the form and the error it gives, in the slot it gives it.
TEST(HostValidation, EachFieldErrorAndItsText) {
    const auto web = saved("web", "web.example");
    struct Case {
        const char* what;
        ssh::HostTexts texts;
        // A pointer to the member of FormErrors that must be set, so one loop can check a
        // different field for each row.
        std::optional<ssh::FieldProblem> ssh::FormErrors::*slot;
        FieldError kind;
        // Null where an earlier row has already checked the text for the same kind of error.
        const char* text;
    };
    // Starts from a form with the valid host "srv" and applies one change, so a missing host can't
    // be what the row runs into.
    auto with = [](auto f) {
        ssh::HostTexts t = host_texts("srv");
        f(t);
        return t;
    };
    // The jump "root@SRV:22" is the form's own host: a blank port makes the form srv:22, and
    // neither the case of the letters nor the user makes it another machine.
    const Case cases[] = {
        {"blank host", host_texts("  "), &ssh::FormErrors::host, FieldError::MissingHost, "Needs a host — won't be saved."},
        {"host as an option", host_texts("-oProxyCommand=x"), &ssh::FormErrors::host, FieldError::UnsafeHost,
         "A host can't start with \"-\" or hold spaces or control characters — won't be saved."},
        {"host of two words", host_texts("a b"), &ssh::FormErrors::host, FieldError::UnsafeHost, nullptr},
        {"user as an option", with([](auto& t) { t.user = "-l"; }), &ssh::FormErrors::user, FieldError::UnsafeUser,
         "A user can't start with \"-\" or hold spaces or control characters — won't be saved."},
        {"port 0", host_texts("srv", "0"), &ssh::FormErrors::port, FieldError::BadPort, "Port must be 1-65535 — blank means 22."},
        {"port 65536", host_texts("srv", "65536"), &ssh::FormErrors::port, FieldError::BadPort, nullptr},
        {"port 22a", host_texts("srv", "22a"), &ssh::FormErrors::port, FieldError::BadPort, nullptr},
        {"socks port", with([](auto& t) { t.socks_proxy = "proxy:99999"; }), &ssh::FormErrors::socks, FieldError::BadProxyPort,
         "Port must be 1-65535 — the host on its own takes the default port."},
        {"http port", with([](auto& t) { t.http_proxy = "[::1]:x"; }), &ssh::FormErrors::http, FieldError::BadProxyPort, nullptr},
        {"jump to its own name", with([](auto& t) { t.name = "me", t.jump_host = "me"; }), &ssh::FormErrors::jump,
         FieldError::JumpIsSelf, "A host can't be its own jump host — won't be saved."},
        {"jump to its own host", with([](auto& t) { t.jump_host = "root@SRV:22"; }), &ssh::FormErrors::jump, FieldError::JumpIsSelf, nullptr},
        {"unknown jump", with([](auto& t) { t.jump_host = "no such host"; }), &ssh::FormErrors::jump, FieldError::UnknownJumpHost,
         "No host profile named no such host — won't be saved."},
        {"jumper user as an option", with([](auto& t) { t.jump_host = "web", t.jumper_user = "-x"; }), &ssh::FormErrors::jumper_user,
         FieldError::UnsafeUser, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // web is the one saved host, so the row that jumps through "web" finds its jump and fails
        // only on the jumper user.
        const auto got = read(c.texts, {web});
        // The slot is an optional, so the test must stop here if it is empty; the next lines
        // dereference it.
        ASSERT_TRUE(got.errors.*c.slot);
        EXPECT_EQ((got.errors.*c.slot)->kind, c.kind);
        if (c.text) {
            EXPECT_EQ((got.errors.*c.slot)->message(), c.text);
        }
    }
}

TEST(HostValidation, ValidTextsGiveTheProfileWithoutErrors) {
    // Blanks around the host, port and name are dropped: " +2222 " is read as 2222.
    ssh::HostTexts t = host_texts(" srv ", " +2222 ");
    t.name = " db ";
    t.user = "me";
    t.socks_proxy = "proxy";
    t.http_proxy = "[fe80::1]:3128";
    t.keepalive_interval = "abc";  // not a number: unset, no error
    t.connect_timeout = "10";
    t.kex = "a b,c";
    t.identity_files = "~/.ssh/a\n\n ~/.ssh/b ";
    const auto got = read(t);
    EXPECT_FALSE(got.errors.any());
    EXPECT_EQ(got.profile.name, "db");
    EXPECT_EQ(got.profile.host, "srv");
    EXPECT_EQ(got.profile.port, 2222);
    // A SOCKS proxy without a port takes 1080; an HTTP proxy without one takes 8080, as shown
    // further down.
    EXPECT_EQ(got.profile.socks_proxy, (sp::HostPort{"proxy", 1080}));
    // The brackets only part the IPv6 address from the port and are not kept in the host.
    EXPECT_EQ(got.profile.http_proxy, (sp::HostPort{"fe80::1", 3128}));
    EXPECT_EQ(got.profile.keepalive_interval_s, std::nullopt);
    EXPECT_EQ(got.profile.connect_timeout_s, 10u);
    EXPECT_EQ(got.profile.algorithms.kex, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(got.profile.identity_files, (std::vector<std::string>{"~/.ssh/a", "~/.ssh/b"}));
    // A bare IPv6 address is a host without a port; ":3128" an empty host.
    t.http_proxy = "fe80::2";
    // Without brackets the last colon can't be taken for the start of a port, so the whole text is
    // the host.
    EXPECT_EQ(read(t).profile.http_proxy, (sp::HostPort{"fe80::2", 8080}));
    t.http_proxy = ":3128";
    EXPECT_EQ(read(t).profile.http_proxy, (sp::HostPort{"", 3128}));
}

TEST(HostValidation, AJumpNamesASavedHostOrAnAddressToMakeOneFor) {
    const auto web = saved("web", "web.example");
    ssh::HostTexts t = host_texts("srv");
    t.jump_host = "web";
    // The name typed in the form is stored as the id of the saved host.
    EXPECT_EQ(read(t, {web}).profile.jump_host, web.id);
    t.jump_host = "me@gw.example:2200";
    const auto by_address = read(t, {web});
    EXPECT_FALSE(by_address.errors.any());
    // An address that matches no saved host is no error, but the profile comes back without a
    // jump; collect takes the list of hosts as input and doesn't add one to it.
    EXPECT_EQ(by_address.profile.jump_host, std::nullopt);
    // A saved host renamed in the form still cannot jump through its old name.
    auto self = saved("A", "a.example");
    ssh::HostTexts renamed = host_texts("a2.example");
    renamed.name = "B";
    renamed.jump_host = "A";
    // Neither the new name "B" nor the new host matches "A". What makes this a jump to itself is
    // the id, which the form shares with the saved host.
    EXPECT_EQ(read(renamed, {self}, self.id).errors.jump->kind, FieldError::JumpIsSelf);
}

TEST(HostSaving, FieldsWithoutAControlStayAndOnlyEditedFieldsCountAsChanges) {
    auto p = saved("db", "10.0.0.5", 2222, "me");
    // The form has no control for these options, so they can survive only by way of the profile
    // that is passed to collect as its base.
    p.ssh_options = {"ControlMaster=auto"};
    p.group = "Prod";
    p.forwards = {{sp::ForwardKind::Local, {"", 8080}, {"127.0.0.1", 80}, "web"}};
    p.algorithms.kex = {"a", "b"};
    const std::vector<sp::SshProfile> all{p};
    const ssh::HostTexts t = ssh::texts_of(p, all);
    // Lists are shown joined with a comma and a blank, which split_list takes apart again; a
    // number that isn't set shows as empty text.
    EXPECT_EQ(t.kex, "a, b");
    EXPECT_EQ(t.connect_timeout, "");
    const auto unchanged = ssh::collect(t, ssh::flags_of(p), p.id, p, all);
    EXPECT_EQ(unchanged.profile.ssh_options, p.ssh_options);
    // Turning a profile into texts and back must give an equal profile. Otherwise, opening a host
    // without touching it would count as an edit.
    EXPECT_EQ(unchanged.profile, p);
    EXPECT_FALSE(ssh::form_changed(unchanged, all, false));
    // The last argument reports a change from outside the profile, and is enough by itself even
    // when the profile is equal to the saved one.
    EXPECT_TRUE(ssh::form_changed(unchanged, all, true));
    ssh::HostTexts edited = t;
    // 22 is the default, yet it is an edit here because the saved port is 2222.
    edited.port = "22";
    const auto moved = ssh::collect(edited, ssh::flags_of(p), p.id, p, all);
    EXPECT_TRUE(ssh::form_changed(moved, all, false));
    EXPECT_EQ(moved.profile.ssh_options, p.ssh_options);
    // A host not saved yet is always a change.
    EXPECT_TRUE(ssh::form_changed(unchanged, {}, false));
}

TEST(ForwardRows, ARowGivesARuleOnlyWhenComplete) {
    struct Case {
        ssh::ForwardTexts row;
        bool gives;
    };
    // The last number of a row is its kind. Kinds 0 and 1 need a target host and two ports from 1
    // to 65535; kind 2, the dynamic one, needs only the port it listens on.
    for (const Case& c : {Case{{"", "8080", "127.0.0.1", "80", "", 0}, true}, Case{{"", "+8080", "h", "80", "", 1}, true},
                          Case{{"", "8080", "", "80", "", 0}, false}, Case{{"", "8080", "h", "0", "", 0}, false},
                          Case{{"", "0", "h", "80", "", 0}, false}, Case{{"", "65536", "h", "80", "", 0}, false},
                          Case{{"", "8080", "", "", "", 2}, true}, Case{{"", "", "", "", "", 2}, false}}) {
        SCOPED_TRACE(c.row.listen_port + " " + c.row.target_host + " " + c.row.target_port);
        EXPECT_EQ(ssh::collect_forward(c.row).has_value(), c.gives);
    }
    // A dynamic row keeps no target, whatever its inputs still hold.
    const auto d = ssh::collect_forward({"", "1080", "kept", "99", "socks", 2});
    EXPECT_EQ(d->target, sp::HostPort{});
    EXPECT_EQ(d->bind, (sp::HostPort{"", 1080}));
    // A rule with port 0 seeds an empty input.
    EXPECT_EQ(ssh::seed_forward({sp::ForwardKind::Dynamic, {"", 1080}, {}, ""}).target_port, "");
}

}  // namespace
