// The interface loop reading a pane's link in its reader thread's stead:
// the hand-over both ways keeps every byte in order, a link that dies or
// closes while the loop reads it leaves no watch behind, a loop that watches
// nothing leaves the thread reading, and a pane flooding on its thread does
// not hold up the pane the loop reads; a burst on the focused pane is parsed
// by its thread.

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "lorv_ui/test_platform.hpp"
#include "peer.hpp"

namespace {

using namespace pane_testing;
namespace ev = lorv_vt::event;

// The interface thread: the test's own, running a test dispatcher that
// watches descriptors.
struct Loop {
    lorv::ui::TestDispatcher dispatcher;
    int reads = 0;

    explicit Loop(bool watches = true) {
        if (watches) dispatcher.enable_fd_watches();
    }
    pt::ReadSeat::LoopHooks hooks() {
        return {&dispatcher, nullptr, [this] { ++reads; }};
    }
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        return eventually(
            [&] {
                dispatcher.run_ready();
                return done();
            },
            limit);
    }
};

// The pane's text without the line breaks its width put in.
std::string unwrapped(pt::RemoteTerminal& rt) {
    std::string out;
    for (char c : screen(rt))
        if (c != '\n' && c != ' ') out += c;
    return out;
}

// More than one read of the loop takes, in messages of a few KiB, and the
// last 4000 bytes of it.
std::pair<std::vector<DaemonMsg>, std::string> burst() {
    std::string text;
    std::vector<DaemonMsg> msgs;
    for (int i = 0; text.size() < 600000; ++i) {
        std::string piece;
        for (int j = 0; j < 500; ++j) piece += fmt::format("{},", i * 500 + j);
        text += piece;
        msgs.push_back(DaemonMsg::Output{bytes(piece)});
    }
    return {std::move(msgs), text.substr(text.size() - 4000)};
}

TEST(LoopRead, HandOversBothWaysWhileOutputPoursKeepEveryByteInOrder) {
    // The loop outlives the panes: a pane's end unwatches its link there.
    Loop loop;
    Peer p;
    constexpr int kCount = 1200;
    std::string expected;
    for (int i = 0; i < kCount; ++i) expected += fmt::format("{},", i);
    // A trickle, each read of it short: output that comes faster than the
    // loop takes it is a burst, which the loop lends to the thread.
    std::thread sender([&] {
        for (int i = 0; i < kCount; ++i) {
            EXPECT_TRUE(p.server.write_all(wire({DaemonMsg::Output{bytes(fmt::format("{},", i))}})));
            if (i % 4 == 0) std::this_thread::sleep_for(1ms);
        }
    });
    bool grew_on_loop = false, grew_on_thread = false;
    for (int round = 0; round < 400 && unwrapped(*p.rt).size() < expected.size(); ++round) {
        p.rt->read_on_loop(loop.hooks());
        ASSERT_TRUE(loop.until([&] { return p.rt->reads_on_loop(); }));
        // Parked, the thread reads nothing: whatever comes now is the loop's.
        const auto before_loop = unwrapped(*p.rt).size();
        for (int i = 0; i < 5; ++i) {
            loop.dispatcher.run_ready();
            std::this_thread::sleep_for(1ms);
        }
        grew_on_loop |= unwrapped(*p.rt).size() > before_loop;
        p.rt->read_on_thread();
        EXPECT_FALSE(p.rt->reads_on_loop());
        const auto before_thread = unwrapped(*p.rt).size();
        std::this_thread::sleep_for(3ms);
        grew_on_thread |= unwrapped(*p.rt).size() > before_thread;
    }
    sender.join();
    ASSERT_TRUE(eventually([&] { return unwrapped(*p.rt).size() >= expected.size(); })) << unwrapped(*p.rt).size();
    EXPECT_EQ(unwrapped(*p.rt), expected);
    EXPECT_TRUE(grew_on_loop);
    EXPECT_TRUE(grew_on_thread);
    EXPECT_GT(loop.reads, 0);
    EXPECT_EQ(loop.dispatcher.watches(), 0u);
}

// A file printed on the focused pane: the loop keeps the short reads, and a
// read of more than a frame's worth lends the link to the thread, which
// parses the rest of the burst while the loop paints and gives the link back
// once nothing waits to be read.
TEST(LoopRead, ABurstGoesToTheThreadAndTheLoopReadsAgainOnceItIsOver) {
    Loop loop;
    Peer p;
    // Room for a whole burst in the socket before anything reads it.
    p.server.set_buffer_sizes(4 << 20);
    p.rt->read_on_loop(loop.hooks());
    ASSERT_TRUE(loop.until([&] { return p.rt->reads_on_loop(); }));
    p.send({DaemonMsg::Output{bytes("echo.")}});
    ASSERT_TRUE(loop.until([&] { return unwrapped(*p.rt).find("echo.") != std::string::npos; }));
    EXPECT_TRUE(p.rt->reads_on_loop()) << "a short read stays on the loop";
    const auto [msgs, tail] = burst();
    p.send(msgs);
    loop.dispatcher.run_ready();
    ASSERT_TRUE(loop.until([&] { return !p.rt->reads_on_loop(); })) << "the burst's read lends the link";
    const int reads = loop.reads;
    // The loop does not run: the rest of the burst is the thread's.
    ASSERT_TRUE(eventually([&] { return unwrapped(*p.rt).ends_with(tail); })) << unwrapped(*p.rt).size();
    EXPECT_EQ(loop.reads, reads);
    // Dry, the link goes back to the loop, which reads the next echo itself.
    ASSERT_TRUE(loop.until([&] { return p.rt->reads_on_loop(); }));
    p.send({DaemonMsg::Output{bytes("next.")}});
    ASSERT_TRUE(loop.until([&] { return unwrapped(*p.rt).ends_with(tail + "next."); }));
    EXPECT_GT(loop.reads, reads);
    EXPECT_TRUE(p.rt->reads_on_loop());
    // Lent and then moved off the loop (the focus went elsewhere), the link
    // stays with the thread.
    p.send(msgs);
    ASSERT_TRUE(loop.until([&] { return !p.rt->reads_on_loop(); }));
    p.rt->read_on_thread();
    p.send({DaemonMsg::Output{bytes("after.")}});
    ASSERT_TRUE(eventually([&] { return unwrapped(*p.rt).ends_with(tail + "after."); }));
    loop.dispatcher.run_ready();
    EXPECT_FALSE(p.rt->reads_on_loop());
    EXPECT_EQ(loop.dispatcher.watches(), 0u);
}

// The loop asks for the link again while it is lent (a pane whose cursor
// does not blink asks at every frame it renders): the thread keeps reading
// the burst, and the link comes back only once the burst is over.
TEST(LoopRead, ALentLinkStaysWithTheThreadWhenTheLoopAsksAgainDuringTheBurst) {
    Loop loop;
    Peer p;
    p.rt->read_on_loop(loop.hooks());
    ASSERT_TRUE(loop.until([&] { return p.rt->reads_on_loop(); }));
    const auto [msgs, tail] = burst();
    // The second half of the burst comes only once the loop asked again.
    std::atomic<bool> asked = false;
    std::thread sender([&] {
        for (std::size_t i = 0; i < msgs.size(); ++i) {
            if (i == msgs.size() / 2)
                while (!asked) std::this_thread::sleep_for(100us);
            EXPECT_TRUE(p.server.write_all(wire({msgs[i]})));
        }
    });
    ASSERT_TRUE(loop.until([&] { return !p.rt->reads_on_loop(); })) << "the burst's read lends the link";
    // Asked again, as a frame's render does; the loop then paints and does
    // not run: the rest of the burst is the thread's all the same.
    p.rt->read_on_loop(loop.hooks());
    asked = true;
    const int reads = loop.reads;
    ASSERT_TRUE(eventually([&] { return unwrapped(*p.rt).ends_with(tail); })) << unwrapped(*p.rt).size();
    sender.join();
    EXPECT_EQ(loop.reads, reads);
    // Dry, the link goes back to the loop, which reads the next echo itself.
    ASSERT_TRUE(loop.until([&] { return p.rt->reads_on_loop(); }));
    p.send({DaemonMsg::Output{bytes("next.")}});
    ASSERT_TRUE(loop.until([&] { return unwrapped(*p.rt).ends_with(tail + "next."); }));
    EXPECT_GT(loop.reads, reads);
}

// What one read of the loop keeps: an echo and a prompt are parsed and drawn
// in the loop's own turn; more than a screenful goes to the thread, whose
// parse then runs beside the loop's paint of it.
TEST(LoopRead, TheLoopKeepsShortReadsAndLendsAScreenfulToTheThread) {
    struct Case {
        const char* what;
        std::size_t size;
        bool lent;
    };
    const Case cases[] = {
        {"a key's echo", 1, false},
        {"a prompt", 200, false},
        {"a line of a listing", 2000, false},
        {"a screenful and more", 6000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loop loop;
        Peer p;
        // Whether the link was still the loop's when each of its reads was done.
        std::vector<bool> kept;
        auto hooks = loop.hooks();
        hooks.after = [&] { kept.push_back(p.rt->reads_on_loop()); };
        p.rt->read_on_loop(hooks);
        ASSERT_TRUE(loop.until([&] { return p.rt->reads_on_loop(); }));
        kept.clear();
        std::string text;
        for (std::size_t i = 0; text.size() < c.size; ++i) text += fmt::format("{},", i);
        text.resize(c.size);
        p.send({DaemonMsg::Output{bytes(text)}});
        ASSERT_TRUE(loop.until([&] { return unwrapped(*p.rt).ends_with(text); })) << unwrapped(*p.rt).size();
        const bool lent = std::find(kept.begin(), kept.end(), false) != kept.end();
        EXPECT_EQ(lent, c.lent);
        // A lent link comes back once the burst is over.
        ASSERT_TRUE(loop.until([&] { return p.rt->reads_on_loop(); }));
        p.send({DaemonMsg::Output{bytes("next.")}});
        ASSERT_TRUE(loop.until([&] { return unwrapped(*p.rt).ends_with(text + "next."); }));
    }
}

TEST(LoopRead, AskedAgainRightAfterHandingBackTheLoopReadsAtOnce) {
    Loop loop;
    Peer p;
    for (int i = 0; i < 20; ++i) {
        p.rt->read_on_loop(loop.hooks());
        ASSERT_TRUE(loop.until([&] { return p.rt->reads_on_loop(); }));
        // The thread may not have left its park yet when asked again.
        p.rt->read_on_thread();
        p.rt->read_on_loop(loop.hooks());
        const std::string word = fmt::format("w{}.", i);
        p.send({DaemonMsg::Output{bytes(word)}});
        ASSERT_TRUE(loop.until([&] { return screen(*p.rt).find(word) != std::string::npos; })) << screen(*p.rt);
        EXPECT_EQ(loop.dispatcher.watches(), 1u);
        p.rt->read_on_thread();
    }
}

TEST(LoopRead, ALinkThatDiesOnTheLoopEndsThePaneAndLeavesNoWatch) {
    Loop loop;
    Peer p;
    p.rt->read_on_loop(loop.hooks());
    ASSERT_TRUE(loop.until([&] { return p.rt->reads_on_loop(); }));
    p.send({DaemonMsg::Output{bytes("last words")}});
    p.server.close();
    ASSERT_TRUE(loop.until([&] { return p.state().link_lost->load(); }));
    EXPECT_TRUE(shows(*p.rt, "last words"));
    EXPECT_EQ(loop.dispatcher.watches(), 0u);
    EXPECT_FALSE(p.rt->reads_on_loop());
    bool exited = false;
    for (auto& e : p.rt->events.drain()) exited |= std::holds_alternative<ev::Exit>(e);
    EXPECT_TRUE(exited);
    // Asking again does nothing: there is no link to hand over.
    p.rt->read_on_loop(loop.hooks());
    loop.dispatcher.run_ready();
    EXPECT_EQ(loop.dispatcher.watches(), 0u);
}

TEST(LoopRead, ClosingThePaneWhileTheLoopReadsItTakesTheWatchAway) {
    Loop loop;
    {
        Peer p;
        p.rt->read_on_loop(loop.hooks());
        ASSERT_TRUE(loop.until([&] { return p.rt->reads_on_loop(); }));
        p.rt.reset();
        EXPECT_EQ(loop.dispatcher.watches(), 0u);
        // The server's end sees the link shut down.
        protocol::Bytes rest(64);
        (void)p.server.set_read_timeout(5s);
        auto n = p.server.read_some(rest);
        while (n && *n > 0) n = p.server.read_some(rest);
        EXPECT_TRUE(n.has_value());
    }
    loop.dispatcher.run_ready();
}

TEST(LoopRead, ALoopThatWatchesNothingLeavesTheThreadReading) {
    Loop loop(false);
    Peer p;
    p.rt->read_on_loop(loop.hooks());
    // Nothing is parked waiting for a loop that would never read: the
    // output shows without the loop running.
    p.send({DaemonMsg::Output{bytes("by-thread")}});
    EXPECT_TRUE(shows(*p.rt, "by-thread"));
    loop.dispatcher.run_ready();
    EXPECT_FALSE(p.rt->reads_on_loop());
    EXPECT_EQ(loop.reads, 0);
}

TEST(LoopRead, APaneFloodingOnItsThreadDoesNotHoldUpThePaneTheLoopReads) {
    Loop loop;
    Peer hidden, shown;
    shown.rt->read_on_loop(loop.hooks());
    ASSERT_TRUE(loop.until([&] { return shown.rt->reads_on_loop(); }));
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> poured{0};
    std::thread flood([&] {
        const auto chunk = wire({DaemonMsg::Output{protocol::Bytes(16384, 'x')}});
        while (!stop.load() && hidden.server.write_all(chunk)) poured += chunk.size();
    });
    // The flood is under way, parsed by the hidden pane's own thread.
    ASSERT_TRUE(eventually([&] { return poured.load() > 16384u * 8; }));
    ASSERT_TRUE(shows(*hidden.rt, std::string(80, 'x')));
    for (int i = 0; i < 20; ++i) {
        const auto before = poured.load();
        const std::string key = fmt::format("key{}.", i);
        shown.send({DaemonMsg::Output{bytes(key)}});
        ASSERT_TRUE(loop.until([&] { return screen(*shown.rt).find(key) != std::string::npos; }, 10s)) << i;
        ASSERT_TRUE(eventually([&] { return poured.load() > before; })) << "the flood goes on beside";
    }
    stop = true;
    hidden.rt.reset();
    flood.join();
    // The loop watched the shown pane's link alone.
    EXPECT_EQ(loop.dispatcher.watches(), 1u);
}

}  // namespace
