// Typed ssh command lines read into profiles, with the user's SSH
// configuration blocks stood in for by a table.

#include <gtest/gtest.h>

#include <map>

#include "lorv_app/ssh/typed_ssh.hpp"
#include "lorv_core/config/ssh_profile.hpp"

namespace {

namespace w = lorv_app::ssh;
namespace sp = lorv_core::config::ssh_profile;

// Any word but "box" comes back as nullopt, so hosts such as "h" in the cases below owe nothing to
// a configuration block. The second member is the block's jump host as plain text, which is how
// `ssh box` comes to run with `-J bastion`.
std::optional<lorv_app::ssh::ImportedProfile> blocks(std::string_view alias) {
    if (alias != "box") return std::nullopt;
    auto p = sp::SshProfile::with_name("box");
    p.host = "box.internal";
    p.port = 2022;
    p.user = "ops";
    return lorv_app::ssh::ImportedProfile{p, std::string("bastion")};
}

// Success folds to "ok", so a line that parses against expectation shows up as a plain text
// mismatch.
std::string err(std::string_view text) {
    auto r = lorv_app::ssh::parse_typed_ssh(text, blocks);
    return r ? std::string("ok") : r.error();
}

// The ssh arguments the profile would run with.
std::string argv_of(std::string_view text) {
    auto r = lorv_app::ssh::parse_typed_ssh(text, blocks);
    if (!r) return "error: " + r.error();
    // The parser hands back the jump hosts apart from the profile, and the argument builder needs
    // them as its profile list to write `-J`.
    auto profiles = r->jumps;
    std::string out;
    for (const auto& a : sp::openssh_argv(r->profile, profiles, true)) out += (out.empty() ? "" : " ") + a;
    return out;
}

TEST(TypedSsh, Errors) {
    // A rejected word is quoted as it was put together, not as typed: `-l -oProxyCommand=x host`
    // joins user and host first, and "-oProxyCommand=x@host" fails for its leading dash.
    const std::pair<const char*, const char*> cases[] = {
        {"", "Enter a host to connect to"},
        {"ssh", "Enter a host to connect to"},
        {"ssh -v", "Enter a host to connect to"},
        {"ssh host uptime", "Remote commands aren't supported here"},
        {"ssh -- host", "Remote commands aren't supported here"},
        {"ssh --version host", "Unsupported option \"--version\""},
        {"ssh - host", "Unsupported option \"-\""},
        {"ssh host -p", "-p needs a value"},
        {"ssh -p 0 host", "Invalid port \"0\""},
        {"ssh -p 70000 host", "Invalid port \"70000\""},
        {"ssh -p x host", "Invalid port \"x\""},
        {"ssh -p + host", "Invalid port \"+\""},
        {"ssh -o Port 2200 host", "Remote commands aren't supported here"},
        {"ssh 'host", "Unbalanced quotes in the SSH command"},
        {"ssh \"host\\", "Unbalanced quotes in the SSH command"},
        {"ssh 'a b'", "Invalid host \"a b\""},
        // Words ssh would read as options never reach its command line.
        {"ssh -l -oProxyCommand=x host", "Invalid host \"-oProxyCommand=x@host\""},
        {"ssh -J -oProxyCommand=x host", "Invalid host \"-oProxyCommand=x\""},
        {"ssh -o User=-x host", "Invalid host \"-x@host\""},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(err(text), want) << text;
}

TEST(TypedSsh, ProfilesAndTheirCommandLines) {
    // Options beat what the host word or a block says: in `-l root me@h:2200 -p 22` root replaces
    // me and 22 replaces 2200, and since port 22 is not written out, "-- root@h" remains. `-v` and
    // `-A` are accepted but leave no argument behind.
    const std::pair<const char*, const char*> cases[] = {
        {"ssh me@h", "-- me@h"},
        {"h -p2222", "-p 2222 -- h"},
        {"h -p +22", "-- h"},
        {"-luser h", "-- user@h"},
        {"ssh -l root me@h:2200 -p 22", "-- root@h"},
        {"ssh -o PORT=2200 -o user=u h", "-p 2200 -- u@h"},
        {"ssh -vA -i k1 -ik2 h", "-i k1 -i k2 -- h"},
        {"ssh -J jump h", "-J jump -- h"},
        {"ssh -o ProxyJump=a@j1,j2:2222 h", "-J a@j1,j2:2222 -- h"},
        // An alias of the SSH configuration, its own jump host included.
        {"ssh box", "-p 2022 -J bastion -- ops@box.internal"},
        {"ssh -p 22 box", "-p 2022 -J bastion -- ops@box.internal"},
        {"ssh -p 2200 -l me -J j box", "-p 2200 -J j -- me@box.internal"},
        {"ssh \"me\"@'h'", "-- me@h"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(argv_of(text), want) << text;
    auto r = lorv_app::ssh::parse_typed_ssh("ssh -J jump h", blocks);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->profile.name, "h");
    // The jump host is kept as a jump, not turned into a proxy command.
    EXPECT_FALSE(r->profile.proxy_command);
}

TEST(TypedSsh, Words) {
    using Words = std::vector<std::string>;
    // Quoted and bare pieces that touch form one word, and empty quotes yield no word at all.
    EXPECT_EQ(lorv_app::ssh::typed_ssh_words(R"(a "b c" d'e'f "" '')"), (Words{"a", "b c", "def"}));
    // A backslash escapes the quote mark inside either kind of quotes, unlike a POSIX shell's
    // single quotes; outside quotes it stays in the word.
    EXPECT_EQ(lorv_app::ssh::typed_ssh_words(R"("x\"y" 'p\'q' a\b)"), (Words{"x\"y", "p'q", "a\\b"}));
    // An unclosed quote voids the whole line instead of returning the words read so far.
    EXPECT_EQ(lorv_app::ssh::typed_ssh_words("'unclosed"), std::nullopt);
}

}  // namespace
