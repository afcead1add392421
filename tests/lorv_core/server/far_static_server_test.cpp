// The servers copied to other machines, where no C library helps them: the
// x86_64 one in an empty root (a user and mount namespace whose root holds
// only the server and a static busybox as /bin/sh, with the kernel's /dev
// and /proc and an empty /tmp) serves a pane over --stdio, starts a shell there and hands
// off to another copy in place; the aarch64 one, under qemu's user-mode
// emulator, says its version, serves a pane over --stdio and relays its
// shell's output.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "lorv_core/base/version.hpp"
#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/host/far_arch.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/platform/proc_info.hpp"
#include "pane_server_testing.hpp"
#include "testing/far_server.hpp"
#include "testing/support.hpp"

namespace {

namespace fs = std::filesystem;
namespace protocol = lorv_core::wire::protocol;
namespace process = lorv_core::platform::process;
using lorv_core::client::pane::PaneClient;
using lorv_core::client::pane::PaneSession;

// The line that has the pane's shell print `word` (its echo reads "word$()").
std::string echo_line(const std::string& word) { return "echo " + word + "$()\n"; }

bool printed(PaneSession& session, const std::string& word) {
    return server_testing::read_until(session.output(), word + "\r\n").find(word + "\r\n") != std::string::npos;
}

// Types the line into the pane's own session and sees what the shell printed.
bool shell_answers(PaneSession& session, const std::string& word) {
    protocol::Bytes frame;
    const std::string line = echo_line(word);
    if (!protocol::ClientMsg(protocol::ClientMsg::Input{protocol::Bytes(line.begin(), line.end())}).encode(frame))
        return false;
    return session.writer().write_all(frame) && printed(session, word);
}

process::Output run(const std::string& program, std::vector<std::string> args) {
    process::Command c;
    c.program = program;
    c.args = std::move(args);
    auto out = process::run(c);
    EXPECT_TRUE(out) << program << ": " << out.error().to_string();
    return out ? *out : process::Output{};
}

// The shell script the namespace runs: the kernel's /dev and /proc mounted
// into the root, then the server there with nothing of this environment.
constexpr const char* kIntoRoot =
    "root=$1; shift; mount --rbind /dev \"$root/dev\" && mount --rbind /proc \"$root/proc\" || exit 1; "
    "exec env -i HOME=/cfg SHELL=/bin/sh PATH=/bin /usr/sbin/chroot \"$root\" \"$@\"";

// Both reach the copy as a far machine's is reached: through this user's
// server, which runs the route's program and relays its standard streams.
class EmptyRoot : public lorv_testing::NearAndFarServers {
protected:
    void SetUp() override {
        NearAndFarServers::SetUp();
        if (HasFatalFailure()) return;
        auto probe = run("/usr/bin/unshare", {"-rm", "true"});
        if (!probe.success())
            GTEST_SKIP() << "unprivileged user and mount namespaces are not permitted here: " << probe.err;
        for (const char* dir : {"dev", "proc", "bin", "cfg", "next", "tmp"}) fs::create_directories(root_ / dir);
        fs::permissions(root_ / "tmp", fs::perms::all | fs::perms::sticky_bit);
        const fs::path server = lorv_core::host::far_arch::far_server(lorv_core::host::far_arch::own_arch());
        fs::copy_file(server, root_ / "lorv-server");
        fs::copy_file(server, root_ / "next" / "lorv-server");
        fs::copy_file("/bin/busybox", root_ / "bin" / "busybox");
        fs::create_symlink("busybox", root_ / "bin" / "sh");
    }
    void TearDown() override {
        // The server the bridge started lives on in the namespace: it is
        // asked to stop through its socket, which this side sees too.
        if (fs::exists(root_ / "cfg" / "daemon.pid"))
            (void)run(lorv_core::host::far_arch::far_server(lorv_core::host::far_arch::own_arch()).string(),
                      {"--stop-daemon", "--config-dir", (root_ / "cfg").string()});
        NearAndFarServers::TearDown();
    }
    // The arguments of `unshare` that run `command` (a path inside the root) there.
    std::vector<std::string> in_root(std::vector<std::string> command) const {
        std::vector<std::string> args{"-rm", "/bin/sh", "-c", kIntoRoot, "sh", root_.path().string()};
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }

    lorv_testing::TempDir root_;
};

TEST_F(EmptyRoot, TheServerServesAShellOverStdioAndHandsOffInPlace) {
    PaneClient far(PaneClient::Routed{"/usr/bin/unshare", in_root({"/lorv-server", "--stdio", "--pane", "--config-dir", "/cfg"})});
    auto session = far.spawn({.size = {80, 24, 0, 0}, .shell = protocol::ShellSpec{"/bin/sh", {}, false}});
    ASSERT_TRUE(session) << session.error().to_string() << lorv_testing::read_file(root_ / "cfg" / "server.log");
    const auto pane = session->pane_id();
    EXPECT_TRUE(shell_answers(*session, "far"));
    ASSERT_TRUE(std::move(*session).detach());

    // The daemon the bridge started runs the copy in the root.
    const std::string pid = lorv_testing::read_file(root_ / "cfg" / "daemon.pid");
    auto exe = lorv_core::platform::proc_info::exe_path(std::stoi(pid));
    ASSERT_TRUE(exe);
    EXPECT_EQ(fs::weakly_canonical(*exe), fs::weakly_canonical(root_ / "lorv-server"));

    // Another copy takes the server over: the same process runs it, its shell kept.
    auto took = run("/usr/bin/unshare", in_root({"/next/lorv-server", "--take-over", "--config-dir", "/cfg"}));
    ASSERT_TRUE(took.success()) << took.out << took.err;
    EXPECT_EQ(lorv_testing::read_file(root_ / "cfg" / "daemon.pid"), pid);
    ASSERT_TRUE(server_testing::eventually([&] {
        auto now = lorv_core::platform::proc_info::exe_path(std::stoi(pid));
        return now && fs::weakly_canonical(*now) == fs::weakly_canonical(root_ / "next" / "lorv-server");
    }));
    auto again = far.observe(pane, {80, 24, 0, 0});
    ASSERT_TRUE(again) << again.error().to_string();
    const std::string line = echo_line("still");
    ASSERT_TRUE(far.send_input(pane, std::vector<std::uint8_t>(line.begin(), line.end())));
    EXPECT_TRUE(printed(*again, "still"));
}

class Aarch64UnderQemu : public lorv_testing::NearAndFarServers {
protected:
    void SetUp() override {
        NearAndFarServers::SetUp();
        if (HasFatalFailure()) return;
        if (lorv_core::host::far_arch::own_arch() == "aarch64") GTEST_SKIP() << "this machine runs aarch64 itself";
    }
    void TearDown() override {
        if (daemon_ > 0) {
            ::kill(daemon_, SIGTERM);
            ::waitpid(daemon_, nullptr, 0);
        }
        NearAndFarServers::TearDown();
    }
    const std::string qemu_ = "/usr/bin/qemu-aarch64-static";
    const std::string server_ = lorv_core::host::far_arch::far_server("aarch64").string();
    lorv_testing::TempDir cfg_;
    pid_t daemon_ = -1;
};

TEST_F(Aarch64UnderQemu, TheServerSaysItsVersionServesAPaneAndRelaysItsShell) {
    auto version = run(qemu_, {server_, "--version"});
    ASSERT_TRUE(version.success()) << version.err;
    EXPECT_EQ(version.out, "lorv-server " + std::string(lorv_core::base::version()) + "\n");

    // The emulator runs this one program: a server the bridge started would
    // be an arm64 program run by this machine's kernel, so the server is
    // started here, under the emulator too. Its shells are this machine's.
    daemon_ = ::fork();
    ASSERT_GE(daemon_, 0);
    if (daemon_ == 0) {
        ::execlp(qemu_.c_str(), qemu_.c_str(), server_.c_str(), "--daemon", "--config-dir", cfg_.path().c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_TRUE(server_testing::eventually([&] { return fs::exists(cfg_ / "daemon.sock"); }, std::chrono::seconds(60)));

    PaneClient far(PaneClient::Routed{qemu_, {server_, "--stdio", "--pane", "--config-dir", cfg_.path().string()}});
    auto session = far.spawn({.size = {80, 24, 0, 0}, .shell = protocol::ShellSpec{"/bin/sh", {}, false}});
    ASSERT_TRUE(session) << session.error().to_string();
    EXPECT_TRUE(shell_answers(*session, "arm"));
}

}  // namespace
