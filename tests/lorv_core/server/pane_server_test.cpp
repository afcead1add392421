// The real lorv-server executable on a real socket in a temporary
// configuration directory, driven by the blocking pane client.

#include "lorv_core/server/pane_server.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/server/handoff.hpp"
#include "lorv_core/server/pidfile.hpp"
#include "lorv_core/server/scrollback.hpp"
#include "lorv_core/server/singleton.hpp"
#include "lorv_core/wire/socket_testing.hpp"
#include "pane_server_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace protocol = lorv_core::wire::protocol;
using lorv_core::client::pane::PaneClient;
using lorv_core::client::pane::PaneSession;
using protocol::ClientMsg;
using protocol::DaemonMsg;
using namespace server_testing;

// No such process, or only its zombie (a detached server is reaped by
// whichever process adopted it).
bool gone(pid_t pid) {
    // Signal 0 delivers nothing and only tests whether the pid can be signalled. It also succeeds
    // for a zombie, so the state has to be read from /proc below.
    if (::kill(pid, 0) != 0) return true;
    auto stat = lorv_testing::read_file(fmt::format("/proc/{}/stat", pid));
    // The program's name stands in parentheses and may itself hold blanks or a closing one, so the
    // search runs from the end. In "77 (a) b) Z 1" the last one is followed by a blank and then
    // the state, two characters on.
    auto close = stat.rfind(')');
    // An empty or cut-off file gives false, so the callers, which poll, simply ask again.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

class ServerTest : public ::testing::Test {
protected:
    // Every test of this fixture starts with a server that already answers, so the first request
    // of a test cannot fail merely because the socket is not there yet.
    void SetUp() override {
        pid_ = start_server(dir_.path(), err_path());
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(eventually([&] { return client_.version().has_value(); })) << lorv_testing::read_file(err_path());
    }
    void TearDown() override {
        // The check for a positive pid matters: kill with -1 would signal every process this user
        // may signal. Tests that have already collected the exit set pid_ to -1 for that reason.
        if (pid_ > 0 && ::kill(pid_, 0) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    fs::path err_path() const { return dir_.path() / "server.err"; }
    PaneSession spawn(protocol::ShellSpec shell) {
        // The session returned is the pane's controller, the connection that may type and resize.
        // Observers in these tests ask for the same 80 by 24 cells.
        auto s = client_.spawn({.size = {80, 24, 0, 0}, .shell = std::move(shell)});
        EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().to_string());
        return std::move(*s);
    }

    lorv_testing::TempDir dir_;
    // Depends on dir_, which must therefore be declared above it.
    lorv_testing::ScopedEnv env_{"LORV_CONFIG_DIR", dir_.path().string()};
    PaneClient client_;
    pid_t pid_ = -1;
};

TEST_F(ServerTest, HoldsTheSeatAndRecordsItsPid) {
    auto pid = std::to_string(pid_);
    // Both files hold the bare number, without a newline, as the exact comparison requires.
    EXPECT_EQ(lorv_testing::read_file(dir_.path() / "daemon.pid"), pid);
    EXPECT_EQ(lorv_testing::read_file(dir_.path() / "daemon.lock"), pid);
    EXPECT_EQ(lorv_core::server::singleton::holder_pid(), static_cast<std::uint32_t>(pid_));
    // The test process claims the same seat and is told that it is taken, just like a second
    // server.
    EXPECT_TRUE(std::holds_alternative<lorv_core::server::singleton::Busy>(lorv_core::server::singleton::claim()));

    auto second_err = dir_.path() / "second.err";
    pid_t second = start_server(dir_.path(), second_err);
    // Finding the seat taken is a normal end with status 0, not a failure.
    EXPECT_EQ(wait_exit(second), 0);
    EXPECT_NE(lorv_testing::read_file(second_err).find("lorv-server: another server already serves this config dir; exiting"),
              std::string::npos);
    // The first server still answers, so the second did not remove or take over its socket before
    // leaving.
    EXPECT_TRUE(client_.version().has_value());
}

TEST_F(ServerTest, ControllerObserverInputAndResize) {
    auto session = spawn(sh("echo ready; while read l; do echo \"got:$l\"; done"));
    auto id = session.pane_id();
    // Ids start at 1 in a directory that has neither panes nor a layout.
    EXPECT_EQ(id, 1u);
    EXPECT_NE(read_until(session.output(), "ready").find("ready"), std::string::npos);

    auto observer = client_.observe(id, {80, 24, 0, 0});
    ASSERT_TRUE(observer.has_value());
    EXPECT_NE(read_until(observer->output(), "ready").find("ready"), std::string::npos);  // the replay

    // An observer cannot type.
    protocol::Bytes frame;
    // One buffer serves for all messages of this test. It is cleared before each further use so
    // that a write carries a single message.
    ASSERT_TRUE(ClientMsg(ClientMsg::Input{{'n', 'o', '\n'}}).encode(frame).has_value());
    ASSERT_TRUE(observer->writer().write_all(frame).has_value());
    bool refused = false;
    (void)observer->output().reader().set_read_timeout(20000ms);
    // Output may arrive before the refusal, so other messages are skipped. The read timeout set
    // above turns a refusal that never comes into a failure instead of a hang.
    while (!refused) {
        auto msg = observer->output().recv();
        ASSERT_TRUE(msg.has_value());
        if (auto* e = msg->get<DaemonMsg::Error>()) {
            EXPECT_EQ(e->message, "this connection is a read-only observer; attach to write");
            refused = true;
        }
    }

    // The controller types; both see it, and not the observer's line.
    frame.clear();
    ASSERT_TRUE(ClientMsg(ClientMsg::Input{{'h', 'i', '\n'}}).encode(frame).has_value());
    ASSERT_TRUE(session.writer().write_all(frame).has_value());
    auto controller_saw = read_until(session.output(), "got:hi");
    EXPECT_NE(controller_saw.find("got:hi"), std::string::npos);
    // The observer's line was sent and refused before the controller typed, so if it had reached
    // the shell its answer would stand ahead of "got:hi" in this text.
    EXPECT_EQ(controller_saw.find("got:no"), std::string::npos);
    EXPECT_NE(read_until(observer->output(), "got:hi").find("got:hi"), std::string::npos);

    // A resize is echoed to the controller and the observer.
    frame.clear();
    ASSERT_TRUE(ClientMsg(ClientMsg::Resize{{100, 30, 0, 0}}).encode(frame).has_value());
    ASSERT_TRUE(session.writer().write_all(frame).has_value());
    // A Size message with other dimensions, such as the original 80 by 24, is passed over; only
    // 100 by 30 ends the wait for each stream.
    for (auto* out : {&session.output(), &observer->output()}) {
        bool echoed = false;
        while (!echoed) {
            auto msg = out->recv();
            ASSERT_TRUE(msg.has_value());
            if (auto* size = msg->get<DaemonMsg::Size>()) echoed = size->size.cols == 100 && size->size.rows == 30;
        }
    }

    // SendInput as an opening message goes to the pane too.
    ASSERT_TRUE(client_.send_input(id, std::vector<std::uint8_t>{'x', '\n'}).has_value());
    EXPECT_NE(read_until(session.output(), "got:x").find("got:x"), std::string::npos);

    auto list = client_.list();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].pane_id, id);
    EXPECT_TRUE((*list)[0].alive);
}

TEST_F(ServerTest, AnswersUnknownPanesAndKills) {
    auto unknown = client_.send_input(42, std::vector<std::uint8_t>{'a'});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_NE(unknown.error().to_string().find("no such pane 42"), std::string::npos);
    auto observe = client_.observe(42, {80, 24, 0, 0});
    ASSERT_FALSE(observe.has_value());
    EXPECT_NE(observe.error().to_string().find("no such pane 42"), std::string::npos);
    // Unlike input and observing, asking for the processes of an unknown pane is no error: the
    // answer is an empty list.
    auto procs = client_.procs(42);
    ASSERT_TRUE(procs.has_value());
    EXPECT_TRUE(procs->procs.empty());

    auto a = spawn(sh("sleep 600"));
    auto b = spawn(sh("sleep 600"));
    EXPECT_NE(a.pane_id(), b.pane_id());
    ASSERT_TRUE(client_.kill(a.pane_id()).has_value());
    // The list is polled, so the pane need not have left it by the time kill returns. The
    // remaining entry must be the other pane, not just any one.
    EXPECT_TRUE(eventually([&] {
        auto list = client_.list();
        return list && list->size() == 1 && (*list)[0].pane_id == b.pane_id();
    }));
}

// Reads a stream until it ends; the error that ended it.
lorv_core::base::Error read_to_end(lorv_core::client::pane::PaneOutput& out, std::vector<DaemonMsg>& seen) {
    (void)out.reader().set_read_timeout(20000ms);
    // Loops until recv fails. An end of stream and a timeout both arrive as errors, so the caller
    // has to look at the kind to tell them apart.
    for (;;) {
        auto msg = out.recv();
        if (!msg) return msg.error();
        seen.push_back(std::move(*msg));
    }
}

TEST_F(ServerTest, KillFromAnotherConnectionEndsTheStreamsOfThePane) {
    auto session = spawn(sh("echo up; sleep 600"));
    // Waiting for output on both streams makes sure that they are attached and flowing before the
    // kill.
    read_until(session.output(), "up");
    PaneClient other;
    auto observer = other.observe(session.pane_id(), {80, 24, 0, 0});
    ASSERT_TRUE(observer.has_value());
    read_until(observer->output(), "up");

    ASSERT_TRUE(client_.kill(session.pane_id()).has_value());
    for (auto* out : {&session.output(), &observer->output()}) {
        std::vector<DaemonMsg> seen;
        auto end = read_to_end(*out, seen);
        // The stream closed; it did not merely time out.
        EXPECT_NE(end.kind(), lorv_core::base::ErrorKind::TimedOut) << end.to_string();
        EXPECT_NE(end.kind(), lorv_core::base::ErrorKind::WouldBlock) << end.to_string();
        // Exited tells that a shell ended by itself. A killed pane just closes its streams, so
        // clients can tell the two apart.
        for (const auto& m : seen) EXPECT_EQ(m.get<DaemonMsg::Exited>(), nullptr);
    }
}

TEST_F(ServerTest, PaneWhoseShellEndsLeavesAfterDetach) {
    auto session = spawn(sh("echo bye"));
    auto id = session.pane_id();
    std::vector<DaemonMsg> others;
    read_until(session.output(), "bye", &others);
    // The shell is finished but the session is still attached, so the pane stays listed as not
    // alive instead of vanishing under its client.
    ASSERT_TRUE(eventually([&] {
        auto list = client_.list();
        return list && list->size() == 1 && !(*list)[0].alive;
    }));
    auto refused = client_.send_input(id, std::vector<std::uint8_t>{'a'});
    ASSERT_FALSE(refused.has_value());
    // The wording differs from that for an unknown id: the pane still exists, only its shell does
    // not.
    EXPECT_NE(refused.error().to_string().find(fmt::format("pane {} is not running", id)), std::string::npos);
    // This was the last client, and its leaving is what lets the server drop the dead pane. The
    // session is moved from and cannot be used afterwards.
    ASSERT_TRUE(std::move(session).detach().has_value());
    EXPECT_TRUE(eventually([&] {
        auto list = client_.list();
        return list && list->empty();
    }));
}

TEST_F(ServerTest, SigtermSavesScrollbackAndExits) {
    auto session = spawn(sh("echo marker-one; sleep 600"));
    read_until(session.output(), "marker-one");
    auto id = session.pane_id();
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    // Collects the exit before any file is looked at, so the saving is complete by then.
    EXPECT_EQ(wait_exit(pid_), 0);
    pid_ = -1;
    auto file = dir_.path() / "scrollback" / fmt::format("{}.bin", id);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NE(lorv_testing::read_file(file).find("marker-one"), std::string::npos);
    // A server ended by a signal takes its socket away but leaves its pid file. Ending it through
    // stop(), as the next test does, clears that too.
    EXPECT_FALSE(fs::exists(dir_.path() / "daemon.sock"));
    EXPECT_TRUE(fs::exists(dir_.path() / "daemon.pid"));
}

TEST_F(ServerTest, StopFromAClientEndsTheServerAndClearsItsRecords) {
    auto session = spawn(sh("echo marker-two; sleep 600"));
    read_until(session.output(), "marker-two");
    // Asks the running server to end and then tidies up: the pid file goes, while the lock file
    // stays in place but is emptied.
    lorv_core::server::spawn::stop();
    EXPECT_EQ(wait_exit(pid_), 0);
    pid_ = -1;
    EXPECT_FALSE(fs::exists(dir_.path() / "daemon.pid"));
    EXPECT_EQ(lorv_testing::read_file(dir_.path() / "daemon.lock"), "");
    // With the server gone nobody holds the seat, so a new one could claim it.
    EXPECT_FALSE(lorv_core::server::singleton::holder_pid().has_value());
    EXPECT_NE(lorv_testing::read_file(dir_.path() / "scrollback" / fmt::format("{}.bin", session.pane_id()))
                  .find("marker-two"),
              std::string::npos);
}

TEST_F(ServerTest, HandoffKeepsShellsAndTheirOutput) {
    // $$ is the pid of the shell itself. It is printed with every answer, so a line printed after
    // the handoff proves that the very same process is still reading.
    auto session = spawn(sh("echo \"pid=$$\"; while read l; do echo \"got:$l:$$\"; done"));
    auto id = session.pane_id();
    auto before = read_until(session.output(), "pid=");
    // Drops the four characters of "pid=" and cuts at the line end, so "pid=4321\r\n" becomes
    // "4321".
    auto shell_pid = before.substr(before.find("pid=") + 4);
    shell_pid = shell_pid.substr(0, shell_pid.find_first_of("\r\n"));
    ASSERT_FALSE(shell_pid.empty());
    // Puts an answered line into the output before the handoff, to be looked for in the replay
    // afterwards.
    ASSERT_TRUE(client_.send_input(id, std::vector<std::uint8_t>{'a', '\n'}).has_value());
    read_until(session.output(), "got:a:");

    auto exe = lorv_testing::program("lorv-server").string();
    // A refused handoff leaves the server serving.
    auto refused = lorv_core::server::spawn::hand_off_to((dir_.path() / "missing").string());
    ASSERT_FALSE(refused.has_value());
    // The reason comes back to the caller through the server, and session and shell are untouched
    // for the real attempt that follows.
    EXPECT_NE(refused.error().to_string().find("the daemon refused to hand over: cannot become"), std::string::npos);

    auto done = lorv_core::server::spawn::hand_off_to(exe);
    ASSERT_TRUE(done.has_value()) << done.error().to_string() << lorv_testing::read_file(err_path());
    EXPECT_NE(lorv_testing::read_file(err_path()).find("lorv-server: adopted 1 pane(s) from the previous build"),
              std::string::npos);
    // The handoff keeps the process id: the new program replaces the old one inside the same
    // process, so the lock file and pid_ both stay valid.
    EXPECT_EQ(lorv_testing::read_file(dir_.path() / "daemon.lock"), std::to_string(pid_));
    EXPECT_EQ(::kill(pid_, 0), 0);

    // Same pane id, its replay, and the same shell still reading its input.
    auto list = client_.list();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].pane_id, id);
    auto observer = client_.observe(id, {80, 24, 0, 0});
    ASSERT_TRUE(observer.has_value());
    auto replay = read_until(observer->output(), "got:a:");
    // This text was printed before the handoff, so its presence shows that the stored output was
    // carried over along with the terminal.
    EXPECT_NE(replay.find("pid=" + shell_pid), std::string::npos);
    ASSERT_TRUE(client_.send_input(id, std::vector<std::uint8_t>{'b', '\n'}).has_value());
    // The same shell pid in an answer to input typed after the handoff.
    EXPECT_NE(read_until(observer->output(), "got:b:" + shell_pid).find("got:b:" + shell_pid), std::string::npos);

    // New panes take ids above the carried ones.
    auto next = spawn(sh("sleep 600"));
    EXPECT_GT(next.pane_id(), id);
}

TEST_F(ServerTest, HandoffLosesNoOutputWrittenAcrossIt) {
    // Numbered lines at full speed, well past the handoff (about 3.5 MB, less
    // than the replay keeps).
    constexpr int kLines = 400000;
    // The shell's bound is written out in the string and has to agree with kLines.
    auto session = spawn(sh("i=0; while [ $i -lt 400000 ]; do i=$((i+1)); echo \"L$i\"; done; echo END-OF-RUN; "
                            "sleep 600"));
    auto id = session.pane_id();
    // Starts the handoff early in the run, so nearly all of the lines are written while it goes on
    // or after it.
    read_until(session.output(), "L200\r");
    auto done = lorv_core::server::spawn::hand_off_to(lorv_testing::program("lorv-server").string());
    ASSERT_TRUE(done.has_value()) << done.error().to_string() << lorv_testing::read_file(err_path());

    // A new observer first gets the replay and then live output, so this one stream holds the run
    // from its first line to the end.
    auto observer = client_.observe(id, {80, 24, 0, 0});
    ASSERT_TRUE(observer.has_value());
    auto text = read_until(observer->output(), "END-OF-RUN");
    ASSERT_NE(text.find("END-OF-RUN"), std::string::npos);
    auto numbers = line_numbers(text);
    ASSERT_EQ(numbers.size(), std::size_t(kLines));
    // The count alone could hide one line lost and another doubled. Comparing each number with its
    // position catches loss, repetition and wrong order, and names the first place that differs.
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(numbers[std::size_t(i)], i + 1) << "at line " << i;
}

// Input sent while the server hands over to a new image is either taken
// and answered, or left unread, so that its client is told by a reset (or a
// refused connection) and may send it again: never read by the old image
// and dropped with it, which its client could not tell from input written
// just before the answer was lost. Every answered byte arrives, once.
TEST_F(ServerTest, InputSentAcrossHandoffsIsAnsweredOrLeftUnread) {
    const auto typed = dir_.path() / "typed";
    // Raw mode passes each byte on at once, without waiting for a newline or changing it, and cat
    // writes it to the file. The size of the file is then the number of bytes that got through.
    auto session = spawn(sh("stty raw -echo; exec cat > '" + typed.string() + "'"));
    const auto id = session.pane_id();
    ASSERT_TRUE(std::move(session).detach());
    // The errors that mean a request was not read: the connection was reset or broken, or there
    // was no socket to connect to or nobody listening on it at that moment. Anything else is
    // counted as a dropped send.
    const auto never_read = [](const lorv_core::base::Error& e) {
        using lorv_core::base::ErrorKind;
        return e.kind() == ErrorKind::ConnectionReset || e.kind() == ErrorKind::BrokenPipe ||
               e.kind() == ErrorKind::ConnectionRefused || e.os_errno() == ENOENT || e.os_errno() == ECONNREFUSED;
    };
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, unread{0};
    std::mutex mu;
    // Guarded by mu while the senders run; it is read without the lock only after they have been
    // joined.
    std::vector<std::string> dropped;
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i)
        senders.emplace_back([&] {
            // Each thread has its own client, so a connection lost by one does not disturb the
            // others.
            PaneClient client;
            while (!stop.load()) {
                // One byte per request, so the number of answers equals the number of bytes that
                // must arrive.
                auto r = client.send_input(id, std::vector<std::uint8_t>{'x'});
                if (r) {
                    ++answered;
                } else if (never_read(r.error())) {
                    ++unread;
                } else {
                    std::lock_guard lock(mu);
                    dropped.push_back(r.error().to_string());
                }
            }
        });
    const auto exe = lorv_testing::program("lorv-server").string();
    for (int round = 0; round < 6; ++round) {
        const int before = answered.load();
        // Waits for more than 50 further answers, so every handoff meets live traffic and the
        // server has recovered from the one before. Its result is not needed: without those
        // answers the handoff is tried all the same.
        eventually([&] { return answered.load() > before + 50; });
        auto done = lorv_core::server::spawn::hand_off_to(exe);
        // Not an ASSERT, which would return at once and destroy threads that are still joinable;
        // that would terminate the whole test program.
        EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().to_string()) << lorv_testing::read_file(err_path());
        if (!done) break;
    }
    stop.store(true);
    // The counters are final only when all senders have ended, so they are compared after the
    // joins.
    for (auto& t : senders) t.join();
    for (const auto& d : dropped) ADD_FAILURE() << "a send read and left unanswered: " << d;
    std::string got;
    // cat may lag behind the answers, so the file is read again until it is long enough. A file
    // that is too long also ends the wait and is caught by the exact comparison below.
    eventually([&] { return (got = lorv_testing::read_file(typed)).size() >= std::size_t(answered.load()); });
    // Fewer bytes mean that answered input was lost; more mean that some arrived twice or was
    // taken without an answer.
    EXPECT_EQ(got.size(), std::size_t(answered.load())) << unread.load() << " sends were never read";
    EXPECT_EQ(got.find_first_not_of('x'), std::string::npos);
}

// A handoff does not wait for ever on input that its program never reads:
// the server has read the whole request (more than the socket holds) and
// is stuck writing it, and the handoff still happens.
TEST_F(ServerTest, AHandoffGoesOnPastInputNobodyReads) {
    // sleep never reads its terminal, so the input queue fills up and the server's write to it
    // cannot finish.
    auto session = spawn(sh("exec sleep 600"));
    const auto id = session.pane_id();
    ASSERT_TRUE(std::move(session).detach());
    // A bare stream is used so that the test only writes the request and does not wait for the
    // answer, which cannot come while the pane takes no input.
    auto stream = lorv_core::wire::transport::UnixStream::connect_unchecked(dir_.path() / "daemon.sock");
    ASSERT_TRUE(stream) << stream.error().to_string();
    // Four times the connection buffer, so the write can only complete if the server is reading at
    // the same time.
    const protocol::Bytes input(std::size_t(4 * lorv_core::server::kConnBuffer), 'x');
    ASSERT_TRUE(ClientMsg(ClientMsg::SendInput{id, input}).encode(*stream));
    auto done = lorv_core::server::spawn::hand_off_to(lorv_testing::program("lorv-server").string());
    // Reaching this point at all is the main result: a handoff that waited for the stuck write
    // would never return.
    ASSERT_TRUE(done.has_value()) << done.error().to_string() << lorv_testing::read_file(err_path());
}

TEST(ServerRun, PaneIdsStartAboveTheLayoutTree) {
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env("LORV_CONFIG_DIR", dir.path().string());
    {
        // The store lives in an inner scope and is flushed, so the file is complete and no longer
        // in use here when the server opens it.
        auto store = lorv_core::layout::machine::MachineStore::open(dir.path() / "machine.json");
        auto ws = store->workspace_create(std::nullopt, "w", std::nullopt);
        ASSERT_TRUE(ws.has_value());
        ASSERT_TRUE(store
                        ->tab_create(ws->id, std::nullopt, lorv_core::layout::machine::PaneSeed{.pane = 41},
                                     std::nullopt, std::nullopt)
                        .has_value());
        store->flush();
    }
    // Makes sure the id has reached the disk; without it the server would start from 1 and the
    // test would check nothing of interest.
    ASSERT_NE(lorv_testing::read_file(dir.path() / "machine.json").find("41"), std::string::npos);
    pid_t pid = start_server(dir.path(), dir.path() / "server.err");
    PaneClient client;
    ASSERT_TRUE(eventually([&] { return client.version().has_value(); }));
    auto session = client.spawn({.size = {80, 24, 0, 0}, .shell = sh("sleep 600")});
    ASSERT_TRUE(session.has_value());
    // The tree names 41 although no such pane runs, and the first new id is 41 + 1 = 42, so a new
    // pane cannot be mistaken for the one the layout remembers.
    EXPECT_EQ(session->pane_id(), 42u);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(wait_exit(pid), 0);
}

TEST(ServerClient, EnsureRunningStartsTheServerAndStopEndsIt) {
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env("LORV_CONFIG_DIR", dir.path().string());
    // Names the program that ensure_running starts, so the test uses the built server and not an
    // installed one.
    lorv_testing::ScopedEnv exe("LORV_SERVER_EXE", lorv_testing::program("lorv-server").string());
    auto started = lorv_core::server::spawn::ensure_running();
    ASSERT_TRUE(started.has_value()) << started.error().to_string();
    auto version = lorv_core::server::spawn::local_daemon();
    ASSERT_TRUE(version.has_value());
    EXPECT_TRUE(lorv_core::server::spawn::local_daemon_supports("handoff"));
    // ensure_running does not hand back a process id, so the pid file is read to learn which
    // process to watch.
    auto pid = lorv_core::server::pidfile::read();
    ASSERT_TRUE(pid.has_value());
    // A second call keeps the running server.
    ASSERT_TRUE(lorv_core::server::spawn::ensure_running().has_value());
    // The pid is unchanged, so the second call found the server and did not start or replace
    // anything.
    EXPECT_EQ(lorv_core::server::pidfile::read(), pid);

    lorv_core::server::spawn::stop();
    EXPECT_FALSE(PaneClient().version().has_value());
    EXPECT_FALSE(fs::exists(dir.path() / "daemon.pid"));
    // The server is not necessarily a child of the test, so waiting for its exit status is no
    // option and gone() is polled.
    EXPECT_TRUE(eventually([&] { return gone(static_cast<pid_t>(*pid)); }));
}

// The server outlives whoever started it, so it must not hold that
// program's standard error: a `tee` or a test runner reading it would wait
// for an end that never comes. Its last words go to the log instead.
TEST(ServerClient, AStartedServerHoldsNotTheStarterStandardErrorButTheLog) {
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env("LORV_CONFIG_DIR", dir.path().string());
    lorv_testing::ScopedEnv exe("LORV_SERVER_EXE", lorv_testing::program("lorv-server").string());
    int pipe_fds[2];
    // Close-on-exec keeps both pipe ends out of the started program. The copy made on descriptor 2
    // does not carry that flag, so standard error is the one way the pipe could be inherited.
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    // Keeps the real standard error at descriptor 3 or above, also closed on exec, so that it can
    // be put back after the start.
    const int saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(saved, 0);
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[1]);
    // The result is checked only after descriptor 2 has been restored; otherwise a failure message
    // would vanish into the pipe.
    auto started = lorv_core::server::spawn::ensure_running();
    ::dup2(saved, 2);
    ::close(saved);
    ASSERT_TRUE(started.has_value()) << started.error().to_string();
    auto pid = lorv_core::server::pidfile::read();
    ASSERT_TRUE(pid.has_value());

    // With the starter's copy closed, the pipe ends although the server runs.
    ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    // Read returns 0 only when no writer is left. While some process still holds the pipe, the
    // non-blocking read gives -1 and the loop tries again.
    EXPECT_TRUE(eventually([&] {
        char byte;
        return ::read(pipe_fds[0], &byte, 1) == 0;
    }));
    ::close(pipe_fds[0]);
    // Rules out that the pipe ended merely because the server had died.
    EXPECT_FALSE(gone(static_cast<pid_t>(*pid)));
    std::error_code ec;
    // The link under /proc shows which file the server has open as its standard error.
    auto held = fs::read_symlink(fmt::format("/proc/{}/fd/2", *pid), ec);
    EXPECT_EQ(held, dir.path() / "lorv.log");

    lorv_core::server::spawn::stop();
    EXPECT_TRUE(eventually([&] { return gone(static_cast<pid_t>(*pid)); }));
}

TEST(ServerClient, StaleRecordsAreClearedWithoutSignallingTheirPid) {
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env("LORV_CONFIG_DIR", dir.path().string());
    // A pid file naming a live process of ours that holds no seat.
    pid_t bystander = ::fork();
    if (bystander == 0) {
        ::pause();
        ::_exit(0);
    }
    lorv_testing::write_file(dir.path() / "daemon.pid", std::to_string(bystander));
    lorv_core::server::spawn::stop();
    EXPECT_EQ(::kill(bystander, 0), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "daemon.pid"));
    ::kill(bystander, SIGKILL);
    ::waitpid(bystander, nullptr, 0);
}

TEST(ServerHandoff, FileRoundTripAndFdArgs) {
    // Filled in by hand. The pid and the descriptor need not exist, because encoding only records
    // the numbers and opens nothing.
    lorv_core::server::pane::Carried c;
    c.pane_id = 7;
    c.child_pid = 1234;
    c.master_fd = 9;
    c.size = {80, 24, 8, 16};
    c.segments = {{{80, 24, 8, 16}, {'a', 'b'}}};
    c.osc_title = "t";
    auto blob = lorv_core::server::handoff::encode({c}, 17);
    ASSERT_TRUE(blob.has_value());
    auto back = lorv_core::server::handoff::decode(*blob);
    ASSERT_TRUE(back.has_value());
    // The next id travels with the panes, so the new server goes on from 17 and not from the
    // highest id carried, which is 7.
    EXPECT_EQ(back->next_pane_id, 17u);
    ASSERT_EQ(back->panes.size(), 1u);
    EXPECT_EQ(back->panes[0].pane_id, 7u);
    EXPECT_EQ(back->panes[0].child_pid, 1234);
    EXPECT_EQ(back->panes[0].master_fd, 9);
    EXPECT_EQ(back->panes[0].segments, c.segments);
    EXPECT_EQ(back->panes[0].osc_title, "t");
    // Data cut to its first ten bytes is refused as a whole rather than giving a partial list of
    // panes.
    EXPECT_FALSE(lorv_core::server::handoff::decode(blob->substr(0, 10)).has_value());

    using lorv_core::server::handoff::fd_arg;
    // The value may follow as the next argument or after an equals sign. The two names share a
    // beginning, so the whole name has to match: "--handoff" gives 5 and must not pick up the 6.
    std::vector<std::string> args{"x", "--daemon", "--handoff", "5", "--handoff-seat=6"};
    EXPECT_EQ(fd_arg(args, "--handoff"), 5);
    EXPECT_EQ(fd_arg(args, "--handoff-seat"), 6);
    // A flag at the very end has no value to read and gives nothing instead of running past the
    // list.
    EXPECT_EQ(fd_arg({"x", "--handoff"}, "--handoff"), std::nullopt);
    EXPECT_EQ(fd_arg({"x", "--handoff", "z"}, "--handoff"), std::nullopt);
}

TEST(ServerPidfile, Parse) {
    using lorv_core::server::pidfile::parse;
    // Blanks around the number and a leading plus sign are accepted.
    EXPECT_EQ(parse(" 1234\n"), 1234u);
    EXPECT_EQ(parse("+5"), 5u);
    // Zero is returned as a number and not as a failure to parse, so callers can receive it.
    EXPECT_EQ(parse("0"), 0u);
    EXPECT_EQ(parse("abc"), std::nullopt);
    EXPECT_EQ(parse(""), std::nullopt);
    // A minus sign is refused rather than wrapped to a huge unsigned value.
    EXPECT_EQ(parse("-3"), std::nullopt);
}

}  // namespace
