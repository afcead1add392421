// A pane's history following its scope: the park of recent scopes, loads
// from another machine, and recording finished commands.

#include "lorv_app/terminal/text/pane_history.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lorv_app/terminal/text/pane_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_app::terminal::text;
using lorv_app_testing::FakeHost;
using lorv_app_testing::Tasks;
using lorv_testing::ScopedEnv;
using lorv_testing::TempDir;

// The tests steer the history by changing these fields between calls. Finished background loads
// wait in tasks until a test runs them, so the state before a load lands can be checked too.
struct Session : HistorySession {
    std::optional<std::string> target;
    HostId host{0};
    std::uint64_t seq = 0;
    bool prompt = false;
    std::optional<std::int32_t> exit;
    std::map<HostId, std::shared_ptr<lorv_core::host::Host>> hosts;
    std::map<HostId, std::string> homes;
    std::shared_ptr<Tasks> tasks = std::make_shared<Tasks>();
    int redraws = 0;

    std::optional<std::string> remote_target() const override { return target; }
    HostId host_id() const override { return host; }
    std::uint64_t prompt_seq() const override { return seq; }
    bool at_prompt() const override { return prompt; }
    std::optional<std::int32_t> last_exit() const override { return exit; }
    std::shared_ptr<lorv_core::host::Host> lookup_host(HostId h) const override {
        auto it = hosts.find(h);
        return it == hosts.end() ? nullptr : it->second;
    }
    std::optional<std::string> host_home(HostId h) const override {
        auto it = homes.find(h);
        if (it == homes.end()) return std::nullopt;
        return it->second;
    }
    lorv_app::hosts::Post poster() override {
        // The lambda holds its own reference to the queue, because the function that post()
        // returns keeps only a bare pointer to it.
        return [t = tasks](std::function<void()> f) { t->post()(std::move(f)); };
    }
    void redraw() override { ++redraws; }
};

class PaneHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shell history has to be on disk before create, which reads it for the global scope
        // straight away.
        lorv_testing::write_file(home / ".bash_history", "local-a\nlocal-b\n");
        history = PaneHistory::create(session);
    }
    std::string store(const Scope& scope) {
        auto f = store_file(scope);
        std::error_code ec;
        // A scope without a store file and a file that is not there both read as an empty string,
        // so comparing with "" means nothing was recorded.
        return f && std::filesystem::exists(*f, ec) ? lorv_testing::read_file(*f) : std::string();
    }
    // Moves the pane to a scope and lets a background load land.
    void go(std::optional<std::string> target) {
        session.target = std::move(target);
        history->follow_scope();
        // A scope taken from the park is loaded at once and posts no task. Running one regardless
        // would wait out the full patience of the queue and then fail.
        if (!history->loaded()) {
            ASSERT_TRUE(session.tasks->run_one());
        }
    }

    // Declaration order matters here: the directories exist before the variables point at them,
    // and the history is destroyed before the session it reads from.
    TempDir home, config;
    ScopedEnv h{"HOME", home.path().c_str()};
    ScopedEnv hf{"HISTFILE", nullptr};
    ScopedEnv xdg{"XDG_DATA_HOME", nullptr};
    ScopedEnv c{"LORV_CONFIG_DIR", config.path().c_str()};
    Session session;
    std::shared_ptr<PaneHistory> history;
};

TEST_F(PaneHistoryTest, StartsGlobalLoadedAndRanked) {
    EXPECT_EQ(history->scope(), Scope::global());
    EXPECT_TRUE(history->loaded());
    EXPECT_EQ(history->history().entries, (std::vector<std::string>{"local-a", "local-b"}));
    // The ranking holds indexes into entries, best first. Neither command has a recorded use, so
    // the later line, local-b at index 1, comes first.
    EXPECT_EQ(history->ranked(), (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(history->scores().size(), 2u);
}

TEST_F(PaneHistoryTest, ScopesOfHopsAndMachines) {
    // Blanks around a target are trimmed, and a target of nothing but blanks counts as none.
    // Without a target the host id names the scope in hexadecimal, so 0xabc gives host-abc.
    session.target = "  me@box ";
    EXPECT_EQ(history->current_scope(), Scope::named("me@box"));
    session.target = " ";
    EXPECT_EQ(history->current_scope(), Scope::global());
    session.target.reset();
    session.host = HostId{0xabc};
    EXPECT_EQ(history->current_scope(), Scope::named("host-abc"));
}

TEST_F(PaneHistoryTest, ReturningWithinFourScopesUsesThePark) {
    go("one");
    EXPECT_EQ(history->parked_scopes(), (std::vector<Scope>{Scope::global()}));
    // The global history changes on disk; the parked copy is not read again.
    lorv_testing::write_file(home / ".bash_history", "changed\n");
    go("two");
    go("three");
    go(std::nullopt);
    EXPECT_TRUE(history->loaded());
    EXPECT_EQ(history->history().entries, (std::vector<std::string>{"local-a", "local-b"}));
    // This step parks the global history again. Leaving a, b, c and d then parks four newer
    // scopes, which pushes it out, so the last return has to read the changed file.
    go("a");
    go("b");
    go("c");
    go("d");
    go("e");  // a fifth scope since: the global history has left the park
    go(std::nullopt);
    EXPECT_EQ(history->history().entries, (std::vector<std::string>{"changed"}));
    EXPECT_LE(history->parked_scopes().size(), kParkedHistories);
}

TEST_F(PaneHistoryTest, ACommandSubmittedBeforeAMoveIsRecordedInTheOldScope) {
    // The pending command carries its text, directory, time and the prompt number at which it was
    // submitted.
    history->set_pending({"make", "/w", 100, 1});
    go("me@box");
    // A store line is time, exit status, directory and command, separated by tabs. The status is
    // empty since no prompt has returned, and following the new scope wrote the line before the
    // switch.
    EXPECT_EQ(store(Scope::global()), "100\t\t/w\tmake\n");
    EXPECT_EQ(store(Scope::named("me@box")), "");
}

TEST_F(PaneHistoryTest, ExitStatusOnceThePromptReturned) {
    history->set_pending({"local-a", std::nullopt, 7, 3});
    // An equal prompt number means the exit status 2 still belongs to an earlier command, so
    // local-a is stored without one.
    session.seq = 3;  // the prompt has not come back yet
    session.prompt = true;
    session.exit = 2;
    history->flush_pending();
    session.seq = 4;
    // Prompt 4 is past the submitted 3, so the status 2 now belongs to this command. The directory
    // is relative and is left out of the record.
    history->set_pending({"local-b", "rel", 8, 3});
    history->flush_pending();
    EXPECT_EQ(store(Scope::global()), "7\t\t\tlocal-a\n8\t2\t\tlocal-b\n");
    EXPECT_EQ(history->history().meta.at("local-b").exit, 2);
    EXPECT_FALSE(history->pending());
    // A command with a line break would not fit the format of one record per line, so the store
    // stays as it was.
    history->set_pending({"echo a\nb", std::nullopt, 9, 5});
    history->flush_pending();
    EXPECT_EQ(store(Scope::global()), "7\t\t\tlocal-a\n8\t2\t\tlocal-b\n");
}

TEST_F(PaneHistoryTest, AnotherMachinesFilesUpToFourMebibytes) {
    auto host = std::make_shared<FakeHost>(HostId{9});
    host->contents["/home/me/.bash_history"] = "remote-cmd\n";
    // One byte over the limit: the host refuses the read, and this file is skipped without
    // spoiling the others.
    host->contents["/home/me/.zsh_history"] = std::string(kMaxRemoteHistoryBytes + 1, 'x');
    // The command line is 13 bytes with its line break, so the padding brings the file to exactly
    // the limit, which is still read.
    host->contents["/home/me/.local/share/fish/fish_history"] =
        "- cmd: fishy\n" + std::string(kMaxRemoteHistoryBytes - 13, '#');
    session.hosts[HostId{9}] = host;
    session.homes[HostId{9}] = "/home/me";
    session.host = HostId{9};
    history->follow_scope();
    EXPECT_FALSE(history->loaded());
    // Until the load lands the list is empty, and does not go on showing the commands of the scope
    // just left.
    EXPECT_TRUE(history->history().entries.empty());
    ASSERT_TRUE(session.tasks->run_one());
    EXPECT_TRUE(history->loaded());
    EXPECT_EQ(history->scope(), Scope::named("host-9"));
    EXPECT_EQ(history->history().entries, (std::vector<std::string>{"remote-cmd", "fishy"}));
}

TEST_F(PaneHistoryTest, ALoadForAScopeLeftMeanwhileIsDropped) {
    session.target = "one";
    history->follow_scope();
    // The loads run on the background pool: let "one" finish first, so that
    // its landing is the first in the queue.
    for (int i = 0; i < 3000 && session.tasks->waiting() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(session.tasks->waiting(), 1u);
    session.target = "two";
    history->follow_scope();
    // The return value tells only that a task ran. That its result was dropped shows in the
    // history still waiting for "two".
    ASSERT_TRUE(session.tasks->run_one());  // "one" lands: dropped
    EXPECT_EQ(history->scope(), Scope::named("two"));
    EXPECT_FALSE(history->loaded());
    ASSERT_TRUE(session.tasks->run_one());
    EXPECT_TRUE(history->loaded());
}

TEST_F(PaneHistoryTest, RerankForADirectory) {
    std::filesystem::create_directories(config / "history.d");
    // The store is read by create, so the history is made anew after writing it. One use in /w is
    // enough to put local-a ahead of the later local-b.
    lorv_testing::write_file(config / "history.d/global", "1\t\t/w\tlocal-a\n");
    history = PaneHistory::create(session);
    history->rerank("/w");
    EXPECT_EQ(history->ranked_dir(), "/w");
    EXPECT_EQ(history->ranked().front(), 0u);
    // A lone 0xff byte is not valid UTF-8. Such a directory clears the ranked one and does not
    // leave /w in place.
    history->rerank(std::string("\xff"));
    EXPECT_EQ(history->ranked_dir(), std::nullopt);
}

}  // namespace
