// A pane's event queue and its waker: once the receiving end is closed no
// wake is under way, so a sender on another thread never reaches an
// interface that is being torn down.

#include "lorv_app/terminal/link/event_proxy.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace lorv_app::terminal::link {
namespace {

using namespace std::chrono_literals;

TEST(EventQueue, NoWakeRunsOnceTheReceiverIsClosed) {
    auto [proxy, receiver] = EventProxy::channel();
    std::atomic<bool> closed{false}, woke{false}, late{false};
    receiver.queue().set_waker([&] {
        woke = true;
        // A slow wake: the receiver is closed meanwhile.
        std::this_thread::sleep_for(2ms);
        if (closed) late = true;
    });
    std::atomic<bool> stop{false};
    std::thread sender([&, p = proxy]() mutable {
        while (!stop) p.send_event(lorv_vt::event::Wakeup{});
    });
    while (!woke) std::this_thread::sleep_for(100us);
    receiver.queue().close_receiver();
    closed = true;
    std::this_thread::sleep_for(10ms);
    stop = true;
    sender.join();
    EXPECT_FALSE(late);
    EXPECT_FALSE(receiver.try_recv());
}

TEST(EventQueue, EventsQueuedBeforeTheWakerAreKeptAndEachPushWakes) {
    auto [proxy, receiver] = EventProxy::channel();
    proxy.send_event(lorv_vt::event::Wakeup{});
    int wakes = 0;
    receiver.queue().set_waker([&] { ++wakes; });
    proxy.send_event(lorv_vt::event::Bell{});
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(receiver.drain().size(), 2u);
}

// What a program waits on (an answer to DA1, a cursor report, a colour,
// the text area's size) is told apart from the rest until it is taken.
TEST(EventQueue, AnAnswerAProgramWaitsOnIsWaitingUntilTheEventsAreTaken) {
    namespace ev = lorv_vt::event;
    struct Case {
        const char* name;
        lorv_vt::Event event;
        bool answer;
    };
    const std::vector<Case> cases = {
        {"DA1's answer", ev::PtyWrite{"\x1b[?62;22c"}, true},
        {"a colour asked for", ev::ColorRequest{11, [](lorv_vt::Rgb) { return std::string(); }}, true},
        {"the text area's size", ev::TextAreaSizeRequest{[](lorv_vt::WindowSize) { return std::string(); }}, true},
        {"a bell", ev::Bell{}, false},
        {"a title", ev::Title{"t"}, false},
        {"output parsed", ev::Wakeup{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [proxy, receiver] = EventProxy::channel();
        proxy.send_event(ev::Wakeup{});
        EXPECT_FALSE(receiver.queue().answer_waiting());
        proxy.send_event(c.event);
        proxy.send_event(ev::Wakeup{});
        EXPECT_EQ(receiver.queue().answer_waiting(), c.answer);
        (void)receiver.drain();
        EXPECT_FALSE(receiver.queue().answer_waiting());
    }
    // Taken one at a time, it waits until the queue is empty.
    auto [proxy, receiver] = EventProxy::channel();
    proxy.send_event(ev::PtyWrite{"x"});
    proxy.send_event(ev::Wakeup{});
    ASSERT_TRUE(receiver.try_recv());
    EXPECT_TRUE(receiver.queue().answer_waiting());
    ASSERT_TRUE(receiver.try_recv());
    EXPECT_FALSE(receiver.queue().answer_waiting());
}

// A program's plain answer goes straight to the link while nothing asked
// before it waits for the interface; otherwise it queues behind, so that
// answers keep the order they were asked in (a program that asks for a
// colour, then DA1, takes DA1's answer as the end of the others').
TEST(EventQueue, APlainAnswerGoesStraightOnlyWhenNoAnswerIsAheadOfIt) {
    namespace ev = lorv_vt::event;
    using Step = std::function<void(EventProxy&, EventReceiver&)>;
    const Step colour = [](EventProxy& p, EventReceiver&) {
        p.send_event(ev::ColorRequest{11, [](lorv_vt::Rgb) { return std::string(); }});
    };
    struct Case {
        const char* name;
        Step before;
        bool straight;
        // The step comes before the link takes answers.
        bool before_answerer = false;
    };
    const std::vector<Case> cases = {
        {"nothing before it", [](EventProxy&, EventReceiver&) {}, true},
        {"output and a bell before it",
         [](EventProxy& p, EventReceiver&) {
             p.send_event(ev::Wakeup{});
             p.send_event(ev::Bell{});
         },
         true},
        {"a colour asked before it", colour, false},
        {"the text area's size asked before it",
         [](EventProxy& p, EventReceiver&) {
             p.send_event(ev::TextAreaSizeRequest{[](lorv_vt::WindowSize) { return std::string(); }});
         },
         false},
        {"a colour taken but not yet answered",
         [&](EventProxy& p, EventReceiver& r) {
             colour(p, r);
             (void)r.drain();
         },
         false},
        {"a colour taken and answered",
         [&](EventProxy& p, EventReceiver& r) {
             colour(p, r);
             (void)r.drain();
             r.queue().answers_given();
         },
         true},
        {"an answer queued before the link took answers",
         [](EventProxy& p, EventReceiver&) { p.send_event(ev::PtyWrite{"first"}); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [proxy, receiver] = EventProxy::channel();
        std::vector<std::string> sent;
        int wakes = 0;
        receiver.queue().set_waker([&] { ++wakes; });
        if (c.before_answerer) c.before(proxy, receiver);
        receiver.queue().set_answerer(
            std::make_shared<const EventQueue::Answerer>([&](std::string_view text) { sent.emplace_back(text); }));
        if (!c.before_answerer) c.before(proxy, receiver);
        const int wakes_before = wakes;
        proxy.send_event(ev::PtyWrite{"\x1b[?62;22c"});
        const auto queued = receiver.drain();
        const auto answers = std::count_if(queued.begin(), queued.end(),
                                           [](const auto& e) { return std::holds_alternative<ev::PtyWrite>(e); });
        if (c.straight) {
            EXPECT_EQ(sent, std::vector<std::string>{"\x1b[?62;22c"});
            EXPECT_EQ(wakes, wakes_before);  // nothing for the interface to do
            EXPECT_EQ(answers, 0);
        } else {
            EXPECT_TRUE(sent.empty());
            ASSERT_FALSE(queued.empty());
            EXPECT_TRUE(std::holds_alternative<ev::PtyWrite>(queued.back()));
        }
    }
    // Once the receiver is closed nothing goes straight either.
    auto [proxy, receiver] = EventProxy::channel();
    int answers = 0;
    receiver.queue().set_answerer(std::make_shared<const EventQueue::Answerer>([&](std::string_view) { ++answers; }));
    receiver.queue().close_receiver();
    proxy.send_event(lorv_vt::event::PtyWrite{"x"});
    EXPECT_EQ(answers, 0);
}

}  // namespace
}  // namespace lorv_app::terminal::link
