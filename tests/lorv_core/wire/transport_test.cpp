#include "lorv_core/wire/transport.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <thread>

#include "lorv_core/base/log.hpp"
#include "lorv_core/wire/duplex.hpp"
#include "lorv_core/wire/socket_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

namespace fs = std::filesystem;
namespace imp = lorv_core::wire::transport::imp_unix;
using namespace lorv_core::wire::transport;
using lorv_core::base::ErrorKind;
using lorv_testing::ScopedEnv;
using lorv_testing::TempDir;

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

std::string uid_dir() { return "lorv-" + std::to_string(::geteuid()); }

// A configuration directory path of exactly `len` bytes under `base`.
std::string dir_of_length(const fs::path& base, std::size_t len) {
    std::string s = base.string() + "/";
    s += std::string(len - s.size(), 'c');
    return s;
}

TEST(SocketPath, NormalPathUpToOneHundredBytesThenTheFallbackName) {
    TempDir runtime;
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
    std::string cfg88 = dir_of_length(runtime.path(), 88);
    {
        ScopedEnv cfg("LORV_CONFIG_DIR", cfg88);
        auto p = imp::socket_path();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->string(), cfg88 + "/daemon.sock");
        EXPECT_EQ(p->string().size(), 100u);
    }
    std::string cfg89 = cfg88 + "d";
    ScopedEnv cfg("LORV_CONFIG_DIR", cfg89);
    auto p = imp::socket_path();
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, runtime.path() / imp::fallback_socket_name(cfg89));
}

TEST(SocketPath, FallbackNameIsStablePerDirectoryAndHexFormatted) {
    std::string a = imp::fallback_socket_name("/home/u/.config/lorv");
    EXPECT_EQ(a, imp::fallback_socket_name("/home/u/.config/lorv"));
    EXPECT_NE(a, imp::fallback_socket_name("/home/v/.config/lorv"));
    EXPECT_TRUE(std::regex_match(a, std::regex("lorv-[0-9a-f]{16}\\.sock"))) << a;
    // FNV-1a of nothing is its offset basis.
    EXPECT_EQ(imp::fallback_socket_name(""), "lorv-cbf29ce484222325.sock");
}

TEST(SocketPath, RuntimeDirectoryIsUsedOnlyWhenSetAndPrivate) {
    TempDir tmp;
    TempDir open_runtime;
    ASSERT_EQ(::chmod(open_runtime.path().c_str(), 0755), 0);
    std::string cfg = dir_of_length(tmp.path(), 95);
    ScopedEnv c("LORV_CONFIG_DIR", cfg);
    ScopedEnv t("TMPDIR", tmp.path().string());
    fs::path in_tmp = tmp.path() / uid_dir() / imp::fallback_socket_name(cfg);
    for (std::optional<std::string> runtime : {std::optional<std::string>(""), std::optional<std::string>(),
                                               std::optional(open_runtime.path().string())}) {
        ScopedEnv x("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(imp::socket_path(), in_tmp) << runtime.value_or("<unset>");
    }
}

TEST(SocketPath, LongRuntimeDirectoryGivesWayToTheTemporaryOneUnlessBothAreLong) {
    TempDir tmp;
    fs::path long_runtime = dir_of_length(tmp.path(), 90);
    ASSERT_EQ(::mkdir(long_runtime.c_str(), 0700), 0);
    std::string cfg = dir_of_length(tmp.path(), 95);
    ScopedEnv c("LORV_CONFIG_DIR", cfg);
    ScopedEnv x("XDG_RUNTIME_DIR", long_runtime.string());
    std::string name = imp::fallback_socket_name(cfg);
    {
        ScopedEnv t("TMPDIR", tmp.path().string());
        EXPECT_EQ(imp::socket_path(), tmp.path() / uid_dir() / name);
    }
    ScopedEnv t("TMPDIR", long_runtime.string());
    EXPECT_EQ(imp::socket_path(), long_runtime / name);
    auto bound = imp::bind();
    ASSERT_FALSE(bound);
    EXPECT_TRUE(bound.error().to_string().starts_with("bind " + (long_runtime / name).string() + " failed: "))
        << bound.error().to_string();
}

TEST(SocketPath, WithoutAConfigurationDirectoryNothingResolves) {
    ScopedEnv c("LORV_CONFIG_DIR", std::nullopt);
    ScopedEnv h("HOME", std::nullopt);
    EXPECT_FALSE(imp::socket_path());
    EXPECT_FALSE(imp::endpoint_exists());
    EXPECT_EQ(imp::endpoint_display(), "<unresolved>");
    imp::remove_stale_endpoint();
    auto c1 = imp::connect();
    auto b1 = imp::bind();
    ASSERT_FALSE(c1);
    ASSERT_FALSE(b1);
    EXPECT_EQ(c1.error().kind(), ErrorKind::Other);
    EXPECT_EQ(c1.error().to_string(), "could not resolve daemon socket path (no config dir)");
    EXPECT_EQ(b1.error().to_string(), "could not resolve daemon socket path (no config dir)");
}

TEST(Endpoint, BindMakesTheConfigDirectoryPrivateAndTheSocket0600) {
    TempDir tmp;
    fs::path cfg = tmp.path() / "nested" / "cfg";
    // A trailing separator names the same directory.
    ScopedEnv c("LORV_CONFIG_DIR", cfg.string() + "/");
    auto listener = imp::bind();
    ASSERT_TRUE(listener) << listener.error().to_string();
    EXPECT_EQ(mode_of(cfg), 0700u);
    EXPECT_EQ(mode_of(cfg / "daemon.sock"), 0600u);
    EXPECT_EQ(imp::endpoint_display(), (cfg / "daemon.sock").string());

    auto client = imp::connect();
    ASSERT_TRUE(client) << client.error().to_string();
    auto served = listener->accept();
    ASSERT_TRUE(served);
    ASSERT_TRUE(client->write_all(std::vector<std::uint8_t>{42}));
    std::uint8_t byte = 0;
    ASSERT_EQ(served->read_some(std::span(&byte, 1)), 1u);
    EXPECT_EQ(byte, 42);
}

TEST(Endpoint, PrivateTemporaryDirectoryIsCreatedAndAnOpenOneRefused) {
    TempDir tmp;
    std::string cfg = dir_of_length(tmp.path(), 95);
    ScopedEnv c("LORV_CONFIG_DIR", cfg);
    ScopedEnv x("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv t("TMPDIR", tmp.path().string());
    fs::path dir = tmp.path() / uid_dir();
    {
        auto listener = imp::bind();
        ASSERT_TRUE(listener) << listener.error().to_string();
        EXPECT_EQ(mode_of(dir), 0700u);
        EXPECT_EQ(mode_of(tmp.path()), 0700u);  // the temporary directory itself is left alone
    }
    imp::remove_stale_endpoint();
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    auto open = imp::bind();
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error().kind(), ErrorKind::PermissionDenied);
    EXPECT_NE(open.error().to_string().find("lets other users in"), std::string::npos) << open.error().to_string();

    fs::remove(dir);
    fs::create_directory_symlink(tmp.path(), dir);
    auto link = imp::bind();
    ASSERT_FALSE(link);
    EXPECT_NE(link.error().to_string().find("not a directory"), std::string::npos) << link.error().to_string();
}

TEST(Endpoint, StaleSocketIsRemovedLiveOneReported) {
    TempDir tmp;
    ScopedEnv c("LORV_CONFIG_DIR", tmp.path().string());
    fs::path sock = tmp.path() / "daemon.sock";
    {
        auto dead = imp::bind();
        ASSERT_TRUE(dead);
    }  // the server is gone, its socket file stays
    ASSERT_TRUE(imp::endpoint_exists());
    auto again = imp::bind();
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().to_string().starts_with("bind " + sock.string() + " failed: "));
    ASSERT_TRUE(clear_endpoint_before_bind(false));
    EXPECT_FALSE(imp::endpoint_exists());

    auto live = imp::bind();
    ASSERT_TRUE(live);
    auto refused = clear_endpoint_before_bind(false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "daemon already running at " + sock.string());
    EXPECT_TRUE(imp::endpoint_exists());
    ASSERT_TRUE(clear_endpoint_before_bind(true));
    EXPECT_FALSE(imp::endpoint_exists());
    imp::remove_stale_endpoint();  // nothing there: nothing happens
}

TEST(Endpoint, ConnectionsFromAnotherUserAreRefusedBothWays) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir tmp;
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0777), 0);
    fs::path sock = tmp.path() / "shared.sock";
    auto listener = bind_path(sock);
    ASSERT_TRUE(listener) << listener.error().to_string();
    ASSERT_EQ(::chmod(sock.c_str(), 0666), 0);

    constexpr uid_t kNobody = 65534;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(10);
        // The server runs as root: a client of this user refuses it.
        auto checked = connect_path(sock);
        if (checked || checked.error().kind() != ErrorKind::PermissionDenied) ::_exit(11);
        // And the server drops this user's connection without a word.
        auto raw = UnixStream::connect_unchecked(sock);
        if (!raw) ::_exit(12);
        std::uint8_t byte = 0;
        auto n = raw->read_some(std::span(&byte, 1));
        ::_exit(n && *n == 0 ? 0 : 13);
    }

    std::mutex m;
    std::vector<std::string> warnings;
    lorv_core::base::log::install(
        [&](auto, std::string_view, std::string_view msg) {
            std::lock_guard g(m);
            warnings.emplace_back(msg);
        },
        lorv_core::base::log::Level::Warn);
    std::optional<lorv_core::base::Result<UnixStream>> accepted;
    std::thread server([&] { accepted = listener->accept(); });
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    auto own = connect_path(sock);
    ASSERT_TRUE(own) << own.error().to_string();
    server.join();
    lorv_core::base::log::install({}, lorv_core::base::log::Level::Warn);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(accepted && *accepted);
    EXPECT_EQ((*accepted)->peer_uid(), ::geteuid());
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings[0].find("refused a connection from uid 65534"), std::string::npos) << warnings[0];
}

TEST(Duplex, ShutdownEndsABlockedReadAndLaterWrites) {
    auto pair = UnixStream::pair();
    ASSERT_TRUE(pair);
    auto halves = lorv_core::wire::duplex::Duplex::split(std::move(pair->first));
    ASSERT_TRUE(halves) << halves.error().to_string();
    EXPECT_GE(halves->read.fd(), 3);
    EXPECT_NE(halves->read.fd(), halves->write.fd());

    lorv_core::base::Result<std::size_t> got = 99;
    std::thread reader([&] {
        std::uint8_t byte = 0;
        got = halves->read.read_some(std::span(&byte, 1));
    });
    auto handle = halves->shutdown;  // held by a second owner too
    ASSERT_TRUE(handle->shutdown_link());
    reader.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 0u);
    auto write = halves->write.write_all(std::vector<std::uint8_t>{1});
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().kind(), ErrorKind::BrokenPipe);
}

}  // namespace

namespace {

long voluntary_switches() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

}  // namespace

TEST(UnixStreamRead, AWaitingReaderIsNotWokenByThePeerTakingInWhatThisSideWrote) {
    auto pair = UnixStream::pair();
    ASSERT_TRUE(pair);
    auto& [near, far] = *pair;
    auto reader_side = near.try_clone();
    ASSERT_TRUE(reader_side);
    std::atomic<bool> waiting{false};
    long switches = -1;
    std::size_t got = 0;
    std::thread reader([&] {
        std::uint8_t buf[16];
        const long before = voluntary_switches();
        waiting = true;
        auto n = reader_side->read_some(buf);
        switches = voluntary_switches() - before;
        got = n ? *n : 0;
    });
    while (!waiting) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A hundred keys go out on this side and the far end takes each in; the
    // reader on this side waits for the far end's answer meanwhile.
    for (int i = 0; i < 100; ++i) {
        const std::uint8_t key = 'a';
        ASSERT_TRUE(near.write_all(std::span(&key, 1)));
        std::uint8_t in = 0;
        ASSERT_EQ(far.read_some(std::span(&in, 1)).value_or(0), 1u);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const std::uint8_t echo[] = {'e', 'c', 'h', 'o'};
    ASSERT_TRUE(far.write_all(echo));
    reader.join();
    EXPECT_EQ(got, 4u);
    // Woken once, for the echo (a blocking read would have been woken at
    // every key the far end took in).
    EXPECT_LE(switches, 5);
}

TEST(UnixStreamRead, TheSocketsReadTimeOutEndsAWaitAsWouldBlock) {
    auto pair = UnixStream::pair();
    ASSERT_TRUE(pair);
    auto& [near, far] = *pair;
    ASSERT_TRUE(near.set_read_timeout(std::chrono::milliseconds(30)));
    std::uint8_t buf[4];
    auto n = near.read_some(buf);
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error().kind(), ErrorKind::WouldBlock);
    // What comes is read, and the far end's close reads as the end.
    const std::uint8_t two[] = {1, 2};
    ASSERT_TRUE(far.write_all(two));
    EXPECT_EQ(near.read_some(buf).value_or(0), 2u);
    far.close();
    auto end = near.read_some(buf);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, 0u);
}
