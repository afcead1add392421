// The reader thread against a fake server: framing, link death, and what
// each message does to the emulator, the pane's records and its events.

#include "lorv_app/terminal/link/reader.hpp"

#include <fmt/format.h>

#include "lorv_core/base/log.hpp"
#include "lorv_core/server/sniff/clipboard.hpp"
#include "lorv_vt/modes.hpp"
#include "peer.hpp"
#include "testing/thread_wakes.hpp"

namespace {

using namespace pane_testing;
namespace ev = lorv_vt::event;

protocol::Bytes header(std::uint32_t len, std::uint8_t kind) {
    return {std::uint8_t(len), std::uint8_t(len >> 8), std::uint8_t(len >> 16), std::uint8_t(len >> 24), kind};
}

TEST(Reader, FramesSplitAcrossReadsAndSeveralInOneReadAreHandledInOrder) {
    // Leading bytes already hold a whole frame and the start of the next.
    auto all = wire({DaemonMsg::Output{bytes("one ")}, DaemonMsg::Output{bytes("two ")},
                     DaemonMsg::Output{bytes("three ")}, DaemonMsg::Output{bytes("four")}});
    protocol::Bytes leading(all.begin(), all.begin() + 12);
    Peer p(false, leading);
    p.send_raw(protocol::Bytes(all.begin() + 12, all.begin() + 20));
    std::this_thread::sleep_for(50ms);
    p.send_raw(protocol::Bytes(all.begin() + 20, all.end()));
    ASSERT_TRUE(shows(*p.rt, "one two three four"));
}

TEST(Reader, SeveralOutputsInOneReadWakeTheViewOnce) {
    Peer p;
    p.send({DaemonMsg::Output{bytes("a")}, DaemonMsg::Output{bytes("b")}, DaemonMsg::Output{bytes("c")}});
    ASSERT_TRUE(shows(*p.rt, "abc"));
    EXPECT_EQ(count_of<ev::Wakeup>(p.events_after()), 1u);
}

TEST(Reader, LinkDeathReasons) {
    struct Case {
        protocol::Bytes bytes;
        std::string reason;
    };
    std::vector<Case> cases = {
        {header(protocol::MAX_FRAME + 1, 3), "unframeable bytes on the link: frame payload exceeds MAX_FRAME"},
        {{1, 0, 0, 0, 250, 0}, "undecodable frame on the link: unknown DaemonMsg kind 250"},
        {header(10, 3), "the far end closed it (EOF)"},                   // half a frame, then the end
        {header(protocol::MAX_FRAME, 3), "the far end closed it (EOF)"},  // the largest frame is fine
    };
    for (const auto& c : cases) {
        // Held by the sink: a detached pane thread may still log after the case.
        struct Seen {
            std::mutex mu;
            std::vector<std::string> warnings;
        };
        auto seen = std::make_shared<Seen>();
        lorv_core::base::log::install(
            [seen](auto level, std::string_view, std::string_view msg) {
                std::lock_guard l(seen->mu);
                if (level == lorv_core::base::log::Level::Warn) seen->warnings.emplace_back(msg);
            },
            lorv_core::base::log::Level::Warn);
        {
            Peer p;
            p.send_raw(c.bytes);
            if (c.reason.starts_with("the far end")) {
                std::this_thread::sleep_for(100ms);
                p.server.close();
            }
            ASSERT_TRUE(p.wait_event<ev::Exit>()) << c.reason;
            EXPECT_TRUE(p.state().link_lost->load());
            EXPECT_FALSE(p.state().exited.load());
        }
        lorv_core::base::log::install({}, lorv_core::base::log::Level::Warn);
        std::lock_guard l(seen->mu);
        ASSERT_FALSE(seen->warnings.empty());
        EXPECT_EQ(seen->warnings[0], "a pane's link died: " + c.reason);
    }
}

TEST(Reader, ClosingThePaneEndsTheReaderWithoutEvents) {
    auto pair = UnixStream::pair();
    ASSERT_TRUE(pair);
    auto far = std::move(pair->second);
    std::shared_ptr<pt::PaneState> state;
    std::shared_ptr<pt::EventQueue> queue;
    {
        auto rt = pt::RemoteTerminal::from_stream_parts(std::move(pair->first), {}, false);
        ASSERT_TRUE(rt);
        state = rt->state;
    }
    // Dropping the record sent Detach before the socket went down.
    (void)far.set_read_timeout(5000ms);
    auto f = protocol::read_frame(far);
    ASSERT_TRUE(f);
    auto m = ClientMsg::from_frame(f->kind, std::move(f->payload));
    ASSERT_TRUE(m);
    EXPECT_TRUE(std::holds_alternative<ClientMsg::Detach>(m->msg));
    EXPECT_TRUE(state->is_closing());
    EXPECT_FALSE(state->link_lost->load());
}

// The threads of a pane's link: its reader, its image decoder, its writer.
constexpr std::array<std::string_view, 3> kLinkThreads = {"lorv-remote-reader", "lorv-image-decode", "lorv-pane-writer"};

// Thread id to its name and count of wakes, for every link thread.
struct LinkThreads {
    std::map<int, long> by_name[3];

    static LinkThreads now() {
        LinkThreads t;
        for (std::size_t i = 0; i < kLinkThreads.size(); ++i) t.by_name[i] = lorv_testing::thread_wakes(kLinkThreads[i]);
        return t;
    }
    // The threads of `after` that `*this` does not have, once one of each runs.
    static LinkThreads started_since(const LinkThreads& before) {
        LinkThreads mine;
        EXPECT_TRUE(eventually([&] {
            auto after = now();
            for (std::size_t i = 0; i < 3; ++i) mine.by_name[i] = lorv_testing::new_threads(before.by_name[i], after.by_name[i]);
            return std::all_of(std::begin(mine.by_name), std::end(mine.by_name), [](const auto& m) { return m.size() == 1; });
        }));
        return mine;
    }
    // Whether the threads named by `names` (indexes into kLinkThreads) all end.
    bool end(const std::vector<std::size_t>& names) const {
        return eventually([&] {
            auto current = now();
            for (auto i : names)
                for (const auto& [tid, wakes] : by_name[i])
                    if (current.by_name[i].contains(tid)) return false;
            return true;
        });
    }
};

TEST(Reader, AnIdlePanesThreadsSleepUntilInputAndWakeForIt) {
    auto before = LinkThreads::now();
    Peer p;
    p.send({DaemonMsg::Output{bytes("ready")}});
    ASSERT_TRUE(shows(*p.rt, "ready"));
    auto mine = LinkThreads::started_since(before);
    auto settled = LinkThreads::now();
    // Longer than any periodic wake the link ever had.
    std::this_thread::sleep_for(6s);
    auto idle = LinkThreads::now();
    for (std::size_t i = 0; i < 3; ++i)
        for (const auto& [tid, wakes] : mine.by_name[i])
            EXPECT_EQ(idle.by_name[i].at(tid), settled.by_name[i].at(tid)) << kLinkThreads[i] << " woke while idle";
    p.send({DaemonMsg::Output{bytes(" and on")}});
    EXPECT_TRUE(shows(*p.rt, "ready and on"));
}

TEST(Reader, EveryEndOfTheLinkEndsItsThreads) {
    struct Case {
        const char* name;
        std::function<void(Peer&)> end;
        std::vector<std::size_t> ended;  // the threads it ends; dropping the record ends the rest
    };
    const std::vector<Case> cases = {
        {"the record is dropped", [](Peer& p) { p.rt.reset(); }, {0, 1, 2}},
        {"a relink replaces the link",
         [](Peer& p) {
             auto pair = UnixStream::pair();
             ASSERT_TRUE(pair);
             ASSERT_TRUE(p.rt->relink(std::move(pair->first), {}, pt::PaneRoute::local(), {80, 24, 8, 16}));
             p.server = std::move(pair->second);
         },
         {0, 1, 2}},
        {"the far end closes", [](Peer& p) { p.server.close(); }, {0, 1}},
        {"the far end sends its exit", [](Peer& p) { p.send({DaemonMsg::Exited{}}); }, {0, 1}},
        {"the link carries garbage", [](Peer& p) { p.send_raw({1, 0, 0, 0, 250, 0}); }, {0, 1}},
    };
    for (const auto& c : cases) {
        auto before = LinkThreads::now();
        Peer p;
        auto mine = LinkThreads::started_since(before);
        c.end(p);
        EXPECT_TRUE(mine.end(c.ended)) << c.name;
        p.rt.reset();
        EXPECT_TRUE(mine.end({0, 1, 2})) << c.name;
    }
}

TEST(Reader, SynchronizedUpdateIsEndedByItsDeadline) {
    Peer p;
    p.send({DaemonMsg::Output{bytes("\x1b[?2026hheld back")}});
    ASSERT_TRUE(shows(*p.rt, "held back", 5s));
    EXPECT_GE(count_of<ev::Wakeup>(p.events_after()), 1u);
}

TEST(Reader, DiscardedMessagesChangeNothing) {
    Peer p;
    p.send({DaemonMsg::Spawned{3}, DaemonMsg::PaneList{}, DaemonMsg::Error{"x"}, DaemonMsg::LoopbackForward{},
            DaemonMsg::Version{}, DaemonMsg::Procs{}, DaemonMsg::InputAck{1}});
    EXPECT_TRUE(p.events_after(300ms).empty());
    EXPECT_FALSE(p.state().link_lost->load());
}

TEST(Reader, SizeOfZeroIsOneByOne) {
    Peer p;
    p.send({DaemonMsg::Size{{0, 0, 0, 0}}});
    ASSERT_TRUE(eventually([&] {
        auto t = p.rt->term->lock();
        return t->columns() == 1 && t->screen_lines() == 1;
    }));
}

TEST(Reader, ReplayedSnapshotAnswersNothingAndEndsAnOpenUpdate) {
    Peer p;
    p.send({DaemonMsg::Snapshot{bytes("old\x1b[6n\a\x1b[?2026hstill-held")}});
    ASSERT_TRUE(shows(*p.rt, "still-held", 2s));  // no update deadline waited for
    auto events = p.events_after();
    EXPECT_EQ(count_of<ev::PtyWrite>(events), 0u);
    EXPECT_EQ(count_of<ev::Bell>(events), 0u);
    EXPECT_GE(count_of<ev::Wakeup>(events), 1u);
    // Live output answers again, straight on the link: the first answer
    // there is the live one (the replayed query stood at column 4).
    p.send({DaemonMsg::Output{bytes("\x1b[6n")}});
    EXPECT_EQ(p.next_input(), "\x1b[1;14R");
}

// A segment of megabytes comes as one snapshot; it is parsed a slice at a
// time, and a sequence cut between two slices is still one sequence.
TEST(Reader, ALargeSnapshotIsParsedWholeAndAnswersNothing) {
    Peer p;
    std::string big(65534, 'x');
    big += "\x1b[6n";  // across the first slice's end
    big += std::string(200'000, 'y') + "\r\nlarge-tail";
    p.send({DaemonMsg::Snapshot{bytes(big)}});
    ASSERT_TRUE(shows(*p.rt, "large-tail", 10s));
    EXPECT_EQ(count_of<ev::PtyWrite>(p.events_after()), 0u);
    {
        auto t = p.rt->term->lock();
        EXPECT_EQ(t->cursor().col, 10);
    }
    // The first answer on the link is live output's.
    p.send({DaemonMsg::Output{bytes("\x1b[5n")}});
    EXPECT_EQ(p.next_input(), "\x1b[0n");
}

// A program's answers reach the link from the reader itself, without the
// interface taking the pane's events; behind a question only the interface
// answers (a colour), a later DA1 waits its turn with it.
TEST(Reader, AnswersGoStraightToTheLinkInTheOrderAsked) {
    Peer p;
    p.send({DaemonMsg::Output{bytes("ab\x1b[c")}});
    const auto da1 = p.next_input();
    ASSERT_TRUE(da1);
    EXPECT_EQ(da1->substr(0, 3), "\x1b[?");
    EXPECT_EQ(count_of<ev::PtyWrite>(p.events_after(0ms)), 0u);
    p.send({DaemonMsg::Output{bytes("\x1b]11;?\a\x1b[6n")}});
    ASSERT_TRUE(p.wait_event<ev::ColorRequest>());
    // The cursor report waits behind the colour, queued for the interface.
    auto report = p.wait_event<ev::PtyWrite>();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->text, "\x1b[1;3R");
    // Once the interface has taken the rest and given those answers, the
    // next goes straight.
    (void)p.rt->events.drain();
    p.rt->events.queue().answers_given();
    p.send({DaemonMsg::Output{bytes("\x1b[5n")}});
    EXPECT_EQ(p.next_input(), "\x1b[0n");
}

TEST(Reader, PromptRecordAndLeftoverModes) {
    Peer p;
    p.send({DaemonMsg::Output{bytes("\x1b[?1049h\x1b[?1003h\x1b[?1006h\x1b[?25l")},
            DaemonMsg::Prompt{true, false, std::nullopt}});
    ASSERT_TRUE(eventually([&] { return p.rt->prompt_seq() == 1; }));
    {
        auto t = p.rt->term->lock();
        EXPECT_TRUE(t->mode() & lorv_vt::ALT_SCREEN);  // not at the prompt yet: left alone
    }
    p.send({DaemonMsg::Prompt{true, true, 0}, DaemonMsg::Prompt{true, true, 1}});
    ASSERT_TRUE(eventually([&] { return p.rt->prompt_seq() == 3; }));
    EXPECT_TRUE(p.rt->at_prompt());
    auto s = p.state().shell_state.get();
    EXPECT_EQ(s.prompt_entries, 1u);
    EXPECT_EQ(s.last_exit, std::optional<std::int32_t>(1));
    auto t = p.rt->term->lock();
    EXPECT_EQ(t->mode() & (lorv_vt::ALT_SCREEN | lorv_vt::MOUSE_MODE | lorv_vt::SGR_MOUSE), 0u);
    EXPECT_TRUE(t->mode() & lorv_vt::SHOW_CURSOR);
}

TEST(Reader, AtPromptNeedsAnActiveShell) {
    Peer p;
    p.send({DaemonMsg::Prompt{false, true, std::nullopt}});
    ASSERT_TRUE(eventually([&] { return p.rt->prompt_seq() == 1; }));
    EXPECT_FALSE(p.rt->at_prompt());
}

TEST(Reader, CwdRemoteContextAndAgentRecords) {
    Peer p(true);
    protocol::RemoteContext hop{protocol::RemoteKind::Ssh, {"ssh", "box"}, "box"};
    lorv_core::config::cli_agent::AgentSessionState agent{};
    p.send({DaemonMsg::Cwd{"/tmp"}, DaemonMsg::AgentStatus{agent}});
    ASSERT_TRUE(eventually([&] { return p.rt->agent_session().has_value(); }));
    EXPECT_EQ(p.rt->cwd(), std::optional<std::filesystem::path>("/tmp"));
    EXPECT_TRUE(p.state().agent_slot.get().from_replay);  // before any output of an attached link
    p.send({DaemonMsg::RemoteContext{hop}, DaemonMsg::Output{bytes("x")}, DaemonMsg::AgentStatus{agent}});
    ASSERT_TRUE(eventually([&] { return p.rt->remote_context().has_value(); }));
    EXPECT_EQ(p.rt->cwd(), std::nullopt);
    ASSERT_TRUE(eventually([&] { return !p.state().agent_slot.get().from_replay; }));
    p.send({DaemonMsg::Cwd{"/srv"}, DaemonMsg::RemoteContext{std::nullopt}});
    ASSERT_TRUE(eventually([&] { return !p.rt->remote_context(); }));
    EXPECT_EQ(p.rt->cwd(), std::nullopt);  // the hop ended: no directory known
}

TEST(Reader, OneClipboardWriteWaitsAndTheNextIsBusy) {
    Peer p;
    namespace cb = lorv_core::server::sniff::clipboard;
    auto frame = [](std::optional<std::string> id) {
        return DaemonMsg::ClipboardWrite{bytes(cb::ClipboardWrite{"text/plain", "hi", std::move(id)}.encode_frame())};
    };
    p.send({frame("a1"), frame("b2")});
    EXPECT_EQ(p.next_input(), "\x1b]5522;type=write:status=EBUSY:id=b2\x1b\\");
    auto queued = p.state().clipboard_writes.get();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].id, std::optional<std::string>("a1"));
    // The view is done with it: the next one is queued.
    p.state().clipboard_writes.set({});
    p.state().clipboard_write_pending.store(false);
    p.send({frame(std::nullopt)});
    ASSERT_TRUE(eventually([&] { return p.state().clipboard_writes.get().size() == 1; }));
    // An undecodable write clears the flag.
    p.send({DaemonMsg::ClipboardWrite{bytes("x")}});
    ASSERT_TRUE(eventually([&] { return !p.state().clipboard_write_pending.load(); }));
}

TEST(Reader, ExitedMarksTheSessionExited) {
    Peer p;
    p.send({DaemonMsg::Exited{0}});
    ASSERT_TRUE(p.wait_event<ev::Exit>());
    EXPECT_TRUE(p.state().exited.load());
    EXPECT_TRUE(p.state().link_lost->load());
}

TEST(Reader, LostInputMarksTheLinkButNeverTheSessionExited) {
    Peer p;
    p.server.close();  // the link drops: no Exited from the server
    ASSERT_TRUE(p.wait_event<ev::Exit>());
    EXPECT_TRUE(p.state().link_lost->load());
    EXPECT_FALSE(p.state().exited.load());
}

TEST(Reader, ResizeWithoutEchoSendsOnceAndResizesAgainWhenTheGridDiffers) {
    Peer p;
    p.rt->route = pt::PaneRoute{pt::PaneRoute::Unroutable{"no server here echoes sizes"}};
    p.rt->resize(100, 30, 8, 16);
    auto m = p.next_client_msg();
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, ClientMsg(ClientMsg::Resize{{100, 30, 8, 16}}));
    {
        auto t = p.rt->term->lock();
        EXPECT_EQ(t->columns(), 100);
    }
    p.rt->resize(100, 30, 8, 16);  // same size: nothing
    p.send({DaemonMsg::Size{{60, 20, 8, 16}}});
    ASSERT_TRUE(eventually([&] { return p.rt->term->lock()->columns() == 60; }));
    p.rt->resize(100, 30, 8, 16);  // the grid differs now: again
    auto again = p.next_client_msg();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, ClientMsg(ClientMsg::Resize{{100, 30, 8, 16}}));
    EXPECT_EQ(p.rt->term->lock()->columns(), 100);
}

TEST(Reader, ResizeWithEchoLeavesTheEmulatorToTheEcho) {
    Peer p;
    lorv_core::wire::router::RouteHeader h = lorv_core::wire::router::RouteHeader::local_stdio("x", {});
    p.rt->route = pt::PaneRoute{pt::PaneRoute::Routed{h, true}};
    p.rt->resize(120, 40, 8, 16);
    ASSERT_TRUE(p.next_client_msg());
    EXPECT_EQ(p.rt->term->lock()->columns(), 80);
}

TEST(Reader, FreshRecordReportsNothingYet) {
    Peer p;
    EXPECT_EQ(p.rt->cwd(), std::nullopt);
    EXPECT_EQ(p.rt->prompt_seq(), 0u);
    EXPECT_EQ(p.rt->running_command(), "");
    EXPECT_EQ(p.rt->foreground_agent(), std::nullopt);
    EXPECT_EQ(p.rt->remote_context(), std::nullopt);
    auto t = p.rt->term->lock();
    EXPECT_EQ(t->columns(), 80);
    EXPECT_EQ(t->screen_lines(), 24);
    EXPECT_EQ(p.rt->palette[1], (lorv_vt::Rgb{0xec, 0x6a, 0x78}));
    EXPECT_EQ(p.rt->palette[16 + 36 * 5], (lorv_vt::Rgb{255, 0, 0}));
    EXPECT_EQ(p.rt->palette[255], (lorv_vt::Rgb{238, 238, 238}));
}

}  // namespace
