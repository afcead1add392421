#include "lorv_core/platform/typing_path.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <map>
#include <thread>

#include "lorv_core/base/threads.hpp"
#include "lorv_core/platform/process.hpp"

using lorv_core::platform::ThreadId;
using lorv_core::platform::ThreadPlacement;
using lorv_core::platform::TypingPath;

namespace {

// Remembers where each thread was put; the calling thread and its
// processor are whatever the test says.
struct FakePlacement final : ThreadPlacement {
    ThreadId self = 1;
    std::optional<int> cpu = 3;
    std::map<ThreadId, std::optional<int>> placed;
    std::map<std::string, std::vector<ThreadId>> names;
    std::optional<std::chrono::nanoseconds> waited = std::chrono::nanoseconds(0);
    int calls = 0;

    ThreadId current_thread() override { return self; }
    std::optional<int> current_processor() override { return cpu; }
    bool place(ThreadId thread, std::optional<int> processor) override {
        ++calls;
        placed[thread] = processor;
        return true;
    }
    std::optional<std::chrono::nanoseconds> waited_to_run() override { return waited; }
    std::vector<ThreadId> threads_named(std::string_view name) override { return names[std::string(name)]; }
};

}  // namespace

TEST(TypingPath, AKeyGathersEveryMemberOnItsProcessorOnce) {
    FakePlacement fake;
    fake.names["QXcbEventQueue"] = {40};
    TypingPath path(fake);
    path.join(1);
    path.join(2);
    path.join_named("QXcbEventQueue");
    EXPECT_TRUE(fake.placed.empty()) << "nothing moves before a key";

    path.key_typed();
    EXPECT_EQ(path.processor(), 3);
    EXPECT_EQ(fake.placed, (std::map<ThreadId, std::optional<int>>{{1, 3}, {2, 3}, {40, 3}}));

    // Typing on the same processor costs no call.
    const int calls = fake.calls;
    path.key_typed();
    EXPECT_EQ(fake.calls, calls);

    // The interface thread moved: the others follow it.
    fake.cpu = 7;
    path.key_typed();
    EXPECT_EQ(fake.placed, (std::map<ThreadId, std::optional<int>>{{1, 7}, {2, 7}, {40, 7}}));
}

TEST(TypingPath, PouringOutputLetsEveryMemberGoUntilTheNextKey) {
    FakePlacement fake;
    TypingPath path(fake);
    path.join(1);
    path.join(2);
    auto t = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    path.let_go(t - std::chrono::seconds(10));
    EXPECT_TRUE(fake.placed.empty()) << "letting go of nothing kept makes no call";

    path.key_typed(t);
    path.let_go(t);
    EXPECT_EQ(path.processor(), std::nullopt);
    EXPECT_EQ(fake.placed, (std::map<ThreadId, std::optional<int>>{{1, std::nullopt}, {2, std::nullopt}}));

    // Keys typed while the output still pours leave them free; one after a
    // rest gathers them again.
    path.key_typed(t + TypingPath::kRest / 2);
    EXPECT_EQ(path.processor(), std::nullopt);
    path.key_typed(t + TypingPath::kRest);
    EXPECT_EQ(fake.placed, (std::map<ThreadId, std::optional<int>>{{1, 3}, {2, 3}}));
}

TEST(TypingPath, JoiningWhileKeptPlacesAtOnceAndLeavingIsForgotten) {
    FakePlacement fake;
    TypingPath path(fake);
    path.join(1);
    path.key_typed();
    path.join(5);  // a pane opened while typing: its reader starts
    EXPECT_EQ(fake.placed[5], 3);

    path.leave(5);
    fake.placed.clear();
    fake.cpu = 4;
    path.key_typed();
    EXPECT_EQ(fake.placed, (std::map<ThreadId, std::optional<int>>{{1, 4}}));
}

TEST(TypingPath, ACrowdedProcessorLetsEveryMemberGoUntilTheNextKey) {
    using namespace std::chrono_literals;
    FakePlacement fake;
    TypingPath path(fake);
    path.join(1);
    path.join(2);
    auto t = std::chrono::steady_clock::time_point{} + 1h;
    path.key_typed(t);
    // Waits of a few hand-overs a key, or of ten seconds' idle timers
    // between two keys far apart, are no crowd.
    for (auto [gap, wait] : {std::pair{100ms, 300us}, std::pair{10000ms, 2000us}}) {
        t += gap;
        *fake.waited += wait;
        path.key_typed(t);
        EXPECT_EQ(path.processor(), 3);
    }

    // Something else keeps the processor busy: keys in quick succession do
    // not look, the first one after a while does.
    t += 100ms;
    *fake.waited += 3ms;
    path.key_typed(t);
    EXPECT_EQ(path.processor(), 3) << "looked 100 ms ago";
    t += TypingPath::kLookEvery;
    *fake.waited += 10ms;
    path.key_typed(t);
    EXPECT_EQ(path.processor(), std::nullopt);
    EXPECT_EQ(fake.placed, (std::map<ThreadId, std::optional<int>>{{1, std::nullopt}, {2, std::nullopt}}));

    // The next key gathers them where the scheduler put the interface thread,
    // however long it waited while free.
    fake.cpu = 9;
    t += 100ms;
    *fake.waited += 50ms;
    path.key_typed(t);
    EXPECT_EQ(path.processor(), 9);

    // A wait that cannot be read never lets go.
    fake.waited = std::nullopt;
    t += TypingPath::kLookEvery;
    path.key_typed(t);
    EXPECT_EQ(path.processor(), 9);
}

TEST(TypingPath, NoProcessorKnownMovesNothing) {
    FakePlacement fake;
    fake.cpu = std::nullopt;
    TypingPath path(fake);
    path.join(1);
    path.key_typed();
    EXPECT_EQ(path.processor(), std::nullopt);
    EXPECT_TRUE(fake.placed.empty());
}

TEST(TypingPath, AMemberStartingAProcessIsLetGoMeanwhile) {
    FakePlacement fake;
    TypingPath path(fake);
    path.join(1);
    {
        TypingPath::LetGo go(path);
        EXPECT_TRUE(fake.placed.empty()) << "nothing is kept yet";
    }
    path.key_typed();
    {
        TypingPath::LetGo go(path);
        EXPECT_EQ(fake.placed[1], std::nullopt);
        // The path moves while the process starts: the thread follows it.
        fake.cpu = 6;
        fake.self = 9;
        path.key_typed();
        fake.self = 1;
    }
    EXPECT_EQ(fake.placed[1], 6);

    // A thread that is no member is left as it is.
    fake.self = 2;
    fake.placed.clear();
    { TypingPath::LetGo go(path); }
    EXPECT_TRUE(fake.placed.empty());
}

// The system's placement, on the threads of this test.

namespace {

ThreadId self_id() { return ThreadId(::gettid()); }

cpu_set_t affinity_of(ThreadId thread) {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(::sched_getaffinity(pid_t(thread), sizeof set, &set), 0);
    return set;
}

}  // namespace

TEST(SystemThreadPlacement, KeepsAThreadOnOneProcessorAndLetsItGoAgain) {
    auto& placement = lorv_core::platform::system_thread_placement();
    const cpu_set_t everywhere = affinity_of(self_id());
    const auto here = placement.current_processor();
    ASSERT_TRUE(here);
    ASSERT_EQ(placement.current_thread(), self_id());
    const auto waited = placement.waited_to_run();
    ASSERT_TRUE(waited);
    std::this_thread::yield();
    const auto later = placement.waited_to_run();
    ASSERT_TRUE(later);
    EXPECT_GE(*later, *waited);

    ASSERT_TRUE(placement.place(self_id(), *here));
    cpu_set_t one = affinity_of(self_id());
    EXPECT_EQ(CPU_COUNT(&one), 1);
    EXPECT_TRUE(CPU_ISSET(*here, &one));
    EXPECT_EQ(placement.current_processor(), here);

    ASSERT_TRUE(placement.place(self_id(), std::nullopt));
    cpu_set_t back = affinity_of(self_id());
    EXPECT_TRUE(CPU_EQUAL(&back, &everywhere));

    // A processor the process may not use, and a thread of no one here.
    EXPECT_FALSE(placement.place(self_id(), CPU_SETSIZE + 1));
    EXPECT_FALSE(placement.place(self_id(), -1));
    EXPECT_FALSE(placement.place(ThreadId(1), std::nullopt)) << "init is no thread of this process";
}

TEST(SystemThreadPlacement, FindsThisProcessesThreadsByName) {
    auto& placement = lorv_core::platform::system_thread_placement();
    std::atomic<ThreadId> id{0};
    std::atomic<bool> done{false};
    auto t = lorv_core::base::threads::spawn_named("lorv-test-named", [&] {
        id = self_id();
        while (!done) std::this_thread::yield();
    });
    while (!id) std::this_thread::yield();
    EXPECT_EQ(placement.threads_named("lorv-test-named"), std::vector<ThreadId>{id.load()});
    EXPECT_TRUE(placement.threads_named("lorv-no-such").empty());
    done = true;
    t.join();
}

// What a thread kept in place starts runs wherever the process may run.
TEST(SystemTypingPath, ThreadsAndProcessesStartedByAKeptThreadAreFree) {
    auto& path = lorv_core::platform::typing_path();
    const cpu_set_t everywhere = affinity_of(self_id());
    if (CPU_COUNT(&everywhere) < 2) GTEST_SKIP() << "one processor: nothing to keep apart";
    lorv_core::platform::join_typing_path();
    path.key_typed();
    ASSERT_TRUE(path.processor());
    cpu_set_t kept = affinity_of(self_id());
    EXPECT_EQ(CPU_COUNT(&kept), 1);

    cpu_set_t started;
    auto t = lorv_core::base::threads::spawn_named("lorv-test-free", [&] { started = affinity_of(self_id()); });
    t.join();
    EXPECT_TRUE(CPU_EQUAL(&started, &everywhere));

    // A child process counts the processors it may run on.
    auto r = lorv_core::platform::process::run({.program = "nproc"});
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(std::stoi(r->out), CPU_COUNT(&everywhere));
    // The thread itself is back in place after the spawn.
    kept = affinity_of(self_id());
    EXPECT_EQ(CPU_COUNT(&kept), 1);

    path.let_go();
    cpu_set_t freed = affinity_of(self_id());
    EXPECT_TRUE(CPU_EQUAL(&freed, &everywhere));
    path.leave(self_id());
}
