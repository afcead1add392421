// Reading ssh_config files and resolving aliases against them.

#include <gtest/gtest.h>

#include "lorv_app/ssh/ssh_config.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace lorv_app::ssh;

// A home directory whose .ssh/config (and any other file) a test writes.
class SshConfigTest : public ::testing::Test {
protected:
    fs::path write(const std::string& rel, const std::string& body) {
        fs::path p = home.path() / rel;
        fs::create_directories(p.parent_path());
        lorv_testing::write_file(p, body);
        return p;
    }
    // The home folder is passed in, so tests built on this do not depend on the HOME variable.
    ParsedConfig parse(const std::string& body) {
        write(".ssh/config", body);
        return parse_config(home.path() / ".ssh/config", home.path().string());
    }
    ResolvedHost resolve(const std::string& body, std::string_view alias) {
        return resolve_alias(alias, parse(body).blocks);
    }

    lorv_testing::TempDir home;
};

TEST_F(SshConfigTest, KeywordAndValueSeparatedByBlanksOrOneEquals) {
    struct Case {
        std::string line;
        std::optional<std::uint16_t> port;
    };
    // Each line is placed in a "Host web" block and ended with CRLF, so a stray carriage return
    // must not spoil the number. The whole word has to be a number that fits 16 bits: 65535 is the
    // highest, and 65536 gives no port instead of wrapping round to 0.
    for (const auto& [line, port] : std::vector<Case>{
             {"Port 2200", 2200},
             {"Port=2200", 2200},
             {"Port = 2200", 2200},
             {"  Port\t2200  ", 2200},
             {"Port 2200 # a remark", 2200},
             {"Port", std::nullopt},
             {"Port +22", 22},
             {"Port 0", 0},
             {"Port 65536", std::nullopt},
             {"Port 22x", std::nullopt},
             {"# Port 2200", std::nullopt},
         })
        EXPECT_EQ(resolve("Host web\n" + line + "\r\n", "web").port, port) << line;
}

TEST_F(SshConfigTest, FirstValueWinsAndCatchAllActsAsDefaults) {
    // Lines before the first Host go into a catch-all block that is placed last, giving three
    // blocks. So "web" takes bob from its own block and "db" takes carol from "Host *", and alice
    // would count only if neither had set a user.
    auto parsed = parse("User alice\nHost web\n  User bob\n  HostName %h.internal\nHost *\n  User carol\n");
    EXPECT_TRUE(parsed.read_ok);
    EXPECT_EQ(resolve_alias("web", parsed.blocks).user, "bob");
    // Resolving keeps the tokens as written; expand_hostname_tokens replaces them in a separate
    // step.
    EXPECT_EQ(resolve_alias("web", parsed.blocks).hostname, "%h.internal");
    EXPECT_EQ(resolve_alias("db", parsed.blocks).user, "carol");
    EXPECT_TRUE(alias_resolves_in(parsed.blocks, "anything"));
    // The catch-all block closes at the end of the file, after "Host *".
    ASSERT_EQ(parsed.blocks.size(), 3u);
    EXPECT_EQ(parsed.blocks.back().patterns, std::vector<std::string>{"*"});
}

TEST_F(SshConfigTest, MatchSectionsAreSkippedUpToTheNextHost) {
    write(".ssh/extra", "Host web\n  User included\n");
    // The Include inside the Match section is skipped along with the rest. Were it followed, its
    // "Host web" block would come first and the user would be "included".
    auto r = resolve("Match all\n  User matched\n  Include extra\nHost web\n  Port 2222\n", "web");
    EXPECT_EQ(r.user, std::nullopt);
    EXPECT_EQ(r.port, 2222);
}

TEST_F(SshConfigTest, LinesAfterAnIncludeBelongToANewCatchAll) {
    write(".ssh/empty", "");
    // An Include ends the Host block before it, even when the included file is empty. The port
    // therefore reaches "b", while "User x" stays with "a".
    auto r = resolve("Host a\n  User x\nInclude empty\nPort 2200\n", "b");
    EXPECT_EQ(r.port, 2200);
    EXPECT_EQ(r.user, std::nullopt);
}

TEST_F(SshConfigTest, IncludesNestRelativeGlobbedAndOnce) {
    write(".ssh/conf.d/b.conf", "Host b\n  User from-b\n");
    write(".ssh/conf.d/.hidden", "Host hidden\n  User h\n");
    write(".ssh/conf.d/a.conf", "Include nested/inner\nHost a\n  User from-a\n");
    write(".ssh/conf.d/nested/inner", "Include sibling\nHost inner\n  User deep\n");
    write(".ssh/conf.d/nested/sibling", "Host sib\n  User s2\n");
    write("elsewhere/tilde", "Host tilde\n  User t\n");
    write(".ssh/self", "Include self\nHost self\n  User s\n");
    // The pattern also picks up the dot file, and the folder "nested" that it matches adds no file
    // of its own. The second line gives two paths at once, one under the home folder and one that
    // includes itself.
    auto parsed = parse("Include conf.d/*\nInclude ~/elsewhere/tilde self\nHost a\n  User late\n");
    EXPECT_EQ(resolve_alias("a", parsed.blocks).user, "from-a");  // included before the later block
    EXPECT_EQ(resolve_alias("b", parsed.blocks).user, "from-b");
    EXPECT_EQ(resolve_alias("hidden", parsed.blocks).user, "h");
    EXPECT_EQ(resolve_alias("inner", parsed.blocks).user, "deep");
    EXPECT_EQ(resolve_alias("sib", parsed.blocks).user, "s2");  // relative to the including file's folder
    EXPECT_EQ(resolve_alias("tilde", parsed.blocks).user, "t");
    EXPECT_EQ(resolve_alias("self", parsed.blocks).user, "s");
    std::vector<std::string> names;
    for (const auto& f : parsed.files) names.push_back(f.filename().string());
    // Files are listed as they are opened, so each stands before those it includes: a.conf, then
    // inner, then sibling, and only then b.conf. "self" appears once although it names itself.
    EXPECT_EQ(names, (std::vector<std::string>{"config", ".hidden", "a.conf", "inner", "sibling", "b.conf", "tilde", "self"}));
}

TEST_F(SshConfigTest, IncludeChainsStopAtNineLevels) {
    // Twelve files exist, so the chain ends because of the limit and not because a file is absent.
    // Each Include stands above its Host line, so level7 still adds h7 after its own Include of
    // level8 has been refused.
    for (int i = 0; i < 12; ++i)
        write(".ssh/level" + std::to_string(i),
              "Include level" + std::to_string(i + 1) + "\nHost h" + std::to_string(i) + "\n  User u\n");
    auto parsed = parse("Include level0\n");
    EXPECT_EQ(parsed.files.size(), 9u);  // config (depth 0) and level0..level7
    EXPECT_TRUE(alias_resolves_in(parsed.blocks, "h7"));
    EXPECT_FALSE(alias_resolves_in(parsed.blocks, "h8"));
}

TEST_F(SshConfigTest, AMissingTopFileReadsAsNothing) {
    auto parsed = parse_config(home.path() / "nope", home.path().string());
    // The flag tells a file that could not be read from one that was read and holds no blocks.
    EXPECT_FALSE(parsed.read_ok);
    EXPECT_TRUE(parsed.blocks.empty());
}

TEST_F(SshConfigTest, PatternsNegationsAndQuotedWords) {
    // A negated pattern overrules the others on its line: "web-old" fits "web*" and is still
    // refused. A line with nothing but negations matches no alias, which is why "other" finds
    // nothing.
    auto parsed = parse("Host web* !web-old\n  User w\nHost !only\n  User n\nHost \"my host\"\n  User q\n");
    EXPECT_TRUE(alias_resolves_in(parsed.blocks, "web-new"));
    EXPECT_FALSE(alias_resolves_in(parsed.blocks, "web-old"));
    EXPECT_FALSE(alias_resolves_in(parsed.blocks, "other"));
    EXPECT_EQ(resolve_alias("my host", parsed.blocks).user, "q");
    // Quotes may end in the middle of a word, so "b c"d is one word. A backslash escapes a quote
    // but is kept before an ordinary letter, an empty pair of quotes gives no word, and an
    // unclosed quote runs to the end of the line.
    EXPECT_EQ(split_words(R"(a "b c"d 'e\'f' "" g\h "unterminated x)"),
              (std::vector<std::string>{"a", "b cd", "e'f", "g\\h", "unterminated x"}));
    // Unlike in a shell, "*" takes a leading dot as well, which lets an Include pattern find
    // hidden files.
    EXPECT_TRUE(glob_match("*", ".hidden"));
    EXPECT_TRUE(glob_match("a?c*", "abcdef"));
    EXPECT_FALSE(glob_match("A*", "abc"));
}

TEST_F(SshConfigTest, ValuesOfTheResolutionTable) {
    // Most options appear in both blocks with different values, so each check below shows whether
    // the first one settled the matter or left it open for "Host *".
    auto r = resolve(
        "Host db\n"
        "  ProxyJump none\n"
        "  Ciphers +aes128-ctr\n"
        "  IdentityFile ~/.ssh/id_a\n"
        "  StrictHostKeyChecking yes\n"
        "  ProxyCommand ssh gate -W %h:%p # kept\n"
        "  LocalForward 8080 db:5432\n"
        "  LocalForward [::1]:8081 db:5433\n"
        "  RemoteForward 9000\n"
        "  DynamicForward 1080\n"
        "  HostKeyAlgorithms +ssh-rsa\n"
        "  ControlMaster auto\n"
        "Host *\n"
        "  ProxyJump gate\n"
        "  Ciphers aes256-gcm@openssh.com,chacha20-poly1305@openssh.com\n"
        "  IdentityFile ~/.ssh/id_a\n"
        "  StrictHostKeyChecking no\n"
        "  ForwardAgent yes\n"
        "  Compression true\n"
        "  HostKeyAlgorithms ssh-ed25519\n"
        "  ControlMaster no\n"
        "  ConnectTimeout 5\n",
        "db");
    // "none" and a cipher list starting with "+" leave their options unset, so the values of "Host
    // *" are taken for both.
    EXPECT_EQ(r.proxy_jump, "gate");
    EXPECT_EQ(r.ciphers, (std::vector<std::string>{"aes256-gcm@openssh.com", "chacha20-poly1305@openssh.com"}));
    EXPECT_EQ(r.identity_files, std::vector<std::string>{"~/.ssh/id_a"});
    // "yes" is stored as no value, yet it settles the option: the later "no" is not taken.
    EXPECT_EQ(r.strict_host_key_checking, std::nullopt);
    // The command is the rest of the line as written, so the "#" does not start a remark here as
    // it does after a port.
    EXPECT_EQ(r.proxy_command, "ssh gate -W %h:%p # kept");
    ASSERT_EQ(r.forwards.size(), 3u);
    EXPECT_EQ(r.forwards[0].bind, (HostPort{"127.0.0.1", 8080}));
    EXPECT_EQ(r.forwards[0].target, (HostPort{"db", 5432}));
    EXPECT_EQ(r.forwards[1].bind, (HostPort{"::1", 8081}));
    EXPECT_EQ(r.forwards[2].kind, ForwardKind::Dynamic);
    EXPECT_EQ(r.forwards[2].target, HostPort{});
    EXPECT_EQ(r.forward_agent, true);
    EXPECT_EQ(r.compression, true);
    EXPECT_EQ(r.host_key_algorithms, std::vector<std::string>{"ssh-ed25519"});
    // A "+" list for host keys is kept here as text, next to the plain list from "Host *" above.
    // The first value wins here too, so "ControlMaster no" is absent.
    EXPECT_EQ(r.extra_options, (std::vector<std::string>{"HostKeyAlgorithms=+ssh-rsa", "ControlMaster=auto"}));
    EXPECT_EQ(r.connect_timeout, 5u);
    EXPECT_EQ(expand_hostname_tokens("%h.internal", "db"), "db.internal");
    // "%%" becomes a single "%", and the "h" after it is then plain text. The unknown "%p" and the
    // lone "%" at the end stay as they are.
    EXPECT_EQ(expand_hostname_tokens("%%h%p%", "db"), "%h%p%");
    EXPECT_EQ(parse_forward_endpoint("/tmp/sock"), std::nullopt);
    EXPECT_EQ(parse_forward_endpoint("*:80"), (HostPort{"*", 80}));
    // After the closing bracket a colon must come before the port.
    EXPECT_EQ(parse_forward_endpoint("[::1]80"), std::nullopt);
}

TEST_F(SshConfigTest, ImportedProfilesOneForEachConcreteAlias) {
    auto parsed = parse("Host *\n  User deploy\nHost b a b\nHost web web-* w?b [ab]x\n  Compression yes\n  Port 2200\n");
    auto imported = profiles_from_blocks(parsed.blocks);
    // Only plain names become profiles, so the words with "*", "?" or brackets are left out. The
    // repeated "b" counts once, and the result is sorted by name, not by place in the file.
    ASSERT_EQ(imported.size(), 3u);
    EXPECT_EQ(imported[0].profile.name, "a");
    EXPECT_EQ(imported[1].profile.name, "b");
    EXPECT_EQ(imported[2].profile.name, "web");
    EXPECT_EQ(imported[2].profile.group, std::string(kImportedGroup));
    EXPECT_EQ(imported[2].profile.user, "deploy");
    // Without a HostName the alias itself serves as the address.
    EXPECT_EQ(imported[2].profile.host, "web");
    EXPECT_EQ(imported[2].profile.port, 2200);
    EXPECT_EQ(imported[2].profile.algorithms.compression,
              (std::vector<std::string>{"zlib@openssh.com", "zlib", "none"}));
    EXPECT_EQ(imported[0].profile.port, 22);
    EXPECT_TRUE(imported[0].profile.algorithms.compression.empty());
}

TEST_F(SshConfigTest, ProfilesFromTheHomeDirectory) {
    // The functions tested here take no path and find the file through HOME, so it must point to
    // the test's folder.
    lorv_testing::ScopedEnv env("HOME", home.path().c_str());
    write(".ssh/config", "Host db\n  HostName 10.0.0.5\n  User admin\n  IdentityFile ~/.ssh/db\nHost web\n  User w\n");
    EXPECT_EQ(import_profiles().size(), 2u);
    EXPECT_FALSE(resolve_alias_to_profile("nothing"));
    ASSERT_TRUE(resolve_alias_to_profile("db"));
    EXPECT_EQ(resolve_alias_to_profile("db")->profile.host, "10.0.0.5");

    auto by_address = SshProfile::with_name("10.0.0.5");
    by_address.host = "10.0.0.5";
    by_address.port = 2222;
    // The profile is found by its address, which is the HostName of "db", and takes over that
    // alias as its name. The block gives no port, so 2222 stays.
    fill_optional_from_ssh_config(by_address);
    EXPECT_EQ(by_address.name, "db");
    EXPECT_EQ(by_address.user, "admin");
    EXPECT_EQ(by_address.port, 2222);
    EXPECT_EQ(by_address.identity_files, std::vector<std::string>{"~/.ssh/db"});

    auto own_keys = SshProfile::with_name("db");
    own_keys.identity_files = {"~/.ssh/mine"};
    fill_optional_from_ssh_config(own_keys);
    // Keys already set are kept whole; the block's key is not added to them.
    EXPECT_EQ(own_keys.identity_files, std::vector<std::string>{"~/.ssh/mine"});
    EXPECT_EQ(own_keys.host, "");  // the host is never filled in

    // "Web" names the pattern ignoring case, but the block itself matches
    // case-sensitively, so the name does not resolve.
    auto capital = SshProfile::with_name("Web");
    fill_optional_from_ssh_config(capital);
    EXPECT_EQ(capital.user, "");
}

TEST_F(SshConfigTest, TheAliasCacheNoticesChangedFiles) {
    lorv_testing::ScopedEnv env("HOME", home.path().c_str());
    // The first lookup must find no file at all, so that the cache starts from a missing one.
    fs::remove_all(home.path() / ".ssh");
    EXPECT_FALSE(alias_still_resolves("late"));
    write(".ssh/config", "Include more\n");
    EXPECT_FALSE(alias_still_resolves("late"));  // the missing top file's appearance is noticed
    // Writing this file alone does not refresh the cache. The config's time is then moved an hour
    // ahead, so it surely differs from the remembered one and both files are read again.
    write(".ssh/more", "Host late\n");
    // "more" was not there when the cache was read, so nothing changed yet.
    fs::last_write_time(home.path() / ".ssh/config", fs::file_time_type::clock::now() + std::chrono::hours(1));
    EXPECT_TRUE(alias_still_resolves("late"));
    // This file was read in the last refresh and is watched from then on, so its removal is
    // noticed although the config itself is untouched.
    fs::remove(home.path() / ".ssh/more");
    EXPECT_FALSE(alias_still_resolves("late"));
}

}  // namespace
