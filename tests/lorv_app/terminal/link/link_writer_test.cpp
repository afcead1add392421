// The link writer on a socket pair whose far end reads nothing: admission
// up to 4 MiB beyond one oversized frame, the loss reported once, a close
// bounded to about 50 ms, and silence afterwards.

#include "lorv_app/terminal/link/link_writer.hpp"

#include "lorv_core/base/log.hpp"
#include "peer.hpp"

namespace {

using namespace pane_testing;
namespace ev = lorv_vt::event;
using pt::LinkWriter;

struct Writer {
    UnixStream far;
    std::shared_ptr<std::atomic<bool>> closing = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> lost = std::make_shared<std::atomic<bool>>(false);
    std::pair<pt::EventProxy, pt::EventReceiver> channel = pt::EventProxy::channel();
    std::optional<LinkWriter> writer;

    Writer() {
        auto pair = UnixStream::pair();
        EXPECT_TRUE(pair);
        far = std::move(pair->second);
        auto w = LinkWriter::create(std::move(pair->first), pt::InputLoss(closing, lost, channel.first));
        EXPECT_TRUE(w);
        writer.emplace(std::move(*w));
    }
    void input(std::size_t n) { writer->send(ClientMsg::Input{protocol::Bytes(n, 'x')}); }
    std::size_t exits() { return count_of<ev::Exit>(channel.second.drain()); }
};

constexpr std::size_t MiB = 1024 * 1024;

TEST(LinkWriter, OneOversizedFrameIntoAnEmptyQueueThenTheCap) {
    Writer w;
    w.input(5 * MiB);  // let in: the queue was empty
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(w.lost->load());
    w.input(5 * MiB);  // the first is still queued: refused, the link is lost
    ASSERT_TRUE(eventually([&] { return w.lost->load(); }));
    EXPECT_EQ(w.exits(), 1u);
}

TEST(LinkWriter, AFullQueueRefusesWhatDoesNotFitAndReportsOnce) {
    Writer w;
    w.input(3 * MiB);
    std::this_thread::sleep_for(100ms);
    w.input(2 * MiB);  // 3 + 2 > 4: refused
    ASSERT_TRUE(w.lost->load());
    w.input(100 * 1024);  // fits: taken, and no second report
    w.input(2 * MiB);
    EXPECT_EQ(w.exits(), 1u);
    // What was let in arrives in order once the far end reads.
    std::size_t inputs = 0, total = 0;
    (void)w.far.set_read_timeout(5000ms);
    while (total < 3 * MiB + 100 * 1024) {
        auto f = protocol::read_frame(w.far);
        ASSERT_TRUE(f);
        auto m = ClientMsg::from_frame(f->kind, std::move(f->payload));
        ASSERT_TRUE(m);
        total += std::get<ClientMsg::Input>(m->msg).bytes.size();
        ++inputs;
    }
    EXPECT_EQ(inputs, 2u);
}

// Small frames go out from the sender when nothing is ahead of them; behind
// a large frame still being written they wait their turn.
TEST(LinkWriter, FramesArriveInTheOrderSent) {
    Writer w;
    std::vector<std::size_t> sizes{1, 2, 3 * MiB, 4, 5, 4096, 6};
    for (auto n : sizes) w.input(n);
    (void)w.far.set_read_timeout(5000ms);
    for (auto n : sizes) {
        auto f = protocol::read_frame(w.far);
        ASSERT_TRUE(f);
        auto m = ClientMsg::from_frame(f->kind, std::move(f->payload));
        ASSERT_TRUE(m);
        EXPECT_EQ(std::get<ClientMsg::Input>(m->msg).bytes.size(), n);
    }
    w.input(7);  // the queue has drained: straight out again
    auto f = protocol::read_frame(w.far);
    ASSERT_TRUE(f);
    EXPECT_EQ(std::get<ClientMsg::Input>(ClientMsg::from_frame(f->kind, std::move(f->payload))->msg).bytes.size(), 7u);
    EXPECT_FALSE(w.lost->load());
}

TEST(LinkWriter, CloseOfABlockedWriterReturnsSoonAndLaterSendsVanish) {
    Writer w;
    w.input(3 * MiB);  // the writer thread blocks on the full socket
    std::this_thread::sleep_for(100ms);
    auto started = std::chrono::steady_clock::now();
    w.closing->store(true);
    w.writer->close();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    w.writer->close();  // a second close does nothing
    w.input(10);
    EXPECT_EQ(w.exits(), 0u);  // closing: no events
}

TEST(LinkWriter, AFailedWriteLosesTheLinkOnce) {
    Writer w;
    w.far.close();
    w.input(10);
    ASSERT_TRUE(eventually([&] { return w.lost->load(); }));
    w.input(10);  // dropped without a word
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(w.exits(), 1u);
}

// A pane let go on purpose (its Detach racing the server's close) loses
// its input without a warning, and without waking its view.
TEST(LinkWriter, APaneLetGoLosesItsInputQuietly) {
    namespace log = lorv_core::base::log;
    struct Case {
        bool closing;
        std::size_t warnings;
        std::size_t exits;
    };
    for (const Case c : {Case{false, 1, 1}, Case{true, 0, 0}}) {
        auto notes = std::make_shared<std::atomic<std::size_t>>(0);
        auto warnings = std::make_shared<std::atomic<std::size_t>>(0);
        log::install(
            [notes, warnings](log::Level level, std::string_view target, std::string_view) {
                if (target != "lorv_app::terminal::link") return;
                ++*notes;
                if (level <= log::Level::Warn) ++*warnings;
            },
            log::Level::Debug);
        Writer w;
        w.closing->store(c.closing);
        w.far.close();
        w.input(10);
        std::size_t exits = 0;
        EXPECT_TRUE(eventually([&] {
            exits += w.exits();
            return notes->load() > 0 && exits >= c.exits;
        })) << "closing="
            << c.closing;
        w.input(10);
        exits += w.exits();
        EXPECT_EQ(warnings->load(), c.warnings) << "closing=" << c.closing;
        EXPECT_EQ(exits, c.exits) << "closing=" << c.closing;
        log::install({}, log::Level::Error);
    }
}

}  // namespace
