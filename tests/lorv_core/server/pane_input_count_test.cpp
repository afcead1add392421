// The real lorv-server counting a window pane's input per writer: what a
// counted Attach is told, a frame cut by a dying link, a takeover that no
// earlier link of the writer can add to, and a handoff that carries them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "pane_server_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace protocol = lorv_core::wire::protocol;
using lorv_core::client::pane::PaneClient;
using lorv_core::client::pane::PaneOutput;
using protocol::ClientMsg;
using protocol::DaemonMsg;
using namespace server_testing;

constexpr std::uint64_t kCountedWriter = 0x9e3779b97f4a7c15ull;
constexpr protocol::WinSize kCountedSize{80, 24, 0, 0};

// One raw pane link: what the test writes, and the stream it reads.
struct CountedLink {
    lorv_core::wire::transport::UnixStream out;
    PaneOutput in;

    void send(const ClientMsg& msg) {
        protocol::Bytes frame;
        ASSERT_TRUE(msg.encode(frame));
        ASSERT_TRUE(out.write_all(frame));
    }
    void type(const std::string& s) { send(ClientMsg::Input{protocol::Bytes(s.begin(), s.end())}); }
    // Types `line` and Enter; whether the pane's loop printed it back.
    bool echoes(const std::string& line) {
        type(line + "\n");
        return read_until(in, "got:" + line).find("got:" + line) != std::string::npos;
    }
    DaemonMsg first() {
        (void)in.reader().set_read_timeout(20000ms);
        auto m = in.recv();
        EXPECT_TRUE(m) << m.error().to_string();
        return m ? std::move(*m) : DaemonMsg(DaemonMsg::Error{"no answer"});
    }
};

class InputCountTest : public ::testing::Test {
protected:
    void SetUp() override {
        pid_ = start_server(dir_.path(), dir_.path() / "server.err");
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(eventually([&] { return client_.version().has_value(); }));
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    CountedLink open(const ClientMsg& opening) {
        auto s = client_.open();
        EXPECT_TRUE(s);
        auto reader = s->try_clone();
        EXPECT_TRUE(reader);
        CountedLink l{std::move(*s), PaneOutput(std::move(*reader))};
        l.send(opening);
        return l;
    }
    // A pane whose first controller names kCountedWriter in its Spawn,
    // reading lines once it said "ready"; its id, or 0.
    std::uint64_t spawn_counted(CountedLink& link) {
        ClientMsg::Spawn spawn{.size = kCountedSize, .shell = sh("echo ready; while read l; do echo \"got:$l\"; done")};
        spawn.input_writer = kCountedWriter;
        link = open(spawn);
        auto spawned = link.first();
        const auto* s = spawned.get<DaemonMsg::Spawned>();
        EXPECT_NE(s, nullptr) << spawned.debug();
        if (!s || read_until(link.in, "ready").find("ready") == std::string::npos) return 0;
        return s->pane_id;
    }
    // A counted Attach's first answer.
    std::optional<std::uint64_t> taken(std::uint64_t pane, std::uint64_t writer) {
        CountedLink l = open(ClientMsg::Attach{pane, kCountedSize, false, writer});
        auto m = l.first();
        const auto* t = m.get<DaemonMsg::InputTaken>();
        EXPECT_NE(t, nullptr) << m.debug();
        return t ? t->taken : std::nullopt;
    }

    lorv_testing::TempDir dir_;
    lorv_testing::ScopedEnv env_{"LORV_CONFIG_DIR", dir_.path().string()};
    PaneClient client_;
    pid_t pid_ = -1;
};

TEST_F(InputCountTest, ACountedAttachIsToldWhatThePaneTookOfItsWriterAndNotOfAFrameCutShort) {
    CountedLink a;
    const std::uint64_t pane = spawn_counted(a);
    ASSERT_NE(pane, 0u);
    ASSERT_TRUE(a.echoes("one"));
    // The link dies inside the next frame: its head reached the server, the
    // rest never did.
    protocol::Bytes cut;
    ASSERT_TRUE(ClientMsg(ClientMsg::Input{{'t', 'w', 'o', '\n'}}).encode(cut));
    cut.resize(cut.size() - 2);
    ASSERT_TRUE(a.out.write_all(cut));
    (void)a.out.shutdown();

    EXPECT_TRUE(eventually([&] { return taken(pane, kCountedWriter) == 4u; }));
    // Another writer is new to the pane; a plain Attach is answered as ever.
    EXPECT_EQ(taken(pane, kCountedWriter + 1), std::nullopt);
    CountedLink plain = open(ClientMsg::Attach{pane, kCountedSize, false});
    EXPECT_EQ(plain.first().get<DaemonMsg::InputTaken>(), nullptr);

    // What the writer sends on its next link adds to the same count.
    CountedLink b = open(ClientMsg::Attach{pane, kCountedSize, false, kCountedWriter});
    ASSERT_NE(b.first().get<DaemonMsg::InputTaken>(), nullptr);
    ASSERT_TRUE(b.echoes("two"));
    (void)b.out.shutdown();
    EXPECT_EQ(taken(pane, kCountedWriter), 8u);
}

TEST_F(InputCountTest, AnOldLinkOfTheWriterTakesNothingOnceANewOneWasTold) {
    CountedLink old;
    const std::uint64_t pane = spawn_counted(old);
    ASSERT_NE(pane, 0u);
    ASSERT_TRUE(old.echoes("ab"));

    CountedLink now = open(ClientMsg::Attach{pane, kCountedSize, false, kCountedWriter});
    auto told = now.first();
    ASSERT_NE(told.get<DaemonMsg::InputTaken>(), nullptr);
    EXPECT_EQ(told.get<DaemonMsg::InputTaken>()->taken, 3u);
    // The old link's late bytes would come after what the new one is told
    // it must send again: the takeover ended that link, or the pane refuses
    // them.
    protocol::Bytes late;
    ASSERT_TRUE(ClientMsg(ClientMsg::Input{{'l', 'a', 't', 'e', '\n'}}).encode(late));
    (void)old.out.write_all(late);
    EXPECT_EQ(read_until(old.in, "got:late").find("got:late"), std::string::npos);
    now.type("new\n");
    std::string seen = read_until(now.in, "got:new");
    EXPECT_NE(seen.find("got:new"), std::string::npos);
    EXPECT_EQ(seen.find("got:late"), std::string::npos);
    (void)now.out.shutdown();
    EXPECT_EQ(taken(pane, kCountedWriter), 7u);
}

TEST_F(InputCountTest, AHandoffCarriesTheCountsToTheNextServer) {
    CountedLink a;
    const std::uint64_t pane = spawn_counted(a);
    ASSERT_NE(pane, 0u);
    ASSERT_TRUE(a.echoes("abc"));
    auto done = lorv_core::server::spawn::hand_off_to(lorv_testing::program("lorv-server").string());
    ASSERT_TRUE(done.has_value()) << done.error().to_string();
    // The writer's next link, on the new image, is told the same count.
    EXPECT_EQ(taken(pane, kCountedWriter), 4u);
    EXPECT_EQ(taken(pane, kCountedWriter + 1), std::nullopt);
}

}  // namespace
