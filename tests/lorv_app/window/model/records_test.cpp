// Session records, typed shell arguments, the close confirmation's naming of
// a running command, broadcast targets and agent resume commands.

#include <gtest/gtest.h>

#include "lorv_app/terminal/view/agent_resume.hpp"
#include "lorv_app/window/model/broadcast.hpp"
#include "lorv_app/window/model/close_reason.hpp"
#include "lorv_app/window/model/session.hpp"
#include "lorv_app/window/model/tab.hpp"

namespace {

namespace w = lorv_app::window::model;
namespace tv = lorv_app::terminal::view;
using Args = std::vector<std::string>;

// An empty `want` means the text is refused as a whole, which differs from an empty list, the
// valid result for blank text.
struct ArgsCase {
    const char* text;
    std::optional<Args> want;
};

TEST(SplitShellArgs, Table) {
    // Quoted parts join the text they touch, so x''y is one word, while '' standing alone is an
    // empty argument. Inside double quotes a backslash escapes a quote or another backslash and
    // stays put before d. Outside quotes it is an ordinary character, so the space after it still
    // splits. The wide space U+3000 separates words too, and a quote left open gives no list.
    const ArgsCase cases[] = {
        {"", Args{}},
        {"  \t ", Args{}},
        {"-l -i", Args{"-l", "-i"}},
        {"'a b' \"c d\"", Args{"a b", "c d"}},
        {"pre'mid dle'post", Args{"premid dlepost"}},
        {"a '' b", Args{"a", "", "b"}},
        {"x''y", Args{"xy"}},
        {R"("a\"b\\c\d")", Args{R"(a"b\c\d)"}},
        {"a\\ b", Args{"a\\", "b"}},
        {"a\u3000b", Args{"a", "b"}},
        {"'open", std::nullopt},
        {"\"open", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(w::split_shell_args(c.text), c.want) << c.text;
}

TEST(SessionPane, CopiesAreDeepAndCompareByValue) {
    w::SessionPane::Leaf a{.pane = 1, .cwd = "/a"};
    w::SessionPane::Leaf b{.pane = 2};
    auto tree = w::SessionPane::split(lorv_app::pane_tree::Axis::Vertical, 0.3f, w::SessionPane(a), w::SessionPane(b));
    w::SessionPane copy = tree;  // NOLINT(performance-unnecessary-copy-initialization): the copy is what is tested, and it is changed below
    EXPECT_EQ(copy, tree);
    // The edit goes through the copy's pointer to its first child. If the two trees shared that
    // child, the original would change with it and they would still compare equal.
    std::get<w::SessionPane::Leaf>(copy.as_split()->first->node).cwd = "/changed";
    EXPECT_NE(copy, tree);
}

// `want` is the text shown for the first of command, command title and title that is not blank.
struct RunningCase {
    std::string command;
    const char* command_title;
    const char* title;
    std::string want;
};

TEST(RunningText, Table) {
    const std::string hundred(100, 'x');
    // %0A turns into a space, %25 into a percent sign, and the control characters %1B, %07 and %0D
    // vanish. Lowercase %0a and the cut-off %2 stay as written. Long text is cut at 60 characters
    // before the ellipsis; in the last row the 60th is a space, which is trimmed, so 59 remain.
    const RunningCase cases[] = {
        {"make%0Atest", "", "t", "make test"},
        {"100%25 %1Bdone%07%0D", "", "t", "100% done"},
        {"%0a stays %2", "", "t", "%0a stays %2"},
        {"  ", "vim notes", "zsh", "vim notes"},
        {"", "  ", "zsh", "zsh"},
        {hundred, "", "t", std::string(60, 'x') + "…"},
        {std::string(59, 'y') + " zzz", "", "t", std::string(59, 'y') + "…"},
    };
    for (const auto& c : cases) EXPECT_EQ(w::running_text(c.command, c.command_title, c.title), c.want) << c.command;
}

TEST(Broadcast, RolesAndTargets) {
    using R = w::BroadcastRole;
    // The first flag off outranks the other two, and the second outranks the third: an excluded
    // pane is not the source even when the third flag is set.
    EXPECT_EQ(w::broadcast_role(false, true, true), R::Off);
    EXPECT_EQ(w::broadcast_role(true, true, true), R::Excluded);
    EXPECT_EQ(w::broadcast_role(true, false, true), R::Source);
    EXPECT_EQ(w::broadcast_role(true, false, false), R::Target);

    // Panes 3 to 6 each carry a single flag, so each flag is shown to rule a pane out by itself.
    const std::vector<w::BroadcastPane> panes{
        {.id = 1},
        {.id = 2},
        {.id = 3, .excluded = true},
        {.id = 4, .exited = true},
        {.id = 5, .link_down = true},
        {.id = 6, .transfer_running = true},
        {.id = 7},
    };
    // The sending pane is left out of its own targets, and the rest keep the order of the list.
    EXPECT_EQ(w::broadcast_targets(1, panes), (std::vector<lorv::ui::EntityId>{2, 7}));
    EXPECT_EQ(w::broadcast_targets(7, panes), (std::vector<lorv::ui::EntityId>{1, 2}));
    EXPECT_TRUE(w::broadcast_targets(1, {{.id = 1}}).empty());
}

TEST(AgentResume, OnlyCheckedIdsAndQuotedWords) {
    using lorv_core::config::cli_agent::CLIAgent;
    tv::AgentResume ok{CLIAgent::Claude, "abc-123", std::vector<std::string>{"claude", "--model", "opus"}};
    EXPECT_EQ(tv::agent_resume_command(ok, true), "claude --model opus --resume abc-123");
    // The same record with the second argument false yields no command, however good its id.
    EXPECT_EQ(tv::agent_resume_command(ok, false), std::nullopt);
    EXPECT_EQ(tv::agent_fork_command(ok), "claude --model opus --resume abc-123 --fork-session");
    // Ids a program in the pane could forge into shell syntax or an option.
    for (const char* bad : {"x; rm -rf ~", "-rf", "$(id)", "a b", "`id`", ""}) {
        // No launch words are given, so the id alone can be the reason for the refusal.
        tv::AgentResume forged{CLIAgent::Claude, bad, std::nullopt};
        EXPECT_EQ(tv::agent_resume_command(forged, true), std::nullopt) << bad;
        EXPECT_EQ(tv::agent_fork_command(forged), std::nullopt) << bad;
    }
    // Launch flags that are not plain words are not carried.
    tv::AgentResume odd{CLIAgent::Claude, "s1", std::vector<std::string>{"claude", "--x", "$(id)"}};
    // The plain --x goes along with its refused value, so no flag is left to swallow the next
    // word.
    EXPECT_EQ(tv::agent_resume_command(odd, true), "claude --resume s1");
    // A flag value the shell would read specially is quoted.
    tv::AgentResume eq{CLIAgent::Claude, "s1", std::vector<std::string>{"claude", "--settings=a,b"}};
    // The quotes enclose the whole word, flag name included.
    EXPECT_EQ(tv::agent_resume_command(eq, true), "claude '--settings=a,b' --resume s1");
    // A good id is not enough: without an agent, or with Aider, there is no command.
    EXPECT_EQ(tv::agent_resume_command({std::nullopt, "s1", std::nullopt}, true), std::nullopt);
    EXPECT_EQ(tv::agent_resume_command({CLIAgent::Aider, "s1", std::nullopt}, true), std::nullopt);
}

// A fork runs the program the agent was started as, when it was started
// by a path; a bare name, another program or an interpreter leaves the
// catalogue's name.
TEST(AgentResume, AForkRunsTheProgramThatIsRunning) {
    using lorv_core::config::cli_agent::CLIAgent;
    using Words = std::vector<std::string>;
    struct Case {
        const char* name;
        Words argv;
        std::string fork;
    };
    // The variable before the path is skipped and not carried over. The path under ~ stays
    // unquoted, since a shell does not expand a quoted tilde, while the one with a space needs
    // quotes. For node the file name is not claude, so the bare name is used and the script path
    // is dropped.
    const Case cases[] = {
        {"a bare name", {"claude", "--model", "opus"}, "claude --model opus --resume s1 --fork-session"},
        {"a path", {"/home/ann/bin/claude", "--model", "opus"}, "/home/ann/bin/claude --model opus --resume s1 --fork-session"},
        {"a path from home", {"~/bin/claude"}, "~/bin/claude --resume s1 --fork-session"},
        {"a path the shell would read", {"/opt/my agents/claude"}, "'/opt/my agents/claude' --resume s1 --fork-session"},
        {"after variables", {"DEBUG=1", "/usr/local/bin/claude"}, "/usr/local/bin/claude --resume s1 --fork-session"},
        {"another program's path", {"/usr/bin/node", "/opt/claude/cli.js"}, "claude --resume s1 --fork-session"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tv::agent_fork_command({CLIAgent::Claude, "s1", c.argv}), c.fork) << c.name;
    // A resume, as before, is typed as the catalogue has it.
    EXPECT_EQ(tv::agent_resume_command({CLIAgent::Claude, "s1", Words{"/home/ann/bin/claude"}}, true), "claude --resume s1");
}

TEST(MruOrder, RecentFirstThenNeverActivatedInTabOrder) {
    // The values are activation marks by tab index, higher being more recent and 0 meaning never:
    // 9 at index 2 leads, 5 at index 1 follows, then tabs 0 and 3.
    EXPECT_EQ(w::mru_order({0, 5, 9, 0}), (std::vector<std::size_t>{2, 1, 0, 3}));
    // Equal marks keep tab order, so the ordering has to be stable.
    EXPECT_EQ(w::mru_order({3, 3, 0}), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(w::mru_order({}).empty());
}

}  // namespace
