// A pane tells its server whether it is on screen: the server reads a pane
// nobody looks at in batches.

#include "peer.hpp"

namespace {

using namespace pane_testing;
namespace spawn = lorv_core::server::spawn;

// The local server as one of this build, which takes OffScreen.
struct KnownServer {
    KnownServer() { spawn::note_local_daemon(protocol::DaemonVersion::current()); }
    ~KnownServer() { spawn::note_local_daemon(std::nullopt); }
};

// What the next OffScreen the pane sent says; the other messages are passed.
std::optional<bool> next_off_screen(Peer& p) {
    while (auto m = p.next_client_msg(20s))
        if (const auto* o = std::get_if<ClientMsg::OffScreen>(&m->msg)) return o->off;
    return std::nullopt;
}

}  // namespace

TEST(OffScreen, TheServerHearsOfEachChangeOnceAndANewLinkHearsAgain) {
    KnownServer known;
    Peer p;
    p.rt->set_on_screen(false);
    p.rt->set_on_screen(false);
    p.rt->set_on_screen(true);
    p.rt->set_on_screen(true);
    p.rt->set_on_screen(false);
    EXPECT_EQ(next_off_screen(p), true);
    EXPECT_EQ(next_off_screen(p), false);
    EXPECT_EQ(next_off_screen(p), true);

    // A new link's server starts out thinking the pane is shown.
    auto pair = UnixStream::pair();
    ASSERT_TRUE(pair);
    p.server = std::move(pair->second);
    ASSERT_TRUE(p.rt->relink(std::move(pair->first), {}, pt::PaneRoute::local(), protocol::WinSize{80, 24, 8, 16}));
    EXPECT_EQ(next_off_screen(p), true);
}

TEST(OffScreen, AServerThatDoesNotTakeItIsNotSentIt) {
    spawn::note_local_daemon(std::nullopt);
    Peer p;
    p.rt->set_on_screen(false);
    p.rt->set_on_screen(true);
    // Input the pane sends after the changes comes first on the link.
    p.rt->send_input(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("x"), 1));
    auto m = p.next_client_msg(20s);
    ASSERT_TRUE(m);
    EXPECT_NE(std::get_if<ClientMsg::Input>(&m->msg), nullptr) << m->debug();
}
