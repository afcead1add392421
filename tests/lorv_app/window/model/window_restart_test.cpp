// The window's questions about the local server and what the answers do,
// against a real lorv-server: a restart hands the shells over in place,
// quit-and-stop ends the server and the application, and a server of
// another version is named as it is.

#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/servers/server_prompts.hpp"
#include "window_fixture.hpp"

namespace {

using namespace window_testing;
using lorv_app::pane_tree::Axis;
namespace spawn = lorv_core::server::spawn;
namespace sync = lorv_app::layout_sync;
using lorv_core::config::HostId;

// Runs without a server: each row pairs one mismatch with the exact detail text that
// mismatch_prompt must build from it, so a changed word or line break there has to be changed here
// too.
TEST(ServerPromptTexts, AMismatchNamesWhatTheServerSpeaks) {
    // The line breaks belong to the pieces: this one opens its own paragraph, while the restart
    // sentence starts on the line right below whatever precedes it.
    const std::string quit = "\n\nQuit: nothing changes — the server and your shells keep running.";
    const std::string restart = "\nRestart: tabs come back with fresh shells; anything running now is killed.";
    struct Case {
        spawn::DaemonMismatch mismatch;
        std::string detail;
    };
    // In a ControlDialect the server's number comes before the app's, so {"0.9.1", 2, 3} reads as
    // v2 against v3. With 3 and 3 the advice to install the newer build takes the place of the
    // plain quit sentence. The Protocol row carries only the server's version; the 6 in its text
    // is the app's own.
    const std::vector<Case> cases = {
        {{spawn::DaemonMismatch::Predates{}},
         "The server holding your shells predates the version handshake, so this app can't tell what it speaks." + quit +
             restart},
        {{spawn::DaemonMismatch::ControlDialect{"0.9.1", 2, 3}},
         "The server holding your shells speaks control dialect v2 (build v0.9.1); this app speaks v3, so every window "
         "opens empty." +
             quit + restart},
        {{spawn::DaemonMismatch::ControlDialect{"1.4.0", 3, 3}},
         "The server holding your shells speaks control dialect v3 (build v1.4.0); this app speaks v3, so every window "
         "opens empty.\n\nQuit and install the newer build: the real fix — your shells survive it." +
             restart},
        {{spawn::DaemonMismatch::Protocol{protocol::DaemonVersion{5, "0.8.0", {}, {}}}},
         "The server holding your shells speaks protocol 5 (build v0.8.0); this app speaks 6, so your tabs are out of "
         "reach." +
             quit + restart},
    };
    // Button order matters as much as the wording, since prompts are answered by index: 0 quits, 1
    // restarts.
    for (const auto& c : cases) {
        auto p = lorv_app::servers::mismatch_prompt(c.mismatch);
        EXPECT_EQ(p.title, "Restart Server?");
        EXPECT_EQ(p.detail, c.detail);
        EXPECT_EQ(p.buttons, (std::vector<std::string>{"Quit lorv", "Restart Server"}));
    }
}

class WindowRestartTest : public WindowServerTest {
protected:
    void link_up() { link_local_server(app, platform); }
    // The restart let go of the link to the old process.
    bool dropped() {
        // An entry holding an empty link counts as dropped; a missing entry does not, so a link
        // that was never made can't pass for one that was let go.
        auto& links = sync::SyncEnv::of(app).links;
        auto it = links.find(HostId::local());
        return it != links.end() && !it->second;
    }
    // The window's layout is all on the server.
    bool pushed(std::size_t tabs) {
        // The tab count alone could match while a split is still queued, so nothing may be unsent
        // or in flight either. Having no state or mirror yet is false, which lets until keep
        // polling.
        auto* st = sync::find_state(app, state().workspace_id);
        return st && st->mirror && st->mirror->tabs.size() == tabs && st->unsent.empty() && !st->in_flight;
    }
};

TEST_F(WindowRestartTest, ARestartKeepsTheShellsAndTheLayout) {
    link_up();
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("echo before-restart; sleep 600"), cx); });
    act([](w::LorvApp& s, auto& cx) { s.split_into(Axis::Horizontal, sh("sleep 600"), cx); });
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_TRUE(shows(view(0, 0).terminal, "before-restart"));
    // These ids are the proof of the hand-over: fresh shells would come back under other ids.
    const auto first = pane_ids(0), second = pane_ids(1);
    // The tabs are rebuilt from the server's tree, so the restart waits until that tree holds both
    // of them and the split.
    ASSERT_TRUE(until([&] { return pushed(2); }));

    // Cancel changes nothing.
    act([](w::LorvApp& s, auto& cx) { s.restart_daemon(cx); });
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Restart Server?");
    EXPECT_EQ(platform.prompts()[0].detail,
              "The server swaps itself for this build in place: your shells keep running, and the window reconnects a "
              "moment later.");
    EXPECT_EQ(platform.prompts()[0].buttons, (std::vector<std::string>{"Cancel", "Restart"}));
    ASSERT_TRUE(platform.answer_prompt(0));
    EXPECT_EQ(state().tabs.size(), 2u);

    act([](w::LorvApp& s, auto& cx) { s.restart_daemon(cx); });
    ASSERT_TRUE(platform.answer_prompt(1));
    // The link to the old process is dropped, and the tabs come back from
    // the tree once a link to the server is up again.
    ASSERT_TRUE(until([&] { return dropped(); }));
    // With the old tabs gone, the two awaited below can only be rebuilt ones.
    EXPECT_TRUE(state().tabs.empty());
    link_up();
    ASSERT_TRUE(until([&] { return state().tabs.size() == 2; }));
    ASSERT_TRUE(all_landed());
    // The notice is dereferenced only when the check fails, which is exactly when it holds a
    // value.
    EXPECT_FALSE(state().notice) << *state().notice;
    EXPECT_EQ(pane_ids(0), first);
    EXPECT_EQ(pane_ids(1), second);
    EXPECT_TRUE(shows(view(0, 0).terminal, "before-restart"));
    // The second tab was opened last and so was active before the restart; the rebuild must keep
    // that choice.
    EXPECT_EQ(state().active, 1u);
}

TEST_F(WindowRestartTest, QuitAndStopAsksThenStopsTheServerAndQuits) {
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    const auto id = pane_ids(0)[0];

    act([](w::LorvApp& s, auto& cx) { s.quit_stop_sessions(cx); });
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Quit and Stop Server?");
    EXPECT_EQ(platform.prompts()[0].buttons, (std::vector<std::string>{"Cancel", "Quit and Stop"}));
    // Answering with nullopt closes the prompt without a button, which must act like Cancel: no
    // quit, and the pane lives on.
    ASSERT_TRUE(platform.answer_prompt(std::nullopt));
    EXPECT_FALSE(platform.quit_requested());
    EXPECT_TRUE(alive_on_server(id));

    act([](w::LorvApp& s, auto& cx) { s.quit_stop_sessions(cx); });
    ASSERT_TRUE(platform.answer_prompt(1));
    ASSERT_TRUE(until([&] { return platform.quit_requested(); }));
    // The program's end stops the server, once no window is left to watch it.
    EXPECT_FALSE(spawn::ensure_running()) << "nothing starts a server while the program ends";
    // The quit request alone leaves the server up; this call does the stopping, so the connect
    // below is tried only after it.
    spawn::end_as_asked();
    EXPECT_FALSE(pt::connect().has_value()) << "the server is gone";
}

TEST_F(WindowRestartTest, AnUnansweredMismatchStaysPendingAndQuitLeavesTheServer) {
    const spawn::DaemonMismatch note{spawn::DaemonMismatch::Predates{}};
    act([&](w::LorvApp& s, auto& cx) { s.prompt_daemon_version_mismatch(note, cx); });
    ASSERT_TRUE(platform.answer_prompt(std::nullopt));
    // Dismissing the prompt puts the note back for a later prompt, and taking it empties the slot,
    // so the second take finds nothing.
    EXPECT_EQ(spawn::take_mismatched_daemon(), std::optional(note));
    EXPECT_FALSE(spawn::take_mismatched_daemon()) << "taken once";

    act([&](w::LorvApp& s, auto& cx) { s.prompt_daemon_version_mismatch(note, cx); });
    // Button 0 is Quit lorv: the application ends, but unlike quit_stop_sessions it must leave the
    // server reachable.
    ASSERT_TRUE(platform.answer_prompt(0));
    EXPECT_TRUE(platform.quit_requested());
    EXPECT_TRUE(pt::connect().has_value()) << "quitting leaves the server running";
}

}  // namespace
