// The remote host against the real lorv-server, reached over its real
// control socket in a temporary configuration directory: the operations
// are carried out by the server's own host on real files and a real git
// repository, watches report real changes, and killing the server takes
// the link down.

#include "lorv_core/host/remote_host.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "lorv_core/git/read.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/wire/socket_testing.hpp"
#include "lorv_core/wire/transport.hpp"
#include "testing/git_fixture.hpp"
#include "testing/scoped_env.hpp"
#include "testing/server_process.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_core::host;
using namespace lorv_core::host::remote;
using namespace std::chrono_literals;
namespace control = lorv_core::wire::control;
namespace fs = std::filesystem;

// Each test gets its own temporary directory holding the control socket, the server's home and a
// work directory, and its own server process started by SetUp. connect() gives a RemoteHost on
// that server; the tests then act through the host and look at the disk with plain filesystem
// calls, or the other way round, so neither side vouches for itself. TearDown ends the server.
class RemoteAgainstServer : public ::testing::Test {
protected:
    void SetUp() override {
        // By default a write to a socket whose peer is gone raises SIGPIPE and would end the whole
        // test process. One of the tests kills the server and keeps using the host, so that write
        // must come back as an error instead.
        lorv_core::platform::process::ignore_sigpipe();
        fs::create_directories(home_);
        fs::create_directories(work_);
        pid_ = lorv_testing::spawn_server_daemon(dir_.path());
        ASSERT_GT(pid_, 0);
        auto err = dir_.path() / "server.err";
        // Waits up to 1000 times 20ms, so 20 seconds, but leaves as soon as the socket file
        // exists. If it never does, the assertion below shows what the server wrote to its error
        // file and the test body is skipped.
        for (int i = 0; i < 1000 && !fs::exists(socket()); ++i) std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(fs::exists(socket())) << lorv_testing::read_file(err);
    }
    // In the test that kills the server itself this is a second call on the same pid_.
    void TearDown() override { kill_server(); }

    fs::path socket() const { return dir_.path() / "control.sock"; }

    void kill_server() { lorv_testing::kill_server_daemon(pid_); }

    // Tries to connect up to 500 times, 20ms apart. Only a failed connect is tried again: a
    // refused handshake gives null at once. Failures are recorded with EXPECT because ASSERT
    // cannot be used in a function that returns a value, so callers must check for null before
    // using the host.
    std::shared_ptr<RemoteHost> connect(Timing timing = {}) {
        std::shared_ptr<RemoteHost> host;
        // The socket file appears just before the listener accepts; retry briefly.
        for (int i = 0; i < 500 && !host; ++i) {
            auto stream = lorv_core::wire::transport::connect_path(socket());
            if (stream) {
                control::ControlHello hello{control::CONTROL_VERSION, std::nullopt, "tok", "laptop", true};
                auto h = RemoteHost::over_unix(std::move(*stream), "ssh:me@far:22", hello, timing);
                // The text after << is evaluated only when the check fails, so error() is not
                // asked of a good result.
                EXPECT_TRUE(h) << h.error().to_string();
                if (!h) return nullptr;
                host = *h;
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        EXPECT_TRUE(host);
        return host;
    }

    std::string at(const std::string& rel) const { return (work_ / rel).string(); }

    // Members are built in this order and destroyed in reverse. dir_ must stay first: the paths
    // and the environment guards below are made from it, and it has to outlive them.
    lorv_testing::TempDir dir_;
    fs::path home_ = dir_.path() / "home";
    fs::path work_ = dir_.path() / "work";
    // The server (and the git it runs) inherits this environment.
    lorv_testing::ScopedGitEnv git_env_{home_};
    lorv_testing::ScopedEnv config_{"LORV_CONFIG_DIR", dir_.path().string()};
    lorv_testing::ScopedEnv sock_{"LORV_CONTROL_SOCK", std::nullopt};
    pid_t pid_ = -1;
};

// Polls a condition another process makes true; a safety net, not a clock.
template <class F>
bool server_eventually(F f) {
    // At most about 30 seconds. When the condition holds, f runs once to leave the loop and once
    // more for the result, so it must be repeatable and must stay true once it is.
    for (int i = 0; i < 3000 && !f(); ++i) std::this_thread::sleep_for(10ms);
    return f();
}

// The steps build on one another: a.txt becomes b.txt, and sub with its contents is later the
// target of a refused move, part of a path to resolve and the non-empty directory to remove.
// Reordering them changes what the later checks see.
TEST_F(RemoteAgainstServer, FilesAreWrittenReadListedRenamedAndRemovedOnTheServersDisk) {
    auto host = connect();
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->is_connected());
    EXPECT_EQ(host->home(), home_.string());
    EXPECT_TRUE(host->is_absolute(work_.string()));

    auto written = host->write_file(at("a.txt"), "hello");
    ASSERT_TRUE(written) << written.error().to_string();
    EXPECT_EQ(written->len, 5u);
    EXPECT_EQ(lorv_testing::read_file(work_ / "a.txt"), "hello");

    auto read = host->read_file(at("a.txt"), 1024);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(*read, "hello");

    auto meta = host->stat(at("a.txt"));
    ASSERT_TRUE(meta) << meta.error().to_string();
    EXPECT_FALSE(meta->is_dir);
    EXPECT_EQ(meta->len, 5u);
    EXPECT_TRUE(meta->mtime.has_value());

    // The true lets the missing parent be made too: sub does not exist yet.
    ASSERT_TRUE(host->create_dir(at("sub/deeper"), true));
    ASSERT_TRUE(host->create_file_new(at("sub/new.txt")));
    EXPECT_FALSE(host->create_file_new(at("sub/new.txt"))) << "an existing file is not made anew";
    EXPECT_TRUE(fs::is_directory(work_ / "sub" / "deeper"));

    auto listed = host->read_dir(work_.string(), std::nullopt);
    ASSERT_TRUE(listed) << listed.error().to_string();
    std::vector<std::string> names;
    // Directories get a trailing slash so that one comparison covers both name and kind. The names
    // are sorted because the order of a listing is not part of what is checked. sub's own contents
    // must not show up: the listing is one level deep.
    for (const auto& e : *listed) names.push_back(e.name + (e.is_dir ? "/" : ""));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub/"}));

    ASSERT_TRUE(host->rename(at("a.txt"), at("b.txt")));
    EXPECT_FALSE(fs::exists(work_ / "a.txt"));
    EXPECT_EQ(lorv_testing::read_file(work_ / "b.txt"), "hello");
    EXPECT_TRUE(host->exists(at("b.txt")));
    EXPECT_FALSE(host->exists(at("a.txt")));
    auto refused = host->rename(at("b.txt"), at("sub/new.txt"));
    EXPECT_FALSE(refused) << "a move onto an existing target is refused";
    EXPECT_EQ(lorv_testing::read_file(work_ / "b.txt"), "hello");

    // sub has to exist for this path to resolve. The expected value goes through fs::canonical as
    // well, since the temporary directory may itself lie behind a symbolic link.
    auto canon = host->canonicalize(at("sub/../b.txt"));
    ASSERT_TRUE(canon) << canon.error().to_string();
    EXPECT_EQ(*canon, fs::canonical(work_ / "b.txt").string());

    ASSERT_TRUE(host->remove(at("b.txt"), false));
    EXPECT_FALSE(fs::exists(work_ / "b.txt"));
    EXPECT_FALSE(host->remove(at("sub"), false)) << "a non-empty directory needs a recursive remove";
    ASSERT_TRUE(host->remove(at("sub"), true));
    EXPECT_FALSE(fs::exists(work_ / "sub"));

    // The kind of the error has to survive the trip from the server, not just the fact that the
    // call failed.
    auto missing = host->stat(at("nowhere"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), lorv_core::base::ErrorKind::NotFound) << missing.error().to_string();
    EXPECT_FALSE(host->read_file(at("nowhere"), 10));
}

TEST_F(RemoteAgainstServer, SearchFindsFilesByNameUnderTheRoots) {
    auto host = connect();
    ASSERT_TRUE(host);
    fs::create_directories(work_ / "x" / "y");
    lorv_testing::write_file(work_ / "x" / "y" / "needle.txt", "n");
    lorv_testing::write_file(work_ / "x" / "hay.txt", "h");

    // The match is two levels below the root, and hay.txt on the way there must be left out.
    auto hits = host->search({work_.string()}, "needle", 50, 1000, false);
    ASSERT_TRUE(hits) << hits.error().to_string();
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(hits->at(0).name, "needle.txt");
    EXPECT_EQ(hits->at(0).path, (work_ / "x" / "y" / "needle.txt").string());

    // Finding nothing is a success with an empty list, not an error.
    auto none = host->search({work_.string()}, "absent-name", 50, 1000, false);
    ASSERT_TRUE(none) << none.error().to_string();
    EXPECT_TRUE(none->empty());
}

TEST_F(RemoteAgainstServer, GitRunsInTheServersRepositoryAndStreamsItsLines) {
    auto host = connect();
    ASSERT_TRUE(host);
    const std::string repo = work_.string();
    // Runs one git command that is expected to succeed and returns its output. Two things are
    // checked apart: that the call came back at all, and that git ended with 0.
    auto git = [&](std::vector<std::string> args) {
        auto out = host->git(repo, args);
        EXPECT_TRUE(out) << out.error().to_string();
        if (out) {
            EXPECT_EQ(out->status, 0) << out->stderr_bytes;
        }
        return out ? out->stdout_bytes : std::string();
    };
    git({"init", "-q", "-b", "main"});
    // The commits below take their author from the repository's own configuration and so do not
    // depend on the user running the tests.
    git({"config", "user.name", "Test User"});
    git({"config", "user.email", "test@example.com"});
    git({"config", "commit.gpgsign", "false"});
    for (std::string msg : {"first", "second", "third"}) {
        ASSERT_TRUE(host->write_file(at(msg + ".txt"), msg));
        git({"add", "-A"});
        git({"commit", "-q", "-m", msg});
    }

    // The result has two layers: the call can fail, and a successful call can still find no
    // repository. Hence the two checks and the double dereference, with both paths made canonical
    // before they are compared.
    auto root = host->repo_root(at("first.txt"));
    ASSERT_TRUE(root) << root.error().to_string();
    ASSERT_TRUE(root->has_value());
    EXPECT_EQ(fs::canonical(**root), fs::canonical(work_));

    std::vector<std::string> lines;
    // The line is a view, so it is copied into the list during the callback. git log prints the
    // newest commit first, which is why the expected order is the reverse of the commits.
    auto code = host->git_lines(repo, {"log", "--format=%s"}, [&](std::string_view l) { lines.emplace_back(l); });
    ASSERT_TRUE(code) << code.error().to_string();
    EXPECT_EQ(*code, std::optional<std::int32_t>(0));
    EXPECT_EQ(lines, (std::vector<std::string>{"third", "second", "first"}));

    lines.clear();
    auto bad = host->git_lines(repo, {"log", "no-such-revision"}, [&](std::string_view l) { lines.emplace_back(l); });
    ASSERT_TRUE(bad) << bad.error().to_string();
    ASSERT_TRUE(bad->has_value());
    EXPECT_NE(**bad, 0) << "git's own failure comes back as its exit code";

    // HEAD:nothing names a path the commit does not have, so git itself fails well before the 30
    // seconds: the call succeeds and carries a non-zero status and git's message.
    auto failed = host->git_with_deadline(repo, {"cat-file", "-p", "HEAD:nothing"}, 30s);
    ASSERT_TRUE(failed) << failed.error().to_string();
    EXPECT_NE(failed->status, 0);
    EXPECT_FALSE(failed->stderr_bytes.empty());
}

// A read of a far repository that would wait for ever (its attributes
// file is a FIFO) ends at its deadline on the far side too: the server
// ends the git it started instead of leaving it blocked once the asker has
// given up, whether the read was one answer or a stream of lines.
TEST_F(RemoteAgainstServer, AFarGitReadEndsWithItsGitAtTheReadsDeadline) {
    auto host = connect();
    ASSERT_TRUE(host);
    const std::string repo = work_.string();
    // Only the first list spells out its type; it fixes the element type for the two after it.
    for (std::vector<std::string> args : {std::vector<std::string>{"init", "-q", "-b", "main"},
                                          {"config", "user.name", "Test User"},
                                          {"config", "user.email", "test@example.com"}})
        ASSERT_TRUE(host->git(repo, args));
    ASSERT_TRUE(host->write_file(at("a.txt"), "one\n"));
    ASSERT_TRUE(host->git(repo, {"add", "-A"}));
    ASSERT_TRUE(host->git(repo, {"commit", "-q", "-m", "c1"}));
    const fs::path fifo = work_ / ".git" / "attributes-fifo";
    // Opening a FIFO for reading blocks until some process opens it for writing, and none does
    // here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Set after the add and the commit, so that those do not go through the FIFO for attributes
    // themselves.
    ASSERT_TRUE(host->git(repo, {"config", "core.attributesFile", fifo.string()}));
    // A changed stat makes status look at the file, and so at its attributes.
    fs::last_write_time(work_ / "a.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));

    // One second is the limit of each read made through this reader.
    const lorv_core::git::Reader reader(*host, repo, {1s, nullptr});
    EXPECT_FALSE(reader.run({"status", "--porcelain=v2"})) << "a read that cannot finish does not answer";
    // The search goes by the repository path, which lies in this test's own temporary directory,
    // so other git processes on the machine do not count. It is polled because the far process may
    // end a little after the read has given up.
    EXPECT_TRUE(server_eventually([&] { return !lorv_testing::any_process_naming(repo); }))
        << "the far git of a one-answer read outlived its deadline";

    // Three endings are accepted: an error, no exit code, or a non-zero one. The checks must stay
    // in this order, since each dereference relies on the one before it.
    const auto streamed = reader.lines({"status", "--porcelain=v2"}, [](std::string_view) {});
    EXPECT_TRUE(!streamed || !streamed->has_value() || **streamed != 0) << "a stream that cannot finish does not end well";
    EXPECT_TRUE(server_eventually([&] { return !lorv_testing::any_process_naming(repo); }))
        << "the far git of a streamed read outlived its deadline";
}

// Waits for batches until one names `path`; false when none did in time.
bool batch_names(BatchReceiver& batches, const std::string& path) {
    // One deadline covers all batches together, so a steady flow of unrelated ones cannot prolong
    // the wait. Batches that do not name the path are taken off the queue and dropped.
    auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
        auto batch = batches.recv_until(until);
        if (!batch) return false;
        if (std::find(batch->begin(), batch->end(), path) != batch->end()) return true;
    }
    return false;
}

TEST_F(RemoteAgainstServer, AWatchReportsCreatedModifiedAndDeletedFiles) {
    auto host = connect();
    ASSERT_TRUE(host);
    auto sub = host->watch({work_.string()});
    ASSERT_TRUE(sub) << sub.error().to_string();
    const auto file = work_ / "w.txt";

    lorv_testing::write_file(file, "1");
    EXPECT_TRUE(batch_names(sub->batches, file.string())) << "creation";
    lorv_testing::write_file(file, "22");
    EXPECT_TRUE(batch_names(sub->batches, file.string())) << "modification";
    fs::remove(file);
    EXPECT_TRUE(batch_names(sub->batches, file.string())) << "deletion";

    // Moved to another directory, the watch reports there instead.
    const auto other = dir_.path() / "other";
    fs::create_directories(other);
    ASSERT_TRUE(sub->handle->set_dirs({other.string()}));
    lorv_testing::write_file(other / "o.txt", "o");
    EXPECT_TRUE(batch_names(sub->batches, (other / "o.txt").string()));

    // Ending the watch ends its batches.
    sub->handle.reset();
    // recv_until gives nothing both at the deadline and when the queue has ended. The loop drains
    // what is left, and the clock check after it tells the two apart.
    auto until = std::chrono::steady_clock::now() + 30s;
    while (sub->batches.recv_until(until)) {
    }
    EXPECT_LT(std::chrono::steady_clock::now(), until) << "the batches end with the watch";
}

TEST_F(RemoteAgainstServer, AnsweredKeepalivePingsKeepAQuietLinkUp) {
    // The link counts as dead after 3 seconds of silence and is pinged after 100ms of it. The test
    // sends nothing for 4 seconds, so the link survives only if the server's answers to those
    // pings count as traffic.
    Timing t;
    t.tick = 20ms;
    t.ping_after = 100ms;
    t.ping_gap = 100ms;
    t.ping_deadline = 2s;
    t.dead_after = 3s;
    auto host = connect(t);
    ASSERT_TRUE(host);
    // Quiet for longer than the link may stay silent: only the pings speak.
    std::this_thread::sleep_for(t.dead_after + 1s);
    EXPECT_TRUE(host->is_connected());
    EXPECT_TRUE(server_eventually([&] { return host->link_rtt().has_value(); })) << "a ping was answered";
    auto meta = host->stat(dir_.path().string());
    ASSERT_TRUE(meta) << meta.error().to_string();
    EXPECT_TRUE(meta->is_dir);
}

TEST_F(RemoteAgainstServer, WhenTheServerDiesEveryOperationFails) {
    auto host = connect();
    ASSERT_TRUE(host);
    lorv_testing::write_file(work_ / "f.txt", "f");
    // A request that works before the kill shows that the failures below come from losing the
    // server.
    ASSERT_TRUE(host->stat(at("f.txt")));
    auto sub = host->watch({work_.string()});
    ASSERT_TRUE(sub) << sub.error().to_string();

    kill_server();
    // The host learns of the server's death on its own and a little later, so the state is polled
    // before the operations are tried.
    ASSERT_TRUE(server_eventually([&] { return !host->is_connected(); }));

    EXPECT_FALSE(host->stat(at("f.txt")));
    EXPECT_FALSE(host->read_file(at("f.txt"), 10));
    EXPECT_FALSE(host->read_dir(work_.string(), std::nullopt));
    EXPECT_FALSE(host->write_file(at("g.txt"), "g"));
    EXPECT_FALSE(host->rename(at("f.txt"), at("h.txt")));
    EXPECT_FALSE(host->remove(at("f.txt"), false));
    EXPECT_FALSE(host->search({work_.string()}, "f", 10, 10, false));
    EXPECT_FALSE(host->git(work_.string(), {"status"}));
    EXPECT_FALSE(host->git_lines(work_.string(), {"log"}, [](std::string_view) {}));
    EXPECT_FALSE(host->watch({work_.string()}));
    // exists has no error to give. False here means the server could not be asked: the next line
    // finds the file still on disk.
    EXPECT_FALSE(host->exists(at("f.txt")));
    EXPECT_TRUE(fs::exists(work_ / "f.txt")) << "nothing reached the disk";
    EXPECT_FALSE(fs::exists(work_ / "g.txt"));

    // Ending the watch still ends its batches with nobody left to tell.
    sub->handle.reset();
    auto until = std::chrono::steady_clock::now() + 30s;
    while (sub->batches.recv_until(until)) {
    }
    EXPECT_LT(std::chrono::steady_clock::now(), until);
}

}  // namespace
