// The real lorv-server against what another user, a careless path or a
// silent peer can do to it: refused configuration directories, planted
// links, descriptor limits, peers that never speak, and executables that are
// not a server.

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/server/scrollback.hpp"
#include "lorv_core/wire/transport.hpp"
#include "pane_server_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/server_process.hpp"
#include "testing/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace protocol = lorv_core::wire::protocol;
using lorv_core::client::pane::PaneClient;
using protocol::DaemonMsg;
using namespace server_testing;

// Another user's id; only root can hand files to it.
constexpr uid_t kOther = 65534;

// A server on a private configuration directory of its own.
class Served : public ::testing::Test {
protected:
    // Called by each test rather than from SetUp, so that a test can plant files in the directory
    // or choose a soft limit on open files before the server runs.
    void start(std::optional<rlim_t> soft_files = std::nullopt) {
        pid_ = start_server(dir_.path(), err(), soft_files);
        ASSERT_GT(pid_, 0);
        // A pid only shows that the process was started. The server is ready once it answers a
        // version request, so this is polled, and its error output is shown if it never does.
        ASSERT_TRUE(eventually([&] { return client_.version().has_value(); })) << lorv_testing::read_file(err());
    }
    void TearDown() override { lorv_testing::kill_server_daemon(pid_); }
    fs::path err() const { return dir_.path() / "server.err"; }

    // Must come first: err(), the environment variable and the server all use its path, and the
    // variable has to be set before the client looks for a socket.
    lorv_testing::TempDir dir_;
    lorv_testing::ScopedEnv env_{"LORV_CONFIG_DIR", dir_.path().string()};
    PaneClient client_;
    pid_t pid_ = -1;
};

// --- the configuration directory ---------------------------------------------------

TEST(ServerConfigDir, OneOthersCouldChangeOrRedirectIsRefused) {
    struct Case {
        const char* name;
        bool needs_root;
        // Makes the directory under `tmp`; answers the path to give the
        // server and the reason it must print.
        std::function<std::pair<fs::path, std::string>(const fs::path& tmp)> make;
    } cases[] = {
        {"writable by others", false,
         [](const fs::path& tmp) {
             auto dir = tmp / "open";
             // The mode is set by a separate chmod afterwards, because the umask would strip write
             // bits from the mode given at creation.
             fs::create_directory(dir);
             ::chmod(dir.c_str(), 0777);
             return std::pair{dir, std::string("mode 777 lets other users change what is in it")};
         }},
        {"another user's", true,
         [](const fs::path& tmp) {
             auto dir = tmp / "foreign";
             fs::create_directory(dir);
             ::chown(dir.c_str(), kOther, kOther);
             return std::pair{dir, fmt::format("owned by uid {}, not {}", kOther, ::geteuid())};
         }},
        {"through another user's link", true,
         [](const fs::path& tmp) {
             // The target directory belongs to the test's own user and would pass by itself. Only
             // the link has a foreign owner, so this case shows that the way to the directory is
             // checked as well as its end. The owner is set with lchown, since chown would follow
             // the link and change the target.
             fs::create_directory(tmp / "real");
             fs::create_directory_symlink(tmp / "real", tmp / "link");
             ::lchown((tmp / "link").c_str(), kOther, kOther);
             return std::pair{tmp / "link",
                              fmt::format("reached through {}, a symbolic link owned by uid {}",
                                          (tmp / "link").string(), kOther)};
         }},
    };
    for (const auto& c : cases) {
        // Without root the two cases that give files away are passed over and only the mode case
        // runs.
        if (c.needs_root && ::geteuid() != 0) continue;
        lorv_testing::TempDir tmp;
        auto [dir, why] = c.make(tmp.path());
        // The error file lies beside the refused directory, not in it, so the checks below see
        // only what the server itself would have put there.
        auto err = tmp / "server.err";
        pid_t pid = start_server(dir, err);
        ASSERT_GT(pid, 0);
        int status = wait_exit(pid);
        EXPECT_EQ(status, 1) << c.name;
        // A negative status means that no normal exit was collected, so the process is killed
        // rather than left to outlive the test.
        if (status < 0) lorv_testing::kill_server_daemon(pid);
        // The message must hold both the path as it was given and the exact reason, so a refusal
        // on other grounds does not pass for this one.
        EXPECT_NE(lorv_testing::read_file(err).find(
                      fmt::format("lorv-server: not serving: refusing the config directory {}: {}", dir.string(), why)),
                  std::string::npos)
            << c.name << ": " << lorv_testing::read_file(err);
        // Nothing was written into it.
        EXPECT_FALSE(fs::exists(dir / "daemon.lock")) << c.name;
        EXPECT_FALSE(fs::exists(dir / "daemon.sock")) << c.name;
    }
}

TEST_F(Served, PlantedLinksInPlaceOfTheLockAndPidFilesAreNotFollowed) {
    auto victim = dir_ / "precious";
    lorv_testing::write_file(victim, "keep me");
    fs::create_symlink(victim, dir_ / "daemon.lock");
    fs::create_symlink(victim, dir_ / "daemon.pid");
    // The links have to exist before the server starts, since it opens its lock and pid files on
    // the way up.
    start();
    // A link in place of the lock does not stop the server: it says that it runs without the lock
    // and serves on.
    EXPECT_NE(lorv_testing::read_file(err()).find("lorv-server: starting without the single-server lock"),
              std::string::npos)
        << lorv_testing::read_file(err());
    // Had either link been followed, the server's pid would have been written over this text.
    EXPECT_EQ(lorv_testing::read_file(victim), "keep me");
    // The links are still links, so they were not replaced by regular files either.
    EXPECT_TRUE(fs::is_symlink(dir_ / "daemon.lock"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "daemon.pid"));
}

// --- descriptors and silent peers ------------------------------------------------------

// Soft and hard "Max open files" of a process.
std::pair<std::string, std::string> open_file_limits(pid_t pid) {
    // The kernel lists one limit per line: the name, the soft value, the hard value and the unit,
    // separated by runs of blanks.
    auto limits = lorv_testing::read_file(fmt::format("/proc/{}/limits", pid));
    auto at = limits.find("Max open files");
    if (at == std::string::npos) return {};
    // Skips the 14 characters of "Max open files", which contains blanks itself and would
    // otherwise be split into three words. What remains starts with the soft limit.
    std::string line = limits.substr(at + 14, limits.find('\n', at) - at - 14);
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    // The values stay text because the kernel may print "unlimited" instead of a number. The unit
    // is ignored, and a line with fewer than two words gives an empty pair.
    return words.size() >= 2 ? std::pair{words[0], words[1]} : std::pair<std::string, std::string>{};
}

TEST_F(Served, RaisesItsOpenFileLimitButNotItsShells) {
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    // A soft limit cannot go above the hard one, so at 256 or less the server could not be seen to
    // raise anything.
    if (own.rlim_max <= 256) GTEST_SKIP() << "the hard limit leaves nothing to raise";
    start(256);
    auto [soft, hard] = open_file_limits(pid_);
    // Equal values show that the soft limit was raised to the hard one; the next check rules out
    // that both were 256 from the start.
    EXPECT_EQ(soft, hard);
    EXPECT_NE(soft, "256");
    // A shell gets the limit the server was started with.
    auto session = client_.spawn({.size = {80, 24, 0, 0}, .shell = sh("echo \"nofile=$(ulimit -n)\"; sleep 60")});
    ASSERT_TRUE(session) << session.error().to_string();
    // ulimit -n prints the soft limit in force inside the shell, so 256 here means that the raised
    // limit was not passed on to the child.
    EXPECT_NE(read_until(session->output(), "nofile=256").find("nofile=256"), std::string::npos);
}

// True when the peer closed the connection before `limit`.
bool closed_by_peer(lorv_core::wire::transport::UnixStream& s, std::chrono::seconds limit) {
    (void)s.set_read_timeout(std::chrono::duration_cast<std::chrono::milliseconds>(limit));
    // What arrives is read and thrown away; only the way the stream ends matters.
    std::uint8_t buf[64];
    for (;;) {
        auto n = s.read_some(buf);
        // A reset also counts as closed, since the kernel may report one when the peer closes with
        // bytes still unread. A read that runs into the timeout has another kind and gives false.
        if (!n) return n.error().kind() == lorv_core::base::ErrorKind::ConnectionReset;
        // Zero bytes is the orderly end of the stream. The timeout holds for each read, not for
        // the whole loop.
        if (*n == 0) return true;
    }
}

TEST_F(Served, ClosesConnectionsThatNeverCompleteTheirOpeningMessage) {
    start();
    using lorv_core::wire::transport::UnixStream;
    // Taken before connecting: the server's clock for each starts later.
    auto started = std::chrono::steady_clock::now();
    // Three ways of never finishing: saying nothing on the main socket, stopping inside a header,
    // and saying nothing on the control socket.
    auto silent = lorv_core::wire::transport::imp_unix::connect();
    auto dribbling = lorv_core::wire::transport::imp_unix::connect();
    auto control = UnixStream::connect_unchecked(dir_ / "control.sock");
    ASSERT_TRUE(silent && dribbling && control);
    // Two bytes of a frame header, then nothing more.
    std::uint8_t half[2] = {1, 0};
    ASSERT_TRUE(dribbling->write_all(half));
    // Each is closed by the server: about 10 s, well before this limit.
    for (auto* s : {&*silent, &*dribbling, &*control}) EXPECT_TRUE(closed_by_peer(*s, 60s));
    // The lower bound shows that the server waited before it closed them, rather than turning the
    // connections away at once.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 9s);
    // A client that speaks is served as before.
    EXPECT_TRUE(client_.version().has_value());
}

// --- stopping ------------------------------------------------------------------------

TEST_F(Served, SigtermSavesEveryLineObserversReceived) {
    start();
    // The loop never pauses, so the signal is sure to arrive while output is still being produced.
    auto session = client_.spawn({.size = {80, 24, 0, 0}, .shell = sh("i=0; while :; do i=$((i+1)); echo L$i; done")});
    ASSERT_TRUE(session) << session.error().to_string();
    auto id = session->pane_id();
    // Only the observer reads; no controller holds the reader back.
    ASSERT_TRUE(std::move(*session).detach());
    auto observer = client_.observe(id, {80, 24, 0, 0});
    ASSERT_TRUE(observer) << observer.error().to_string();
    // The carriage return, added by the terminal before each newline, shows that the number is
    // complete and not the beginning of a longer one.
    std::string seen = read_until(observer->output(), "L2000\r");
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    seen += read_until(observer->output(), "");
    EXPECT_EQ(wait_exit(pid_), 0);
    // The process has been reaped and its pid may be used again, so TearDown must not be given it.
    pid_ = -1;

    auto received = line_numbers(seen);
    ASSERT_FALSE(received.empty());
    auto bytes = lorv_testing::read_file(dir_ / "scrollback" / fmt::format("{}.bin", id));
    // Decoding is needed to reach the text, which is stored as segments. They are joined before
    // the lines are picked out because a line may begin in one and end in the next.
    auto stored = lorv_core::server::scrollback::decode(protocol::Bytes(bytes.begin(), bytes.end()));
    ASSERT_TRUE(stored);
    std::string text;
    for (const auto& s : stored->segments) text += text_of(s.bytes);
    auto saved = line_numbers(text);
    ASSERT_FALSE(saved.empty());
    // The file may go further than the observer did but must not fall short. If the observer last
    // got L5210, a file ending at L5214 passes and one ending at L5209 fails.
    EXPECT_GE(saved.back(), received.back());
}

// --- handing over ----------------------------------------------------------------------

fs::path script(const fs::path& dir, const std::string& name, const std::string& body) {
    // Writes a shell script with the execute bit set, to be offered as the program that the server
    // should become.
    auto path = dir / name;
    lorv_testing::write_file(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST_F(Served, HandsOverOnlyToACompatibleServer) {
    start();
    auto session = client_.spawn({.size = {80, 24, 0, 0}, .shell = sh("echo alive; sleep 600")});
    ASSERT_TRUE(session) << session.error().to_string();
    // Waits for the shell's output, so a running pane is certainly there to be lost if a refused
    // handover did harm.
    read_until(session->output(), "alive");
    auto before = client_.version();
    ASSERT_TRUE(before);
    // Each program falls at a different hurdle: no output, output that is not the expected JSON,
    // another protocol, no handoff feature, and no answer in time. The two JSON answers each
    // differ in one respect only, "older" in its protocol and "no-handoff" in its features, so
    // each reaches the check it is meant for.
    struct Case {
        fs::path exe;
        std::string why;
    } cases[] = {
        {"/bin/true", "it does not answer as a lorv-server"},
        {script(dir_.path(), "plain", "echo lorv-server 1.0"), "it does not answer as a lorv-server"},
        {script(dir_.path(), "older",
                R"(echo '{"protocol":5,"build":"1.0","features":["handoff"],"instance":"x"}')"),
         "it speaks pane protocol 5, this server 6"},
        {script(dir_.path(), "no-handoff",
                R"(echo '{"protocol":6,"build":"1.0","features":[],"instance":"x"}')"),
         "it cannot take over a running server"},
        {script(dir_.path(), "silent", "sleep 30"), "it did not tell its version within 8s"},
    };
    for (const auto& c : cases) {
        auto refused = lorv_core::server::spawn::hand_off_to(c.exe.string());
        ASSERT_FALSE(refused) << c.exe;
        EXPECT_NE(refused.error().to_string().find("cannot become " + c.exe.string() + ": " + c.why),
                  std::string::npos)
            << refused.error().to_string();
        // The same process serves on, its pane with it.
        auto now = client_.version();
        ASSERT_TRUE(now) << c.exe;
        // The instance is compared with the one read before the first attempt, so a server
        // replaced in any earlier round would show up here as well.
        EXPECT_EQ(now->instance, before->instance) << c.exe;
        auto list = client_.list();
        ASSERT_TRUE(list);
        // Exactly one live pane: the attempt neither ended the shell nor left a second entry
        // behind.
        ASSERT_EQ(list->size(), 1u);
        EXPECT_TRUE((*list)[0].alive);
    }
}

TEST(ServerHandoffFile, NamesOthersCanGuessCannotBlockIt) {
    lorv_testing::TempDir dir;
    lorv_testing::TempDir tmp;
    // All three variables are set before the server is started, because a process takes its
    // environment from its parent at the start and would not see later changes.
    lorv_testing::ScopedEnv config("LORV_CONFIG_DIR", dir.path().string());
    lorv_testing::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
    lorv_testing::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    pid_t pid = start_server(dir.path(), dir / "server.err");
    PaneClient client;
    ASSERT_TRUE(eventually([&] { return client.version().has_value(); }));
    // Every name a handoff of this pid used to try, taken by someone else.
    for (int n = 0; n < 8; ++n) lorv_testing::write_file(tmp / fmt::format("lorv-handoff-{}-{}", pid, n), "");
    // Gives the handoff one pane to carry, which the "adopted 1 pane(s)" line below counts.
    auto session = client.spawn({.size = {80, 24, 0, 0}, .shell = sh("sleep 600")});
    ASSERT_TRUE(session);
    auto done = lorv_core::server::spawn::hand_off_to(lorv_testing::program("lorv-server").string());
    EXPECT_TRUE(done) << done.error().to_string() << lorv_testing::read_file(dir / "server.err");
    EXPECT_NE(lorv_testing::read_file(dir / "server.err").find("lorv-server: adopted 1 pane(s) from the previous build"),
              std::string::npos);
    // Nothing of it is left behind.
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(tmp.path(), ec)) {
        if (entry.path().filename().string().starts_with("lorv-handoff-")) {
            // The planted files lie directly in the temporary directory and may stay. An entry
            // with the same prefix any deeper would be something the handoff had left.
            EXPECT_EQ(entry.path().parent_path(), tmp.path()) << entry.path();
        }
    }
    lorv_testing::kill_server_daemon(pid);
}

}  // namespace
