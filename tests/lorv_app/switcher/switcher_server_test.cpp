// The switcher against a real lorv-server: background panes (shells that
// no workspace of this computer's tree holds) listed and, after the
// question, ended; and a window's connection attempts, whose results land
// only on the attempt that started them.

#include <gtest/gtest.h>

#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/sync_state.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/palette/search.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/switcher/switcher.hpp"
#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_app/window/view/root_fixture.hpp"

namespace {

using namespace root_testing;
namespace sw = lorv_app::switcher;
namespace srv = lorv_app::servers;
namespace machine = lorv_core::layout::machine;
using lorv_core::config::session::RemoteTarget;

// Runs the switcher's server-facing calls and checks both what the window shows and what the
// server says. The fixture adds the switcher to the base server fixture, and its helpers look up
// the current switcher and the server's pane list afresh on each call. The pane tests open real
// shells, then poll, since the switcher's list fills in some time after it opens. The connection
// tests first run two real attempts against each other, then write the window's remote state by
// hand and deliver results with chosen attempt numbers, so the order of arrival is fixed.
class SwitcherServer : public RootServerTest {
protected:
    void SetUp() override {
        RootServerTest::SetUp();
        sw::install_switcher(app, lorv_app::palette::fuzzy_score);
    }
    sw::Switcher* s() { return sw::switcher_of(app, window_id); }
    // Empty also when no switcher is open, so an empty list alone does not show that a shell
    // ended; alive_on_server settles that.
    std::vector<std::uint64_t> listed() {
        std::vector<std::uint64_t> out;
        if (s())
            for (const auto& p : s()->orphan_panes) out.push_back(p.pane_id);
        return out;
    }
    // Asks the server itself, not the switcher's list. False covers a failed listing, an unknown
    // pane and a dead one; true has a single meaning, a listed pane that is alive.
    bool alive_on_server(std::uint64_t id) {
        auto panes = pt::RemoteTerminal::try_list_panes_on(pt::PaneRoute::local(), std::chrono::seconds(5));
        if (!panes) return false;
        for (const auto& p : *panes)
            if (p.pane_id == id) return p.alive;
        return false;
    }
};

TEST_F(SwitcherServer, APaneNoWorkspaceHoldsIsListedAndEndedAfterTheQuestion) {
    open_tabs(2);
    const auto held = st().tabs[0].pane.terminals()[0].read(app)->pane_id;
    const auto loose = st().tabs[1].pane.terminals()[0].read(app)->pane_id;
    // This computer's tree holds the first pane only.
    machine::Machine tree;
    machine::Workspace ws;
    ws.id = st().workspace_id;
    machine::Tab tab;
    tab.root = machine::PaneNode::leaf(held);
    ws.tabs.push_back(tab);
    tree.workspaces.push_back(ws);
    // Stored before the switcher opens: without a tree both panes would count as background ones
    // and the wait for exactly one id would not be met.
    lorv_app::layout_sync::MachineMirrors::store(app, {}, tree);

    sw::open_switcher(app, window_id);
    ASSERT_TRUE(until([&] { return listed() == std::vector<std::uint64_t>{loose}; }));
    const auto line = sw::orphan_line(app, s()->orphan_panes[0]);
    // rfind with position 0 can match at the start only, so this is a prefix test: for pane 7 the
    // line has to begin with "%7".
    EXPECT_EQ(line.rfind("%" + std::to_string(loose), 0), 0u) << line;

    sw::confirm_close_orphan(app, window_id, s()->orphan_panes[0]);
    frame();
    ASSERT_FALSE(platform.prompts().empty());
    EXPECT_EQ(platform.prompts().back().message, "End shell %" + std::to_string(loose) + "?");
    // Answer 1 is the button that ends the shell; 0, used in the next test, cancels.
    ASSERT_TRUE(platform.answer_prompt(1));
    ASSERT_TRUE(until([&] { return listed().empty(); }));
    EXPECT_FALSE(alive_on_server(loose));
    EXPECT_TRUE(alive_on_server(held));
}

TEST_F(SwitcherServer, CancellingTheQuestionKeepsTheShell) {
    open_tabs(1);
    const auto id = st().tabs[0].pane.terminals()[0].read(app)->pane_id;
    sw::open_switcher(app, window_id);
    // Without a tree of this computer every live pane is in the background.
    ASSERT_TRUE(until([&] { return listed() == std::vector<std::uint64_t>{id}; }));
    sw::confirm_close_orphan(app, window_id, s()->orphan_panes[0]);
    frame();
    ASSERT_TRUE(platform.answer_prompt(0));
    frame();
    // Compared directly, without until(): the list already had this value before the question, so
    // a wait would succeed at once and prove nothing more.
    EXPECT_EQ(listed(), std::vector<std::uint64_t>{id});
    EXPECT_TRUE(alive_on_server(id));
}

// A workspace the user named in the form starts with a tab in the focused
// pane's folder, and leaving it, even emptied, keeps it: the generated
// name of an untouched one does not.
TEST_F(SwitcherServer, AWorkspaceTheUserNamedStartsWithATabHereAndIsKept) {
    namespace sync = lorv_app::layout_sync;
    const lorv_testing::TempDir here;
    // The long sleep keeps the pane's process running through both rounds, so there is a focused
    // pane whose folder the new workspace can take.
    on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(here.path().string(), sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    const auto first = st().workspace_id;
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named" : "untouched");
        sw::open_switcher(app, window_id);
        sw::switcher_to_form(app, window_id, std::nullopt);
        frame();
        if (named)
            s()->form->name_input.update(app, [](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& cx) { t.set_value("keepme", cx); });
        else
            s()->form->name_input.update(app, [](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& cx) { t.set_value("", cx); });
        sw::form_create(app, window_id);
        frame();
        const auto made = st().workspace_id;
        ASSERT_NE(made, first);
        ASSERT_EQ(st().tabs.size(), named ? 1u : 0u);
        if (named) {
            ASSERT_TRUE(all_landed());
            EXPECT_EQ(st().tab_cwd_text(0, app), std::optional<std::string>(here.path().string()));
        }
        // Even emptied (its tree known to hold no tabs) a named one stays.
        sync::WsState& rec = sync::get_or_insert(app, made);
        rec.store_mirror(sync::WsMirror{});
        sync::mark_window_informed(app, made);
        EXPECT_EQ(sync::workspace_is_disposable(app, made), !named);
        // Back to the first workspace, which also gives the second round the same focused pane to
        // start from.
        on_state([&](w::LorvApp& s, auto& cx) { s.switch_workspace(first, cx); });
        frame();
        bool stored = false;
        for (const auto& v : lorv_app::workspaces::WorkspaceStore::read(app)->views) stored = stored || v.id == made;
        EXPECT_EQ(stored, named);
    }
}

// A "machine" whose program ends after `seconds` without a word.
srv::HostChoice silent_machine(std::string label, int seconds) {
    return {label, "", RemoteTarget{RemoteTarget::LocalStdio{"/bin/sh", {"-c", "sleep " + std::to_string(seconds)}}}};
}

TEST_F(SwitcherServer, AnEarlierAttemptsResultIsDroppedWhenAnotherStartedMeanwhile) {
    // The first program exits after about 1 second, while the second is still connecting until
    // about 4, so the earlier failure arrives in the middle of the later attempt.
    sw::connect_to_host(app, window_id, silent_machine("first", 1));
    sw::connect_to_host(app, window_id, silent_machine("second", 4));
    // Returns a copy of the flow as it is at the call, so every check sees the current state.
    const auto flow = [&] { return srv::WindowRemote::of(app, window_id).flow; };
    ASSERT_TRUE(flow() && flow()->connecting());
    EXPECT_EQ(flow()->choice.label, "second");
    ASSERT_TRUE(until([&] { return flow() && flow()->failed(); }));
    EXPECT_EQ(flow()->choice.label, "second");
    EXPECT_EQ(srv::WindowRemote::of(app, window_id).connect_errors.size(), 1u);
}

TEST_F(SwitcherServer, AResultLandsOnlyOnTheAttemptThatStartedIt) {
    // The label is no part of the target, and both run the same command, so the two targets are
    // equal and the attempt number is what tells the results apart.
    const auto a = silent_machine("first", 0), b = silent_machine("second", 0);
    auto& w = srv::WindowRemote::of(app, window_id);
    // No error yet means connecting; the last value, 2, is the attempt number a result has to
    // carry.
    w.flow = srv::ConnectFlow{b, std::nullopt, 2};
    w.pending_create = srv::PendingCreate{"kept", b.target};
    sw::land_connect(app, window_id, 1, a.target.host_id(), srv::ConnectResult{std::nullopt, "first failed"});
    ASSERT_TRUE(w.flow && w.flow->connecting());
    EXPECT_EQ(w.flow->choice.label, "second");
    EXPECT_TRUE(w.connect_errors.empty());
    EXPECT_TRUE(w.pending_create);
    sw::land_connect(app, window_id, 2, b.target.host_id(), srv::ConnectResult{std::nullopt, "second failed"});
    ASSERT_TRUE(w.flow && w.flow->failed());
    EXPECT_EQ(*w.flow->error, "second failed");
    // The creation that waited waits on for the machine's next answer.
    EXPECT_FALSE(w.pending_create);
    ASSERT_TRUE(w.parked_create);
    EXPECT_EQ(w.parked_create->name, std::optional<std::string>("kept"));
    // A dismissed attempt takes no result at all.
    w.flow.reset();
    // The number still matches the attempt that was dismissed, but with no flow left the result
    // must not bring one back.
    sw::land_connect(app, window_id, 2, b.target.host_id(), srv::ConnectResult{std::nullopt, "late"});
    EXPECT_FALSE(w.flow);
}

TEST_F(SwitcherServer, ARefusingServerParksTheCreationForItsReplacement) {
    const auto b = silent_machine("far", 0);
    auto& w = srv::WindowRemote::of(app, window_id);
    w.flow = srv::ConnectFlow{b, std::nullopt, 5};
    w.pending_create = srv::PendingCreate{"later", b.target};
    // The refusal arrives as ordinary error text, and the waiting creation must move from pending
    // to parked with its name intact.
    const std::string refusal = "control peer (build 1.0.0) speaks control v3, this build speaks v9";
    sw::land_connect(app, window_id, 5, b.target.host_id(), srv::ConnectResult{std::nullopt, refusal});
    EXPECT_FALSE(w.pending_create);
    ASSERT_TRUE(w.parked_create);
    EXPECT_EQ(w.parked_create->name, std::optional<std::string>("later"));
}

}  // namespace
