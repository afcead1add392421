/*
 * Checks how a tab gets its label and how user@host identities are drawn from titles, command
 * lines and the environment. Most tests are tables that pair an input with the expected text,
 * where no value means that nothing certain could be read. The string helpers come first, then the
 * order in which a `TabView` picks its label, and finally how views are built from tabs and pane
 * records.
 */
#include "lorv_core/layout/tab_view.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "testing/scoped_env.hpp"

using namespace lorv_core::layout::tab_view;
using lorv_core::config::cli_agent::CLIAgent;
using lorv_testing::ScopedEnv;
using Opt = std::optional<std::string>;

namespace {

// The marks are spelled as UTF-8 bytes, so the tests don't depend on the source file's encoding.
const std::string kStar = "\xE2\x9C\xB3";     // U+2733
const std::string kBraille = "\xE2\xA0\x8B";  // U+280B
const std::string kVs16 = "\xEF\xB8\x8F";     // U+FE0F

TEST(TabViewTitles, StatusMarks) {
    struct Case {
        std::string text, expected;
    };
    // A mark goes only when a blank follows it, and several in a row are taken off one after
    // another, with a variation selector counted as part of its mark. A title that is nothing but
    // a mark and blanks stays whole, and a mark at the end is left alone.
    const Case cases[] = {
        {kStar + " alice@mac: ~/src", "alice@mac: ~/src"},
        {kStar + "alice@mac", kStar + "alice@mac"},
        {kBraille + " " + kStar + kVs16 + "  title", "title"},
        {kBraille + " " + kStar + "title", kStar + "title"},
        {kStar + "   ", kStar + "   "},
        {"plain " + kStar, "plain " + kStar},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_status_mark(c.text), c.expected) << c.text;
}

TEST(TabViewTitles, HostPrefixDirectoryAndIdentity) {
    struct Case {
        std::string title;
        std::string stripped;
        Opt cwd, identity;
    };
    // The three readers judge the same title separately. In "alice@mac:22" the part after the
    // colon looks like a port, so nothing is stripped but the identity holds. In "alice@mac:notes"
    // the prefix is stripped, yet "notes" is no directory and gives no identity. A blank before
    // the @ rules out an identity but not the directory. The split is at the first colon after the
    // host, so "C:\Users" survives.
    const Case cases[] = {
        {kStar + " alice@mac: ~/src", "~/src", "~/src", "alice@mac"},
        {kStar + "alice@mac: ~/src", "~/src", "~/src", kStar + "alice@mac"},
        {"alice@mac:22", "alice@mac:22", std::nullopt, "alice@mac"},
        {"alice@mac:notes", "notes", std::nullopt, std::nullopt},
        {"vim alice@mac:~", "~", "~", std::nullopt},
        {"alice@mac:", "", std::nullopt, "alice@mac"},
        {"alice@build.example.org:/var/log", "/var/log", "/var/log", "alice@build.example.org"},
        {"bob@pc:C:\\Users", "C:\\Users", "C:\\Users", "bob@pc"},
        {"vim: file", "vim: file", std::nullopt, std::nullopt},
        {"@mac:~", "~", "~", std::nullopt},
        {"a@b/c:~", "~", "~", std::nullopt},
        {"alice@mac", "alice@mac", std::nullopt, "alice@mac"},
        {"alice@mac:  ", "", std::nullopt, "alice@mac"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strip_host_prefix(c.title), c.stripped) << c.title;
        EXPECT_EQ(cwd_from_title(c.title), c.cwd) << c.title;
        EXPECT_EQ(identity_from_title(c.title), c.identity) << c.title;
    }
}

TEST(TabViewIdentity, ConnectionIdentity) {
    struct Case {
        const char* user;
        const char* host;
        Opt expected;
    };
    // Names are cut at the first dot, but an IP address stays whole and loses only its brackets.
    // An empty part, as in ".hidden" or "[]", a blank inside the user or a slash in the host gives
    // no identity.
    const Case cases[] = {
        {" bob ", "[fe80::1]", "bob@fe80::1"},
        {"bob", "build.example.org", "bob@build"},
        {"bob", "10.0.0.7", "bob@10.0.0.7"},
        {"bob", ".hidden", std::nullopt},
        {"", "h", std::nullopt},
        {"bob", "  ", std::nullopt},
        {"b ob", "h", std::nullopt},
        {"bob", "a/b", std::nullopt},
        {"bob", "[]", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(connection_identity(c.user, c.host), c.expected) << c.user << "|" << c.host;
    // A user inside the target wins over the one passed in, which serves as the fallback; with
    // neither there is no identity.
    EXPECT_EQ(identity_from_ssh_target(" alice@host.lan ", "bob"), "alice@host");
    EXPECT_EQ(identity_from_ssh_target("host", "bob"), "bob@host");
    EXPECT_EQ(identity_from_ssh_target("host", std::nullopt), std::nullopt);
    EXPECT_EQ(identity_from_ssh_target(" ", "bob"), std::nullopt);
}

TEST(TabViewIdentity, SshCommandLines) {
    struct Case {
        const char* line;
        Opt expected;
    };
    // Options that take a value, such as `-p` and `-i`, must have it skipped, or 2222 would be
    // read as the host. `-l` sets the user, joined or apart. A remote command after the host, a
    // forwarding or `-N` gives no identity, nor does an option whose value is missing. The program
    // is matched by its last path part, so "sshd" doesn't count.
    const Case cases[] = {
        {"ssh -p 2222 -i key alice@host", "alice@host"},
        {"ssh host", "bob@host"},
        {"ssh host uptime", std::nullopt},
        {"ssh -L 8080:x:80 host", std::nullopt},
        {"ssh -lroot host", "root@host"},
        {"ssh -l root host", "root@host"},
        {"/usr/bin/ssh host", "bob@host"},
        {"ssh -v -oBatchMode=yes host", "bob@host"},
        {"ssh -- host", std::nullopt},
        {"ssh", std::nullopt},
        {"ssh -p", std::nullopt},
        {"ssh -l", std::nullopt},
        {"ssh -v", std::nullopt},
        {"sshd host", std::nullopt},
        {"ssh -N host", std::nullopt},
        {"  ssh\t-l carol   h.example.com ", "carol@h"},
    };
    for (const auto& c : cases) EXPECT_EQ(identity_from_ssh_command(c.line, "bob"), c.expected) << c.line;
    EXPECT_EQ(identity_from_ssh_command("ssh host", std::nullopt), std::nullopt);
}

TEST(TabViewIdentity, UserSwitchCommands) {
    struct Case {
        const char* line;
        Opt expected;
    };
    // The host is taken from the current identity and only the user changes, with root when none
    // is named. A command that runs something and returns, such as `su -c` or `sudo -u bob vim`,
    // gives nothing, and neither does `sudo` without a shell or login option. After "sudo su" the
    // rules for `su` apply.
    const Case cases[] = {
        {"su", "root@mac"},
        {"su - bob", "bob@mac"},
        {"su -c id bob", std::nullopt},
        {"su -- bob", "bob@mac"},
        {"su -- -x", "root@mac"},
        {"su --login", "root@mac"},
        {"/bin/su -m bob", "bob@mac"},
        {"sudo -i", "root@mac"},
        {"sudo -u bob -s", "bob@mac"},
        {"sudo --user=carol --login", "carol@mac"},
        {"sudo -u bob vim", std::nullopt},
        {"sudo su - bob", "bob@mac"},
        {"sudo -E su -c id", std::nullopt},
        {"sudo", std::nullopt},
        {"sudo -u", std::nullopt},
        {"sudo -- -i", std::nullopt},
        {"sudo -i -u", "root@mac"},
        {"", std::nullopt},
        {"ls -la", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(identity_from_user_switch_command(c.line, "alice@mac"), c.expected) << c.line;
    // Without a current identity that has a host there is nothing to attach the new user to.
    EXPECT_EQ(identity_from_user_switch_command("su", std::nullopt), std::nullopt);
    EXPECT_EQ(identity_from_user_switch_command("su", "alice"), std::nullopt);
    EXPECT_EQ(identity_from_user_switch_command("su", "alice@  "), std::nullopt);
}

TEST(TabViewIdentity, LocalIdentityFromEnvironment) {
    ScopedEnv u("USER", "alice");
    ScopedEnv l("LOGNAME", "bob");
    ScopedEnv h("HOST", "  ");
    ScopedEnv hn("HOSTNAME", "a.b.c");
    // `USER` wins over `LOGNAME`, the blank `HOST` is passed over, and `HOSTNAME` is cut at its
    // first dot: "a.b.c" gives "a".
    EXPECT_EQ(local_connection_identity(), "alice@a");
    {
        // A `USER` that is set but empty ends the search with no identity, while an unset one, in
        // the next block, falls through to `LOGNAME`.
        ScopedEnv empty_user("USER", "");
        EXPECT_EQ(local_connection_identity(), std::nullopt);
    }
    {
        ScopedEnv no_user("USER", nullptr);
        EXPECT_EQ(local_connection_identity(), "bob@a");
    }
    {
        ScopedEnv no_hostname("HOSTNAME", nullptr);
        ScopedEnv no_computer("COMPUTERNAME", nullptr);
        char buf[256] = {};
        ASSERT_EQ(::gethostname(buf, sizeof(buf)), 0);
        // With no usable host variable left the system's host name is used. It goes through
        // `connection_identity` here as well, since the name varies by machine and may have dots.
        EXPECT_EQ(local_connection_identity(), connection_identity("alice", buf));
    }
    ScopedEnv nu("USER", nullptr);
    ScopedEnv nl("LOGNAME", nullptr);
    ScopedEnv nn("USERNAME", nullptr);
    EXPECT_EQ(local_connection_identity(), std::nullopt);
}

TEST(TabViewLabel, PreferenceOrder) {
    using K = TabLabel::Kind;
    // The fields are filled from the weakest to the strongest, so each new one has to win over
    // those already set: title, directory, agent, terminal title, then the name.
    TabView v;
    EXPECT_EQ(v.label().kind, K::Untitled);
    v.title = "  zsh ";
    EXPECT_EQ(v.label(), (TabLabel{K::Title, "zsh", std::nullopt}));
    v.cwd = " ~/src ";
    EXPECT_EQ(v.label(), (TabLabel{K::Cwd, "~/src", std::nullopt}));
    v.agent = CLIAgent::Codex;
    // The text is empty for an agent; kind and agent carry the label, and the caller has to supply
    // the wording.
    EXPECT_EQ(v.label(), (TabLabel{K::Agent, "", CLIAgent::Codex}));
    v.osc_title = kStar + "   ";
    EXPECT_EQ(v.label().kind, K::OscTitle);  // the mark stays when nothing follows it
    v.osc_title = kBraille + " fixing tests ";
    EXPECT_EQ(v.label(), (TabLabel{K::OscTitle, "fixing tests", std::nullopt}));
    v.name = "   ";
    // A blank name doesn't hide the weaker choices.
    EXPECT_EQ(v.label().kind, K::OscTitle);
    v.name = " api ";
    // The text begins one byte into `name`, after the blank. It must not be used once `v` or its
    // name has changed or gone.
    auto label = v.label();
    EXPECT_EQ(label, (TabLabel{K::Name, "api", std::nullopt}));
    EXPECT_GE(label.text.data(), v.name->data());  // a view into the TabView
}

}  // namespace

TEST(TabViewOf, FirstPaneAndAgentPaneFromLeafOrder) {
    namespace machine = lorv_core::layout::machine;
    using lorv_core::config::cli_agent::AgentStatus;
    using machine::PaneNode;

    machine::Tab plain;
    plain.name = "build";
    // Leaf 9 has no record: it counts as a pane but gives no facts.
    plain.root = PaneNode::split(machine::Axis::Horizontal, 0.5f, PaneNode::leaf(9), PaneNode::leaf(1));
    machine::Tab agentic;
    // Pane 2 comes first and has no agent, pane 3 has one, so the two sources of facts can be told
    // apart in the view.
    agentic.root = PaneNode::split(machine::Axis::Vertical, 0.5f, PaneNode::leaf(2), PaneNode::leaf(3));
    machine::Tab empty;
    empty.root = PaneNode::leaf(42);

    std::vector<machine::PaneRecord> panes{
        {.id = 1, .cwd = "/src", .title = "zsh", .osc_title = "alice@mac:/src", .live = false},
        {.id = 2, .cwd = "/home", .title = "bash", .osc_title = "shell title", .live = false},
        {.id = 3,
         .cwd = "/work",
         .title = "claude",
         .osc_title = "* thinking",
         .agent = machine::AgentFacts{.agent = CLIAgent::Claude, .status = AgentStatus::Working},
         .live = true},
    };

    auto views = tab_views_of({plain, agentic, empty}, panes);
    ASSERT_EQ(views.size(), 3u);

    EXPECT_EQ(views[0].id, plain.id);
    EXPECT_EQ(views[0].name, Opt("build"));
    // Leaf 9 comes first but has no record, so the facts are those of pane 1, while the pane count
    // still includes both.
    EXPECT_EQ(views[0].title, "zsh");
    EXPECT_EQ(views[0].cwd, Opt("/src"));
    EXPECT_EQ(views[0].osc_title, Opt("alice@mac:/src"));
    EXPECT_EQ(views[0].pane_count, 2u);
    EXPECT_FALSE(views[0].live);
    EXPECT_FALSE(views[0].agent);

    // The first pane gives title and directory, the agent pane the rest.
    EXPECT_EQ(views[1].title, "bash");
    EXPECT_EQ(views[1].cwd, Opt("/home"));
    EXPECT_EQ(views[1].osc_title, Opt("* thinking"));
    EXPECT_EQ(views[1].agent, CLIAgent::Claude);
    EXPECT_EQ(views[1].agent_status, AgentStatus::Working);
    EXPECT_TRUE(views[1].live);

    // No leaf of this tab has a record: the title is empty and the directory unset, but the view
    // is still made and counts its pane.
    EXPECT_EQ(views[2].title, "");
    EXPECT_FALSE(views[2].cwd);
    EXPECT_EQ(views[2].pane_count, 1u);
}
