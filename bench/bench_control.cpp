// 64 threads sharing one control client, each doing ping round trips against
// a minimal in-process peer. Reports calls per second and the p99 latency,
// and fails the run if any reply is lost or reaches the wrong caller.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "lorv_core/client/control_client.hpp"
#include "lorv_core/wire/frame.hpp"

namespace {

using namespace lorv_core::wire::control;
using lorv_core::wire::transport::UnixStream;
namespace protocol = lorv_core::wire::protocol;
using Clock = std::chrono::steady_clock;

// Answers every `watch_close {id}` with `watch_id {id}`, so that a reply
// handed to the wrong caller shows as a mismatched id.
struct EchoPeer {
    UnixStream client_end;
    UnixStream end;
    std::thread thread;

    // The thread starts last because `run` uses `end` at once, so the socket must already be in
    // place.
    EchoPeer() {
        auto pair = *UnixStream::pair();
        client_end = std::move(pair.first);
        end = std::move(pair.second);
        thread = std::thread([this] { run(); });
    }
    // Shutting the socket down makes a blocked `read_frame` fail, so `run` returns and the join
    // can finish.
    ~EchoPeer() {
        (void)end.shutdown();
        thread.join();
    }
    void run() {
        // The first frame is consumed without being inspected, and `HelloOk` answers it before any
        // request is served.
        if (!protocol::read_frame(end)) return;
        auto ok = *ControlServerMsg{smsg::HelloOk{ControlHelloOk{CONTROL_VERSION, 6, "bench", "/", "/", {}, ""}}}
                       .to_frame();
        if (!protocol::write_frame(end, ok.kind, ok.payload)) return;
        for (;;) {
            auto frame = protocol::read_frame(end);
            if (!frame) return;
            auto msg = ControlClientMsg::from_frame(frame->kind, std::move(frame->payload));
            if (!msg) return;
            auto* r = std::get_if<cmsg::Request>(&msg->msg);
            if (!r) continue;
            // Any request other than `WatchClose` gets a `Pong`; messages that are not requests
            // are skipped without a reply.
            ReplyOk reply = reply::Pong{};
            if (auto* w = std::get_if<req::WatchClose>(&r->req)) reply = reply::WatchId{w->id};
            // The reply carries the request's own `req_id`, which ties it to one call among the
            // many in flight on the shared connection.
            auto out = *ControlServerMsg{smsg::Response{r->req_id, ReplyOkBody{std::move(reply)}}}.to_frame();
            if (!protocol::write_frame(end, out.kind, out.payload)) return;
        }
    }
};

void BM_ControlRoundTrips64Threads(benchmark::State& state) {
    constexpr int kThreads = 64;
    const int per_thread = static_cast<int>(state.range(0));
    // Declared before `client` so that it is destroyed after it: the client goes first, then the
    // peer shuts down its end and joins its thread.
    EchoPeer peer;
    auto client = *lorv_core::client::control::ControlClient::over_unix(std::move(peer.client_end),
                                                                        ControlHello{CONTROL_VERSION, std::nullopt, "t", "h", false}, nullptr);
    std::atomic<std::uint64_t> bad{0};
    std::vector<double> latencies;
    std::mutex lat_mu;
    std::uint64_t calls = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                std::vector<double> mine;
                mine.reserve(per_thread);
                for (int i = 0; i < per_thread; ++i) {
                    // Thread number in the high 32 bits, call number in the low ones, so no two
                    // calls of an iteration share a tag. Thread 3, call 5 gives 3 * 2^32 + 5 =
                    // 12884901893.
                    std::uint64_t tag = (static_cast<std::uint64_t>(t) << 32) | static_cast<std::uint64_t>(i);
                    auto t0 = Clock::now();
                    auto r = client->call_full(req::WatchClose{tag});
                    mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                    // A failed call and a reply of another type both leave `id` null, and count as
                    // bad just like a wrong id.
                    auto* id = r ? std::get_if<reply::WatchId>(&r->reply) : nullptr;
                    if (!id || id->id != tag) bad.fetch_add(1);
                }
                // Each thread merges its samples once, after its last call, so waiting for this
                // lock never shows up in a measured latency.
                std::lock_guard lock(lat_mu);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
            });
        for (auto& th : threads) th.join();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        calls += static_cast<std::uint64_t>(kThreads) * static_cast<std::uint64_t>(per_thread);
    }
    std::sort(latencies.begin(), latencies.end());
    // With one iteration of 64 * 200 = 12800 samples the index is 12672. Integer division keeps it
    // below the size for any non-empty vector.
    double p99 = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
    state.counters["calls_per_s"] = seconds > 0 ? static_cast<double>(calls) / seconds : 0;
    state.counters["p99_us"] = p99;
    state.counters["lost_or_misrouted"] = static_cast<double>(bad.load());
    if (bad.load() != 0) state.SkipWithError("a reply was lost or reached the wrong caller");
}

// Real time is used because the calls run on other threads, whose work the main thread's CPU time
// would not show.
BENCHMARK(BM_ControlRoundTrips64Threads)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
