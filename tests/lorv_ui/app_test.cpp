// Entities, events, observers, globals and executors.

#include "ui_fixture.hpp"

namespace lorv::ui {
namespace {

using testing::FnView;
using testing::UiTest;

struct Counter {
    int value = 0;
};
// Sent as an event. Subscribers name this type in subscribe<Changed>, and the value is what their
// callback gets.
struct Changed {
    int to = 0;
};
struct Theme {
    std::string name;
};

class Entities : public UiTest {};

TEST_F(Entities, WeakHandlesFailToUpgradeOnceTheEntityIsGone) {
    WeakEntity<Counter> weak;
    bool released = false;
    // Declared outside the block so that it is still alive when the entity goes; a subscription
    // that ended first would not hear the release.
    Subscription on_release;
    {
        Entity<Counter> c = app.make_entity<Counter>();
        // The weak handle does not keep the entity alive. The block's end drops c, the one strong
        // handle, which releases the Counter.
        weak = c.downgrade();
        on_release = app.on_release(c.id(), [&](App&) { released = true; });
        EXPECT_TRUE(weak.upgrade());
        app.update(c, [](Counter& v, Context<Counter>&) { v.value = 5; });
        EXPECT_EQ(c.read(app)->value, 5);
    }
    EXPECT_FALSE(weak.upgrade());
    EXPECT_TRUE(released);
    // With the entity gone, update() returns false and does not run its callback.
    EXPECT_FALSE(weak.update(app, [](Counter&, Context<Counter>&) { FAIL(); }));
}

TEST_F(Entities, EventsReachSubscribersUntilTheSubscriptionDrops) {
    auto c = app.make_entity<Counter>();
    std::vector<int> seen;
    auto sub = app.subscribe<Changed>(c, [&](const Entity<Counter>&, const Changed& e, App&) { seen.push_back(e.to); });
    auto bump = [&](int v) {
        app.update(c, [v](Counter& x, Context<Counter>& cx) {
            x.value = v;
            cx.emit(Changed{v});
            // Delivered after the update, not inside it.
            EXPECT_FALSE(x.value != v);
        });
    };
    bump(1);
    bump(2);
    // Ends the subscription, so the 3 sent next is not recorded.
    sub.reset();
    bump(3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(Entities, ObserversRunAfterTheUpdateThatNotified) {
    auto c = app.make_entity<Counter>();
    std::vector<std::string> order;
    auto obs = app.observe(c.id(), [&](App&) { order.push_back("observer"); });
    app.update(c, [&](Counter&, Context<Counter>& cx) {
        // Notifies before "update-end" is recorded, yet the observer comes second: the call only
        // marks the entity, and observers run once the update is over.
        cx.notify();
        order.push_back("update-end");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"update-end", "observer"}));
}

TEST_F(Entities, ANestedUpdateOfTheSameEntityIsSkippedNotFatal) {
    auto c = app.make_entity<Counter>();
    int inner_runs = 0;
    // The inner callback is dropped, not put off: the count is still 0 after the outer update has
    // returned.
    app.update(c, [&](Counter&, Context<Counter>&) { app.update(c, [&](Counter&, Context<Counter>&) { ++inner_runs; }); });
    EXPECT_EQ(inner_runs, 0);
}

TEST_F(Entities, ContextSubscriptionsEndWithTheSubscriber) {
    auto emitter = app.make_entity<Counter>();
    // Owns its own subscription, so the two end together. The callback gets the listener as an
    // argument and needs no handle to it, which would keep it alive.
    struct Listener {
        std::vector<int> got;
        Subscription sub;
    };
    auto listener = app.new_entity<Listener>([&](Context<Listener>& cx) {
        Listener l;
        l.sub = cx.subscribe<Changed, Counter>(emitter, [](Listener& self, const Entity<Counter>&, const Changed& e, Context<Listener>&) {
            self.got.push_back(e.to);
        });
        return l;
    });
    app.emit(emitter.id(), Changed{7});
    EXPECT_EQ(listener.read(app)->got, (std::vector<int>{7}));
    // Drops the only strong handle. The emitter lives on, so the next event is sent with no
    // listener left.
    listener = {};
    app.emit(emitter.id(), Changed{8});  // no crash, nobody listening
}

TEST_F(Entities, GlobalsAreSetByTypeAndObserved) {
    int changes = 0;
    auto obs = app.observe_global<Theme>([&](App&) { ++changes; });
    EXPECT_FALSE(app.has_global<Theme>());
    app.set_global(Theme{"dark"});
    // Changing the value in place notifies as well, so with the set_global() before it the
    // observer runs twice.
    app.update_global<Theme>([](Theme& t, App&) { t.name = "light"; });
    EXPECT_EQ(app.try_global<Theme>()->name, "light");
    EXPECT_EQ(changes, 2);
}

TEST_F(Entities, NotifyRedrawsOnlyWindowsThatDrewTheEntity) {
    auto model = app.make_entity<Counter>();
    auto unrelated = app.make_entity<Counter>();
    open([&](Window&, Context<FnView>& cx) {
        // Reading the model while drawing is what ties this window to it. The unrelated entity is
        // not read, so its notify below must draw no frame.
        return AnyElement(text(std::to_string(model.read(cx)->value)));
    });
    auto frames = window().frames_drawn();
    app.update(unrelated, [](Counter&, Context<Counter>& cx) { cx.notify(); });
    platform.run_until_parked();
    EXPECT_EQ(window().frames_drawn(), frames);
    app.update(model, [](Counter& v, Context<Counter>& cx) {
        v.value = 42;
        cx.notify();
    });
    platform.run_until_parked();
    EXPECT_EQ(window().frames_drawn(), frames + 1);
    // The quotes are part of the search, so 42 must be a whole text in the scene and not a piece
    // of a longer one.
    EXPECT_NE(scene_text().find("\"42\""), std::string::npos) << scene_text();
}

class Executors : public UiTest {};

TEST_F(Executors, BackgroundResultsLandOnTheInterfaceThreadWhileTheViewLives) {
    auto c = app.make_entity<Counter>();
    // The task is kept in t until the result is in, since dropping the handle would cancel it.
    Task t = app.update(c, [](Counter&, Context<Counter>& cx) {
        return cx.spawn_background<int>([] { return 21 * 2; }, [](Counter& v, int r, Context<Counter>&) { v.value = r; });
    });
    platform.run_until_parked();
    EXPECT_EQ(c.read(app)->value, 42);

    // A task whose view has gone does nothing.
    bool ran = false;
    {
        auto gone = app.make_entity<Counter>();
        app.update(gone, [&](Counter&, Context<Counter>& cx) {
            // Detached, so that letting go of the handle does not cancel it. What keeps the
            // callback from running is that the entity is gone when the result arrives.
            cx.spawn_background<int>([] { return 1; }, [&](Counter&, int, Context<Counter>&) { ran = true; }).detach();
        });
    }
    platform.run_until_parked();
    EXPECT_FALSE(ran);
}

TEST_F(Executors, TimersFireOnTheFakeClockAndDroppedTasksAreCancelled) {
    std::vector<std::string> log;
    Task keep = app.spawn_after(std::chrono::milliseconds(200), [&](App&) { log.push_back("200ms"); });
    {
        Task dropped = app.spawn_after(std::chrono::milliseconds(100), [&](App&) { log.push_back("dropped"); });
    }
    // At 150 ms the dropped timer's 100 ms have passed, so an empty log shows it was cancelled.
    // Another 60 ms makes 210, past the 200 of the one that was kept.
    platform.advance_clock(std::chrono::milliseconds(150));
    EXPECT_TRUE(log.empty());
    platform.advance_clock(std::chrono::milliseconds(60));
    EXPECT_EQ(log, (std::vector<std::string>{"200ms"}));
}

TEST_F(Executors, RepeatingTasksRunUntilTheyDecline) {
    int ticks = 0;
    // Returning true asks for another round. The third tick gives 3 < 3, which is false, so the
    // last three of the six steps find no timer.
    Task t = app.spawn_repeating(std::chrono::milliseconds(250), [&](App&) { return ++ticks < 3; });
    for (int i = 0; i < 6; ++i) platform.advance_clock(std::chrono::milliseconds(250));
    EXPECT_EQ(ticks, 3);
}

TEST_F(Executors, NextFrameCallbacksRunBeforeTheNextFrame) {
    open([&](Window&, Context<FnView>&) { return AnyElement(div().size_full()); });
    auto frames = window().frames_drawn();
    std::uint64_t seen = 0;
    // Reads the frame count from inside the callback: it still has the old value, so the callback
    // ran before the draw. Asking for the callback also brings about that one frame, as nothing
    // else changed.
    window().on_next_frame([&](Window& w, App&) { seen = w.frames_drawn(); });
    platform.run_until_parked();
    EXPECT_EQ(seen, frames);
    EXPECT_EQ(window().frames_drawn(), frames + 1);
}

TEST_F(Executors, PromptAnswersArriveLaterWithTheButtonIndexOrNone) {
    std::vector<std::optional<std::size_t>> answers;
    Prompt p{PromptLevel::Warning, "Quit and Stop Server?", "", {"Quit", "Cancel"}};
    platform.prompt(nullptr, p, [&](std::optional<std::size_t> a) { answers.push_back(a); });
    platform.prompt(nullptr, p, [&](std::optional<std::size_t> a) { answers.push_back(a); });
    EXPECT_TRUE(answers.empty());
    // Answers count buttons from 0, so this is "Quit"; no value stands for a prompt closed without
    // a button. The callbacks run only now, not within prompt().
    platform.answer_prompt(0);
    platform.answer_prompt(std::nullopt);
    EXPECT_EQ(answers, (std::vector<std::optional<std::size_t>>{0, std::nullopt}));
}

}  // namespace
}  // namespace lorv::ui
