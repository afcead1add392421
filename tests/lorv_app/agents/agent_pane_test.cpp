// The coding-agent actions on real panes of a real server: a stand-in
// agent (a script named like a catalogue tool) reports its session through
// the hook runner and records the bytes typed into it. Sending the
// selection or the repository's diff types one bracketed prompt into it;
// forking opens its fork beside the source pane or refuses with a notice.

#include "lorv_app/actions/menus.hpp"
#include "lorv_app/window/model/registry.hpp"
#include <sys/stat.h>

#include "../window/view/root_fixture.hpp"
#include "lorv_app/agents/fork.hpp"
#include "lorv_app/agents/send.hpp"
#include "lorv_app/pane_tree/pending_pane.hpp"
#include "lorv_app/terminal/link/notifications.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_kit/notifications.hpp"

namespace {

using namespace root_testing;
namespace ag = lorv_app::agents;
namespace fs = std::filesystem;
namespace link = lorv_app::terminal::link;
using lorv_app::terminal::view::TerminalView;
using lorv_testing::read_file;

// Raw mode comes before cat, so a carriage return is recorded as typed and nothing is echoed to
// the screen. cat's redirection creates the record file, so the file's existence tells that the
// session was reported and the terminal is ready for input.
constexpr std::string_view kStandIn = R"(#!/bin/sh
# Reports its session as a coding agent's hooks would, then records its input.
printf '{"session_id":"%s"}' "$SID" | LORV=1 "$HOOK" agent-hook claude session-start
stty raw -echo
cat > "$RECORD"
)";

// Wraps the text for the shell without escaping anything, so it must not hold a single quote
// itself.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

class AgentPaneTest : public RootServerTest {
protected:
    fs::path bin() const { return server.path() / "bin"; }
    fs::path record() const { return server.path() / "record"; }
    // Shared with the sink, which holds its own reference to the list and does not reach back into
    // the fixture.
    std::shared_ptr<std::vector<link::NotificationDelivery>> desktop =
        std::make_shared<std::vector<link::NotificationDelivery>>();

    void SetUp() override {
        RootServerTest::SetUp();
        ag::install(app);
        fs::create_directories(bin());
        lorv_testing::write_file(bin() / "stand-in", std::string(kStandIn));
        link::set_notification_sink([d = desktop](link::NotificationDelivery n) { d->push_back(std::move(n)); });
    }
    void TearDown() override {
        // The sink is global to the process, so it is emptied before the next test sets its own.
        link::set_notification_sink({});
        RootServerTest::TearDown();
    }
    // A tab with an interactive shell; the line typed at it once it is ready.
    Entity<TerminalView> shell_tab(const std::string& line, std::optional<std::string> cwd = std::nullopt) {
        on_state([&](w::LorvApp& s, auto& cx) {
            s.new_tab_with_cwd(cwd, protocol::ShellSpec{"/bin/bash", {"--norc", "--noprofile", "-i"}, false}, cx);
        });
        // The pane is taken from the tab only after the tab has landed. The new tab is the last
        // one, and it has a single terminal.
        EXPECT_TRUE(all_landed());
        auto pane = st().tabs.back().pane.terminals().front();
        // An empty line types nothing and leaves a plain shell at its prompt.
        if (!line.empty()) pane.update(app, [&](TerminalView& v, auto&) { v.run_command_line(line); });
        return pane;
    }
    // Types one command line: the three variables are set for bash alone, which then replaces
    // itself with the script under the name claude. The script's path stands unquoted inside the
    // inner command, so it must hold no spaces. Returns once the pane shows the agent, its session
    // and the record file.
    Entity<TerminalView> agent_tab(const std::string& session_id) {
        // Its process is named "claude", as the tool's own is.
        auto pane = shell_tab("SID=" + quoted(session_id) + " HOOK=" + quoted(lorv_testing::program("lorv-server")) +
                              " RECORD=" + quoted(record().string()) + " bash -c " +
                              quoted("exec -a claude /bin/sh " + (bin() / "stand-in").string()));
        EXPECT_TRUE(until([&] {
            const auto* v = pane.read(app);
            const auto s = v ? v->terminal.agent_session() : std::nullopt;
            return v && v->terminal.foreground_agent() && s && s->session_id == session_id && fs::exists(record());
        })) <<
            [&] {
                const auto* v = pane.read(app);
                const auto s = v->terminal.agent_session();
                auto term = v->terminal.term->lock();
                // Selects every line of the screen to get its text for the failure message, which
                // is built only when the wait has failed.
                term->selection = lorv_vt::Selection(lorv_vt::SelectionType::Lines, {0, 0}, lorv_vt::Side::Left);
                term->selection->update({int(term->screen_lines()) - 1, 0}, lorv_vt::Side::Right);
                return std::string("agent ") + (v->terminal.foreground_agent() ? "yes" : "no") + ", session " +
                       (s ? s->session_id.value_or("-") : "none") + ", record " + (fs::exists(record()) ? "yes" : "no") +
                       ", screen: " + term->selection_to_string();
            }();
        return pane;
    }
    // Waits for the text by selecting the whole screen and reading the selection. The selection
    // stays on the pane afterwards: one test sends it to the agent, and another has to clear it to
    // have nothing selected.
    bool screen_shows(const Entity<TerminalView>& pane, const std::string& text) {
        return until([&] {
            const auto* v = pane.read(app);
            if (!v) return false;
            auto term = v->terminal.term->lock();
            term->selection = lorv_vt::Selection(lorv_vt::SelectionType::Lines, {0, 0}, lorv_vt::Side::Left);
            term->selection->update({int(term->screen_lines()) - 1, 0}, lorv_vt::Side::Right);
            return term->selection_to_string().find(text) != std::string::npos;
        });
    }
    // Waits for the end of the bracketed paste and the carriage return that submits it. If they do
    // not come in time, it returns the bytes read so far, so the caller's checks fail with that
    // content.
    std::string recorded_prompt() {
        std::string bytes;
        until([&] {
            bytes = read_file(record());
            return bytes.ends_with("\x1b[201~\r");
        });
        return bytes;
    }
    // The window's notices in the order they were raised, so back() is the latest. Earlier ones
    // stay in the list while they are shown.
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        if (auto r = lorv::kit::Root::of(window()))
            for (const auto& n : r->read(app)->notifications()) out.push_back(n.n.text);
        return out;
    }
    // Notices sent to the desktop instead of the window; the tests expect none.
    std::vector<std::string> desktop_texts() {
        std::vector<std::string> out;
        for (const auto& d : *desktop) out.push_back(d.title + ": " + d.body);
        return out;
    }
};

TEST_F(AgentPaneTest, TheSelectionReachesTheAgentAsOneBracketedPrompt) {
    auto agent = agent_tab("abc-123");
    // The extra newlines leave blank lines under the text, which the prompt must not carry.
    auto source = shell_tab("printf 'MARK one\\nMARK two\\n\\n\\n'");
    // Besides waiting for the output, this makes the selection that is sent below.
    ASSERT_TRUE(screen_shows(source, "MARK two"));
    ASSERT_EQ(st().active, 1u);
    on_state([](w::LorvApp& s, auto& cx) { ag::send_selection_to_agent(s, cx); });
    const std::string bytes = recorded_prompt();
    ASSERT_TRUE(bytes.starts_with("\x1b[200~Here is terminal output I selected in another pane; please take a look and "
                                  "help me address it."))
        << bytes;
    EXPECT_NE(bytes.find("\n\n```\n"), std::string::npos);
    EXPECT_NE(bytes.find("MARK one\nMARK two"), std::string::npos);
    // The screen's trailing blank lines go before the closing fence.
    const std::string tail = "\n```\x1b[201~\r";
    ASSERT_TRUE(bytes.ends_with(tail)) << bytes;
    // The character just before the closing fence. A newline or space there would mean the blank
    // end of the screen was sent along.
    const char last = bytes[bytes.size() - tail.size() - 1];
    EXPECT_TRUE(last != '\n' && last != ' ') << bytes;
    // Only the paste's opening and closing markers may hold an escape character.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\x1b'), 2);
    // The agent's tab comes forward.
    EXPECT_EQ(st().active, 0u);
    EXPECT_TRUE(desktop->empty());
}

// Said in the window the command came from: a desktop without a
// notification service would lose it.
TEST_F(AgentPaneTest, NoAgentOrNothingSelectedSaysSoInTheWindow) {
    auto source = shell_tab("printf 'output\\n'");
    ASSERT_TRUE(screen_shows(source, "output"));
    on_state([](w::LorvApp& s, auto& cx) { ag::send_selection_to_agent(s, cx); });
    // The screen is selected by now, so the missing agent is the only thing to report.
    EXPECT_EQ(notices(), (std::vector<std::string>{"No running coding agent found — start one (claude, codex, …) in a pane first."}));
    agent_tab("abc-123");
    // Opening the agent's tab made it active, so the source tab at index 0 is brought back before
    // the command runs.
    on_state([](w::LorvApp& s, auto& cx) { s.activate(0, cx); });
    // Clears the selection that screen_shows left on the pane.
    source.update(app, [](TerminalView& v, auto&) { v.terminal.term->lock()->selection.reset(); });
    on_state([](w::LorvApp& s, auto& cx) { ag::send_selection_to_agent(s, cx); });
    EXPECT_EQ(notices().back(), "Nothing selected — select some terminal output first.");
    EXPECT_TRUE(desktop->empty());
}

TEST_F(AgentPaneTest, TheRepositorysDiffUnstagedFirstThenStaged) {
    const fs::path repo = server.path() / "repo";
    fs::create_directories(repo);
    // The identity is given on the command line, so the commit does not depend on the user's git
    // configuration.
    const std::string git = "git -C " + quoted(repo.string()) + " -c user.email=t@t -c user.name=t ";
    ASSERT_EQ(std::system((git + "init -q && printf 'a\\n' > " + quoted((repo / "a.txt").string()) + " && printf 'b\\n' > " +
                           quoted((repo / "b.txt").string()) + " && " + git + "add . && " + git + "commit -qm one")
                              .c_str()),
              0);
    agent_tab("abc-123");
    auto source = shell_tab("", repo.string());
    // The diff is taken in the directory the pane reports, so that has to be known before the
    // command runs.
    ASSERT_TRUE(until([&] { return source.read(app) && source.read(app)->cwd() == repo; }));
    // A clean repository has nothing to send.
    on_state([](w::LorvApp& s, auto& cx) { ag::send_git_diff_to_agent(s, cx); });
    // The answer does not come within the update that asked for it, so the notice is waited for.
    ASSERT_TRUE(until([&] { return !notices().empty(); }));
    EXPECT_EQ(notices().back(), "No uncommitted changes in " + repo.string() + " (or not a git repository).");

    // The file holds the marker that ends a bracketed paste. Sent as it is, it would close the
    // paste early, and the rest of the diff would be typed as plain input.
    lorv_testing::write_file(repo / "a.txt", "a changed\x1b[201~\n");
    lorv_testing::write_file(repo / "b.txt", "b staged\n");
    // Only b.txt is staged, so the change to a.txt belongs to the unstaged part, which is expected
    // first.
    ASSERT_EQ(std::system((git + "add b.txt").c_str()), 0);
    on_state([](w::LorvApp& s, auto& cx) { ag::send_git_diff_to_agent(s, cx); });
    const std::string bytes = recorded_prompt();
    EXPECT_NE(bytes.find("Repository: `" + repo.string() + "`.\n\n```diff\ndiff --git a/a.txt"), std::string::npos) << bytes;
    // The escape character is gone and the rest of the marker stays as harmless text.
    const auto unstaged = bytes.find("+a changed[201~");
    const auto staged = bytes.find("+b staged");
    ASSERT_NE(unstaged, std::string::npos);
    ASSERT_NE(staged, std::string::npos);
    EXPECT_LT(unstaged, staged);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\x1b'), 2);
}

TEST_F(AgentPaneTest, ForkLeftSplitsBesideTheAgentAndTypesItsForkCommand) {
    auto agent = agent_tab("abc-123");
    const std::size_t tabs = st().tabs.size();
    on_state([](w::LorvApp& s, auto& cx) {
        // The true puts the new pane before the source along the horizontal axis, which makes it
        // the left one.
        s.fork_agent_session(s.active, cx, w::LorvApp::ForkSplit{lorv_app::pane_tree::Axis::Horizontal, true});
    });
    // A split adds a pane to the active tab and no tab of its own.
    EXPECT_EQ(st().tabs.size(), tabs);
    ASSERT_TRUE(all_landed());
    const auto leaves = st().tabs.back().pane.terminals();
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[1].id(), agent.id());  // the fork is left of the source
    // It runs in the agent pane's shell, not the window's default one.
    ASSERT_TRUE(leaves[0].read(app)->shell);
    EXPECT_EQ(leaves[0].read(app)->shell, agent.read(app)->shell);
    EXPECT_EQ(leaves[0].read(app)->shell->program, "/bin/bash");
    // Both the session id and the flags must appear on the screen of the new pane, not in the
    // source's.
    EXPECT_TRUE(screen_shows(leaves[0], "--resume abc-123 --fork-session")) << "the fork command is typed";
    EXPECT_TRUE(notices().empty());
}

TEST_F(AgentPaneTest, ForkRefusals) {
    shell_tab("");
    on_state([](w::LorvApp& s, auto& cx) { s.fork_agent_session(s.active, cx); });
    EXPECT_EQ(notices(), (std::vector<std::string>{"This pane isn't running a coding agent"}));
    // A session id that is not a plain token (a hook event can be forged)
    // builds no command and opens nothing.
    agent_tab("x; touch pwned");
    // Counted after the agent's own tab has opened, so a rise from here on would come from the
    // fork.
    const std::size_t tabs = st().tabs.size();
    on_state([](w::LorvApp& s, auto& cx) { s.fork_agent_session(s.active, cx); });
    EXPECT_EQ(st().tabs.size(), tabs);
    EXPECT_EQ(notices().back(), "Claude Code's session id isn't a plain token");
    // A pane whose machine is still being reached.
    on_state([&](w::LorvApp& s, auto& cx) {
        auto pending = app.new_entity<lorv_app::pane_tree::PendingPane>([](lorv::ui::Context<lorv_app::pane_tree::PendingPane>&) {
            return lorv_app::pane_tree::PendingPane({}, "far");
        });
        // The tab is built by hand around a pane that never connects, and made active so that the
        // fork acts on it.
        s.tabs.emplace_back(lorv_app::pane_tree::Pane::leaf(lorv_app::pane_tree::PaneSlot::pending(pending)));
        s.active = s.tabs.size() - 1;
        cx.notify();
    });
    frame();
    on_state([](w::LorvApp& s, auto& cx) { s.fork_agent_session(s.active, cx); });
    // The one extra tab is the pending one added above; the fork itself opened none.
    EXPECT_EQ(st().tabs.size(), tabs + 1);
    EXPECT_EQ(notices().back(), "Could not fork: the pane is still connecting");
}

TEST_F(AgentPaneTest, TheMenusSessionEntriesApplyOnlyToAnAgentWithASession) {
    w::WindowRegistry::add(app, {window_id, state.downgrade(), st().workspace_id});
    // Availability is asked for afresh at each check, so the answer follows the tab active at that
    // moment: first the shell's, later the agent's.
    const auto applies = [&](std::string_view action) {
        return lorv_app::actions::MenuAvailability::of(app).applies(app, window(), action);
    };
    shell_tab("");
    EXPECT_FALSE(applies("lorv::CopyAgentSessionId")) << "a plain shell";
    EXPECT_FALSE(applies("lorv::ForkAgentSession"));
    EXPECT_FALSE(applies("lorv::ForkAgentSessionLeft"));
    // An entry that needs no session applies on a plain shell too, so the refusals above concern
    // the session entries alone.
    EXPECT_TRUE(applies("lorv::NewTab"));
    agent_tab("sess-7");
    EXPECT_TRUE(applies("lorv::CopyAgentSessionId"));
    EXPECT_TRUE(applies("lorv::ForkAgentSession"));
    EXPECT_TRUE(applies("lorv::ForkAgentSessionLeft"));
}

TEST_F(AgentPaneTest, CopySessionIdPutsTheReportedIdOnTheClipboard) {
    auto& services = lorv_app::window::view::Services::of(app);
    // Acts on the active tab, which is the one opened last before each call.
    const auto copy = [&] { on_root([&](rv::RootView& r, auto& cx) { services.copy_agent_session_id(r, window(), cx); }); };
    shell_tab("");
    copy();
    // The clipboard is still unset, so the copy wrote nothing at all, not even an empty text.
    EXPECT_FALSE(platform.read_clipboard()) << "a plain shell has no session to copy";
    agent_tab("sess-9");
    copy();
    ASSERT_TRUE(platform.read_clipboard());
    EXPECT_EQ(platform.read_clipboard()->text(), "sess-9");
}

}  // namespace
