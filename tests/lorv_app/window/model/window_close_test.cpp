// Closes that would lose work ask first: a live SSH connection and a
// working agent, each named as the server reports it; one
// prompt at a time; Close Other Tabs asks once for all the busy tabs.

#include "lorv_core/config/cli_agent.hpp"
#include "window_fixture.hpp"

namespace {

using namespace window_testing;
using lorv_app::pane_tree::Axis;

protocol::ShellSpec bash(std::string script) { return protocol::ShellSpec{"/bin/bash", {"-c", std::move(script)}, false}; }

// An agent in the foreground whose hook says a turn began; the hook's
// output comes once the agent runs, so the server sees both together.
protocol::ShellSpec working_agent() {
    return bash(
        "(sleep 1; printf '\\033]777;notify;lorv://cli-agent;{\"agent\":\"claude\",\"event\":\"prompt-submit\"}\\007') "
        "& exec -a claude sleep 600");
}
// An ssh client in the foreground, as a shell with job control runs it: in
// a process group of its own, which is what makes the server look at the
// foreground when output arrives.
protocol::ShellSpec live_ssh() {
    return bash("set -m; (sleep 1; printf 'connected') & bash -c 'exec -a ssh sleep 600'");
}
protocol::ShellSpec idle() { return sh("sleep 600"); }
// A shell that marks its prompt and then reports a command running.
protocol::ShellSpec busy() {
    return bash("printf '\\033]133;A\\007$ \\033]133;B\\007'; printf '\\033]133;C;make test\\007'; exec sleep 600");
}

// Read when a test runs: the catalogue's names are not there yet while
// this file's statics are made.
std::string agent_name() {
    return std::string(lorv_core::config::cli_agent::label(lorv_core::config::cli_agent::CLIAgent::Claude));
}

struct ReasonCase {
    std::string name;
    protocol::ShellSpec shell;
    w::CloseReason reason;
    std::string title;
    std::string detail;
};

std::vector<ReasonCase> reason_cases() {
    return {
        {"agent", working_agent(), w::AgentBusy{agent_name()}, "Close this pane?",
         agent_name() + " is still working. Closing ends its turn."},
        {"ssh", live_ssh(), w::LiveSsh{}, "Close this SSH connection?", "The connection is live. Closing will end it."},
    };
}

class WindowCloseTest : public WindowServerTest {
protected:
    void SetUp() override {
        WindowServerTest::SetUp();
        state().ssh_warn_on_close = true;
    }
    std::size_t prompts() { return platform.prompts().size(); }
};

TEST_F(WindowCloseTest, ABusyPaneAsksAndKeepLeavesItWhileCloseEndsIt) {
    for (const auto& c : reason_cases()) {
        SCOPED_TRACE(c.name);
        act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, idle(), cx); });
        act([&](w::LorvApp& s, auto& cx) { s.split_into(Axis::Horizontal, c.shell, cx); });
        ASSERT_TRUE(all_landed());
        const std::size_t tab = state().active;
        ASSERT_TRUE(until([&] { return reason_of(tab, 1) == std::optional(c.reason); }));
        const auto ids = pane_ids(tab);

        const std::size_t before = prompts();
        act([](w::LorvApp& s, auto& cx) { s.close_pane_inner(false, cx); });
        ASSERT_EQ(prompts(), before + 1);
        EXPECT_EQ(platform.prompts().back().message, c.title);
        EXPECT_EQ(platform.prompts().back().detail, c.detail);
        EXPECT_EQ(platform.prompts().back().buttons, (std::vector<std::string>{"Keep", "Close"}));
        // A second request while the question is open is dropped.
        act([](w::LorvApp& s, auto& cx) { s.close_pane_inner(false, cx); });
        EXPECT_EQ(prompts(), before + 1);

        ASSERT_TRUE(platform.answer_prompt(0));
        EXPECT_EQ(pane_ids(tab), ids);
        EXPECT_TRUE(alive_on_server(ids[1]));

        // After Keep the next request asks again; a dismissed prompt keeps it too.
        act([](w::LorvApp& s, auto& cx) { s.close_pane_inner(false, cx); });
        ASSERT_EQ(prompts(), before + 2);
        ASSERT_TRUE(platform.answer_prompt(std::nullopt));
        EXPECT_EQ(pane_ids(tab), ids);

        act([](w::LorvApp& s, auto& cx) { s.close_pane_inner(false, cx); });
        ASSERT_TRUE(platform.answer_prompt(1));
        EXPECT_EQ(pane_ids(tab), std::vector<std::uint64_t>{ids[0]});
        EXPECT_TRUE(eventually([&] { return !alive_on_server(ids[1]); }));
        EXPECT_FALSE(state().close_prompt_open);
    }
}

TEST_F(WindowCloseTest, TheOnlyBusyPaneOfATabAsksToCloseTheTab) {
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, working_agent(), cx); });
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, idle(), cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_TRUE(until([&] { return reason_of(0, 0).has_value(); }));
    act([](w::LorvApp& s, auto& cx) { s.close_tab_inner(0, false, cx); });
    ASSERT_EQ(prompts(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Close this tab?");
    // The tab moved before the answer: the answer still finds it by id.
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, idle(), cx); });
    act([](w::LorvApp& s, auto&) { std::swap(s.tabs[0], s.tabs[2]); });
    const w::TabId busy = state().tabs[2].id;
    ASSERT_TRUE(platform.answer_prompt(1));
    ASSERT_EQ(state().tabs.size(), 2u);
    for (const auto& t : state().tabs) EXPECT_NE(t.id, busy);
    EXPECT_EQ(state().closed_tabs.size(), 1u);
}

TEST_F(WindowCloseTest, CloseOtherTabsAsksOnceForTheBusyOnesAndKeepsLiveSsh) {
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, idle(), cx); });
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, working_agent(), cx); });
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, working_agent(), cx); });
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, live_ssh(), cx); });
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, idle(), cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_TRUE(until([&] { return reason_of(1, 0) && reason_of(2, 0) && reason_of(3, 0); }));
    std::vector<w::TabId> ids;
    for (const auto& t : state().tabs) ids.push_back(t.id);

    // Declined: nothing closes.
    act([](w::LorvApp& s, auto& cx) { s.close_other_tabs(0, cx); });
    ASSERT_EQ(prompts(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Close 2 tabs?");
    EXPECT_EQ(platform.prompts()[0].detail,
              agent_name() + " is still working. Closing ends its turn.\n" + agent_name() +
                  " is still working. Closing ends its turn.");
    ASSERT_TRUE(platform.answer_prompt(0));
    EXPECT_EQ(state().tabs.size(), 5u);
    EXPECT_TRUE(state().closed_tabs.empty());

    // Confirmed: all but the kept tab and the live SSH one close.
    const auto doomed = pane_ids(1);
    act([](w::LorvApp& s, auto& cx) { s.close_other_tabs(0, cx); });
    ASSERT_EQ(prompts(), 2u);
    ASSERT_TRUE(platform.answer_prompt(1));
    ASSERT_EQ(state().tabs.size(), 2u);
    EXPECT_EQ(state().tabs[0].id, ids[0]);
    EXPECT_EQ(state().tabs[1].id, ids[3]);
    EXPECT_EQ(state().closed_tabs.size(), 3u);
    EXPECT_TRUE(eventually([&] { return !alive_on_server(doomed[0]); }));
}

// A tab whose pane the window never drew still has its state polled, so
// a program running there makes Close Other Tabs ask.
TEST_F(WindowCloseTest, ABusyProgramInATabNeverShownMakesCloseOthersAsk) {
    act([](w::LorvApp& s, auto& cx) {
        s.new_tab_with_cwd(std::nullopt, busy(), cx);
        s.new_tab_with_cwd(std::nullopt, idle(), cx);
    });
    ASSERT_TRUE(all_landed());
    ASSERT_EQ(state().active, 1u);
    ASSERT_TRUE(until([&] { return reason_of(0, 0).has_value(); }));
    EXPECT_TRUE(std::holds_alternative<w::Running>(*reason_of(0, 0)));

    act([](w::LorvApp& s, auto& cx) { s.close_other_tabs(1, cx); });
    ASSERT_EQ(prompts(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Close this tab?");
    ASSERT_TRUE(platform.answer_prompt(0));
    EXPECT_EQ(state().tabs.size(), 2u);
}

TEST_F(WindowCloseTest, TabsToTheRightWithNothingRunningCloseWithoutAQuestion) {
    for (int i = 0; i < 3; ++i) act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, idle(), cx); });
    ASSERT_TRUE(all_landed());
    act([](w::LorvApp& s, auto& cx) { s.close_tabs_right_of(0, cx); });
    EXPECT_EQ(prompts(), 0u);
    EXPECT_EQ(state().tabs.size(), 1u);
    EXPECT_EQ(state().active, 0u);
}

}  // namespace
