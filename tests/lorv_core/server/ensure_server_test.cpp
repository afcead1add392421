// What a client concludes about the server it finds: the control dialect
// asked over a real control socket, the notes kept for the interface, and
// the parent-shell detection.

#include "lorv_core/server/ensure_server.hpp"

#include <gtest/gtest.h>

#include <string>

#include "lorv_core/wire/control_frames.hpp"
#include "lorv_core/wire/frame.hpp"
#include "lorv_core/wire/socket_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

namespace spawn = lorv_core::server::spawn;
namespace control = lorv_core::wire::control;
namespace protocol = lorv_core::wire::protocol;
namespace transport = lorv_core::wire::transport;
using spawn::DaemonMismatch;

// A control peer that reads the hello and answers with `version`, or closes
// at once when there is none. Each peer needs a fresh path.
class HelloPeer {
public:
    HelloPeer(const std::filesystem::path& path, std::optional<std::uint32_t> version)
        : server_(*transport::bind_path(path), [version](transport::UnixStream& conn) {
              auto hello = protocol::read_frame(conn);
              if (!hello || !version) return;
              control::ControlHelloOk ok;
              ok.control_version = *version;
              ok.protocol_version = 6;
              ok.build = "25.1.0";
              ok.separator = "/";
              auto frame = control::ControlServerMsg{control::smsg::HelloOk{ok}}.to_frame();
              if (frame) (void)protocol::write_frame(conn, frame->kind, frame->payload);
          }) {}

private:
    lorv_testing::TestServer server_;
};

protocol::DaemonVersion version_with(std::uint32_t proto, std::string build) {
    auto v = protocol::DaemonVersion::current();
    v.protocol = proto;
    v.build = std::move(build);
    return v;
}

TEST(SpawnDialect, ControlHelloDecidesTheDialect) {
    lorv_testing::TempDir dir;
    auto path = dir.path() / "c.sock";
    EXPECT_TRUE(std::holds_alternative<spawn::DialectUnknown>(spawn::control_dialect_at(path)));
    {
        HelloPeer peer(path, 9);
        EXPECT_TRUE(std::holds_alternative<spawn::DialectMatch>(spawn::control_dialect_at(path)));
    }
    path = dir.path() / "c8.sock";
    {
        HelloPeer peer(path, 8);
        auto verdict = spawn::control_dialect_at(path);
        ASSERT_TRUE(std::holds_alternative<DaemonMismatch>(verdict));
        EXPECT_EQ(std::get<DaemonMismatch>(verdict),
                  (DaemonMismatch{DaemonMismatch::ControlDialect{"25.1.0", 8, 9}}));
    }
    path = dir.path() / "mute.sock";
    {
        HelloPeer peer(path, std::nullopt);
        EXPECT_TRUE(std::holds_alternative<spawn::DialectUnknown>(spawn::control_dialect_at(path)));
    }
}

TEST(SpawnDialect, VerdictsLandAsNotesUnlessTheServerWasReplaced) {
    lorv_testing::TempDir dir;
    auto path = dir.path() / "c.sock";
    lorv_testing::ScopedEnv sock("LORV_CONTROL_SOCK", path.string());

    // Another pane protocol: kept, noted once.
    auto old = version_with(5, "24.0.1");
    auto verdict = spawn::judge_probe(spawn::Answered{old});
    ASSERT_TRUE(std::holds_alternative<spawn::Keep>(verdict));
    spawn::land_probe(spawn::daemon_generation(), std::get<spawn::Keep>(verdict));
    EXPECT_EQ(spawn::take_mismatched_daemon(), (DaemonMismatch{DaemonMismatch::Protocol{old}}));
    EXPECT_EQ(spawn::take_mismatched_daemon(), std::nullopt);

    // Our protocol, another build, the same dialect: no note, a stale build.
    {
        HelloPeer peer(path, 9);
        auto other = version_with(6, "25.1.0");
        auto keep = std::get<spawn::Keep>(spawn::judge_probe(spawn::Answered{other}));
        spawn::settle_daemon_mismatch(DaemonMismatch{DaemonMismatch::Predates{}});
        spawn::land_probe(spawn::daemon_generation(), keep);
        EXPECT_EQ(spawn::take_mismatched_daemon(), std::nullopt);
        EXPECT_EQ(spawn::local_daemon_stale_build(), "25.1.0");
        EXPECT_TRUE(spawn::local_daemon_supports("handoff"));
    }

    // No control service: the note stays as it was.
    spawn::settle_daemon_mismatch(DaemonMismatch{DaemonMismatch::Predates{}});
    auto unknown = std::get<spawn::Keep>(spawn::judge_probe(spawn::Answered{protocol::DaemonVersion::current()}));
    EXPECT_TRUE(std::holds_alternative<spawn::DialectUnknown>(unknown.mismatch));
    spawn::land_probe(spawn::daemon_generation(), unknown);
    EXPECT_EQ(spawn::take_mismatched_daemon(), (DaemonMismatch{DaemonMismatch::Predates{}}));
    EXPECT_EQ(spawn::local_daemon_stale_build(), std::nullopt);

    // A server that predates versioning: no record, so no handoff.
    auto predates = std::get<spawn::Keep>(spawn::judge_probe(spawn::Predates{}));
    spawn::land_probe(spawn::daemon_generation(), predates);
    EXPECT_FALSE(spawn::local_daemon_supports("handoff"));
    EXPECT_EQ(spawn::take_mismatched_daemon(), (DaemonMismatch{DaemonMismatch::Predates{}}));

    // A verdict taken before the server was replaced changes nothing.
    spawn::note_local_daemon(protocol::DaemonVersion::current());
    auto taken = spawn::daemon_generation();
    spawn::stop();  // nothing listens here; it only bumps the generation
    spawn::land_probe(taken, std::get<spawn::Keep>(spawn::judge_probe(spawn::Answered{old})));
    EXPECT_EQ(spawn::take_mismatched_daemon(), std::nullopt);
    EXPECT_TRUE(spawn::local_daemon_supports("handoff"));

    EXPECT_TRUE(std::holds_alternative<spawn::Restart>(spawn::judge_probe(spawn::Silent{})));
}

TEST(SpawnDialect, ParentShellNames) {
    struct Case {
        const char* path;
        bool shell;
    };
    for (auto c : {Case{"/bin/ZSH", true}, Case{"/usr/bin/zsh5", false}, Case{"/usr/local/bin/fish", true},
                   Case{"C/pwsh.exe", true}, Case{"/opt/nu", true}, Case{"/usr/bin/sh", false}, Case{"/", false}})
        EXPECT_EQ(spawn::is_known_shell(c.path), c.shell) << c.path;
}

}  // namespace
