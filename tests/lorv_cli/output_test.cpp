/*
 * Checks the text the client prints for people: aligned tables, indented pane trees, the agent
 * list and tab labels. A common rule runs through them: text that came from a pane or an agent has
 * its control characters replaced, so it can neither break a line nor drive the terminal.
 */
#include "lorv_cli/output.hpp"

#include <gtest/gtest.h>

namespace {

using namespace lorv_cli::output;
using lorv_core::layout::machine::Axis;
using lorv_core::layout::machine::Machine;
using lorv_core::layout::machine::PaneNode;
using lorv_core::layout::machine::PaneRecord;
using lorv_core::layout::tab_view::TabView;

// A column is as wide as its widest cell plus two spaces, counted in characters: "ééé" takes 3
// columns although it is 6 bytes. An empty last cell leaves no trailing blanks, and cells beyond
// the header are still printed.
TEST(Output, Tables) {
    EXPECT_EQ(table({"A", "LONGER"}, {{"xyz", "b"}}), "A    LONGER\nxyz  b\n");
    EXPECT_EQ(table({"N", "M"}, {{"ééé", "x"}}), "N    M\nééé  x\n");
    EXPECT_EQ(table({"A", "B"}, {{"1", ""}}), "A  B\n1\n");
    EXPECT_EQ(table({"A"}, {{"1", "extra", "more"}}), "A\n1  extra  more\n");
    // A directory or title a pane set keeps to its cell and its line.
    EXPECT_EQ(table({"CWD", "N"}, {{"/tmp/a\nb\x1b[2J", "1"}}), "CWD           N\n/tmp/a b [2J  1\n");
}

// A split prints its axis and the first child's share as a whole percentage, 0.3333 giving 33%,
// with its children one level (two spaces) deeper. A leaf without a record in the machine, such as
// 4, shows its id alone.
TEST(Output, PaneTrees) {
    Machine m;
    PaneRecord r;
    r.id = 3;
    r.cwd = "/src";
    m.panes.push_back(r);
    std::string out;
    render_node(out, PaneNode::split(Axis::Horizontal, 0.5f, PaneNode::leaf(3), PaneNode::leaf(4)), m, 0);
    EXPECT_EQ(out, "h 50%\n  %3  /src\n  %4\n");
    out.clear();
    render_node(out, PaneNode::split(Axis::Vertical, 0.3333f, PaneNode::leaf(9), PaneNode::leaf(4)), m, 1);
    EXPECT_EQ(out, "  v 33%\n    %9\n    %4\n");
    out.clear();
    m.panes[0].cwd = "/x\r\x1b]0;t\x07";
    render_node(out, PaneNode::leaf(3), m, 0);
    EXPECT_EQ(out, "%3  /x  ]0;t \n");
}

TEST(Output, AgentsTable) {
    EXPECT_EQ(agents_table({}), "no agents running\n");
    using lorv_core::config::cli_agent::AgentStatus;
    using lorv_core::config::cli_agent::CLIAgent;
    // An unknown agent and a missing message each print "-", which keeps every column filled.
    EXPECT_EQ(agents_table({{3, CLIAgent::OhMyPi, AgentStatus::Waiting, "hi"}, {12, std::nullopt, AgentStatus::Done, {}}}),
              "PANE  AGENT   STATUS   MESSAGE\n%3    ohmypi  waiting  hi\n%12   -       done     -\n");
    // An agent's message cannot break the table or reach the terminal as
    // control sequences.
    EXPECT_EQ(agents_table({{1, CLIAgent::Claude, AgentStatus::Waiting, "a\nb\x1b]52;c;eA==\x07 c"}}),
              "PANE  AGENT   STATUS   MESSAGE\n%1    claude  waiting  a b ]52;c;eA==  c\n");
}

TEST(Output, InlineTextDropsControlCharacters) {
    struct Case {
        std::string in, want;
    };
    // Each control character becomes one space, so "\r\n" gives two, and U+009B gives one although
    // it is two bytes. Its literal is split because the hex escape would otherwise take in the
    // following "2".
    const std::vector<Case> cases = {
        {"plain — ünïcode 🚀", "plain — ünïcode 🚀"},
        {"tab\there\r\nnext", "tab here  next"},
        {"\x1b[31mred\x7f", " [31mred "},
        {"c1 \xc2\x9b"
         "2J",
         "c1  2J"},                                      // U+009B, the one-character CSI
        {"stray \x9b byte", "stray \xEF\xBF\xBD byte"},  // not UTF-8: shown as U+FFFD
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(inline_text(c.in), c.want) << c.in;
}

TEST(Output, PathLeafAndTabLabels) {
    EXPECT_EQ(path_leaf("/a/b/"), "b");
    EXPECT_EQ(path_leaf("C:\\x\\y"), "y");
    EXPECT_EQ(path_leaf("/"), "/");
    EXPECT_EQ(path_leaf("name"), "name");

    // The same view gains fields step by step, each new one overriding those already set:
    // directory, then title, then name. A label holds at most 40 characters here, so 41 are cut to
    // 39 and an ellipsis.
    TabView v;
    EXPECT_EQ(tab_label(v), "-");
    v.cwd = "/home/u/proj";
    EXPECT_EQ(tab_label(v), "proj");
    v.osc_title = "user@host:~/src/app";
    EXPECT_EQ(tab_label(v), "app");
    v.osc_title = std::string(40, 'x');
    EXPECT_EQ(tab_label(v), std::string(40, 'x'));
    v.osc_title = std::string(41, 'x');
    EXPECT_EQ(tab_label(v), std::string(39, 'x') + "…");
    v.osc_title = "\x1b[1mbold\x1b[0m";
    EXPECT_EQ(tab_label(v), " [1mbold [0m");
    v.name = "mine";
    EXPECT_EQ(tab_label(v), "mine");
}

}  // namespace
