// Verb logic against a fake backend: what each verb asks of the server and
// what it makes of the answers, with no server running.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lorv_cli/commands.hpp"

namespace {

namespace commands = lorv_cli::commands;
namespace backend = lorv_cli::backend;
namespace control = lorv_core::wire::control;
namespace req = control::req;
namespace reply = control::reply;
namespace machine = lorv_core::layout::machine;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;
using lorv_core::base::Result;

// Answers control requests from a script, in order, and records them.
class FakeBackend final : public backend::Backend {
public:
    std::vector<control::ControlRequest> asked;
    std::deque<Result<control::ReplyOk>> answers;
    std::vector<std::uint64_t> killed;

    const std::optional<std::string>& machine() const override { return machine_; }
    std::optional<int> interrupted_by() const override { return std::nullopt; }
    // Hears each request before it is answered (and may script the answer).
    std::function<void(const control::ControlRequest&)> heard;

    Result<control::ReplyOk> control(control::ControlRequest request) override {
        if (heard) heard(request);
        asked.push_back(std::move(request));
        if (answers.empty()) return fail(ErrorKind::Other, "no answer scripted");
        auto a = std::move(answers.front());
        answers.pop_front();
        return a;
    }
    Result<control::ControlHelloOk> hello() override { return unused(); }
    Result<std::uint64_t> spawn_shell(const backend::WorkspaceId&, const std::optional<std::string>&) override {
        return unused();
    }
    Result<void> send_input(std::uint64_t, const std::string&) override { return unused(); }
    Result<std::vector<backend::CaptureSegment>> capture(std::uint64_t, bool) override { return unused(); }
    Result<backend::protocol::PaneProcs> procs(std::uint64_t) override { return unused(); }
    std::optional<backend::hooks::HooksState> agent_hooks_state(backend::hooks::HookAgent) override {
        return std::nullopt;
    }
    Result<std::vector<backend::protocol::PaneInfo>> list_panes() override { return running; }
    Result<void> kill_pane(std::uint64_t pane) override {
        killed.push_back(pane);
        return {};
    }
    Result<std::uint64_t> run_spawn(backend::RunCommand) override { return unused(); }
    Result<std::optional<std::int32_t>> run_wait() override { return unused(); }
    Result<void> events(const backend::EventCallback&) override { return unused(); }

    std::vector<backend::protocol::PaneInfo> running;

private:
    static std::unexpected<lorv_core::base::Error> unused() {
        return fail(ErrorKind::Unsupported, "not used by these verbs");
    }
    std::optional<std::string> machine_;
};

machine::Machine two_workspaces() {
    machine::Machine m;
    machine::Workspace a;
    a.name = "alpha";
    machine::Workspace b;
    b.name = "beta";
    m.workspaces = {a, b};
    return m;
}

control::ReplyOk tree(const machine::Machine& m) { return reply::MachineTree{machine::Box(m)}; }

}  // namespace

TEST(VerbsOnAFakeBackend, WsRenameResolvesTheNameAndSendsTheRename) {
    FakeBackend fake;
    auto m = two_workspaces();
    fake.answers = {tree(m), control::ReplyOk(reply::Unit{})};
    auto v = commands::ws_rename("beta", "gamma", fake);
    ASSERT_TRUE(v) << v.error().to_string();
    ASSERT_EQ(fake.asked.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<req::MachineGet>(fake.asked[0]));
    EXPECT_EQ(fake.asked[1], control::ControlRequest(req::WorkspaceRename{m.workspaces[1].id, "gamma"}));
    EXPECT_EQ(v->report.json["id"], m.workspaces[1].id.to_string());
    EXPECT_EQ(v->report.json["name"], "gamma");
}

TEST(VerbsOnAFakeBackend, AWorkspaceNoOneHasStopsTheVerbBeforeAnythingChanges) {
    FakeBackend fake;
    fake.answers = {tree(two_workspaces())};
    auto v = commands::ws_rename("delta", "gamma", fake);
    ASSERT_FALSE(v);
    EXPECT_EQ(fake.asked.size(), 1u);  // only the tree was read
}

TEST(VerbsOnAFakeBackend, LsListsEveryWorkspaceAndSaysWhenThereAreNone) {
    FakeBackend fake;
    fake.answers = {tree(two_workspaces()), tree(machine::Machine{})};
    auto listed = commands::ls(fake);
    ASSERT_TRUE(listed) << listed.error().to_string();
    ASSERT_EQ(listed->report.json["workspaces"].size(), 2u);
    EXPECT_EQ(listed->report.json["workspaces"][0]["name"], "alpha");
    EXPECT_NE(listed->report.text.find("beta"), std::string::npos);
    auto none = commands::ls(fake);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->report.json["workspaces"].empty());
    EXPECT_EQ(none->report.text, "no workspaces — `lorv new <path>` starts one\n");
}

TEST(VerbsOnAFakeBackend, AnUnexpectedReplyIsNamedInTheError) {
    FakeBackend fake;
    fake.answers = {control::ReplyOk(reply::Pong{})};
    auto v = commands::ls(fake);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().kind(), ErrorKind::InvalidData);
    EXPECT_NE(v.error().to_string().find("MachineGet"), std::string::npos) << v.error().to_string();
}

TEST(VerbsOnAFakeBackend, RunKeepWithoutAWorkspaceIsRefusedBeforeAnythingRuns) {
    FakeBackend fake;
    lorv_cli::cli::RunArgs args;
    args.keep = true;
    args.cmd = {"true"};
    auto v = commands::run(args, lorv_cli::address::Context{}, fake);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().kind(), ErrorKind::InvalidInput);
    EXPECT_TRUE(fake.asked.empty());
}

// A tab is made with an id the client chose, so a request repeated after its
// answer was lost (the server may have made the tab before it went) finds
// the tab the first one made instead of failing and leaving the pane in no
// tab; any other failure is the verb's.
TEST(VerbsOnAFakeBackend, TabCreationIsSafeToRepeat) {
    struct Case {
        const char* name;
        // The answer to the TabCreate, given its tab; `made` also puts the
        // tab in the tree.
        std::function<Result<control::ReplyOk>(const machine::Tab&)> answer;
        bool made;
        bool ok;
        std::size_t asked;  // requests sent, the TabCreate first
    };
    const std::vector<Case> cases = {
        {"made at once", [](const machine::Tab& t) { return control::ReplyOk(reply::TabTree{machine::Box(t)}); },
         true, true, 1},
        {"made by the first request; the repeat is refused, and the tab found",
         [](const machine::Tab& t) -> Result<control::ReplyOk> {
             return fail(ErrorKind::InvalidInput, "tab " + t.id.to_string() + " already exists");
         },
         true, true, 2},
        {"refused for another reason", [](const machine::Tab&) -> Result<control::ReplyOk> {
             return fail(ErrorKind::NotFound, "no such workspace");
         },
         false, false, 2},
        {"the server went and did not come back", [](const machine::Tab&) -> Result<control::ReplyOk> {
             return fail(ErrorKind::UnexpectedEof, "failed to fill whole buffer");
         },
         false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend fake;
        auto m = two_workspaces();
        const auto ws = m.workspaces[1].id;
        std::optional<machine::TabId> sent;
        fake.heard = [&](const control::ControlRequest& r) {
            const auto* create = std::get_if<req::TabCreate>(&r);
            if (!create) return;
            ASSERT_TRUE(create->tab.has_value());
            sent = create->tab;
            machine::Tab t;
            t.id = *create->tab;
            t.root = machine::PaneNode::leaf(create->pane.pane);
            if (c.made) m.workspaces[1].tabs.push_back(t);
            fake.answers = {c.answer(t), tree(m)};
        };
        auto tab = commands::create_tab(fake, ws, 42, std::string("/srv"));
        ASSERT_EQ(fake.asked.size(), c.asked);
        const auto& create = std::get<req::TabCreate>(fake.asked[0]);
        EXPECT_EQ(create.workspace, ws);
        EXPECT_EQ(create.pane.pane, 42u);
        EXPECT_EQ(create.pane.cwd, std::optional<std::string>("/srv"));
        ASSERT_EQ(bool(tab), c.ok) << (tab ? "" : tab.error().to_string());
        if (tab) {
            EXPECT_EQ(tab->id, *sent);
            EXPECT_TRUE(tab->root.contains(42));
        }
    }
}
